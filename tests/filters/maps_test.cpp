// Detail and squint study views.
#include "filters/filters.hpp"
#include "pictures.hpp"

#include <gtest/gtest.h>

namespace {

using board::Analysis;
using filters::Filter;
using testpic::Rgba;

TEST(Detail, FlatPictureTakesTheFirstStop) {
    image::Image pic = testpic::make(40, 30, [](std::uint32_t x, std::uint32_t y) {
        return Rgba{90, 140, 200, std::uint8_t(x * 5 + y)};
    });
    image::Image out = filters::apply(pic, Filter::study(Analysis::Detail));
    ASSERT_EQ(out.width, 40u);
    ASSERT_EQ(out.height, 30u);
    for (std::uint32_t y = 0; y < 30; ++y)
        for (std::uint32_t x = 0; x < 40; ++x) ASSERT_EQ(testpic::at(out, x, y), (Rgba{0, 0, 4, pic.px(x, y)[3]}));
}

TEST(Detail, GridLinesLightUpOnA32x32Grid) {
    // White lines every 8 px on black: the edges carry the detail, the cell centres do not.
    auto on_line = [](std::uint32_t x, std::uint32_t y) { return x % 8 == 0 || y % 8 == 0; };
    image::Image pic = testpic::make(32, 32, [&](std::uint32_t x, std::uint32_t y) {
        std::uint8_t v = on_line(x, y) ? 255 : 0;
        return Rgba{v, v, v, 255};
    });
    image::Image out = filters::apply(pic, Filter::study(Analysis::Detail));
    ASSERT_EQ(out.width, 32u);
    ASSERT_EQ(out.height, 32u);

    // Everything at or above the 98th percentile is the last stop: at least 1024 - 1003 pixels.
    int top = 0;
    double line_sum = 0, centre_sum = 0;
    int lines = 0, centres = 0;
    for (std::uint32_t y = 0; y < 32; ++y)
        for (std::uint32_t x = 0; x < 32; ++x) {
            Rgba p = testpic::at(out, x, y);
            if (p == Rgba{252, 255, 164, 255}) ++top;
            if (on_line(x, y)) {
                line_sum += p[0];
                ++lines;
            } else if (x % 8 == 4 && y % 8 == 4) {
                centre_sum += p[0];
                ++centres;
            }
        }
    EXPECT_GE(top, 21);
    EXPECT_GT(line_sum / lines, centre_sum / centres + 40);
}

TEST(Detail, LargePictureComesBackAtItsOwnSize) {
    image::Image pic = testpic::noise(2050, 300, 11);
    image::Image out = filters::apply(pic, Filter::study(Analysis::Detail));
    EXPECT_EQ(out.width, 2050u);
    EXPECT_EQ(out.height, 300u);
}

TEST(Squint, WideningIsMeasuredOnTheWorkingCopy) {
    // 4000 x 1000 is worked at 1024 x 256 with sigma 20.48: three box passes of radius 21,
    // so the blur reaches about 63 working pixels (about 246 picture pixels) from an edge.
    EXPECT_EQ(filters::box_widths(0.02f * 1024), (std::array<int, 3>{41, 41, 41}));
    image::Image pic = testpic::make(4000, 1000, [](std::uint32_t x, std::uint32_t) {
        return x < 2000 ? Rgba{0, 0, 0, 255} : Rgba{255, 255, 255, 255};
    });
    image::Image out = filters::apply(pic, Filter::study(Analysis::Squint));
    ASSERT_EQ(out.width, 4000u);
    ASSERT_EQ(out.height, 1000u);
    EXPECT_EQ(testpic::at(out, 1500, 500), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(testpic::at(out, 2500, 10), (Rgba{255, 255, 255, 255}));
    Rgba near_edge = testpic::at(out, 1900, 990);
    EXPECT_GT(near_edge[0], 20);
    EXPECT_LT(near_edge[0], 128);
    EXPECT_EQ(near_edge[3], 255);
}

TEST(Squint, FlatPictureStaysFlat) {
    image::Image pic = testpic::flat(1500, 700, {30, 160, 90, 200});
    EXPECT_EQ(filters::apply(pic, Filter::study(Analysis::Squint)), pic);
    image::Image small = testpic::flat(3, 2, {1, 2, 3, 4});
    EXPECT_EQ(filters::apply(small, Filter::study(Analysis::Squint)), small);
}

}  // namespace
