// The three-pass box blur: width rule, radius rule, and the running means against a direct
// (slow, obviously right) computation.
#include "filters/filters.hpp"
#include "pictures.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// A width is the root of 4 * sigma^2 + 1, rounded down and lowered to an odd number; the first m
// passes use it and the rest use two more. For 20.48 the root is 40.97, giving 40 and then 39, and
// m rounds to 0, so all three passes take 41.
TEST(BoxBlur, WidthsFollowSigma) {
    struct Case {
        float sigma;
        std::array<int, 3> widths;
    };
    const Case cases[] = {
        {20.48f, {41, 41, 41}},  // squint of a 4000 x 1000 picture worked at 1024 x 256
        {1.0f, {1, 1, 3}},       // sqrt(5) -> 2, even -> 1; m = round(3 - 1.5) = 2
        {0.0f, {1, 1, 1}},
        {0.64f, {1, 1, 3}},
        {4.096f, {7, 9, 9}},     // sqrt(68.1) -> 8 -> 7; m = round(7.5 - 6.29) = 1
        {12.288f, {23, 25, 25}},
    };
    for (const Case& c : cases) EXPECT_EQ(filters::box_widths(c.sigma), c.widths) << c.sigma;
}

// The radius is half the width rounded down, raised by one if that is even: 9 gives 4 and then 5,
// while 43 gives 21 at once. Width 1 therefore still has radius 1, and a pass averages 2r + 1
// samples, which is 43 for width 41.
TEST(BoxBlur, RadiusIsMadeOdd) {
    const std::pair<int, int> cases[] = {{1, 1}, {3, 1}, {5, 3}, {7, 3}, {9, 5}, {41, 21}, {43, 21}};
    for (auto [width, radius] : cases) EXPECT_EQ(filters::box_radius(width), radius) << width;
}

// Direct means with the edge repeated, for one direction of one pass.
template <class T>
std::vector<T> direct_pass(const std::vector<T>& in, std::size_t w, std::size_t h, std::size_t ch, int r,
                           bool horizontal) {
    // Results go to a separate buffer so that no mean reads a sample this pass has already
    // replaced.
    std::vector<T> out(in.size());
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x)
            for (std::size_t c = 0; c < ch; ++c) {
                double sum = 0;
                for (int j = -r; j <= r; ++j) {
                    // Signed coordinates are needed because x + j drops below zero near the left
                    // and top edges. Clamping then repeats the border sample: at x = 0 with r = 2
                    // the samples are 0, 0, 0, 1, 2.
                    long xx = long(x), yy = long(y);
                    (horizontal ? xx : yy) += j;
                    xx = std::clamp(xx, 0L, long(w) - 1);
                    yy = std::clamp(yy, 0L, long(h) - 1);
                    sum += double(in[(std::size_t(yy) * w + std::size_t(xx)) * ch + c]);
                }
                // The divisor does not shrink at the borders, because repeated edge samples count
                // in full.
                double m = sum / (2 * r + 1);
                if constexpr (std::is_same_v<T, float>) {
                    out[(y * w + x) * ch + c] = float(m);
                } else {
                    // Bytes are rounded after every directional pass, not once at the end, so the
                    // blur under test must round at the same points to match exactly.
                    out[(y * w + x) * ch + c] = T(std::clamp(std::round(m), 0.0, 255.0));
                }
            }
    return out;
}

template <class T>
std::vector<T> direct_blur(std::vector<T> data, std::size_t w, std::size_t h, std::size_t ch, float sigma) {
    // Each width runs across the rows and then down the columns before the next width starts. With
    // bytes this order can change the result, since every step rounds.
    for (int width : filters::box_widths(sigma)) {
        int r = filters::box_radius(width);
        data = direct_pass(data, w, h, ch, r, true);
        data = direct_pass(data, w, h, ch, r, false);
    }
    return data;
}

TEST(BoxBlur, BytesMatchDirectMeans) {
    // Sizes include radii wider than the picture and a picture big enough to be split across threads.
    struct Case {
        std::uint32_t w, h;
        float sigma;
    };
    const Case cases[] = {{1, 1, 3.0f}, {5, 3, 1.0f}, {9, 7, 6.0f}, {31, 17, 2.5f}, {2, 40, 0.3f}, {300, 220, 4.0f}};
    for (const Case& c : cases) {
        image::Image pic = testpic::noise(c.w, c.h, c.w * 31 + c.h);
        // The expected bytes are computed first because blur overwrites the picture it is given.
        std::vector<std::uint8_t> expected = direct_blur(pic.pixels, c.w, c.h, 4, c.sigma);
        filters::blur(pic, c.sigma);
        ASSERT_EQ(pic.pixels, expected) << c.w << "x" << c.h << " sigma " << c.sigma;
    }
}

TEST(BoxBlur, FloatMapsMatchDirectMeans) {
    struct Case {
        std::uint32_t w, h;
        float sigma;
    };
    const Case cases[] = {{1, 6, 2.0f}, {13, 11, 1.0f}, {8, 8, 9.0f}, {400, 300, 3.0f}};
    for (const Case& c : cases) {
        std::mt19937 rng(c.w + c.h);
        std::uniform_real_distribution<float> u(0.0f, 1.0f);
        filters::Map map{c.w, c.h, std::vector<float>(std::size_t(c.w) * c.h)};
        for (float& v : map.values) v = u(rng);
        std::vector<float> expected = direct_blur(map.values, c.w, c.h, 1, c.sigma);
        filters::blur(map, c.sigma);
        ASSERT_EQ(map.values.size(), expected.size());
        // Floats get a small tolerance, since running sums and direct sums collect rounding errors
        // differently. Bytes are compared exactly above.
        for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_NEAR(map.values[i], expected[i], 1e-5f) << i;
    }
}

TEST(BoxBlur, FlatStaysFlatAndEmptyIsUntouched) {
    image::Image pic = testpic::flat(50, 20, {10, 200, 77, 128});
    image::Image before = pic;
    filters::blur(pic, 7.0f);
    EXPECT_EQ(pic, before);

    // The image has no columns and the map no rows, so each zero dimension is tried once.
    image::Image empty(0, 5);
    filters::blur(empty, 3.0f);
    EXPECT_EQ(empty.width, 0u);
    filters::Map none{4, 0, {}};
    filters::blur(none, 3.0f);
    EXPECT_TRUE(none.values.empty());
}

}  // namespace
