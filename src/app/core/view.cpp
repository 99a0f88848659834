/*
 * Converts between board and screen through one shared pair of zoom and offset fallbacks, so
 * to_board undoes to_screen, up to float rounding, even for a broken view.
 */
#include "app/core/view.hpp"

#include <cmath>

namespace app::view {

float zoom(const board::View& v) {
    return std::isfinite(v.zoom) && v.zoom > 0.0f ? v.zoom : 1.0f;
}

board::Vec2 offset(const board::View& v) {
    return {std::isfinite(v.offset.x) ? v.offset.x : 0.0f, std::isfinite(v.offset.y) ? v.offset.y : 0.0f};
}

board::Vec2 to_screen(const board::View& v, board::Vec2 corner, board::Vec2 p) {
    const float z = zoom(v);
    const auto o = offset(v);
    return {corner.x + o.x + p.x * z, corner.y + o.y + p.y * z};
}

board::Vec2 to_board(const board::View& v, board::Vec2 corner, board::Vec2 s) {
    const float z = zoom(v);
    const auto o = offset(v);
    return {(s.x - corner.x - o.x) / z, (s.y - corner.y - o.y) / z};
}

// The canvas corner takes no part, so pinned x and y count from it: with offset 20 and zoom 2, a
// pinned x of 100 and width of 50 give position 40 and width 25.
bool place_pinned(std::vector<board::Item>& items, const board::View& v) {
    const float z = zoom(v);
    const auto o = offset(v);
    bool moved = false;
    for (auto& item : items) {
        if (!item.pinned) continue;
        const auto& [x, y, w, h] = *item.pinned;
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h)) continue;
        const board::Vec2 pos{(x - o.x) / z, (y - o.y) / z};
        const board::Vec2 size{w / z, h / z};
        // Under an unchanged view the same values come out again, so a repeat call returns false.
        if (pos != item.pos || size != item.size) {
            item.pos = pos;
            item.size = size;
            moved = true;
        }
    }
    return moved;
}

}  // namespace app::view
