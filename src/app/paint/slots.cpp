/*
 * Paints an empty picture slot: a tinted, dashed frame, a small picture icon and a line of text
 * below it. The icon is sized from the card and the text from the zoom, so each is limited on its
 * own. A drop target changes the frame and icon colour, and opacity runs through every colour
 * used.
 */
#include "app/paint/card_faces.hpp"
#include "app/paint/board_paint.hpp"

#include "i18n/i18n.hpp"
#include "util/utf8.hpp"

#include <algorithm>
#include <cmath>

namespace app::slots {

void draw_placeholder(Painter& p, const Rect& r, const std::string& label, bool drop_target, bool editing,
                      float zoom, float opacity) {
    const Color c = drop_target ? rgb_at(90, 160, 255, opacity) : rgb_at(140, 140, 140, opacity);
    p.fill_rect(r, drop_target ? rgb_at(90, 160, 255, 0.14f * opacity) : at(pack(9, 9, 9, 9), opacity), 6.0f);
    const board::Vec2 corners[4] = {{r.x0, r.y0}, {r.x1, r.y0}, {r.x1, r.y1}, {r.x0, r.y1}};
    dashed_outline(p, corners, 8.0f, 6.0f, c, drop_target ? 2.5f : 1.5f);

    const float w = r.x1 - r.x0, h = r.y1 - r.y0;
    // The icon's width follows the shorter side: a 200 by 150 card gives 45, and a tiny one still
    // gets 10.
    const float e = std::clamp(0.3f * std::min(w, h), 10.0f, 90.0f);
    const float t = 18.0f * zoom;
    auto centre = r.centre();
    // Lifts the icon to make room for the text, under the same limit of 7 that decides below
    // whether text is drawn.
    if (t >= 7.0f) centre.y -= 0.9f * t;
    const float ih = 0.78f * e;
    const Rect icon{centre.x - e / 2.0f, centre.y - ih / 2.0f, centre.x + e / 2.0f, centre.y + ih / 2.0f};
    const float sw = std::max(e / 28.0f, 1.2f);
    stroke_inside(p, icon, c, 3.0f, sw);
    p.fill_circle({icon.x0 + 0.72f * e, icon.y0 + 0.3f * ih}, 0.08f * e, c);
    const board::Vec2 big[3] = {{icon.x0 + sw, icon.y1 - sw}, {icon.x0 + 0.35f * e, icon.y0 + 0.45f * ih}, {icon.x0 + 0.62f * e, icon.y1 - sw}};
    const board::Vec2 small[3] = {{icon.x0 + 0.45f * e, icon.y1 - sw}, {icon.x0 + 0.68f * e, icon.y0 + 0.6f * ih}, {icon.x1 - sw, icon.y1 - sw}};
    p.fill_convex(big, c);
    p.fill_convex(small, c);

    if (t < 7.0f || editing) return;
    // A label of nothing but blanks counts as none and gets the prompt.
    const bool has_label = !util::trim(label).empty();
    const std::string_view text = has_label ? std::string_view(label) : i18n::tr(std::string_view("Drop an image here"));
    const Color ink = has_label ? rgb_at(225, 225, 225, opacity)
                                : pack(scale_channel(red(c), 0.8f), scale_channel(green(c), 0.8f),
                                       scale_channel(blue(c), 0.8f), scale_channel(alpha(c), 0.8f));
    // Leaves 8 at each side for wrapping; the floor of 1 keeps the width positive on very narrow
    // cards.
    const TextStyle style{Font::Prop, t, std::max(w - 16.0f, 1.0f)};
    const auto size = p.measure(style, text);
    p.push_clip(r);
    p.text({centre.x - size.x / 2.0f, icon.y1 + t / 2.0f}, style, ink, text);
    p.pop_clip();
}

}  // namespace app::slots
