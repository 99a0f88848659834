// The pure pieces of board painting: grid, picture quads, selection, note heights, chips,
// badges and the status line.
#include "app/paint/board_paint.hpp"

#include "i18n/i18n.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace app {

// ---- Dot grid ---------------------------------------------------------------------------------

float grid_spacing(float zoom) {
    if (!std::isfinite(zoom) || zoom <= 0.0f) zoom = 1.0f;
    // From zoom 0.375 up, the spacing is simply 64 * zoom, with no upper limit. Below that, the
    // loop lands it between 24 and 96: zoom 0.05 starts at 3.2 and goes through 12.8 to 51.2.
    float s = 64.0f * zoom;
    while (s < 24.0f) s *= 4.0f;
    return s;
}

void draw_grid(Painter& p, const Rect& c, const board::View& view, float opacity) {
    const float s = grid_spacing(view.zoom);
    float ox = view.offset.x, oy = view.offset.y;
    // An infinite or NaN offset would turn the remainder into NaN, and the loops below would then
    // draw no dots at all.
    if (!std::isfinite(ox)) ox = 0.0f;
    if (!std::isfinite(oy)) oy = 0.0f;
    // screen x of board 0 is c.x0 + offset, so the remainder is offset mod s
    float rx = std::fmod(ox, s), ry = std::fmod(oy, s);
    // fmod keeps the sign of the offset: -10 with a spacing of 64 gives -10, which becomes 54, so
    // the first dot falls inside the canvas instead of before its edge.
    if (rx < 0.0f) rx += s;
    if (ry < 0.0f) ry += s;
    std::vector<board::Vec2> dots;
    for (float y = c.y0 + ry; y < c.y1; y += s)
        for (float x = c.x0 + rx; x < c.x1; x += s) dots.push_back({x, y});
    p.fill_circles(dots, 1.2f, rgb_at(48, 50, 54, opacity));
}

// ---- Pictures ---------------------------------------------------------------------------------

filters::Filter display_filter(const board::Item& item, std::optional<filters::Vision> vision,
                               std::uint8_t board_values) {
    if (vision) return filters::Filter::vision(*vision);
    if (board_values == 1) return filters::Filter::gray();
    if (board_values == 2) return filters::Filter::study(board::Analysis::Values3);
    // Any board_values other than 1 or 2 ends up here, not just 0.
    return filters::item_filter(item);
}

ImageShape image_shape(TextureId texture, const Rect& q, const board::Item& item, Color tint, float angle) {
    const auto& cr = item.crop;
    // Both arrays run clockwise from the top left, c in texture coordinates and corners on screen,
    // so shifting an index by one is a quarter turn.
    const board::Vec2 c[4] = {{cr[0], cr[1]}, {cr[2], cr[1]}, {cr[2], cr[3]}, {cr[0], cr[3]}};
    const board::Vec2 corners[4] = {{q.x0, q.y0}, {q.x1, q.y0}, {q.x1, q.y1}, {q.x0, q.y1}};
    const auto mid = q.centre();
    // most cards are not tilting: no trigonometry for them (cos 0 and sin 0 are exact anyway)
    const bool turned = angle != 0.0f;
    const float cs = turned ? std::cos(angle) : 1.0f, sn = turned ? std::sin(angle) : 0.0f;
    ImageShape out;
    out.texture = texture;
    const int r = item.rotation % 4;
    // The loop below would pick k = i here too; copying the corners also spares them the rounding
    // of going through the centre and back.
    if (!turned && r == 0 && !item.flip_x) {  // the common card: corners straight onto the crop
        for (std::size_t i = 0; i < 4; ++i) out.vertices[i] = Vertex{corners[i], c[i], tint};
        return out;
    }
    for (int i = 0; i < 4; ++i) {
        const float dx = corners[i].x - mid.x, dy = corners[i].y - mid.y;
        // The mirror swaps left and right on screen, after the quarter turns. With one turn and no
        // mirror, corner 0 takes c[3], so the crop's bottom left shows at the top left. With only
        // the mirror, corners 0 to 3 take 1, 0, 3, 2. The index can be negative before wrapping,
        // and % keeps the sign, hence the + 4 and second % 4.
        const int k = (((item.flip_x ? 1 - i : i) - r) % 4 + 4) % 4;
        out.vertices[std::size_t(i)] = Vertex{{mid.x + cs * dx - sn * dy, mid.y + sn * dx + cs * dy}, c[k], tint};
    }
    return out;
}

void draw_image_shape(Painter& p, const ImageShape& shape) {
    // Two triangles sharing the diagonal from vertex 0 to 2; this needs the vertices in order
    // around the quad, as image_shape leaves them.
    static constexpr std::uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
    p.mesh(shape.texture, shape.vertices, quad);
}

Rect full_picture_rect(const Rect& r, const board::Item& item) {
    const auto d = item.display_crop();
    // sx and sy are the size of the whole picture on screen. A picture shown from x 100 to 200
    // with a crop of 0.25 to 0.75 is 200 wide in full, from 50 to 250.
    const float sx = (r.x1 - r.x0) / (d[2] - d[0]), sy = (r.y1 - r.y0) / (d[3] - d[1]);
    const float x0 = r.x0 - d[0] * sx, y0 = r.y0 - d[1] * sy;
    return {x0, y0, x0 + sx, y0 + sy};
}

float picture_length(const Rect& r, const board::Item& item) {
    // uncropped, whatever its turns, the picture is the rectangle: no crop to map per card
    const Rect f = item.crop == board::full_crop ? r : full_picture_rect(r, item);
    const float whole = std::max(std::abs(f.x1 - f.x0), std::abs(f.y1 - f.y0));
    // A crop of zero width divides by zero in full_picture_rect; the shown rectangle's longer side
    // then stands in.
    return std::isfinite(whole) ? whole : std::max(std::abs(r.x1 - r.x0), std::abs(r.y1 - r.y0));
}

void draw_selection(Painter& p, const Rect& s, bool show_handle) {
    // Grown by 2, the width of the accent stroke, so the black ring goes around the accent one
    // rather than under it.
    stroke_outside(p, grow(s, 2.0f), black(255), 0.0f, 2.0f);
    stroke_outside(p, s, accent, 0.0f, 2.0f);
    if (show_handle) p.fill_rect({s.x1 - 6.0f, s.y1 - 6.0f, s.x1 + 6.0f, s.y1 + 6.0f}, accent, 2.0f);
}

// ---- Notes ------------------------------------------------------------------------------------

static constexpr TextStyle note_style{Font::Prop, 18.0f};

float note_height(TextMeasurer& text, const std::string& note, float width) {
    TextStyle style = note_style;
    // The 24 is the padding of both sides together. The floor of 1 keeps the wrap width positive
    // for notes narrower than that.
    style.wrap = std::max(width - 24.0f, 1.0f);
    const auto size = text.measure(style, note);
    // An empty note still gets the height of the minimum, 47.4 in total.
    return std::max(size.y, 23.4f) + 24.0f;
}

// Must use the same style as note_height, or the state would describe a font the heights were not
// measured in.
std::uint64_t note_font(const TextMeasurer& text) { return text.font_state(note_style); }

// ---- Chips and badges -------------------------------------------------------------------------

std::vector<TagChip> tag_chips(Painter& p, const Rect& k, const std::vector<std::string>& tags) {
    std::vector<TagChip> out;
    const float limit = std::max(k.x1, k.x0 + 160.0f);
    float x = k.x0;
    const float y = k.y1 + 6.0f;
    for (const auto& tag : tags) {
        // draw_tag_chips draws with this same font and size; change both together or the text no
        // longer fits its chip.
        const auto size = p.measure({Font::Prop, 11.5f}, tag);
        const Rect chip{x, y, x + size.x + 12.0f, y + size.y + 4.0f};
        // This holds for the first tag too, so one very long tag can leave the list empty.
        if (chip.x1 > limit) break;  // a later, shorter tag is not squeezed in
        out.push_back({chip, {x + 6.0f, y + 2.0f}, tag});
        x = chip.x1 + 4.0f;
    }
    return out;
}

void draw_tag_chips(Painter& p, const std::vector<TagChip>& chips) {
    for (const auto& c : chips) {
        p.fill_rect(c.rect, rgba(58, 62, 72, 255), 8.0f);
        p.text(c.text_at, {Font::Prop, 11.5f}, rgba(225, 225, 225, 255), c.text);
    }
}

std::vector<Badge> badges(const Rect& s, bool locked, bool pinned) {
    std::vector<Badge> out;
    if (std::min(s.x1 - s.x0, s.y1 - s.y0) < 36.0f) return out;
    int k = 0;
    // k counts slots from the right edge, so a lone pin takes the lock's place. With s.x1 at 200,
    // a lock sits at 187 and a pin beside it at 163.
    if (locked) out.push_back({{s.x1 - 13.0f - 24.0f * float(k++), s.y0 + 13.0f}, "\xF0\x9F\x94\x92"});
    if (pinned) out.push_back({{s.x1 - 13.0f - 24.0f * float(k++), s.y0 + 13.0f}, "\xF0\x9F\x93\x8C"});
    return out;
}

namespace {

// The lock and pin pictographs have no glyph in the interface font, so they are drawn as
// shapes of about the size an 11-point glyph would have.
void lock_icon(Painter& p, board::Vec2 c) {
    p.fill_rect({c.x - 4.0f, c.y - 1.0f, c.x + 4.0f, c.y + 5.0f}, white, 1.0f);
    std::vector<board::Vec2> shackle;
    for (int i = 0; i <= 8; ++i) {
        // The angle runs from pi to 2 pi; as y grows downwards, the sine is negative there and the
        // arc bulges up.
        const float a = std::numbers::pi_v<float> * (1.0f + float(i) / 8.0f);
        shackle.push_back({c.x + 2.6f * std::cos(a), c.y - 1.5f + 3.0f * std::sin(a)});
    }
    p.polyline(shackle, white, 1.4f, false);
}

void pin_icon(Painter& p, board::Vec2 c) {
    // The needle goes first, because its upper end lies within the head drawn over it.
    p.line({c.x + 0.5f, c.y}, {c.x - 4.0f, c.y + 5.5f}, white, 1.4f);
    p.fill_circle({c.x + 1.5f, c.y - 1.5f}, 3.6f, white);
}

}  // namespace

void draw_badges(Painter& p, const std::vector<Badge>& list) {
    for (const auto& b : list) {
        p.fill_circle(b.centre, 10.0f, rgba(0, 0, 0, 170));
        // Compares the bytes, not the pointers, so this literal must match the one in badges; any
        // other glyph is drawn as a pin.
        if (std::string_view(b.glyph) == "\xF0\x9F\x94\x92")
            lock_icon(p, b.centre);
        else
            pin_icon(p, b.centre);
    }
}

// ---- Status line ------------------------------------------------------------------------------

const char* vision_text(filters::Vision v) {
    switch (v) {
        case filters::Vision::Deuteranopia: return "Color-blind check: deuteranopia (no green, the most common)";
        case filters::Vision::Protanopia: return "Color-blind check: protanopia (no red)";
        case filters::Vision::Tritanopia: return "Color-blind check: tritanopia (no blue, rare)";
    }
    return "Color-blind check";
}

std::string status_line(const StatusFacts& f) {
    static constexpr std::string_view sep = "  \xC2\xB7  ";
    std::string s = i18n::trf("{} items", f.items);
    // A NaN opacity fails this test and never reaches lround.
    if (f.opacity < 1.0f) {
        s += sep;
        s += i18n::trf("opacity {}%", long(std::lround(f.opacity * 100.0f)));
    }
    auto add = [&](std::string_view text) {
        s += sep;
        s += text;
    };
    // At most one mode is named, the first that applies. Vision comes before the value modes, as
    // in display_filter, so the line names the filter in effect. The selection count is added
    // independently of the mode.
    if (f.on_top)
        add(i18n::tr("on top"));
    else if (f.draw_mode)
        add(i18n::tr("DRAW: drag anywhere, Esc when done"));
    else if (f.vision)
        add(std::string(i18n::tr(vision_text(*f.vision))) + " (Alt+B)");
    else if (f.board_values == 1)
        add(i18n::tr("VALUES: whole board in grayscale (Shift+B)"));
    else if (f.board_values == 2)
        add(i18n::tr("VALUES: whole board in 3 tones (Shift+B)"));
    else if (f.cropping)
        add(i18n::tr("CROP: drag over the image, Enter when done"));
    if (f.selected > 0) add(i18n::trf("{} selected", f.selected));
    return s;
}

// clamp would pass NaN through, so finiteness is tested first; infinities of either sign also give
// 1.
float usable_opacity(float o) { return std::isfinite(o) ? std::clamp(o, 0.0f, 1.0f) : 1.0f; }

std::vector<board::Vec2> clock_arc(board::Vec2 centre, float r, float left) {
    std::vector<board::Vec2> out;
    left = std::isfinite(left) ? std::clamp(left, 0.0f, 1.0f) : 0.0f;
    // A full circle has 64 segments. A left of 0.3 gives 19.2, rounded up to 20; the last point is
    // held at 0.3 by the min below, so the arc ends exactly there. A left of 0 yields a single
    // point.
    const int n = int(std::ceil(left * 64.0f));
    for (int i = 0; i <= n; ++i) {
        // Subtracting a quarter circle starts the arc at the top, and it proceeds clockwise on
        // screen.
        const float t = std::min(float(i) / 64.0f, left) * 2.0f * std::numbers::pi_v<float> - std::numbers::pi_v<float> / 2.0f;
        out.push_back({centre.x + r * std::cos(t), centre.y + r * std::sin(t)});
    }
    return out;
}

void dashed_outline(Painter& p, std::span<const board::Vec2> corners, float dash, float gap, Color c, float width) {
    if (corners.size() < 2) return;
    // the dash pattern runs on across corners, as one path would
    float phase = 0.0f;  // distance into the current dash+gap period
    // dash + gap must be above zero, since fmod by zero is NaN.
    const float period = dash + gap;
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const auto a = corners[i], b = corners[(i + 1) % corners.size()];
        const float len = std::hypot(b.x - a.x, b.y - a.y);
        // Written as a negation so that a NaN length is skipped along with repeated corners,
        // before the division by len.
        if (!(len > 0.0f)) continue;
        const float ux = (b.x - a.x) / len, uy = (b.y - a.y) / len;
        float t = 0.0f;
        while (t < len) {
            const float in_period = std::fmod(phase, period);
            // Each step stops at the end of the current dash or gap, or at the corner if that is
            // nearer. With dash 6, gap 4 and an edge of 13, the pieces are 6 drawn, 4 skipped, 3
            // drawn; the next edge opens with the dash's remaining 3.
            const float step = in_period < dash ? std::min(dash - in_period, len - t) : std::min(period - in_period, len - t);
            if (in_period < dash) p.line({a.x + ux * t, a.y + uy * t}, {a.x + ux * (t + step), a.y + uy * (t + step)}, c, width);
            t += step;
            phase += step;
        }
    }
}

}  // namespace app
