#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "image/image.hpp"
#include "image/internal.hpp"

using image::Image;
using image::Sampling;
using image::Size;

namespace {

Image grey_row(const std::vector<std::uint8_t>& values) {
    Image img(std::uint32_t(values.size()), 1);
    for (std::uint32_t x = 0; x < img.width; ++x) {
        std::uint8_t* p = img.px(x, 0);
        p[0] = p[1] = p[2] = values[x];
        p[3] = 255;
    }
    return img;
}

std::vector<int> reds(const Image& img) {
    std::vector<int> out;
    for (std::uint32_t y = 0; y < img.height; ++y)
        for (std::uint32_t x = 0; x < img.width; ++x) out.push_back(img.px(x, y)[0]);
    return out;
}

// Every byte different from its neighbours, so a pixel taken from the wrong place shows.
Image noise(std::uint32_t w, std::uint32_t h) {
    Image img(w, h);
    std::uint32_t seed = 2024;
    for (std::uint8_t& b : img.pixels) {
        seed = seed * 1664525u + 1013904223u;
        b = std::uint8_t(seed >> 24);
    }
    return img;
}

std::uint64_t fnv1a(const Image& img) {
    std::uint64_t h = 1469598103934665603ull;
    for (std::uint8_t b : img.pixels) h = (h ^ b) * 1099511628211ull;
    return h;
}

const char* name(Sampling s) {
    return s == Sampling::Box ? "box" : s == Sampling::Triangle ? "triangle" : "catmull-rom";
}

}  // namespace

TEST(FitSize, RoundsEachSideAndKeepsAtLeastOnePixel) {
    struct Case {
        std::uint32_t w, h, bw, bh;
        Size expected;
    };
    const Case cases[] = {
        {5000, 3000, 4096, 4096, {4096, 2458}},  // 2457.6 rounds up
        {3000, 5000, 4096, 4096, {2458, 4096}},
        {2000, 1000, 1024, 1024, {1024, 512}},
        {4096, 2458, 1024, 1024, {1024, 615}},   // 614.5 rounds half away from zero
        {100, 50, 220, 220, {220, 110}},         // small pictures are enlarged
        {300, 100, 160, 160, {160, 53}},
        {100000, 1, 4096, 4096, {4096, 1}},      // never a zero side
        {1, 100000, 4096, 4096, {1, 4096}},
        {1200, 700, 480, 480, {480, 280}},
        {0, 10, 100, 100, {0, 0}},
        {10, 10, 0, 100, {0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(image::fit_size(c.w, c.h, c.bw, c.bh), c.expected) << c.w << "x" << c.h << " in " << c.bw;
}

TEST(Resize, PinnedValuesPerFilter) {
    struct Case {
        Sampling sampling;
        std::vector<std::uint8_t> in;
        std::uint32_t out_w;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {Sampling::Box, {0, 100, 200, 255}, 2, {50, 228}},    // means of pairs; 227.5 rounds up
        {Sampling::Box, {0, 90, 180}, 2, {30, 150}},          // middle pixel split half and half
        {Sampling::Box, {10, 250}, 4, {10, 10, 250, 250}},    // enlarging repeats pixels
        {Sampling::Box, {0, 90, 180}, 1, {90}},
        {Sampling::Triangle, {0, 255}, 4, {0, 64, 191, 255}},
        {Sampling::Triangle, {0, 100, 200, 255}, 2, {71, 209}},  // tent widened to 2 source pixels
        {Sampling::CatmullRom, {0, 255}, 4, {0, 53, 202, 255}},  // -22.5 at the edges clamps to 0
    };
    for (const Case& c : cases) {
        const Image out = image::resize(grey_row(c.in), c.out_w, 1, c.sampling);
        ASSERT_EQ(out.width, c.out_w);
        EXPECT_EQ(reds(out), c.expected) << name(c.sampling) << " " << c.in.size() << "->" << c.out_w;
    }
}

TEST(Resize, CatmullRomOvershootIsClampedNotWrapped) {
    // A hard edge rings on both sides; wrapped bytes would break the monotone ramp.
    const Image edge = grey_row({0, 0, 0, 255, 255, 255});
    for (std::uint32_t w : {7u, 13u, 24u}) {
        const std::vector<int> v = reds(image::resize(edge, w, 1, Sampling::CatmullRom));
        EXPECT_EQ(v.front(), 0) << w;
        EXPECT_EQ(v.back(), 255) << w;
        for (std::size_t i = 1; i < v.size(); ++i) EXPECT_LE(v[i - 1], v[i]) << "width " << w << " at " << i;
    }
}

TEST(Resize, FlatPicturesStayFlatInEveryDirection) {
    // Weights must sum to one whatever the ratio, in both axes and for every channel.
    const Image flat = fixtures::solid(37, 23, 12, 130, 250, 77);
    const Size sizes[] = {{1, 1}, {5, 3}, {36, 22}, {38, 24}, {160, 160}, {100, 7}, {3, 90}};
    for (Sampling s : {Sampling::Box, Sampling::Triangle, Sampling::CatmullRom})
        for (Size size : sizes) {
            const Image out = image::resize(flat, size.width, size.height, s);
            ASSERT_EQ(out.width, size.width);
            ASSERT_EQ(out.height, size.height);
            EXPECT_EQ(out, fixtures::solid(size.width, size.height, 12, 130, 250, 77))
                << name(s) << " " << size.width << "x" << size.height;
        }
}

TEST(Resize, ChannelsAreAveragedIndependently) {
    // Straight alpha: colour and alpha each take their own mean.
    Image two(2, 1);
    const std::uint8_t a[4] = {200, 0, 100, 255}, b[4] = {0, 200, 50, 55};
    std::copy(a, a + 4, two.px(0, 0));
    std::copy(b, b + 4, two.px(1, 0));
    const Image one = image::resize(two, 1, 1, Sampling::Box);
    EXPECT_EQ(std::vector<int>(one.pixels.begin(), one.pixels.end()), (std::vector<int>{100, 100, 75, 155}));
}

TEST(Resize, TwoDimensionalBoxAverage) {
    // 4 x 2 with distinct reds: each output pixel is the mean of its 2 x 2 block.
    Image img(4, 2);
    const std::uint8_t r[8] = {0, 10, 20, 30, 40, 50, 60, 72};
    for (int i = 0; i < 8; ++i) img.pixels[std::size_t(i) * 4] = r[i], img.pixels[std::size_t(i) * 4 + 3] = 255;
    EXPECT_EQ(reds(image::resize(img, 2, 1, Sampling::Box)), (std::vector<int>{25, 46}));  // 45.5 rounds up
}

TEST(Resize, EmptyInputsNeverTouchPixels) {
    EXPECT_EQ(image::resize(Image{}, 3, 2, Sampling::Box), Image(3, 2));  // transparent at the asked size
    EXPECT_TRUE(image::resize(fixtures::solid(4, 4, 1, 2, 3), 0, 5, Sampling::Triangle).pixels.empty());
    EXPECT_TRUE(image::resize_fit(Image(0, 7), 10, 10, Sampling::CatmullRom).pixels.empty());
    EXPECT_TRUE(image::reduce_to_fit(Image{}, 4096).empty());
    EXPECT_EQ(image::resize_fill(Image{}, 2, 2, Sampling::Box), Image(2, 2));
}

TEST(ResizeFit, ShrinksAndEnlargesToTheFittedSize) {
    const Image src = fixtures::distinct(6, 3);
    EXPECT_EQ(image::resize_fit(src, 4, 4, Sampling::Triangle).width, 4u);
    EXPECT_EQ(image::resize_fit(src, 4, 4, Sampling::Triangle).height, 2u);
    const Image big = image::resize_fit(src, 30, 30, Sampling::CatmullRom);
    EXPECT_EQ(big.width, 30u);
    EXPECT_EQ(big.height, 15u);
}

TEST(ReduceToFit, OnlyPicturesOverTheLimitChange) {
    const Image wide = fixtures::solid(4096, 2, 9, 9, 9);
    EXPECT_EQ(image::reduce_to_fit(wide, 4096), wide);  // exactly the limit: untouched
    const Image over = image::reduce_to_fit(fixtures::solid(4097, 2, 9, 9, 9), 4096);
    EXPECT_EQ(over.width, 4096u);
    EXPECT_EQ(over.height, 2u);
    const Image sample = image::reduce_to_fit(fixtures::solid(2000, 1000, 1, 2, 3), 1024);
    EXPECT_EQ(sample.width, 1024u);
    EXPECT_EQ(sample.height, 512u);
}

TEST(ResizeFill, CoversTheBoxAndCutsTheCentre) {
    // Red channel = column index; 200 x 100 covers 50 x 50 at 100 x 50, centre starts at column 25.
    Image src(200, 100);
    for (std::uint32_t y = 0; y < 100; ++y)
        for (std::uint32_t x = 0; x < 200; ++x) src.px(x, y)[0] = std::uint8_t(x), src.px(x, y)[3] = 255;
    const Image out = image::resize_fill(src, 50, 50, Sampling::Box);
    ASSERT_EQ(out.width, 50u);
    ASSERT_EQ(out.height, 50u);
    EXPECT_EQ(out.px(0, 0)[0], 51);   // mean of source columns 50 and 51, rounded up
    EXPECT_EQ(out.px(49, 49)[0], 149);  // columns 148 and 149
}

TEST(ReduceRows, RowsComeOutTheSameWhicheverBandMakesThem) {
    // Rows are made two at a time, a span of output pixels at a time; where a band starts (so
    // which rows go together) and where a span ends must never change a byte.
    struct Case {
        std::uint32_t w, h, side;
        const char* what;
    };
    const Case cases[] = {
        {601, 403, 410, "about 3 : 2, odd sizes, several spans per row, bands on threads"},
        {1203, 91, 300, "about 4 : 1, a short last span"},
        {257, 129, 31, "more horizontal taps than the fixed passes take"},
        {100, 41, 99, "barely reduced, an odd number of rows"},
        {37, 5, 20, "three rows"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Image src = noise(c.w, c.h);
        const Image whole = image::detail::reduce_to_fit_here(src, c.side);  // one thread, from the top
        ASSERT_EQ(std::max(whole.width, whole.height), c.side);
        EXPECT_EQ(image::reduce_to_fit(src, c.side), whole);
        Image pieces = whole;
        std::fill(pieces.pixels.begin(), pieces.pixels.end(), 7);
        const std::uint32_t a = c.h / 3 | 1, b = c.h / 2 | 1;  // odd starts
        image::detail::reduce_rows(src, pieces, b, c.h);
        image::detail::reduce_rows(src, pieces, 0, a);
        image::detail::reduce_rows(src, pieces, a, b);
        EXPECT_EQ(pieces, whole);
    }
}

#if defined(__x86_64__)
TEST(Resize, FasterPassesKeepEveryByte) {
    // Bytes pinned from passes that widened each source row once per tap: a faster pass may share
    // or reorder work, never change a rounding. The sums' last bits depend on the vector unit, so
    // the pins hold where the AVX2 and FMA passes run.
    if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma")) GTEST_SKIP() << "no AVX2 and FMA";
    struct Case {
        std::uint32_t w, h, out_w, out_h;
        Sampling sampling;
        std::uint64_t bytes;
        const char* what;
    };
    const Case cases[] = {
        {601, 403, 410, 275, Sampling::Box, 5560772664647514441ull, "about 3 : 2, as a 6000 wide photo to its texture"},
        {733, 517, 500, 353, Sampling::Box, 12423513175545374765ull, "about 3 : 2, odd sizes"},
        {1203, 91, 301, 23, Sampling::Box, 13610942882012524626ull, "about 4 : 1, as the sampling copy"},
        {4096, 41, 1024, 10, Sampling::Box, 15422156159761704286ull, "exactly 4 : 1 across"},
        {97, 61, 50, 31, Sampling::Box, 3487684277705809951ull, "short rows, a tail of fewer than four pixels"},
        {257, 129, 31, 16, Sampling::Box, 2446770865240904616ull, "many taps"},
        {301, 203, 200, 150, Sampling::Triangle, 12295111791627405662ull, "triangle"},
        {301, 203, 120, 91, Sampling::CatmullRom, 17270417691087219326ull, "catmull-rom"},
    };
    for (const Case& c : cases) {
        const Image out = image::resize(noise(c.w, c.h), c.out_w, c.out_h, c.sampling);
        ASSERT_EQ(out.width, c.out_w) << c.what;
        EXPECT_EQ(fnv1a(out), c.bytes) << c.what << " " << name(c.sampling);
    }
}
#endif
