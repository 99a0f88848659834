#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "fixtures.hpp"
#include "image/codec.hpp"

using fixtures::Bytes;
using image::Image;

namespace {

// Smooth diagonal gradient: survives JPEG and DCT scaling with small errors.
Image gradient(std::uint32_t w, std::uint32_t h) {
    Image img(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint8_t* p = img.px(x, y);
            p[0] = std::uint8_t(255 * x / w);
            p[1] = std::uint8_t(255 * y / h);
            p[2] = std::uint8_t(128 + 100 * x / w - 100 * y / h / 2);
            p[3] = 255;
        }
    return img;
}

double mean_diff(const Image& a, const Image& b) {
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    if (a.pixels.size() != b.pixels.size()) return 1e9;
    double sum = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) sum += std::abs(a.pixels[i] - b.pixels[i]);
    return sum / double(a.pixels.size());
}

int max_diff(const Image& a, const Image& b) {
    if (a.pixels.size() != b.pixels.size()) return 256;
    int most = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) most = std::max(most, std::abs(a.pixels[i] - b.pixels[i]));
    return most;
}

}  // namespace

TEST(DecodeTexture, SizesFollowTheFitRules) {
    struct Case {
        const char* name;
        Bytes bytes;
        bool want_sample;
        image::Size texture;
        std::optional<image::Size> sample;
    };
    const Image small = gradient(800, 600);
    const Case cases[] = {
        {"png 800x600", fixtures::png(small), true, {800, 600}, image::Size{800, 600}},
        {"png 800x600 no sample", fixtures::png(small), false, {800, 600}, std::nullopt},
        {"png 2000x1000", fixtures::png(gradient(2000, 1000)), true, {2000, 1000}, image::Size{1024, 512}},
        {"png 4096x100", fixtures::png(gradient(4096, 100)), true, {4096, 100}, image::Size{1024, 25}},
        {"webp 4200x60", fixtures::webp_lossless(gradient(4200, 60)), true, {4096, 59}, image::Size{1024, 15}},
        // JPEG 8200 wide: decoded at 1/2 (4100 x 50), then averaged down to exactly 4096 x 50.
        {"jpeg 8200x100", fixtures::jpeg(gradient(8200, 100), 90), true, {4096, 50}, image::Size{1024, 13}},
        {"jpeg 4200x2100", fixtures::jpeg(gradient(4200, 2100), 90), false, {4096, 2048}, std::nullopt},
        // decoded at 1/2 (3900 x 51), then stretched to the size the whole picture would give
        {"jpeg 7800x101", fixtures::jpeg(gradient(7800, 101), 90), true, {4096, 53}, image::Size{1024, 13}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = image::decode_texture(c.bytes, c.want_sample);
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ((image::Size{r->texture.width, r->texture.height}), c.texture);
        EXPECT_EQ(r->texture.pixels.size(), std::size_t(c.texture.width) * c.texture.height * 4);
        ASSERT_EQ(r->sample.has_value(), c.sample.has_value());
        if (c.sample) {
            EXPECT_EQ((image::Size{r->sample->width, r->sample->height}), *c.sample);
        }
    }
}

TEST(DecodeTexture, SmallPictureIsTheDecodedPictureItself) {
    const Image img = gradient(300, 200);
    auto r = image::decode_texture(fixtures::png(img), true);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->texture, img);
    EXPECT_EQ(*r->sample, img);
}

TEST(DecodeTexture, JpegPathMatchesAFullDecodeClosely) {
    // May differ from a full decode plus averaging only by what the DCT scale and the chroma
    // upsampling change. The reference is what the texture would be made of the whole picture.
    struct Case {
        const char* name;
        image::Size size;
        bool progressive = false;
        int orientation = 1;
    };
    const Case cases[] = {
        {"8200 wide: decoded at 1/2 and averaged down", {8200, 120}},
        {"4200 x 600: decoded whole, rows pass many times through the row ring", {4200, 600}},
        {"progressive: libjpeg's whole-image buffering", {4200, 600}, true},
        {"6000 wide: decoded whole with plain chroma upsampling", {6000, 300}},
        {"7800 wide: decoded at 1/2 (3900) and stretched to 4096", {7800, 400}},
        {"7800 wide, turned by EXIF", {7800, 400}, false, 6},
        {"16000 wide: decoded at 1/4 (4000) and stretched", {16000, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Image picture = gradient(c.size.width, c.size.height);
        Bytes file = c.progressive ? fixtures::progressive_jpeg(picture) : fixtures::jpeg(picture, 92);
        if (c.orientation != 1) file = fixtures::with_exif_orientation(file, c.orientation);
        auto fast = image::decode_texture(file, true);
        ASSERT_TRUE(fast.ok()) << fast.error();
        auto full = image::decode(file);
        ASSERT_TRUE(full.ok()) << full.error();
        const Image reference = image::reduce_to_fit(*full, image::kTextureSide);
        EXPECT_LT(mean_diff(fast->texture, reference), 1.0);
        EXPECT_LT(max_diff(fast->texture, reference), 16);
        EXPECT_LT(mean_diff(*fast->sample, image::reduce_to_fit(reference, image::kSampleSide)), 1.0);
    }
}

TEST(DecodeTexture, StretchedJpegKeepsSharpEdges) {
    // Black and white vertical stripes 45 px wide (not on the 8 px blocks): the stretch from a
    // 1/2-scale decode must not smear them more than averaging the whole picture does.
    Image stripes(7800, 64);
    for (std::uint32_t y = 0; y < stripes.height; ++y)
        for (std::uint32_t x = 0; x < stripes.width; ++x) {
            std::uint8_t* p = stripes.px(x, y);
            p[0] = p[1] = p[2] = (x / 45) % 2 ? 255 : 0;
            p[3] = 255;
        }
    const Bytes file = fixtures::jpeg(stripes, 95);
    auto fast = image::decode_texture(file, false);
    ASSERT_TRUE(fast.ok()) << fast.error();
    const Image reference = image::reduce_to_fit(image::decode(file).value(), image::kTextureSide);
    EXPECT_LT(mean_diff(fast->texture, reference), 3.0);
    // the middle of each stripe stays black or white
    for (std::uint32_t stripe = 1; stripe + 1 < 7800 / 45; ++stripe) {
        const auto x = std::uint32_t((stripe * 45 + 22.5) * 4096.0 / 7800);
        const int want = stripe % 2 ? 255 : 0;
        EXPECT_NEAR(fast->texture.px(x, 17)[1], want, 16) << stripe;
    }
}

TEST(DecodeTexture, JpegOrientationTurnsTextureAndSample) {
    const Bytes file = fixtures::with_exif_orientation(fixtures::jpeg(gradient(8200, 100), 90), 6);
    auto r = image::decode_texture(file, true);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ((image::Size{r->texture.width, r->texture.height}), (image::Size{50, 4096}));
    EXPECT_EQ((image::Size{r->sample->width, r->sample->height}), (image::Size{13, 1024}));
    // Turned clockwise: the stored left edge (red 0) is now the top, the stored top (green 0) the right.
    EXPECT_LT(r->texture.px(25, 2)[0], 10);
    EXPECT_GT(r->texture.px(25, 4093)[0], 240);
    EXPECT_LT(r->texture.px(48, 2000)[1], 15);
    EXPECT_GT(r->texture.px(1, 2000)[1], 230);
}

TEST(DecodeTexture, ErrorsAndLimitsPassThrough) {
    EXPECT_FALSE(image::decode_texture(Bytes{1, 2, 3}, true).ok());
    const Bytes jpeg = fixtures::jpeg(gradient(8200, 100), 80);
    // A JPEG is never held whole on this path, but every stored coefficient is still read: the
    // limit applies to the stored size, as it does for a full decode.
    EXPECT_FALSE(image::decode_texture(jpeg, true, {.max_pixels = 8200 * 100 - 1}).ok());
    EXPECT_TRUE(image::decode_texture(jpeg, true, {.max_pixels = 8200 * 100}).ok());
    EXPECT_EQ(image::decode_texture(jpeg, true, {.max_pixels = 8200 * 100 - 1}).error(),
              image::decode(jpeg, {.max_pixels = 8200 * 100 - 1}).error());
    // the same when the picture is decoded at 1/2 and stretched
    const Bytes stretched = fixtures::jpeg(gradient(7800, 100), 80);
    EXPECT_FALSE(image::decode_texture(stretched, true, {.max_pixels = 7800 * 100 - 1}).ok());
    EXPECT_TRUE(image::decode_texture(stretched, true, {.max_pixels = 7800 * 100}).ok());
    EXPECT_FALSE(image::decode_texture(fixtures::png(gradient(50, 50)), true, {.max_pixels = 2499}).ok());
}

TEST(PixelBuffers, AGivenBackBufferServesTheNextBigPicture) {
    Image first = image::make_unfilled(2048, 1100);
    ASSERT_EQ(first.pixels.size(), std::size_t(2048) * 1100 * 4);
    const std::uint8_t* memory = first.pixels.data();
    image::recycle(std::move(first));
    EXPECT_TRUE(first.pixels.empty());

    // a slightly smaller picture takes it; the next one gets fresh memory of its own
    const Image second = image::make_unfilled(2000, 1100);
    EXPECT_EQ(second.pixels.data(), memory);
    EXPECT_EQ((image::Size{second.width, second.height}), (image::Size{2000, 1100}));
    EXPECT_EQ(second.pixels.size(), std::size_t(2000) * 1100 * 4);
    const Image third = image::make_unfilled(2000, 1100);
    EXPECT_NE(third.pixels.data(), memory);
    EXPECT_EQ(third.pixels.size(), std::size_t(2000) * 1100 * 4);
}

TEST(PixelBuffers, AMuchLargerBufferWaitsForAPictureItFits) {
    Image big = image::make_unfilled(4096, 1024);  // 16 MB
    const std::uint8_t* memory = big.pixels.data();
    image::recycle(std::move(big));
    const Image quarter = image::make_unfilled(2048, 640);  // 5 MB would waste most of it
    EXPECT_NE(quarter.pixels.data(), memory);
    const Image nearly = image::make_unfilled(4096, 1000);
    EXPECT_EQ(nearly.pixels.data(), memory);
    EXPECT_EQ(nearly.pixels.size(), std::size_t(4096) * 1000 * 4);
}
