// Export raster primitives: rectangles, discs, strokes, marks and perspective lines.
#include "export/raster.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using exports::PixelRect;

// Draws on small solid canvases and reads pixels back to pin down what the export's drawing
// primitives cover, how they blend and where they stop. Each test paints its own canvas with
// fill_rect, runs a primitive inside a given rectangle, then compares colours through rgb, or
// reads px directly where one channel or the alpha is enough. No state passes from one test to
// another.
image::Image filled(std::uint32_t w, std::uint32_t h, board::Rgb c) {
    image::Image img(w, h);
    exports::fill_rect(img, {0, 0, w, h}, c);
    return img;
}

board::Rgb rgb(const image::Image& img, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = img.px(x, y);
    return {p[0], p[1], p[2]};
}

// White at 10/255 adds 10 to 245/255 of what is there: 0x1E is 30, so 28.8 + 10 = 38.8, which must
// round to 39, 0x27; cutting off the fraction would give 0x26.
TEST(ExportRects, BlendWhiteOverBackground) {
    image::Image img = filled(4, 4, {0x1E, 0x1F, 0x22});
    exports::blend_rect(img, {0, 0, 4, 4}, {255, 255, 255}, 10.0f / 255.0f);
    EXPECT_EQ(rgb(img, 2, 2), (board::Rgb{0x27, 0x28, 0x2B}));
    EXPECT_EQ(img.px(2, 2)[3], 255);
}

TEST(ExportRects, ClipToTheCanvas) {
    image::Image img = filled(10, 10, {0, 0, 0});
    // This asks for columns -3 to 1 and rows -2 to 2, so only columns 0 to 1 and rows 0 to 2 land
    // on the canvas.
    exports::fill_rect(img, {-3, -2, 5, 5}, {200, 0, 0});
    EXPECT_EQ(rgb(img, 0, 0)[0], 200);
    EXPECT_EQ(rgb(img, 1, 2)[0], 200);
    EXPECT_EQ(rgb(img, 2, 0)[0], 0);
    EXPECT_EQ(rgb(img, 0, 3)[0], 0);
    // The next three rectangles start just past the right edge, lie wholly off the top left
    // corner, or have no width; none may change a pixel.
    const image::Image before = img;
    exports::fill_rect(img, {10, 0, 5, 5}, {9, 9, 9});
    exports::fill_rect(img, {-20, -20, 5, 5}, {9, 9, 9});
    exports::blend_rect(img, {4, 4, 0, 3}, {9, 9, 9}, 1.0f);
    EXPECT_EQ(img, before);
}

TEST(ExportDisc, FullInsideLinearEdgeAlphaKept) {
    image::Image img = filled(20, 20, {0, 0, 0});
    exports::stamp_disc(img, {0, 0, 20, 20}, {200, 100, 50}, 10, 10, 2, 1.0f);
    for (std::uint32_t y = 0; y < 20; ++y)
        for (std::uint32_t x = 0; x < 20; ++x) {
            // Distances run to pixel centres. Radius 2 is full up to 1.5 and fades out at 2.5:
            // pixel (11, 11) is 2.12 away and gets 0.38 of the colour, about 76 of 200.
            const float d = std::hypot(float(x) + 0.5f - 10, float(y) + 0.5f - 10);
            const std::uint8_t r = img.px(x, y)[0];
            if (d <= 1.5f) {
                EXPECT_EQ(r, 200) << x << "," << y;
            } else if (d >= 2.5f) {
                EXPECT_EQ(r, 0) << x << "," << y;
            } else {
                EXPECT_EQ(r, exports::channel(200 * (2.5f - d))) << x << "," << y;
            }
            EXPECT_EQ(img.px(x, y)[3], 255);
        }
    // A second stamp never overshoots the colour; moving towards it only.
    image::Image twice = img;
    exports::stamp_disc(twice, {0, 0, 20, 20}, {200, 100, 50}, 10, 10, 2, 1.0f);
    for (std::size_t i = 0; i < twice.pixels.size(); i += 4) {
        EXPECT_LE(twice.pixels[i], 200);
        EXPECT_GE(twice.pixels[i], img.pixels[i]);
    }
}

TEST(ExportDisc, ClipRectangleBoundsIt) {
    image::Image img = filled(20, 20, {0, 0, 0});
    // Unclipped, the disc would also cover column 9; the clip starts at column 10.
    exports::stamp_disc(img, {10, 0, 10, 20}, {255, 255, 255}, 10, 10, 5, 1.0f);
    for (std::uint32_t y = 0; y < 20; ++y) EXPECT_EQ(img.px(9, y)[0], 0);
    EXPECT_EQ(img.px(11, 10)[0], 255);
}

TEST(ExportMarks, ColourNumberWrapsAndWidthFollowsTheScale) {
    board::Mark mark{board::MarkShape::Pen, {{0.1f, 0.5f}, {0.9f, 0.5f}}, 7};
    image::Image img = filled(100, 100, {0, 0, 0});
    exports::draw_marks(img, {0, 0, 100, 100}, std::span(&mark, 1), 1.0f);
    EXPECT_EQ(rgb(img, 50, 50), (board::Rgb{0xFF, 0xD6, 0x00}));
    // width 5 at scale 1: the row 3 px off the line's centre is shadow or nothing, not colour
    EXPECT_NE(rgb(img, 50, 53), (board::Rgb{0xFF, 0xD6, 0x00}));
    // at scale 10 the stroke is 24 wide at most: 10 px off is still coloured, 13 is not
    image::Image wide = filled(100, 100, {0, 0, 0});
    exports::draw_marks(wide, {0, 0, 100, 100}, std::span(&mark, 1), 10.0f);
    EXPECT_EQ(rgb(wide, 50, 60), (board::Rgb{0xFF, 0xD6, 0x00}));
    EXPECT_NE(rgb(wide, 50, 63), (board::Rgb{0xFF, 0xD6, 0x00}));
}

TEST(ExportMarks, StayInsideTheirRectangle) {
    // In the 20-pixel rectangle these ends map to x 0 and 60, the canvas edges, so an unclipped
    // stroke would cross the margins on both sides.
    board::Mark mark{board::MarkShape::Pen, {{-1.0f, 0.5f}, {2.0f, 0.5f}}, 0};
    image::Image img = filled(60, 60, {0, 0, 0});
    exports::draw_marks(img, {20, 20, 20, 20}, std::span(&mark, 1), 1.0f);
    for (std::uint32_t y = 0; y < 60; ++y)
        for (std::uint32_t x = 0; x < 60; ++x)
            if (x < 20 || x >= 40 || y < 20 || y >= 40) {
                ASSERT_EQ(rgb(img, x, y), (board::Rgb{0, 0, 0}));
            }
    EXPECT_EQ(rgb(img, 30, 30), (board::Rgb{0xFF, 0x40, 0x40}));
}

TEST(ExportStroke, ZeroLengthStillStamps) {
    image::Image img = filled(20, 20, {0, 0, 0});
    exports::stroke_segment(img, {0, 0, 20, 20}, {10, 10}, {10, 10}, 4, {255, 255, 255});
    EXPECT_EQ(img.px(10, 10)[0], 255);
}

TEST(ExportPerspective, OutsidePointGivesRaysClippedToTheCard) {
    board::Item item;
    item.kind = board::Kind::Image{};
    // On a 60-pixel card starting at 30 this is x -90, y 60: outside card and canvas, so only rays
    // coming in from the left can reach the card.
    item.vanishing = {{-2.0f, 0.5f}};
    image::Image img = filled(120, 120, {0, 0, 0});
    exports::draw_perspective(img, item, {30, 30, 60, 60}, 2, 3.6f);
    // Without this flag the test would also pass if nothing were drawn.
    bool drew = false;
    for (std::uint32_t y = 0; y < 120; ++y)
        for (std::uint32_t x = 0; x < 120; ++x) {
            const bool inside = x >= 30 && x < 90 && y >= 30 && y < 90;
            if (!inside) {
                ASSERT_EQ(rgb(img, x, y), (board::Rgb{0, 0, 0}));
            }
            if (inside && rgb(img, x, y) == exports::perspective_colors[0]) drew = true;
        }
    EXPECT_TRUE(drew);
}

}  // namespace
