// exports text: the export's own text drawing. One font travels inside the program; a line is
// laid out glyph by glyph (no shaping, legacy kerning only) and blended into an RGBA canvas.
// Sizes are pixel heights from the font's ascender to its descender, not em sizes.
#pragma once

#include "board/model.hpp"
#include "image/image.hpp"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace exports {

// A parsed TrueType font. Each render makes its own, so no FreeType state is shared between threads.
class Font {
public:
    // The built-in export font; it always parses.
    static Font builtin();
    // Throws std::runtime_error when FreeType cannot parse the bytes (which must outlive the font).
    explicit Font(std::span<const std::uint8_t> bytes);
    ~Font();
    Font(Font&&) noexcept;
    Font& operator=(Font&&) noexcept;

    float ascender() const;   // font units
    float descender() const;  // font units, negative below the baseline
    std::uint16_t glyph(char32_t c) const;  // 0 when the font lacks it
    float advance(std::uint16_t glyph) const;                 // font units
    float kerning(std::uint16_t left, std::uint16_t right) const;  // legacy kern table, font units

    struct Impl;
    Impl& impl() const { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

struct Glyph {
    std::uint16_t id = 0;
    float scale = 0;  // the size, for both axes
    float x = 0, y = 0;  // pen position relative to the line's top-left corner (y: the baseline)
};

struct Line {
    std::vector<Glyph> glyphs;
    float width = 0;
    float height = 0;

    static Line layout(const Font& font, std::string_view text, float size);
    // Blends the glyphs' coverage into the canvas with the line's top-left corner at (x, y).
    void draw(const Font& font, image::Image& canvas, board::Rgb color, float x, float y, float opacity) const;
};

// The text broken into lines no wider than max_width where words allow; line feeds end
// paragraphs, white-space runs become single spaces, a too-wide word stands alone.
std::vector<std::string> wrap(const Font& font, std::string_view text, float size, float max_width);

}  // namespace exports
