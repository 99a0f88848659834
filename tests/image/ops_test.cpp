/*
 * Checks that turning, flipping and cropping put each pixel in its place, and that the grey
 * conversion gives exact values, on pictures small enough to work out by hand. The tests that move
 * pixels start from numbered(), where red holds the pixel's index, and read the result back
 * through ids() as a row-major list to compare with the expected order. ids() checks alpha on the
 * way, so channels that were moved apart from each other show up too.
 */
#include <gtest/gtest.h>

#include "image/image.hpp"

using image::Image;

namespace {

// 2 x 3 picture whose red channel is the pixel's index (row-major), so any misplaced pixel shows.
Image numbered() {
    Image img(2, 3);
    for (std::uint32_t y = 0; y < 3; ++y)
        for (std::uint32_t x = 0; x < 2; ++x) {
            std::uint8_t* p = img.px(x, y);
            p[0] = std::uint8_t(y * 2 + x);
            p[1] = 100;
            p[2] = 200;
            p[3] = std::uint8_t(10 + y * 2 + x);
        }
    return img;
}

// Works only on pictures derived from numbered(), because it expects alpha to be red + 10: index 5
// must carry alpha 15. A mismatch is reported without stopping, and a picture without pixels gives
// an empty list.
std::vector<int> ids(const Image& img) {
    std::vector<int> out;
    for (std::uint32_t y = 0; y < img.height; ++y)
        for (std::uint32_t x = 0; x < img.width; ++x) {
            out.push_back(img.px(x, y)[0]);
            EXPECT_EQ(img.px(x, y)[3], 10 + img.px(x, y)[0]) << "alpha travels with its pixel";
        }
    return out;
}

}  // namespace

// Turns count modulo 4 in both directions: 5 acts as 1, -1 as 3 and -6 as 2. Odd turns swap width
// and height. For one turn, source (x, y) lands at (2 - y, x), so index 4 at (0, 2) moves to (0,
// 0).
TEST(QuarterTurns, MovesEveryPixelOfA2x3Picture) {
    // Source rows: [0 1] [2 3] [4 5].
    struct Case {
        int turns;
        std::uint32_t w, h;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {0, 2, 3, {0, 1, 2, 3, 4, 5}},
        {1, 3, 2, {4, 2, 0, 5, 3, 1}},  // clockwise: left column becomes the top row, read bottom-up
        {2, 2, 3, {5, 4, 3, 2, 1, 0}},
        {3, 3, 2, {1, 3, 5, 0, 2, 4}},
        {4, 2, 3, {0, 1, 2, 3, 4, 5}},
        {5, 3, 2, {4, 2, 0, 5, 3, 1}},
        {-1, 3, 2, {1, 3, 5, 0, 2, 4}},
        {-6, 2, 3, {5, 4, 3, 2, 1, 0}},
    };
    for (const Case& c : cases) {
        const Image out = image::quarter_turns(numbered(), c.turns);
        EXPECT_EQ(out.width, c.w) << c.turns;
        EXPECT_EQ(out.height, c.h) << c.turns;
        EXPECT_EQ(ids(out), c.expected) << "turns " << c.turns;
    }
}

TEST(FlipHorizontal, MirrorsRowsAndTwiceIsIdentity) {
    const Image once = image::flip_horizontal(numbered());
    EXPECT_EQ(ids(once), (std::vector<int>{1, 0, 3, 2, 5, 4}));
    EXPECT_EQ(image::flip_horizontal(once), numbered());
    // Mirror after a clockwise turn is the transpose.
    EXPECT_EQ(ids(image::flip_horizontal(image::quarter_turns(numbered(), 1))), (std::vector<int>{0, 2, 4, 1, 3, 5}));
}

TEST(Crop, ClampsTheRectangleToThePicture) {
    struct Case {
        std::uint32_t x, y, w, h;
        std::uint32_t out_w, out_h;
        std::vector<int> expected;
    };
    // A rectangle is cut to what remains from its corner: 50 x 50 at (1,1) becomes 1 x 2. If
    // either side comes to zero, both are expected to be zero, as in the 0 x 3 case.
    const Case cases[] = {
        {0, 0, 2, 3, 2, 3, {0, 1, 2, 3, 4, 5}},
        {1, 1, 1, 2, 1, 2, {3, 5}},
        {0, 1, 2, 1, 2, 1, {2, 3}},
        {1, 1, 50, 50, 1, 2, {3, 5}},  // overhang cut off
        {2, 0, 1, 1, 0, 0, {}},         // starts at the right edge: nothing left
        {7, 9, 3, 3, 0, 0, {}},         // entirely outside
        {0, 0, 0, 3, 0, 0, {}},
    };
    for (const Case& c : cases) {
        const Image out = image::crop(numbered(), c.x, c.y, c.w, c.h);
        EXPECT_EQ(out.width, c.out_w) << c.x << "," << c.y;
        EXPECT_EQ(out.height, c.out_h) << c.x << "," << c.y;
        // ids() reads just width x height pixels, so surplus bytes in the buffer would show only
        // here.
        EXPECT_EQ(out.pixels.size(), std::size_t(c.out_w) * c.out_h * 4);
        EXPECT_EQ(ids(out), c.expected) << c.x << "," << c.y;
    }
}

TEST(Grayscale, UsesTheIntegerRec709WeightsAndKeepsAlpha) {
    struct Case {
        std::uint8_t r, g, b, a, grey;
    };
    // Alpha must not scale the grey: the blue case has alpha 0 and still gives 18.
    const Case cases[] = {
        {255, 0, 0, 255, 54},    // 1063 * 255 / 5000 = 54.2
        {0, 255, 0, 128, 182},   // 3576 * 255 / 5000 = 182.4
        {0, 0, 255, 0, 18},      // 361 * 255 / 5000 = 18.4
        {255, 255, 255, 7, 255}, // weights sum to 5000
        {0, 0, 0, 255, 0},
        {10, 200, 30, 99, 147},  // (10630 + 715200 + 10830) / 5000 = 147.3
    };
    // One pixel per case, with x as the case index; the width and both loop bounds must follow the
    // length of the table.
    Image img(6, 1);
    for (std::uint32_t i = 0; i < 6; ++i) {
        std::uint8_t* p = img.px(i, 0);
        p[0] = cases[i].r, p[1] = cases[i].g, p[2] = cases[i].b, p[3] = cases[i].a;
    }
    const Image out = image::grayscale(img);
    for (std::uint32_t i = 0; i < 6; ++i) {
        const std::uint8_t* p = out.px(i, 0);
        EXPECT_EQ(p[0], cases[i].grey) << i;
        EXPECT_EQ(p[1], cases[i].grey) << i;
        EXPECT_EQ(p[2], cases[i].grey) << i;
        EXPECT_EQ(p[3], cases[i].a) << i;
    }
}

TEST(Geometry, EmptyPicturesStayEmpty) {
    const Image empty;
    EXPECT_TRUE(image::quarter_turns(empty, 1).empty());
    EXPECT_TRUE(image::flip_horizontal(empty).empty());
    EXPECT_TRUE(image::grayscale(empty).empty());
    EXPECT_TRUE(image::crop(empty, 0, 0, 5, 5).empty());
    const Image tall(0, 4);  // zero width, some height: no pixels to touch
    EXPECT_TRUE(image::quarter_turns(tall, 1).pixels.empty());
    EXPECT_TRUE(image::flip_horizontal(tall).pixels.empty());
}
