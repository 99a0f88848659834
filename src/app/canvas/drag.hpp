// app::Drag: the pointer gesture in progress on the canvas. Written by the gestures
// (gestures.cpp), read by the painter and the motion step.
#pragma once

#include "board/model.hpp"

#include <cstdint>
#include <optional>
#include <unordered_map>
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

}  // namespace app
