// Export text: layout by the ascender-to-descender size rule, wrapping, and blending glyphs.
#include "export/text.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using exports::Font;
using exports::Line;

// The function-local static loads the built-in font on the first call and keeps it until the
// program ends, so the tests share one instance and the returned reference stays valid.
const Font& font() {
    static const Font f = Font::builtin();
    return f;
}

TEST(ExportFont, HasTheMetricsTheSizesAssume) {
    // The two metrics give the divisor used by the layout tests: 932 + 189 = 1121 font units from
    // ascender to descender. A font with other metrics would move the baselines and widths
    // expected below.
    EXPECT_EQ(font().ascender(), 932.0f);
    EXPECT_EQ(font().descender(), -189.0f);
    // No legacy kerning table: pairs add nothing.
    EXPECT_EQ(font().kerning(font().glyph(U'A'), font().glyph(U'V')), 0.0f);
}

TEST(ExportLayout, EmptyTextHasTheSizeAsHeightAndNoWidth) {
    const Line line = Line::layout(font(), "", 15.0f);
    EXPECT_TRUE(line.glyphs.empty());
    EXPECT_EQ(line.width, 0.0f);
    EXPECT_FLOAT_EQ(line.height, 15.0f);
}

TEST(ExportLayout, BaselineSitsAscenderBelowTheTopAndAdvancesAdd) {
    const Line line = Line::layout(font(), "AV", 15.0f);
    ASSERT_EQ(line.glyphs.size(), 2u);
    // At size 15 one font unit is 15 / 1121 of a pixel, so the baseline lies about 12.47 below the
    // top and the remaining 2.53 is descender space.
    EXPECT_NEAR(line.glyphs[0].y, 15.0f * 932.0f / 1121.0f, 1e-4f);
    EXPECT_EQ(line.glyphs[0].x, 0.0f);
    const float k = 15.0f / 1121.0f;
    EXPECT_NEAR(line.glyphs[1].x, font().advance(font().glyph(U'A')) * k, 1e-4f);
    EXPECT_NEAR(line.width, (font().advance(font().glyph(U'A')) + font().advance(font().glyph(U'V'))) * k, 1e-4f);
    // A character the font lacks becomes the missing glyph, still one glyph per character.
    const Line missing = Line::layout(font(), "a\U0001F600b", 15.0f);
    ASSERT_EQ(missing.glyphs.size(), 3u);
    EXPECT_EQ(missing.glyphs[1].id, 0);
}

TEST(ExportWrap, Examples) {
    struct Case {
        std::string text;
        float width;
        std::vector<std::string> lines;
    };
    // Spaces and line breaks follow different rules. Runs of spaces shrink to one and outer spaces
    // vanish, but each newline ends a line, so a blank or trailing one leaves an empty string in
    // the result. A carriage return before the newline adds no line and no character.
    const std::vector<Case> cases{
        {"a  b", 1000, {"a b"}},
        {"", 1000, {""}},
        {"one\n\ntwo", 1000, {"one", "", "two"}},
        {"one\n", 1000, {"one", ""}},
        {"  lead  and trail  ", 1000, {"lead and trail"}},
        // the first word of a line is never measured; every candidate is too wide at width 0
        {"a b c", 0, {"a", "b", "c"}},
        {"extraordinarily short", 30, {"extraordinarily", "short"}},
        {"a\r\nb", 1000, {"a", "b"}},
    };
    for (const auto& c : cases) EXPECT_EQ(exports::wrap(font(), c.text, 15.0f, c.width), c.lines) << c.text;
}

TEST(ExportWrap, BreaksWhereTheCandidateOverflows) {
    // The limit is measured at the same size 20 that wrap is given, so the two-word candidate is
    // exactly as wide as allowed. An equal width still fits; 0.01 less pushes each word onto its
    // own line.
    const float w = Line::layout(font(), "abc abc", 20.0f).width;
    EXPECT_EQ(exports::wrap(font(), "abc abc abc", 20.0f, w), (std::vector<std::string>{"abc abc", "abc"}));
    EXPECT_EQ(exports::wrap(font(), "abc abc abc", 20.0f, w - 0.01f),
              (std::vector<std::string>{"abc", "abc", "abc"}));
}

image::Image black(std::uint32_t w, std::uint32_t h) {
    image::Image img(w, h);
    // Only alpha is written; the colour bytes rely on a new image starting at zero.
    for (std::size_t i = 3; i < img.pixels.size(); i += 4) img.pixels[i] = 255;
    return img;
}

TEST(ExportDraw, HalfOpacityWhiteOverBlackReachesAbout128AndLeavesAlpha) {
    image::Image canvas = black(200, 200);
    Line::layout(font(), "l", 180.0f).draw(font(), canvas, {255, 255, 255}, 10, 0, 0.5f);
    std::uint8_t top = 0;
    for (std::size_t i = 0; i < canvas.pixels.size(); i += 4) {
        top = std::max(top, canvas.pixels[i]);
        ASSERT_EQ(canvas.pixels[i + 3], 255);
    }
    // Half of 255 is 127.5, so either rounding is accepted. Reaching it takes at least one pixel
    // fully covered by the glyph, which is why the letter is drawn so large.
    EXPECT_GE(top, 127);
    EXPECT_LE(top, 128);
}

TEST(ExportDraw, NegativeCornerDrawsOnlyWhatIsInside) {
    image::Image whole = black(120, 120), shifted = black(120, 120);
    const Line line = Line::layout(font(), "Hg", 100.0f);
    line.draw(font(), whole, {255, 255, 255}, 0, 0, 1.0f);
    line.draw(font(), shifted, {255, 255, 255}, -20, -30, 1.0f);
    // The shifted drawing is the whole one moved up-left by (20, 30).
    for (std::uint32_t y = 0; y + 30 < 120; ++y)
        for (std::uint32_t x = 0; x + 20 < 120; ++x) ASSERT_EQ(shifted.px(x, y)[0], whole.px(x + 20, y + 30)[0]);
    // Two blank canvases would also pass the comparison above, so this proves that something was
    // drawn.
    EXPECT_NE(whole, black(120, 120));
}

TEST(ExportDraw, SpacesAndEmptyLinesDrawNothing) {
    image::Image canvas = black(50, 50);
    Line::layout(font(), "   ", 30.0f).draw(font(), canvas, {255, 255, 255}, 5, 5, 1.0f);
    EXPECT_EQ(canvas, black(50, 50));
}

}  // namespace
