#include <gtest/gtest.h>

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
    // May differ from full decode plus averaging only by what DCT scaling changes. 8200 wide decodes
    // at 1/2; 4200 x 600 decodes whole and its rows pass many times through the row ring; a
    // progressive file takes libjpeg's whole-image buffering path.
    struct Case {
        image::Size size;
        bool progressive;
    };
    for (const Case c : {Case{{8200, 120}, false}, Case{{4200, 600}, false}, Case{{4200, 600}, true}}) {
        SCOPED_TRACE(c.size.width);
        SCOPED_TRACE(c.progressive);
        const Image picture = gradient(c.size.width, c.size.height);
        const Bytes file = c.progressive ? fixtures::progressive_jpeg(picture) : fixtures::jpeg(picture, 92);
        auto fast = image::decode_texture(file, true);
        ASSERT_TRUE(fast.ok()) << fast.error();
        auto full = image::decode(file);
        ASSERT_TRUE(full.ok()) << full.error();
        const Image reference = image::reduce_to_fit(*full, image::kTextureSide);
        EXPECT_LT(mean_diff(fast->texture, reference), 2.0);
        EXPECT_LT(mean_diff(*fast->sample, image::reduce_to_fit(reference, image::kSampleSide)), 2.0);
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
    EXPECT_FALSE(image::decode_texture(fixtures::png(gradient(50, 50)), true, {.max_pixels = 2499}).ok());
}
