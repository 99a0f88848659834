// The pure parts of the draw toolbar: its shape choices, the look of its colour swatches, its
// Hide/Show label, and what its Clear button removes. The toolbar itself is
// draw_toolbar (draw_bar_ui.cpp).
#pragma once

#include "app/core/ui.hpp"
#include "board/model.hpp"

#include <array>
#include <cstdint>
#include <set>
#include <string_view>
#include <vector>

namespace app::draw_bar {

inline constexpr float top_offset = 10.0f;  // below the top edge the bar shares

struct ShapeChoice {
    board::MarkShape shape;
    std::string_view label;  // English; shown translated
};
inline constexpr std::array<ShapeChoice, 4> shapes{{{board::MarkShape::Pen, "Pen"},
                                                    {board::MarkShape::Arrow, "Arrow"},
                                                    {board::MarkShape::Circle, "Circle"},
                                                    {board::MarkShape::Box, "Box"}}};

inline constexpr Color current_ring = white;  // white even around the white swatch
inline constexpr Color other_ring = pack(90, 90, 90, 255);

// The swatch of mark colour `index` while `current` is the chosen one.
Swatch swatch(std::uint8_t index, std::uint8_t current);

// "Hide" while drawings are shown, "Show" while they are hidden (English).
std::string_view drawings_label(bool shown);

// What Clear works on: the selected ids, or every item's id when nothing is selected.
std::set<std::uint64_t> clear_targets(const std::vector<board::Item>& items, const std::set<std::uint64_t>& selection);
// Whether a target is a Drawing card or carries a mark.
bool has_drawings(const std::vector<board::Item>& items, const std::set<std::uint64_t>& targets);
// Removes the Drawing cards among the targets and the marks of the other targets.
void remove_drawings(std::vector<board::Item>& items, const std::set<std::uint64_t>& targets);

}  // namespace app::draw_bar
