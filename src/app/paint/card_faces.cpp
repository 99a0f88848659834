/*
 * Paints a card for a file or link into a given rectangle, in one of two looks. draw_card takes
 * the video look when it is asked for and the card is tall enough for its width; otherwise the
 * card becomes a row with a picture or badge beside two lines of text. Both looks scale with the
 * card's height and drop text that would come out tiny. Pictures pass through cover_crop before
 * they reach the mesh, and titles through one_line before they are measured and placed.
 */
#include "app/paint/card_faces.hpp"

#include "util/utf8.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace app::card_faces {

namespace {

void draw_cover(Painter& p, const Rect& box, const Preview& pic, float opacity) {
    const auto uv = cover_crop(box.x1 - box.x0, box.y1 - box.y0, pic.width, pic.height);
    const Color tint = rgb_at(255, 255, 255, opacity);
    const Vertex v[4] = {{{box.x0, box.y0}, {uv.u0, uv.v0}, tint},
                         {{box.x1, box.y0}, {uv.u1, uv.v0}, tint},
                         {{box.x1, box.y1}, {uv.u1, uv.v1}, tint},
                         {{box.x0, box.y1}, {uv.u0, uv.v1}, tint}};
    static constexpr std::uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
    p.mesh(pic.texture, v, quad);
}

// Black at alpha n times the opacity, truncated without rounding.
Color faded_black(float n, float opacity) {
    const float v = n * opacity;
    // The clamp comes first because a float outside the range of uint8_t has no defined conversion
    // to it; 160 at opacity 0.5 gives 80.
    return black(std::uint8_t(std::clamp(v, 0.0f, 255.0f)));
}

std::size_t code_points(std::string_view s) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size();) {
        util::next_code_point(s, i);
        ++n;
    }
    return n;
}

}  // namespace

UvBox cover_crop(float box_w, float box_h, float tex_w, float tex_h) {
    // Sides below 1 count as 1, so an empty box or picture cannot cause a division by zero.
    const float a = std::max(box_w, 1.0f) / std::max(box_h, 1.0f);
    const float pr = std::max(tex_w, 1.0f) / std::max(tex_h, 1.0f);
    // Example: a 300 x 200 box has a = 1.5 and a 400 x 200 picture has pr = 2, so a / pr is 0.75
    // and u runs from 0.125 to 0.875: an eighth is cut from each side.
    if (pr > a) return {(1.0f - a / pr) / 2.0f, 0.0f, (1.0f + a / pr) / 2.0f, 1.0f};
    return {0.0f, (1.0f - pr / a) / 2.0f, 1.0f, (1.0f + pr / a) / 2.0f};
}

std::string one_line(Painter& p, const TextStyle& style, std::string_view text, float max_width) {
    if (p.measure(style, text).x <= max_width) return std::string(text);
    // character boundaries, then the longest prefix that fits with the ellipsis
    std::vector<std::size_t> ends;
    for (std::size_t i = 0; i < text.size();) {
        util::next_code_point(text, i);
        ends.push_back(i);
    }
    std::size_t lo = 0, hi = ends.size();  // number of characters kept
    while (lo < hi) {
        // Rounding up makes mid at least lo + 1, so lo = mid always moves on; rounded down, lo = 0
        // and hi = 1 would loop forever. The search relies on longer prefixes measuring wider.
        const std::size_t mid = (lo + hi + 1) / 2;
        std::string candidate(text.substr(0, ends[mid - 1]));
        candidate += "\xE2\x80\xA6";
        if (p.measure(style, candidate).x <= max_width)
            lo = mid;
        else
            hi = mid - 1;
    }
    // With lo at 0 not even one character fits beside the ellipsis, which then stands alone, even
    // if it is wider than max_width.
    std::string out(text.substr(0, lo == 0 ? 0 : ends[lo - 1]));
    out += "\xE2\x80\xA6";
    return out;
}

void draw_card(Painter& p, const Rect& r, const board::CardFace& face, const std::optional<Preview>& preview,
               bool video, float opacity) {
    const float w = r.x1 - r.x0, h = r.y1 - r.y0;
    if (video && h >= 0.4f * w) {
        const float s = h / 180.0f;
        const float rad = radius(8.0f * s, 1.0f, 14.0f);
        p.fill_rect(r, rgb_at(20, 21, 24, opacity), rad);
        if (preview) draw_cover(p, r, *preview, opacity);
        const auto c = r.centre();
        const float R = std::max(0.16f * h, 3.0f);
        p.fill_circle(c, 1.25f * R, faded_black(160.0f, opacity));
        const board::Vec2 tri[3] = {{c.x - 0.33f * R, c.y - 0.6f * R}, {c.x + 0.72f * R, c.y}, {c.x - 0.33f * R, c.y + 0.6f * R}};
        p.fill_convex(tri, rgb_at(255, 255, 255, opacity));
        const float t = 17.0f * 0.9f * s;
        // t is 15.3 * s, so the title and its band appear from a height of about 47.
        if (t >= 4.0f) {
            const TextStyle style{Font::Prop, t};
            const auto title = one_line(p, style, face.title, std::max(w - 16.0f * s, 1.0f));
            const auto size = p.measure(style, title);
            const float top = r.y1 - (size.y + 16.0f * s);
            p.fill_rect({r.x0, top, r.x1, r.y1}, faded_black(170.0f, opacity), rad, BottomCorners);
            if (!title.empty()) p.text({r.x0 + 8.0f * s, top + 8.0f * s}, style, rgb_at(240, 240, 240, opacity), title);
        }
        stroke_inside(p, r, rgb_at(66, 66, 66, opacity), rad, 1.0f);
        return;
    }

    const float s = h / 76.0f;
    const float rad = radius(8.0f * s, 1.0f, 14.0f);
    p.fill_rect(shift(r, 0.0f, 2.0f * std::min(s, 2.0f)), faded_black(70.0f, opacity), rad);
    p.fill_rect(r, rgb_at(38, 40, 45, opacity), rad);
    stroke_inside(p, r, rgb_at(66, 66, 66, opacity), rad, 1.0f);
    // Below a height of about 24.3 the subtitle would be smaller than 4, so the card stays a plain
    // box.
    if (12.5f * s < 4.0f) return;

    float text_x = 0.0f;
    if (preview) {
        const float bh = h - 12.0f * s, bw = 1.5f * bh;
        const Rect box{r.x0 + 6.0f * s, r.y0 + 6.0f * s, r.x0 + 6.0f * s + bw, r.y0 + 6.0f * s + bh};
        draw_cover(p, box, *preview, opacity);
        text_x = box.x1 + 6.0f * s;
    } else {
        const float bh = h - 24.0f * s, bw = 0.86f * bh;
        const Rect box{r.x0 + 12.0f * s, r.y0 + 12.0f * s, r.x0 + 12.0f * s + bw, r.y0 + 12.0f * s + bh};
        p.fill_rect(box, rgb_at(face.color[0], face.color[1], face.color[2], opacity), radius(6.0f * s, 1.0f, 10.0f));
        // A badge counts as at least two characters. At height 76 bw is 44.72: four characters
        // still get the full size of 15, five shrink to about 13.2.
        const float n = float(std::max<std::size_t>(code_points(face.badge), 2));
        const float size = std::max(std::min(bw / (0.68f * n), 15.0f * s), 1.0f);
        if (!face.badge.empty())
            draw_text(p, box.centre(), Anchor::Centre, {Font::Prop, size}, rgb_at(255, 255, 255, opacity), face.badge);
        text_x = box.x1 + 12.0f * s;
    }
    const float room = std::max(r.x1 - 12.0f * s - text_x, 1.0f);
    const TextStyle ts{Font::Prop, 17.0f * s}, ss{Font::Prop, 12.5f * s};
    const auto title = one_line(p, ts, face.title, room);
    const auto subtitle = one_line(p, ss, face.subtitle, room);
    const auto th = p.measure(ts, title), sh = p.measure(ss, subtitle);
    // The two lines are centred as one block, so the title's top depends on the subtitle's height
    // too.
    const float top = (r.y0 + r.y1) / 2.0f - (th.y + 3.0f * s + sh.y) / 2.0f;
    if (!title.empty()) p.text({text_x, top}, ts, rgb_at(238, 238, 238, opacity), title);
    if (!subtitle.empty()) p.text({text_x, top + th.y + 3.0f * s}, ss, rgb_at(150, 150, 150, opacity), subtitle);
}

}  // namespace app::card_faces
