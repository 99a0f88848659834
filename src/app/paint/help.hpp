// Shortcut help: the fixed table of keys and what they do, laid out in as many columns as the
// canvas height needs, in the top-right corner of the canvas.
#pragma once

#include "app/core/painter.hpp"

#include <span>
#include <string>
#include <vector>

namespace app {

struct HelpRow {
    std::string key;  // from the keymap's shortcut texts where the row is a command's
    const char* description;
};
struct HelpSection {
    const char* title;
    std::span<const HelpRow> rows;
};

std::span<const HelpSection> help_sections();

inline float help_section_height(std::size_t rows) { return 26.0f + 18.0f * float(rows) + 12.0f; }

// Sections per column for a canvas of this height; a column is never left empty.
std::vector<std::vector<std::size_t>> help_columns(float canvas_height);

// Draws the panel and returns its outer rectangle. Its columns follow the canvas's height alone;
// `top_taken` points along the canvas's top edge (bars, banners) push it down without changing them.
Rect paint_help(Painter& p, const Rect& c, float top_taken = 0.0f);

}  // namespace app
