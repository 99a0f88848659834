// Weighted palettes: k-means seeded farthest-first from the mean colour.
#include "filters/filters.hpp"
#include "pictures.hpp"

#include <gtest/gtest.h>

namespace {

using filters::Weighted;
using testpic::Rgba;

// A w x 1 strip of the given colours, each repeated `times[i]` pixels.
image::Image strip(std::vector<Rgba> colours, std::vector<std::uint32_t> times) {
    std::uint32_t w = 0;
    for (auto t : times) w += t;
    image::Image img(w, 1);
    std::uint32_t x = 0;
    for (std::size_t i = 0; i < colours.size(); ++i)
        for (std::uint32_t t = 0; t < times[i]; ++t, ++x)
            for (std::size_t c = 0; c < 4; ++c) img.px(x, 0)[c] = colours[i][c];
    return img;
}

TEST(Palette, NothingToCount) {
    EXPECT_TRUE(filters::weighted_palette(testpic::flat(10, 10, {255, 0, 0, 16}), 5).empty());
    EXPECT_TRUE(filters::weighted_palette(testpic::flat(10, 10, {255, 0, 0, 255}), 0).empty());
    EXPECT_TRUE(filters::weighted_palette(image::Image(0, 0), 3).empty());
    EXPECT_TRUE(filters::palette(testpic::flat(4, 4, {1, 2, 3, 0}), 3).empty());
}

TEST(Palette, FlatColourIsOneEntryOfShareOne) {
    for (std::size_t k : {1u, 2u, 6u}) {
        auto p = filters::weighted_palette(testpic::flat(20, 9, {12, 34, 56, 255}), k);
        ASSERT_EQ(p.size(), 1u);
        EXPECT_EQ(p[0], (Weighted{{12, 34, 56}, 1.0f}));
    }
}

TEST(Palette, MajorityFirstAndTiesKeepDiscoveryOrder) {
    // The mean colour (grey) seeds first and keeps only its own pixel; black is found before
    // white (the farther of the two from the mean), so with equal counts black leads.
    auto p = filters::weighted_palette(strip({{0, 0, 0, 255}, {255, 255, 255, 255}, {128, 128, 128, 255}}, {3, 3, 1}), 3);
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0].color, (board::Rgb{0, 0, 0}));
    EXPECT_EQ(p[1].color, (board::Rgb{255, 255, 255}));
    EXPECT_EQ(p[2].color, (board::Rgb{128, 128, 128}));
    EXPECT_FLOAT_EQ(p[0].share, 3.0f / 7);
    EXPECT_FLOAT_EQ(p[2].share, 1.0f / 7);

    // Two colours at equal distance from the mean: the later one seeds, the mean becomes the
    // earlier one, and the equal counts keep that order.
    auto two = filters::palette(strip({{255, 0, 0, 255}, {0, 0, 255, 255}}, {1, 1}), 2);
    EXPECT_EQ(two, (std::vector<board::Rgb>{{255, 0, 0}, {0, 0, 255}}));
}

TEST(Palette, FewerColoursThanAskedFor) {
    auto p = filters::weighted_palette(strip({{10, 20, 30, 255}, {200, 100, 0, 255}}, {5, 15}), 6);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0], (Weighted{{200, 100, 0}, 0.75f}));
    EXPECT_EQ(p[1], (Weighted{{10, 20, 30}, 0.25f}));
}

TEST(Palette, TransparentPixelsAreNotCounted) {
    auto p = filters::weighted_palette(strip({{255, 0, 0, 17}, {0, 255, 0, 16}, {0, 0, 255, 255}}, {2, 50, 6}), 3);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0], (Weighted{{0, 0, 255}, 0.75f}));
    EXPECT_EQ(p[1], (Weighted{{255, 0, 0}, 0.25f}));
}

TEST(Palette, LargePicturesAreSampledAt160Square) {
    // 300 x 100: red in the first 100 columns. At 160 columns the boundary column 53 averages
    // a third red with two thirds blue and joins the blue cluster, so the shares are
    // 53/160 and 107/160 rather than 1/3 and 2/3.
    image::Image pic = testpic::make(300, 100, [](std::uint32_t x, std::uint32_t) {
        return x < 100 ? Rgba{255, 0, 0, 255} : Rgba{0, 0, 255, 255};
    });
    auto p = filters::weighted_palette(pic, 2);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].color, (board::Rgb{1, 0, 254}));
    EXPECT_FLOAT_EQ(p[0].share, 107.0f / 160);
    EXPECT_EQ(p[1].color, (board::Rgb{255, 0, 0}));
    EXPECT_FLOAT_EQ(p[1].share, 53.0f / 160);

    // 160 x 40 is used as it is: exact thirds.
    image::Image small = testpic::make(160, 40, [](std::uint32_t x, std::uint32_t) {
        return x < 40 ? Rgba{255, 0, 0, 255} : Rgba{0, 0, 255, 255};
    });
    auto q = filters::weighted_palette(small, 2);
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(q[0], (Weighted{{0, 0, 255}, 0.75f}));
    EXPECT_EQ(q[1], (Weighted{{255, 0, 0}, 0.25f}));
}

TEST(Palette, SharesAddUpToOne) {
    auto p = filters::weighted_palette(testpic::noise(200, 120, 9), 6);
    ASSERT_EQ(p.size(), 6u);
    float total = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        total += p[i].share;
        if (i > 0) {
            EXPECT_GE(p[i - 1].share, p[i].share);
        }
    }
    EXPECT_NEAR(total, 1.0f, 1e-5f);
}

}  // namespace
