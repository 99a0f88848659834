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
// new are looked up in the fallback fonts, and those found are merged into the proportional and
// bold fonts and the atlas is built again. A fallback font is read only when a text needs one of
// its characters, and once: every size points at that one copy. What no installed font has still
// shows as "?".
class ExtraGlyphs {
public:
    // Notes which fallback fonts are there, first first; nothing is read yet.
    explicit ExtraGlyphs(const std::vector<std::filesystem::path>& fallbacks = default_fallbacks());
    ExtraGlyphs(const ExtraGlyphs&) = delete;
    ExtraGlyphs& operator=(const ExtraGlyphs&) = delete;

    static std::vector<std::filesystem::path> default_fallbacks();
    static constexpr std::size_t max_characters = 3000;  // keeps the atlas inside what GL takes

    // A font the fallback fonts are merged under once they are needed (bake_fonts calls it).
    void serve(ImFont* font) { served_.push_back(font); }
    // The font whose glyphs tell which characters are baked.
    void probe(ImFont* font) { probe_ = font; }
    // Notes the characters of a text the fonts lack and were not asked for yet.
    void note(std::string_view text);
    // Whether characters wait to be looked up.
    bool wanted() const { return !waiting_.empty(); }
    // Looks the waiting characters up in the fallback fonts, reading and merging those that have
    // some, and builds the atlas again when any was found (between frames). Whether it did: the
    // caller then uploads the texture again.
    bool bake(ImFontAtlas& atlas);
    // The characters baked from the fallback fonts so far.
    const std::set<char32_t>& baked() const { return baked_; }
    // The bytes of fallback fonts held (read and merged).
    std::size_t loaded_bytes() const;

private:
    struct Fallback {
        std::filesystem::path path;
        std::vector<unsigned char> data;  // read when first needed; kept while merged
        bool merged = false;
    };
    std::set<char32_t> take_covered(Fallback& font);
    void merge(ImFontAtlas& atlas, Fallback& font);

    std::vector<Fallback> fallbacks_;
    std::vector<ImFont*> served_;
    std::vector<unsigned short> ranges_;  // what the merged fonts take, as pairs ending in 0
    ImFont* probe_ = nullptr;             // a font whose glyphs tell what is baked
    std::set<char32_t> baked_, waiting_, absent_;
};

inline constexpr float prop_sizes[] = {10, 12, 14, 16, 19, 23, 28, 36, 48, 64};
inline constexpr float mono_sizes[] = {10, 12, 14, 18, 24};
inline constexpr float bold_sizes[] = {14, 16};  // bold labels of the windows

// The code point ranges baked: Latin-1, Latin Extended-A, General Punctuation, arrows, the
// minus sign, the check mark of the export toast and the bar of the paused practice clock
// (× and ½ are Latin-1). The fit sign U+2922 is merged in from DejaVu Serif.
const unsigned short* glyph_ranges();

// Adds every size to the atlas; falls back to the toolkit's own font when DejaVu is missing.
// With `extra`, its fallback fonts are merged under the proportional and bold sizes when needed.
Fonts bake_fonts(ImFontAtlas& atlas, ExtraGlyphs* extra = nullptr);

// The bytes of font files the atlas's fonts read from, each buffer counted once.
std::size_t font_data_bytes(const ImFontAtlas& atlas);

}  // namespace ui
