// The fast PNG writer: row bands deflated apart and joined into one zlib stream must give a PNG
// that a checking decoder reads back exactly, whatever threads did the bands and whenever the
// jobs started for them run; a JPEG written while it decodes must give the very same bytes.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "fixtures.hpp"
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

// The ways jobs get run: a thread of their own each, never (a stopping pool), or only once the
// writer has returned (a pool busy with other work).
struct Spawner {
    const char* what;
    std::function<image::Spawn(std::vector<std::jthread>&, std::vector<std::function<void()>>&)> make;
};
const Spawner spawners[] = {
    {"on the calling thread", [](auto&, auto&) { return image::Spawn(); }},
    {"on threads", [](std::vector<std::jthread>& threads, auto&) {
         return image::Spawn([&threads](std::function<void()> job) { threads.emplace_back(std::move(job)); });
     }},
    {"never run", [](auto&, auto&) { return image::Spawn([](std::function<void()>) {}); }},
    {"run late", [](auto&, std::vector<std::function<void()>>& late) {
         return image::Spawn([&late](std::function<void()> job) { late.push_back(std::move(job)); });
     }},
};

// f(spawn) under each spawner, with every thread joined and every late job run before the next.
void each_spawner(const std::function<void(const image::Spawn&)>& f) {
    for (const auto& s : spawners) {
        SCOPED_TRACE(s.what);
        std::vector<std::function<void()>> late;
        {
            std::vector<std::jthread> threads;
            f(s.make(threads, late));
        }
        for (auto& job : late) job();
    }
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
        auto back = image::decode(*serial);  // checks every CRC and the Adler-32
        ASSERT_TRUE(back.ok()) << back.error();
        EXPECT_TRUE(*back == c.picture);
        each_spawner([&](const image::Spawn& spawn) {
            auto spread = image::encode_png_fast(c.picture, spawn);
            ASSERT_TRUE(spread.ok()) << spread.error();
            EXPECT_TRUE(*spread == *serial);
        });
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

// Written while decoding, the PNG is byte for byte the one the decoded picture gives.
TEST(PngFast, AJpegWrittenWhileItDecodesGivesThePngOfItsPicture) {
    struct Case {
        const char* what;
        fixtures::Bytes jpeg;
    };
    const auto photo = noisy(1500, 500, false);  // three bands
    const Case cases[] = {
        {"one band", fixtures::jpeg(noisy(40, 30, false))},
        {"many bands", fixtures::jpeg(photo)},
        {"progressive", fixtures::progressive_jpeg(photo)},
        // more bands than the writer holds buffers for: the decoder waits for them or does bands itself
        {"wide and long", fixtures::jpeg(noisy(12000, 300, false))},
        {"turned by its EXIF orientation", fixtures::with_exif_orientation(fixtures::jpeg(photo), 6)},
        {"mirrored by its EXIF orientation", fixtures::with_exif_orientation(fixtures::jpeg(photo), 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto picture = image::decode(c.jpeg);
        ASSERT_TRUE(picture.ok()) << picture.error();
        const auto expected = image::encode_png_fast(*picture).value();
        each_spawner([&](const image::Spawn& spawn) {
            auto png = image::png_fast_of_jpeg(c.jpeg, spawn);
            ASSERT_TRUE(png.ok()) << png.error();
            EXPECT_TRUE(*png == expected);
        });
    }
}

TEST(PngFast, AJpegThatCannotBeDecodedGivesNoPng) {
    const auto jpeg = fixtures::jpeg(noisy(300, 200, false));
    const fixtures::Bytes cut(jpeg.begin(), jpeg.begin() + 100);
    const fixtures::Bytes not_jpeg = fixtures::png(noisy(8, 8, false));
    image::Limits small;
    small.max_pixels = 300 * 200 - 1;
    each_spawner([&](const image::Spawn& spawn) {
        EXPECT_FALSE(image::png_fast_of_jpeg(cut, spawn).ok());
        EXPECT_FALSE(image::png_fast_of_jpeg(not_jpeg, spawn).ok());
        EXPECT_FALSE(image::png_fast_of_jpeg(jpeg, spawn, small).ok());
    });
}
