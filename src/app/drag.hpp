// app::Drag and app::Tool: the pointer gesture in progress on the canvas and the canvas tool.
// Written by the gestures (gestures.cpp), read by the painter and the motion step.
#pragma once

#include "board/model.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace app {

namespace drag {

// The view follows the pointer.
struct Pan {};

// Cards follow the pointer. `total` is the pointer's movement since the press in board units,
// never snapped; `start` holds each moving card's position at the press.
struct Move {
    bool moved = false;
    board::Vec2 total;
    std::unordered_map<std::uint64_t, board::Vec2> start;
    std::uint64_t checkpoint = 0;  // serial of the press's checkpoint, dropped when nothing moved
};

// The card's bottom-right corner follows the pointer; `aspect` (width / height at the press)
// when the kind keeps its proportions.
struct Resize {
    std::uint64_t id = 0;
    std::optional<float> aspect;
};

// Selection rectangle from `start` (screen point) to the pointer.
struct Marquee {
    bool additive = false;
    board::Vec2 start;
};

// Crop rectangle over the picture in crop mode.
struct Crop {
    board::Vec2 start;
};

// A stroke in screen points; `owner` is the picture it is drawn on, none for a free drawing.
struct Draw {
    std::vector<board::Vec2> points;
    std::optional<std::uint64_t> owner;
};

}  // namespace drag

using Drag = std::variant<std::monostate, drag::Pan, drag::Move, drag::Resize, drag::Marquee, drag::Crop, drag::Draw>;

namespace tool {

// Vanishing points of one picture; `dragged` is the index of the point under the pointer.
struct Perspective {
    std::uint64_t item = 0;
    std::optional<std::size_t> dragged;
};

// Measured lines in board units. The first line of a session becomes the unit; `start` is set
// while a line is being dragged and `end` follows the pointer.
struct Measure {
    using Line = std::pair<board::Vec2, board::Vec2>;
    std::vector<Line> lines;
    std::optional<Line> unit;
    std::optional<board::Vec2> start;
    board::Vec2 end;
};

}  // namespace tool

using Tool = std::variant<std::monostate, tool::Perspective, tool::Measure>;

}  // namespace app
