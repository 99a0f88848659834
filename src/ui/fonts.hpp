// ui fonts: DejaVu Sans and DejaVu Sans Mono baked into the toolkit's atlas at several
// sizes (ImGui 1.86 has no dynamic font sizes), so canvas text at any zoom is drawn from the
// nearest larger bitmap instead of a blurred enlargement.
#pragma once

#include "ui/imgui_painter.hpp"

#include <span>

struct ImFontAtlas;

namespace ui {

inline constexpr float prop_sizes[] = {10, 12, 14, 16, 19, 23, 28, 36, 48, 64};
inline constexpr float mono_sizes[] = {10, 12, 14, 18, 24};
inline constexpr float bold_sizes[] = {14, 16};  // bold labels of the windows

// The code point ranges baked: Latin-1, Latin Extended-A, General Punctuation, arrows, the
// minus sign, the check mark of the export toast and the bar of the paused practice clock
// (× and ½ are Latin-1). The fit sign U+2922 is merged in from DejaVu Serif.
const unsigned short* glyph_ranges();

// Adds every size to the atlas; falls back to the toolkit's own font when DejaVu is missing.
Fonts bake_fonts(ImFontAtlas& atlas);

}  // namespace ui
