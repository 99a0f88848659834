// Composition guides: lines over a picture fitted to the rectangle it is shown in. The picture's
// crop, turns and mirror do not change them: they span the rectangle as shown.
#pragma once

#include "app/core/painter.hpp"
#include "board/model.hpp"

#include <vector>

namespace app {

using Polyline = std::vector<board::Vec2>;

// The guide's polylines in drawing order.
std::vector<Polyline> guide_lines(const Rect& r, board::Guide guide, std::uint8_t orientation);

// A dark pass of every line under a light pass of every line.
void draw_guide(Painter& p, const Rect& r, board::Guide guide, std::uint8_t orientation);

// The name shown for a guide (English key).
const char* guide_name(board::Guide guide);

}  // namespace app
