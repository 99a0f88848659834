// app::Canvas: the state of working on the board canvas: the pointer gesture and the motion it
// leaves, the tool, the radial menu, the snap lines, crop and draw modes and the whole-view
// picture checks. Written by the canvas commands and gestures, read by the painter.
#pragma once

#include "app/canvas/drag.hpp"
#include "app/canvas/motion.hpp"
#include "app/canvas/navigation.hpp"
#include "app/canvas/organize.hpp"
#include "app/canvas/tools.hpp"
#include "app/core/input.hpp"
#include "board/model.hpp"
#include "filters/filters.hpp"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace app {

struct Canvas {
    Drag drag;
    motion::Motion motion;
    tools::Tool tool;
    Radial radial;
    std::vector<std::pair<board::Vec2, board::Vec2>> snap_guides;  // board units, while moving
    std::optional<Instant> last_nudge;
    std::optional<std::uint64_t> crop_item;  // the picture in crop mode
    bool picker = false;                     // colour picker on
    bool draw_mode = false;
    bool drawings_shown = true;
    board::MarkShape draw_shape = board::MarkShape::Arrow;
    std::uint8_t draw_color = 0;
    std::uint8_t board_values = 0;          // 0 colour, 1 greyscale, 2 three tones
    std::optional<filters::Vision> vision;  // whole-view colour-blind check
    sorting::Sorting sorting;               // a sort measuring its pictures
};

}  // namespace app
