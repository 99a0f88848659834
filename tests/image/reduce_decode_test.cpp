// The texture path reduces while decoding: results match a whole decode reduced afterwards, no
// full-size buffer is made for a plain PNG, interlaced PNGs come out right, and a stop request
// ends any decode with kCancelled.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <stop_token>
#include <string>

#include "alloc_probe.hpp"
#include "fixtures.hpp"
#include "image/codec.hpp"

using fixtures::Bytes;
using image::Image;

namespace {

// Every pixel differs, alpha too, so a wrong row or a wrong weight shows.
Image varied(std::uint32_t w, std::uint32_t h) {
    Image img(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint8_t* p = img.px(x, y);
            p[0] = std::uint8_t(x * 7 + y);
            p[1] = std::uint8_t(y * 5 + (x >> 3));
            p[2] = std::uint8_t((x ^ y) * 3);
            p[3] = std::uint8_t(128 + ((x + 2 * y) % 128));
        }
    return img;
}

// The default token has no stop state behind it, so a decode asked for this way can't be
// cancelled; the cancel test puts in a token of its own.
image::TextureAsk ask(std::uint32_t max_side, bool want_sample = false) {
    return image::TextureAsk{.max_side = max_side, .want_sample = want_sample, .stop = {}};
}

}  // namespace

TEST(ReduceWhileDecoding, BigPngNeverHeldWhole) {
    // One flat grey, because a weighted mean of equal values is that value: each output pixel must
    // be 77 whatever the reduction weights are.
    const Bytes file = fixtures::grey_png(8192, 8192, [](std::uint32_t, std::uint32_t) { return std::uint8_t(77); });
    ASSERT_LT(file.size(), std::size_t(1) << 20);
    // Armed only once the fixture exists, so that building the file doesn't count towards the
    // largest allocation.
    alloc_probe::arm();
    auto r = image::decode_texture(file, ask(512, true));
    const std::size_t largest = alloc_probe::disarm();
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->texture.width, 512u);
    EXPECT_EQ(r->texture.height, 512u);
    // Steps by one RGBA pixel. The file is grey without alpha, so the alpha byte has to be filled
    // in as 255.
    for (std::size_t i = 0; i < r->texture.pixels.size(); i += 4) {
        ASSERT_EQ(r->texture.pixels[i], 77) << i;
        ASSERT_EQ(r->texture.pixels[i + 3], 255) << i;
    }
    ASSERT_TRUE(r->sample.has_value());
    // 512 is already under the sampling side, so the sampling copy keeps the texture's size.
    EXPECT_EQ(r->sample->width, 512u);
    // The whole picture is 256 MB; what is held is a ring of source rows and the result.
    const std::size_t whole = std::size_t(8192) * 8192 * 4;
    // The bound is 32 MB, or 1024 source rows of 32 KB each; the result itself takes only 1 MB.
    EXPECT_LT(largest, whole / 8);
}

TEST(ReduceWhileDecoding, PngPixelsAreThoseOfAWholeDecodeReduced) {
    struct Case {
        const char* name;
        Bytes file;
        Image picture;
        std::uint32_t max_side;
    };
    // Sizes are picked against the limits below: 900 to 256 is a factor of about 3.52, 120 x 80
    // needs no reduction, and 3000 x 160 becomes 2048 x 109, still wide enough to need a second
    // reduction for the sampling copy.
    const Image wide = varied(900, 500), small = varied(120, 80), long_strip = varied(3000, 160);
    std::vector<std::uint16_t> rgb16(std::size_t(700) * 300 * 3);
    // Keeps bits 16 to 31 of the product, so neighbouring samples lie far apart: 0, 40503, 15471
    // for the first three.
    for (std::size_t i = 0; i < rgb16.size(); ++i) rgb16[i] = std::uint16_t(i * 2654435761u >> 16);
    const Bytes sixteen = fixtures::png16_rgb(700, 300, rgb16);
    const Case cases[] = {
        {"plain, reduced by an odd factor", fixtures::png(wide), wide, 256},
        {"plain, within the size: unchanged", fixtures::png(small), small, 256},
        {"plain, the sampling copy made from the reduced rows as they come", fixtures::png(long_strip), long_strip, 2048},
        {"interlaced, reduced", fixtures::png_interlaced(wide), wide, 300},
        {"interlaced, unchanged", fixtures::png_interlaced(small), small, 4096},
        {"interlaced 16-bit, reduced", fixtures::png_interlaced(wide, true), wide, 333},
        {"16-bit, reduced", sixteen, image::decode(sixteen).value(), 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole decode is checked first, so a mismatch further down points at the texture
        // path. For the 16-bit RGB case the expected picture itself comes from decode, so there
        // this shows only that decoding repeats.
        auto whole = image::decode(c.file);
        ASSERT_TRUE(whole.ok()) << whole.error();
        EXPECT_EQ(*whole, c.picture);
        auto r = image::decode_texture(c.file, ask(c.max_side, true));
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(r->texture, image::reduce_to_fit(c.picture, c.max_side));
        // The sampling copy is compared with a reduction of the texture, not of the source:
        // reducing in two steps rounds twice and may give other bytes than one step.
        EXPECT_EQ(*r->sample, image::reduce_to_fit(r->texture, image::kSampleSide));
    }
}

TEST(ReduceWhileDecoding, AStopRequestCancelsEveryFormat) {
    const Image picture = varied(600, 400);
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"png", fixtures::png(picture)},
        {"interlaced png", fixtures::png_interlaced(picture)},
        {"jpeg", fixtures::jpeg(picture)},
        {"progressive jpeg", fixtures::progressive_jpeg(picture)},
        {"webp", fixtures::webp_lossless(picture)},
        {"tiff", fixtures::tiff(picture)},
        {"tiff in strips", fixtures::tiff(picture, {.rows_per_strip = 8})},
        {"bmp", fixtures::bmp24(picture)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new source for each format, since a stop request can't be taken back and would cancel
        // the next case's first decode.
        std::stop_source stop;
        image::TextureAsk asked = ask(256, true);
        asked.stop = stop.get_token();
        ASSERT_TRUE(image::decode_texture(c.file, asked).ok());  // not asked to stop: decodes
        // The token in asked shares state with this source, so the same request now reports a
        // stop. It is set before the decode begins, which keeps the outcome free of timing.
        stop.request_stop();
        auto r = image::decode_texture(c.file, asked);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), image::kCancelled);
    }
}

TEST(ReduceWhileDecoding, TiffPixelsAreThoseOfAWholeDecodeReduced) {
    struct Case {
        const char* name;
        fixtures::TiffLayout layout;
        std::uint32_t max_side;
    };
    const Image picture = varied(700, 450);
    // With 7-row strips, 450 rows become 165, about 2.73 source rows each, so output row 2 covers
    // rows 5.45 to 8.18 and needs two strips. With tiles of 64, the last column is 60 pixels wide
    // and the last row 2 high.
    const Case cases[] = {
        {"one strip", {}, 256},
        {"strips of 7 rows, LZW: bands end inside output rows", {.rows_per_strip = 7, .lzw = true}, 256},
        {"strips of 100 rows, more than the row ring holds at once", {.rows_per_strip = 100}, 333},
        {"tiles of 64, partial at the right and bottom", {.tile = 64}, 300},
        {"stored bottom row first: read whole, turned upright", {.rows_per_strip = 16, .orientation = 4}, 256},
        {"within the size: unchanged", {.rows_per_strip = 9}, 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = fixtures::tiff(picture, c.layout);
        // This decode is the reference, not the drawn picture, so the test shows that both paths
        // agree, the turned layout included.
        auto whole = image::decode(file);
        ASSERT_TRUE(whole.ok()) << whole.error();
        auto r = image::decode_texture(file, ask(c.max_side, true));
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(r->texture, image::reduce_to_fit(*whole, c.max_side));
        EXPECT_EQ(*r->sample, image::reduce_to_fit(r->texture, image::kSampleSide));
    }
}

// Large pictures reduced while they decode hold little more than the result: no buffer near the
// whole picture's size is made on the way.
TEST(ReduceWhileDecoding, BigTiffAndWebPNeverHeldWhole) {
    // Exactly 4 : 1 on both axes, giving 1000 x 750.
    const std::uint32_t w = 4000, h = 3000, side = 1000;
    Image picture(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint8_t* p = picture.px(x, y);
            p[0] = std::uint8_t(255 * x / w);
            p[1] = std::uint8_t(255 * y / h);
            // Squares of 40 pixels give hard edges beside the smooth ramps in red and green; at 4
            // : 1 they become 10 pixels wide, so their edges fall between output pixels.
            p[2] = std::uint8_t(((x / 40) + (y / 40)) % 2 ? 200 : 40);
            p[3] = 255;
        }
    // Used only for the expected size; pixels are compared with each file's own decode, which
    // leaves the loss from encoding out of the difference.
    const Image reduced = image::reduce_to_fit(picture, side);
    const std::size_t whole = std::size_t(w) * h * 4;
    const struct {
        const char* name;
        Bytes file;
        // from a whole decode reduced: none for TIFF; libwebp's own scaler for WebP, which for
        // lossy files scales the colour planes before turning them into RGB
        int most_off;
        double mean_off;
    } cases[] = {
        {"tiff, strips of 16 rows", fixtures::tiff(picture, {.rows_per_strip = 16, .lzw = true}), 0, 0.0},
        {"webp lossy", fixtures::webp_lossy(picture, 90), 40, 2.0},
        {"webp lossless", fixtures::webp_lossless(picture), 12, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Done before the probe is armed, because this decode does make the full 48 MB buffer.
        auto before = image::decode(c.file);
        ASSERT_TRUE(before.ok()) << before.error();
        const Image reference = image::reduce_to_fit(*before, side);
        alloc_probe::arm();
        auto r = image::decode_texture(c.file, ask(side, true));
        const std::size_t largest = alloc_probe::disarm();
        ASSERT_TRUE(r.ok()) << r.error();
        // The limit is 12 MB: 516 rows of 16000 bytes are about 8.3 MB, and the result is 3 MB.
        EXPECT_LT(largest, whole / 4);  // the row ring (516 rows here) or the result
        // Must stop the test on a mismatch, as the loop below indexes the texture by the
        // reference's length.
        ASSERT_EQ((image::Size{r->texture.width, r->texture.height}), (image::Size{reduced.width, reduced.height}));
        double sum = 0;
        int most = 0;
        for (std::size_t i = 0; i < reference.pixels.size(); ++i) {
            const int d = std::abs(int(r->texture.pixels[i]) - int(reference.pixels[i]));
            sum += d;
            most = std::max(most, d);
        }
        // The worst byte may be well off at a hard edge, while the mean keeps the picture as a
        // whole close. For TIFF both limits are zero, so each byte must match.
        EXPECT_LE(most, c.most_off);
        EXPECT_LE(sum / double(reference.pixels.size()), c.mean_off);
        ASSERT_TRUE(r->sample.has_value());
        // Exact for WebP too, since it starts from the returned texture and not from the
        // reference.
        EXPECT_EQ(*r->sample, image::reduce_to_fit(r->texture, image::kSampleSide));
    }
}
