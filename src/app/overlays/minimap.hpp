// The minimap: a small overview of the whole board in the canvas's bottom-right corner while
// the view does not show everything. Pure parts: what it shows (plan), how it is drawn, and
// what the pointer on it asks for; QuillmereApp::minimap_overlay applies the result.
#pragma once

#include "app/core/painter.hpp"
#include "app/core/ui.hpp"
#include "board/model.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

namespace app::minimap {

// The board rectangle the canvas shows.
Rect view_rect(const board::View& view, const Rect& canvas);
// The union of the unpinned items' board rectangles; none when every item is pinned.
std::optional<Rect> bounds(const std::vector<board::Item>& items);

struct Plan {
    Rect world;      // board units shown
    float scale = 0;  // minimap points per board unit
    Rect area;       // where the minimap sits on screen
    Rect view;       // the view rectangle in board units
};
// None when the minimap is not shown: no items, only pinned ones, or everything visible (unless
// a drag froze the world).
std::optional<Plan> plan(const std::vector<board::Item>& items, const board::View& view, const Rect& canvas,
                         const std::optional<Rect>& frozen);

// What the pointer did on the minimap this frame.
using Pointer = AreaPointer;
struct Action {
    enum class Kind : std::uint8_t { None, Click, DragOutside, DragBy };
    Kind kind = Kind::None;
    board::Vec2 point;  // board point (Click, DragOutside) or board delta (DragBy)
    bool drag_started = false;
    bool drag_stopped = false;
};

board::Vec2 to_map(const Plan& plan, board::Vec2 p);
board::Vec2 to_board(const Plan& plan, board::Vec2 screen);
// The view box as drawn, clamped to the minimap.
Rect view_box(const Plan& plan);
Action read_pointer(const Plan& plan, const Pointer& ptr);

// Draws background, items (textures from `texture_of`, 0 for none) and the view box.
void draw(Painter& p, const Plan& plan, const std::vector<const board::Item*>& order,
          const std::function<TextureId(const board::Item&)>& texture_of);

}  // namespace app::minimap
