/*
 * Turns UTF-8 text into positioned glyphs and blends their outlines into an RGBA canvas, with
 * FreeType reading the font and rasterising. Layout works in font units scaled to pixels and
 * stores pen positions relative to the line's corner; drawing adds the corner and handles one
 * glyph at a time. Wrapping runs the same layout to measure, so wrapped lines and drawn lines
 * agree on width. Drawing loads each glyph into the face's single slot, so one Font must not draw
 * on two threads at once, even though it is passed as const.
 */
#include "export/text.hpp"

#include "util/utf8.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_ADVANCES_H

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace exports {

extern const std::uint8_t font_ttf[];
extern const std::size_t font_ttf_size;

// The face goes before the library, because FT_Done_FreeType also destroys the faces still open in
// it. Either pointer can be null when the Font constructor throws partway, and this destructor
// still runs then.
struct Font::Impl {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ~Impl() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
};

Font Font::builtin() { return Font(std::span(font_ttf, font_ttf_size)); }

Font::Font(std::span<const std::uint8_t> bytes) : impl_(std::make_unique<Impl>()) {
    if (FT_Init_FreeType(&impl_->library) != 0) throw std::runtime_error("FreeType did not start");
    if (FT_New_Memory_Face(impl_->library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &impl_->face) != 0)
        throw std::runtime_error("the font does not parse");
}

// Defaulted here rather than in the header because unique_ptr needs the complete Impl to delete
// it. A moved-from Font holds no Impl and may only be assigned to or destroyed.
Font::~Font() = default;
Font::Font(Font&&) noexcept = default;
Font& Font::operator=(Font&&) noexcept = default;

float Font::ascender() const { return static_cast<float>(impl_->face->ascender); }
float Font::descender() const { return static_cast<float>(impl_->face->descender); }

std::uint16_t Font::glyph(char32_t c) const {
    return static_cast<std::uint16_t>(FT_Get_Char_Index(impl_->face, static_cast<FT_ULong>(c)));
}

float Font::advance(std::uint16_t glyph) const {
    FT_Fixed a = 0;
    // Ids past the metrics take the last advance: FreeType's hmtx reader does that itself.
    if (FT_Get_Advance(impl_->face, glyph, FT_LOAD_NO_SCALE, &a) != 0) return 0;
    return static_cast<float>(a);
}

float Font::kerning(std::uint16_t left, std::uint16_t right) const {
    // FT_Get_Kerning reads only the legacy 'kern' table, never GPOS.
    if (!FT_HAS_KERNING(impl_->face)) return 0;
    FT_Vector k{};
    if (FT_Get_Kerning(impl_->face, left, right, FT_KERNING_UNSCALED, &k) != 0) return 0;
    return static_cast<float>(k.x);
}

// Pixels per font unit: with ascender 1900 and descender -500, size 24 gives 24 / 2400 = 0.01.
static float scale_of(const Font& font, float size) { return size / (font.ascender() - font.descender()); }

Line Line::layout(const Font& font, std::string_view text, float size) {
    const float k = scale_of(font, size);
    const float baseline = font.ascender() * k;
    Line line;
    float x = 0;
    bool have_previous = false;
    std::uint16_t previous = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::uint16_t id = font.glyph(util::next_code_point(text, i));
        // Kerning moves the pen before the glyph is placed, so it shifts this glyph and all later
        // ones, and counts in the width.
        if (have_previous) x += font.kerning(previous, id) * k;
        line.glyphs.push_back({id, size, x, baseline});
        x += font.advance(id) * k;
        previous = id;
        have_previous = true;
    }
    line.width = x;
    line.height = font.ascender() * k - font.descender() * k;
    return line;
}

namespace {

// Example: old 30, color 255 and c 0.5 give 142.5, which rounds to 143.
std::uint8_t mix(std::uint8_t old, std::uint8_t color, float c) {
    const float v = std::round(static_cast<float>(old) * (1.0f - c) + static_cast<float>(color) * c);
    return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
}

// The glyph's outline scaled by k and placed at the fractional pen position (gx, gy), rasterised
// into its pixel bounds and blended into the canvas.
void draw_glyph(FT_Face face, const Glyph& g, float k, float gx, float gy, image::Image& canvas, board::Rgb color,
                float opacity) {
    // Unscaled loading needs no pixel size set on the face. The outline belongs to the slot and is
    // reloaded for each glyph, so the in-place transforms below do not add up.
    if (FT_Load_Glyph(face, g.id, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return;
    FT_Outline& outline = face->glyph->outline;
    if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE || outline.n_points == 0) return;
    // Bounds the position before the conversions to integers below, which are undefined for NaN or
    // out-of-range values.
    if (!std::isfinite(gx) || !std::isfinite(gy) || std::abs(gx) > 1e9f || std::abs(gy) > 1e9f) return;

    const double ox = std::floor(gx), oy = std::floor(gy);
    // 16.16 factor from font units to 1/64 pixel: k = 0.01 gives 41943, which takes 1000 units to
    // 640, or 10 pixels.
    const auto fixed = static_cast<FT_Fixed>(std::llround(static_cast<double>(k) * 64.0 * 65536.0));
    FT_Matrix m{fixed, 0, 0, fixed};
    FT_Outline_Transform(&outline, &m);
    // FreeType's y grows upwards, the canvas's downwards.
    FT_Outline_Translate(&outline, static_cast<FT_Pos>(std::lround((gx - ox) * 64.0)),
                         static_cast<FT_Pos>(-std::lround((gy - oy) * 64.0)));
    FT_BBox box;
    FT_Outline_Get_CBox(&outline, &box);
    // Rounded outwards to whole pixels, so partly covered edge pixels are kept: 650/64 = 10.2 ends
    // at 11.
    const long x0 = static_cast<long>(std::floor(box.xMin / 64.0)), x1 = static_cast<long>(std::ceil(box.xMax / 64.0));
    const long y0 = static_cast<long>(std::floor(box.yMin / 64.0)), y1 = static_cast<long>(std::ceil(box.yMax / 64.0));
    if (x1 <= x0 || y1 <= y0) return;
    const long w = x1 - x0, h = y1 - y0;
    if (w > 1 << 15 || h > 1 << 15) return;
    // The rasteriser fills a bitmap whose corner is the origin, so the box is moved there; x0 and
    // y1 put it back on the canvas.
    FT_Outline_Translate(&outline, -x0 * 64, -y0 * 64);

    std::vector<unsigned char> coverage(static_cast<std::size_t>(w * h), 0);
    FT_Bitmap bitmap{};
    bitmap.rows = static_cast<unsigned>(h);
    bitmap.width = static_cast<unsigned>(w);
    bitmap.pitch = static_cast<int>(w);
    bitmap.buffer = coverage.data();
    bitmap.num_grays = 256;
    bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
    // The gray rasteriser clamps accumulated area to 0..255 itself.
    if (FT_Outline_Get_Bitmap(face->glyph->library, &outline, &bitmap) != 0) return;

    // A positive pitch makes buffer row 0 the top row, so the top lies y1 above the baseline:
    // baseline row 20 and y1 = 12 start at row 8.
    const long left = static_cast<long>(ox) + x0, top = static_cast<long>(oy) - y1;
    for (long row = 0; row < h; ++row) {
        const long py = top + row;
        if (py < 0 || py >= static_cast<long>(canvas.height)) continue;
        for (long col = 0; col < w; ++col) {
            const long px = left + col;
            if (px < 0 || px >= static_cast<long>(canvas.width)) continue;
            const unsigned char cov = coverage[static_cast<std::size_t>(row * w + col)];
            if (cov == 0) continue;
            const float c = static_cast<float>(cov) / 255.0f * opacity;
            std::uint8_t* p = canvas.px(static_cast<std::uint32_t>(px), static_cast<std::uint32_t>(py));
            // Only the color channels are blended; the canvas keeps its alpha.
            for (int ch = 0; ch < 3; ++ch) p[ch] = mix(p[ch], color[ch], c);
        }
    }
}

}  // namespace

void Line::draw(const Font& font, image::Image& canvas, board::Rgb color, float x, float y, float opacity) const {
    for (const Glyph& g : glyphs)
        draw_glyph(font.impl().face, g, scale_of(font, g.scale), x + g.x, y + g.y, canvas, color, opacity);
}

std::vector<std::string> wrap(const Font& font, std::string_view text, float size, float max_width) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        const std::string_view paragraph = text.substr(start, end == std::string_view::npos ? text.npos : end - start);
        std::string line;
        for (std::string_view word : util::split_whitespace(paragraph)) {
            // The first word is taken unmeasured, so a word wider than max_width is neither split
            // nor preceded by an empty line.
            if (line.empty()) {
                line = word;
                continue;
            }
            std::string candidate = line + " " + std::string(word);
            if (Line::layout(font, candidate, size).width > max_width) {
                lines.push_back(std::move(line));
                line = word;
            } else {
                line = std::move(candidate);
            }
        }
        // Pushed even when empty, so blank paragraphs keep their line: "a\n\nb" gives three lines,
        // and empty text gives one empty line.
        lines.push_back(std::move(line));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return lines;
}

}  // namespace exports
