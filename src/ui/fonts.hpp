// ui fonts: DejaVu Sans and DejaVu Sans Mono baked into the toolkit's atlas at several
// sizes (ImGui 1.86 has no dynamic font sizes), so canvas text at any zoom is drawn from the
// nearest larger bitmap instead of a blurred enlargement.
#pragma once

#include "ui/imgui_painter.hpp"

#include <cstddef>
#include <filesystem>
#include <set>
#include <span>
#include <string_view>
#include <vector>

struct ImFontAtlas;
struct ImFontConfig;

namespace ui {

// Characters beyond the baked ranges (Chinese, Japanese, Korean, ...), baked only as the texts in
// use bring them: texts are noted while a frame draws; between frames the characters that were
// new are merged from a fallback font into the proportional and bold fonts and the atlas is built
// again. What no installed font has still shows as "?".
class ExtraGlyphs {
public:
    // Reads the fallback fonts that are there, first first; without any nothing more is baked.
    explicit ExtraGlyphs(const std::vector<std::filesystem::path>& fallbacks = default_fallbacks());
    ExtraGlyphs(const ExtraGlyphs&) = delete;
    ExtraGlyphs& operator=(const ExtraGlyphs&) = delete;

    static std::vector<std::filesystem::path> default_fallbacks();
    static constexpr std::size_t max_characters = 3000;  // keeps the atlas inside what GL takes

    // The fallback fonts merged under the font the atlas took last (bake_fonts calls it).
    void merge_under_last(ImFontAtlas& atlas, float size, const ImFontConfig& base);
    // The font whose glyphs tell which characters are baked.
    void probe(ImFont* font) { probe_ = font; }
    // Notes the characters of a text the fonts lack and were not asked for yet.
    void note(std::string_view text);
    // Whether characters wait to be baked.
    bool wanted() const { return !waiting_.empty(); }
    // Bakes the waiting characters: the atlas is built again (between frames; the caller uploads
    // its texture again).
    void bake(ImFontAtlas& atlas);
    // The characters baked from the fallback font so far.
    const std::set<char32_t>& baked() const { return baked_; }

private:
    std::vector<std::vector<unsigned char>> data_;  // the fallback fonts, read once, shared by every size
    std::vector<unsigned short> ranges_;  // what the merged fonts take, as pairs ending in 0
    ImFont* probe_ = nullptr;             // a font whose glyphs tell what is baked
    std::set<char32_t> baked_, waiting_;
    std::vector<int> configs_;  // the atlas's merged font configurations
};

inline constexpr float prop_sizes[] = {10, 12, 14, 16, 19, 23, 28, 36, 48, 64};
inline constexpr float mono_sizes[] = {10, 12, 14, 18, 24};
inline constexpr float bold_sizes[] = {14, 16};  // bold labels of the windows

// The code point ranges baked: Latin-1, Latin Extended-A, General Punctuation, arrows, the
// minus sign, the check mark of the export toast and the bar of the paused practice clock
// (× and ½ are Latin-1). The fit sign U+2922 is merged in from DejaVu Serif.
const unsigned short* glyph_ranges();

// Adds every size to the atlas; falls back to the toolkit's own font when DejaVu is missing.
// With `extra`, its fallback font is merged under the proportional and bold sizes.
Fonts bake_fonts(ImFontAtlas& atlas, ExtraGlyphs* extra = nullptr);

}  // namespace ui
