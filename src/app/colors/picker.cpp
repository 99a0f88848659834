// The colour picker: the colour under the pointer, from a palette card's stripes or a picture's
// sampling copy (never a decode), shown in a chip beside the pointer; a click copies its code.
#include "app/colors/colors.hpp"

#include "app/canvas/organize.hpp"
#include "app/core/app.hpp"
#include "filters/color.hpp"
#include "i18n/i18n.hpp"

#include <cmath>
#include <cstdio>

namespace app {

// ---- the pure parts ---------------------------------------------------------------------------

std::optional<board::Rgb> colors::palette_at(const std::vector<board::Rgb>& colors, const Rect& r, board::Vec2 p) {
    const std::size_t n = colors.size();
    if (n == 0) return std::nullopt;
    const float w = r.x1 - r.x0, h = r.y1 - r.y0;
    for (std::size_t i = 0; i < n; ++i) {
        // Neighbouring stripes compute their common edge from the same expression, so no gap opens
        // between them. A point on that edge belongs to the earlier stripe: with 3 colours over
        // 300 points, x = 100 gives the first colour. A square card counts as horizontal.
        const float a = float(i), b = float(i + 1), fn = float(n);
        const Rect stripe = w >= h ? Rect{r.x0 + w * a / fn, r.y0, r.x0 + w * b / fn, r.y1}
                                   : Rect{r.x0, r.y0 + h * a / fn, r.x1, r.y0 + h * b / fn};
        if (inside(stripe, p)) return colors[i];
    }
    return std::nullopt;
}

board::Vec2 colors::picture_point(const board::Item& item, const Rect& r, board::Vec2 p) {
    const float fx = (p.x - r.x0) / (r.x1 - r.x0), fy = (p.y - r.y0) / (r.y1 - r.y0);
    // The steps are undone in reverse order: the mirror, which acts on the turned picture, then
    // the turn, then the crop.
    const float u = item.flip_x ? 1.0f - fx : fx;
    float a = u, b = fy;
    // With rotation 1 and no mirror, the card's top-left corner (0, 0) gives a = 0 and b = 1, the
    // picture's bottom-left corner, which a clockwise quarter turn brings to the top left.
    switch (item.rotation % 4) {
    case 1: a = fy, b = 1.0f - u; break;
    case 2: a = 1.0f - u, b = 1.0f - fy; break;
    case 3: a = 1.0f - fy, b = u; break;
    default: break;
    }
    const auto [x0, y0, x1, y1] = item.crop;
    // The position inside the crop becomes one in the whole picture: a = 0.5 in a crop from 0.2 to
    // 0.6 gives 0.4.
    return {x0 + a * (x1 - x0), y0 + b * (y1 - y0)};
}

std::optional<board::Rgb> colors::pixel_at(const image::Image& sample, board::Vec2 f) {
    // Pixels take four bytes, so a buffer shorter than its stated size yields no colour instead of
    // a read past its end.
    if (sample.empty() || sample.pixels.size() < std::size_t(sample.width) * sample.height * 4) return std::nullopt;
    // truncated toward zero, then kept on the picture (NaN lands on the first pixel)
    auto index = [](float v, std::uint32_t n) {
        const float t = std::trunc(v * float(n));
        // The right and bottom edges need the upper limit: a fraction of 1.0 on a width of 200
        // gives 200, which is brought back to 199.
        return t > 0.0f ? std::min(std::uint32_t(std::min(t, 4294967295.0f)), n - 1) : 0u;
    };
    const std::uint8_t* px = sample.px(index(f.x, sample.width), index(f.y, sample.height));
    return board::Rgb{px[0], px[1], px[2]};
}

std::string colors::hex(const board::Rgb& c) {
    // Exactly enough for the hash sign, six digits and the terminator.
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", c[0], c[1], c[2]);
    return buf;
}

std::string colors::readout(const board::Rgb& c, std::string_view value_word) {
    const float r = float(c[0]) / 255.0f, g = float(c[1]) / 255.0f, b = float(c[2]) / 255.0f;
    const float v = std::max({r, g, b}), d = v - std::min({r, g, b});
    const float h = filters::hue(r, g, b);
    // Black has no largest channel to divide by, so its saturation is set to 0. For (200, 100, 50)
    // the spread is 150 of 200, giving S 75% and V 78%.
    const float s = v > 0.0f ? d / v * 100.0f : 0.0f;
    char lines[160];
    // value_word is a view that need not end in a terminator, hence the explicit length. Text
    // beyond the buffer is cut off.
    std::snprintf(lines, sizeof lines, "%s\nH %.0f\xC2\xB0  S %.0f%%  V %.0f%%\n%.*s (L*) %.0f", hex(c).c_str(),
                  double(h), double(s), double(v * 100.0f), int(value_word.size()), value_word.data(),
                  double(filters::lightness(c[0], c[1], c[2])));
    return lines;
}

board::Vec2 colors::chip_corner(const Rect& canvas, board::Vec2 pointer, board::Vec2 content) {
    auto place = [](float at, float size, float edge) {
        // The test leaves 10 points past the content because paint_picker draws the background 8
        // points beyond it. With an edge at 1000 and a size of 200, a pointer at 700 places the
        // chip at 718, while one at 800 would need 1028 and flips to 582.
        return edge < at + 18.0f + size + 10.0f ? at - 18.0f - size : at + 18.0f;
    };
    return {place(pointer.x, content.x, canvas.x1), place(pointer.y, content.y, canvas.y1)};
}

// ---- the commands -----------------------------------------------------------------------------

void QuillmereApp::toggle_picker() {
    canvas.picker = !canvas.picker;
    if (canvas.picker)
        toast_tr("Color picker on: hover an image, click to copy its color");
    else
        toast_tr("Color picker off");
}

static std::optional<board::Rgb> sample_item(const QuillmereApp& app, const board::Item& item, const Rect& rect,
                                             board::Vec2 p) {
    if (const auto* palette = item.kind.get<board::Kind::Palette>()) return colors::palette_at(palette->colors, rect, p);
    if (!item.kind.is<board::Kind::Image>()) return std::nullopt;
    // A picture whose sampling copy isn't in the cache gives no colour; nothing is loaded here to
    // fill the gap.
    const auto sample = app.caches.textures.samples.find(item.file);
    if (sample == app.caches.textures.samples.end()) return std::nullopt;
    return colors::pixel_at(sample->second, colors::picture_point(item, rect, p));
}

std::optional<board::Rgb> QuillmereApp::sample_at(const Rect& canvas_rect, board::Vec2 p) const {
    if (!focus) {
        const board::Vec2 corner{canvas_rect.x0, canvas_rect.y0};
        const auto id = hit(corner, p);
        const board::Item* item = id ? board::find_item(session.board.items, *id) : nullptr;
        if (!item) return std::nullopt;
        return sample_item(*this, *item, organize::screen_rect(*item, session.board.view, corner), p);
    }
    const auto layout = focus_layout(canvas_rect);
    const auto shown = focus_rects(layout);
    // Goes from the last entry to the first, so where several hold p the last one wins. The test
    // runs before the decrement, so index 0 is still visited and the unsigned counter doesn't wrap
    // in the body. The point must lie in the pane as well as in the picture's rectangle, since the
    // two can differ.
    for (std::size_t k = layout.size(); k-- > 0;)
        if (inside(layout[k].pane, p) && inside(shown[k], p)) return sample_item(*this, layout[k].item, shown[k], p);
    return std::nullopt;
}

void QuillmereApp::paint_picker(Painter& painter, const Rect& canvas_rect, board::Vec2 p) const {
    const auto color = sample_at(canvas_rect, p);
    if (!color) return;
    const std::string text = colors::readout(*color, i18n::tr("Value"));
    const TextStyle style{Font::Mono, 13.0f};
    const auto size = painter.measure(style, text);
    const float th = size.y;
    // The swatch is a square as high as the text, followed by a gap of 8 and the text itself.
    const board::Vec2 content{th + 8.0f + size.x, th};
    const auto at = colors::chip_corner(canvas_rect, p, content);
    const Rect swatch{at.x, at.y, at.x + th, at.y + th};
    painter.fill_rect({at.x - 8.0f, at.y - 8.0f, at.x + content.x + 8.0f, at.y + content.y + 8.0f}, black(220), 6.0f);
    painter.fill_rect(swatch, pack((*color)[0], (*color)[1], (*color)[2], 255), 3.0f);
    painter.stroke_rect(swatch, pack(160, 160, 160, 255), 3.0f, 1.0f);
    painter.text({at.x + th + 8.0f, at.y}, style, white, text);
    painter.stroke_circle(p, 5.0f, black(255), 3.0f);
    painter.stroke_circle(p, 5.0f, white, 1.5f);
}

std::optional<board::Rgb> QuillmereApp::copy_picked_color(const Rect& canvas_rect, board::Vec2 p) {
    const auto color = sample_at(canvas_rect, p);
    if (!color) return std::nullopt;
    const std::string code = colors::hex(*color);
    // A missing clipboard and a failed write end in the same message. The colour is returned in
    // both cases, so an empty result means that no colour was found at p, not that copying failed.
    if (services.clipboard && services.clipboard->set_text(code))
        toast(i18n::trf("Copied {}", code));
    else
        toast(i18n::trf("Couldn't copy: {}", i18n::tr("no clipboard")));
    return color;
}

}  // namespace app
