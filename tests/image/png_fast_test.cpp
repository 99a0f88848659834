// The fast PNG writer: row bands deflated apart and joined into one zlib stream must give a PNG
// that a checking decoder reads back exactly, whatever threads did the bands.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "image/codec.hpp"
#include "image/png_fast.hpp"

using image::Image;

namespace {

Image noisy(std::uint32_t w, std::uint32_t h, bool alpha) {
    Image img(w, h);
    std::uint32_t seed = 7;
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            std::uint8_t* p = img.px(x, y);
            p[0] = std::uint8_t(x + (seed >> 28));
            p[1] = std::uint8_t(y * 3);
            p[2] = std::uint8_t(seed >> 24);
            p[3] = alpha ? std::uint8_t(x ^ y) : 255;
        }
    return img;
}

// Bands on threads of its own, the last band first, so the join cannot lean on the order.
void backwards_on_threads(std::size_t n, const std::function<void(std::size_t)>& fn) {
    std::atomic<std::size_t> next{0};
    std::vector<std::jthread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&] {
            for (std::size_t i; (i = next++) < n;) fn(n - 1 - i);
        });
}

}  // namespace

TEST(PngFast, BandsJoinIntoOnePictureReadBackExactly) {
    struct Case {
        const char* what;
        Image picture;
    };
    const Case cases[] = {
        {"one pixel", noisy(1, 1, false)},
        {"opaque, several bands", noisy(1500, 700, false)},
        {"with alpha, several bands", noisy(1200, 900, true)},
        {"one row wider than a band", noisy(300000, 2, true)},
        {"a column", noisy(1, 5000, true)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto serial = image::encode_png_fast(c.picture);
        ASSERT_TRUE(serial.ok()) << serial.error();
        auto threaded = image::encode_png_fast(c.picture, backwards_on_threads);
        ASSERT_TRUE(threaded.ok()) << threaded.error();
        EXPECT_TRUE(*threaded == *serial);
        auto back = image::decode(*serial);  // checks every CRC and the Adler-32
        ASSERT_TRUE(back.ok()) << back.error();
        EXPECT_TRUE(*back == c.picture);
    }
}

TEST(PngFast, OpaquePicturesAreWrittenWithoutAlpha) {
    auto opaque = image::encode_png_fast(noisy(64, 64, false));
    auto clear = image::encode_png_fast(noisy(64, 64, true));
    ASSERT_TRUE(opaque.ok() && clear.ok());
    EXPECT_EQ((*opaque)[25], 2);  // IHDR colour type: RGB
    EXPECT_EQ((*clear)[25], 6);   // RGBA
}

TEST(PngFast, EmptyOrShortPicturesAreRefused) {
    EXPECT_FALSE(image::encode_png_fast(Image()).ok());
    Image shorter(4, 4);
    shorter.pixels.resize(10);
    EXPECT_FALSE(image::encode_png_fast(shorter).ok());
}
