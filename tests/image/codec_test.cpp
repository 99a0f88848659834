/*
 * Checks the codec by building small encoded pictures in memory, decoding them and comparing
 * pixels, sizes or error text with what went in. samples() supplies one file per format with its
 * expected picture and tolerance, and several tests loop over it, so a change there reaches them
 * together. Other tests patch header bytes at fixed offsets or cut files short to see that
 * failures come back as errors. The rest cover PNG and JPEG encoding, reading from disk and the
 * mapping from file names to formats.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "fixtures.hpp"
#include "image/codec.hpp"
#include "support/files.hpp"

using fixtures::Bytes;
using image::Format;
using image::Image;

namespace {

// Returns the largest difference found in a single channel byte, alpha included. Sides that differ
// are recorded as test failures here, but the function still runs on to a return value.
int max_diff(const Image& a, const Image& b) {
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    // Buffers of different length cannot be compared byte by byte; 999 is more than two bytes can
    // ever differ by, so it fails against the tolerances used here.
    if (a.pixels.size() != b.pixels.size()) return 999;
    int worst = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) worst = std::max(worst, std::abs(a.pixels[i] - b.pixels[i]));
    return worst;
}

struct Sample {
    const char* name;
    Format format;
    Bytes bytes;
    Image expected;
    // Largest difference allowed per channel byte: 0 asks for the exact picture, and only the
    // lossy JPEG sample gets more.
    int tolerance;
};

// Each format written by its own library; lossless ones must come back exactly.
std::vector<Sample> samples() {
    const Image opaque = fixtures::distinct(3, 2);
    Image translucent = fixtures::distinct(3, 2);
    // Steps through the alpha bytes only: i = 3, 7, ... 23 gives 45, 85, ... 245. The six values
    // differ, fit a byte and stay above 0, so no pixel is fully transparent and its colour can be
    // compared too.
    for (std::size_t i = 3; i < translucent.pixels.size(); i += 4) translucent.pixels[i] = std::uint8_t(40 * i / 4 + 15);
    std::vector<std::uint8_t> palette;
    std::vector<std::uint8_t> indices;
    // Gives each of the six pixels a palette entry of its own, so index i stands for pixel (i % 3,
    // i / 3); 4 is x = 1, y = 1. A swapped row or index then shows as a wrong colour.
    for (std::uint32_t i = 0; i < 6; ++i) {
        const std::uint8_t* p = opaque.px(i % 3, i / 3);
        palette.insert(palette.end(), {p[0], p[1], p[2]});
        indices.push_back(std::uint8_t(i));
    }
    // A flat colour has no detail for JPEG to lose, which is why a tolerance of 3 is enough.
    const Image smooth = fixtures::solid(16, 16, 200, 120, 40);
    return {
        {"png", Format::Png, fixtures::png(translucent), translucent, 0},
        {"jpeg", Format::Jpeg, fixtures::jpeg(smooth), smooth, 3},
        {"gif", Format::Gif, fixtures::gif(3, 2, palette, {{0, 0, 3, 2, indices}}), opaque, 0},
        {"webp", Format::WebP, fixtures::webp_lossless(translucent), translucent, 0},
        {"tiff", Format::Tiff, fixtures::tiff(opaque), opaque, 0},
        {"bmp", Format::Bmp, fixtures::bmp24(opaque), opaque, 0},
    };
}

}  // namespace

TEST(Decode, EveryFormatFromItsContent) {
    for (const Sample& s : samples()) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(image::detect(s.bytes), s.format);
        auto img = image::decode(s.bytes);
        ASSERT_TRUE(img.ok()) << img.error();
        EXPECT_LE(max_diff(*img, s.expected), s.tolerance);
        auto size = image::probe(s.bytes);
        ASSERT_TRUE(size.ok()) << size.error();
        // The size comes from probe alone here, and must agree with the picture that the full
        // decode made.
        EXPECT_EQ(*size, (image::Size{s.expected.width, s.expected.height}));
    }
}

TEST(Decode, TiffAlphaComesBackStraight) {
    // libtiff premultiplies; the decoder must undo it.
    Image img = fixtures::solid(2, 1, 200, 100, 50, 128);
    // The second pixel gets alpha 0, the case where dividing by alpha to undo the premultiplying
    // is impossible.
    img.px(1, 0)[3] = 0;
    auto out = image::decode(fixtures::tiff(img));
    ASSERT_TRUE(out.ok()) << out.error();
    // One step of difference is allowed because premultiplied bytes are rounded: 200 * 128 / 255
    // is kept as 100, and 100 * 255 / 128 comes back as 199.
    EXPECT_LE(max_diff(*out, [&] {
                  Image e = img;
                  e.px(1, 0)[0] = e.px(1, 0)[1] = e.px(1, 0)[2] = 0;  // nothing survives under alpha 0
                  return e;
              }()),
              1);
}

TEST(Decode, SixteenBitSamplesAreRounded) {
    // 4848 / 257 = 18.86: rounding gives 19 where cutting to the high byte would give 18.
    const std::vector<std::uint16_t> rgb = {4848, 0, 65535, 32896, 128, 65407};
    for (const auto& [name, bytes] : {std::pair{"png", fixtures::png16_rgb(2, 1, rgb)},
                                      std::pair{"tiff", fixtures::tiff16_rgb(2, 1, rgb)}}) {
        SCOPED_TRACE(name);
        auto img = image::decode(bytes);
        ASSERT_TRUE(img.ok()) << img.error();
        const std::uint8_t* p = img->px(0, 0);
        EXPECT_EQ((std::vector<int>{p[0], p[1], p[2]}), (std::vector<int>{19, 0, 255}));
        const std::uint8_t* q = img->px(1, 0);
        // These samples sit at the edges of rounding: 32896 / 257 is exactly 128, 128 / 257 =
        // 0.498 goes down to 0, and 65407 / 257 = 254.502 goes up to 255. The files carry no
        // alpha, so the fourth byte must be filled in as 255.
        EXPECT_EQ((std::vector<int>{q[0], q[1], q[2], q[3]}), (std::vector<int>{128, 0, 255, 255}));
    }
}

TEST(Decode, CorruptFilesGiveErrorsNotPictures) {
    for (const Sample& s : samples()) {
        SCOPED_TRACE(s.name);
        // Right signature, garbage after it.
        Bytes garbled(s.bytes.begin(), s.bytes.begin() + 12);
        // Twelve bytes are kept because the WebP signature reaches that far: RIFF, a four-byte
        // size, then WEBP. The filler makes the file 64 bytes long, so the decoder meets wrong
        // data and not merely an early end.
        garbled.resize(64, 0xA5);
        auto g = image::decode(garbled);
        EXPECT_FALSE(g.ok());
        if (!g.ok()) {
            EXPECT_FALSE(g.error().empty());
        }
        // Only the signature.
        EXPECT_FALSE(image::decode(Bytes(s.bytes.begin(), s.bytes.begin() + 4)).ok());
    }
    // Empty input and an unrecognised signature have messages of their own, compared here word for
    // word.
    EXPECT_EQ(image::decode(Bytes{}).error(), "the file is empty");
    EXPECT_EQ(image::decode(Bytes{'h', 'e', 'l', 'l', 'o'}).error(), "unknown picture format");
}

TEST(Decode, TruncatedLosslessFilesFail) {
    for (const Sample& s : samples()) {
        if (s.format == Format::Jpeg) continue;  // a short JPEG still shows what arrived
        SCOPED_TRACE(s.name);
        EXPECT_FALSE(image::decode(Bytes(s.bytes.begin(), s.bytes.begin() + s.bytes.size() * 2 / 3)).ok());
    }
}

// A short JPEG shows what arrived, unless the caller needs the whole picture.
TEST(Decode, StrictJpegFailsWhenDataIsMissing) {
    const Bytes whole = fixtures::jpeg(fixtures::distinct(64, 48));
    // Half of the file still holds the headers, so a lenient decode has a picture size and some
    // rows to show.
    const Bytes cut(whole.begin(), whole.begin() + whole.size() / 2);
    EXPECT_TRUE(image::decode(cut).ok());
    const auto strict = image::decode(cut, image::Limits{.strict = true});
    ASSERT_FALSE(strict.ok());
    // The text after the prefix is libjpeg's own warning, which strict mode turns into a failure.
    EXPECT_EQ(strict.error(), "JPEG: Premature end of JPEG file");
    EXPECT_TRUE(image::decode(whole, image::Limits{.strict = true}).ok());
}

TEST(Decode, PictureOverTheLimitIsRefusedBeforeDecoding) {
    for (const Sample& s : samples()) {
        SCOPED_TRACE(s.name);
        // The limit is inclusive: a 3 x 2 sample is refused at 5 pixels and accepted at 6.
        auto r = image::decode(s.bytes, image::Limits{.max_pixels = s.expected.width * s.expected.height - 1});
        ASSERT_FALSE(r.ok());
        EXPECT_NE(r.error().find("too large"), std::string::npos) << r.error();
        EXPECT_TRUE(image::decode(s.bytes, image::Limits{.max_pixels = s.expected.width * s.expected.height}).ok());
    }
}

TEST(Decode, HugeHeaderIsAnErrorNotAnAllocation) {
    // 60000 x 60000 written into the headers of small real files.
    Bytes png = fixtures::png(fixtures::distinct(3, 2));
    // PNG stores width at byte 16 and height at byte 20, after the signature and the IHDR length
    // and type, as big-endian 32-bit numbers; 60000 is 0x0000EA60. The chunk's checksum is left as
    // it was, yet the expected error is the one about size.
    for (int i : {16, 20}) png[std::size_t(i)] = 0, png[std::size_t(i) + 1] = 0, png[std::size_t(i) + 2] = 0xEA, png[std::size_t(i) + 3] = 0x60;

    Bytes jpeg = fixtures::jpeg(fixtures::distinct(3, 2));
    // Starts after the two-byte start marker. The bound i + 8 < size keeps the last width byte, at
    // i + 8, inside the file.
    for (std::size_t i = 2; i + 8 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {  // SOF0: length, precision, height, width
            jpeg[i + 5] = 0xEA, jpeg[i + 6] = 0x60, jpeg[i + 7] = 0xEA, jpeg[i + 8] = 0x60;
            break;
        }

    Bytes gif = fixtures::gif(3, 2, {0, 0, 0, 255, 255, 255}, {{0, 0, 3, 2, {0, 1, 0, 1, 0, 1}}});
    // The GIF screen size follows the six-byte signature as little-endian 16-bit numbers, so
    // 0xEA60 is written low byte first.
    gif[6] = 0x60, gif[7] = 0xEA, gif[8] = 0x60, gif[9] = 0xEA;

    for (const auto& [name, bytes] : {std::pair{"png", png}, std::pair{"jpeg", jpeg}, std::pair{"gif", gif}}) {
        SCOPED_TRACE(name);
        auto r = image::decode(bytes);
        ASSERT_FALSE(r.ok());
        EXPECT_NE(r.error().find("60000 x 60000"), std::string::npos) << r.error();
    }
    // Reading the frames is a separate entry point and has to refuse the same header.
    EXPECT_FALSE(image::decode_gif_frames(gif).ok());
}

TEST(Decode, ExifOrientationStandsThePictureUpright) {
    // 32 x 16 with quadrants: red top-left, green top-right, blue bottom-left, white bottom-right.
    Image src(32, 16);
    for (std::uint32_t y = 0; y < 16; ++y)
        for (std::uint32_t x = 0; x < 32; ++x) {
            const bool right = x >= 16, bottom = y >= 8;
            std::uint8_t* p = src.px(x, y);
            // Red is lit in the red and the white quadrant, green across the right half and blue
            // across the bottom half, which together give the four colours.
            p[0] = (!right && !bottom) || (right && bottom) ? 255 : 0;
            p[1] = right ? 255 : 0;
            p[2] = bottom ? 255 : 0;
            p[3] = 255;
        }
    enum Colour { Red, Green, Blue, White };
    // Names a pixel by which channels are above 128, so JPEG's small errors do not matter. White
    // is tested first because it has the other colours' channels lit as well.
    auto colour_at = [](const Image& img, std::uint32_t x, std::uint32_t y) {
        const std::uint8_t* p = img.px(x, y);
        const bool r = p[0] > 128, g = p[1] > 128, b = p[2] > 128;
        if (r && g && b) return White;
        if (r) return Red;
        if (g) return Green;
        return Blue;
    };
    struct Case {
        int orientation;
        std::uint32_t w, h;
        Colour top_left, top_right;
        bool little_endian = false;
    };
    // The two top corners are enough to tell the eight orientations apart, since no two valid ones
    // share a pair. Orientation 6 turns the picture clockwise: the stored bottom-left, blue,
    // arrives top-left and the stored top-left, red, arrives top-right. Orientations 5 to 8 also
    // swap the sides.
    const Case cases[] = {
        {1, 32, 16, Red, Green},  {2, 32, 16, Green, Red}, {3, 32, 16, White, Blue}, {4, 32, 16, Blue, White},
        {5, 16, 32, Red, Blue},   {6, 16, 32, Blue, Red},  {7, 16, 32, White, Green}, {8, 16, 32, Green, White},
        {6, 16, 32, Blue, Red, true}, {3, 32, 16, White, Blue, true},
        {9, 32, 16, Red, Green},  {0, 32, 16, Red, Green},  // out of range: left as stored
    };
    const Bytes plain = fixtures::jpeg(src, 95);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        const Bytes file = fixtures::with_exif_orientation(plain, c.orientation, c.little_endian);
        auto img = image::decode(file);
        ASSERT_TRUE(img.ok()) << img.error();
        ASSERT_EQ(img->width, c.w);
        ASSERT_EQ(img->height, c.h);
        // Both points lie two pixels in from the edges, well away from the quadrant borders where
        // JPEG mixes colours.
        EXPECT_EQ(colour_at(*img, 2, 2), c.top_left);
        EXPECT_EQ(colour_at(*img, c.w - 3, 2), c.top_right);
        // probe must report the upright size, not the stored one.
        EXPECT_EQ(*image::probe(file), (image::Size{c.w, c.h}));
    }
}

TEST(Encode, PngRoundTripsExactlyAndJpegFollowsQuality) {
    Image img = fixtures::distinct(5, 4, 77);
    auto png = image::encode_png(img);
    ASSERT_TRUE(png.ok()) << png.error();
    EXPECT_EQ(*image::decode(*png), img);
    // rows of every kind of content, so that libpng picks different filters along the way
    Image varied(301, 203);
    for (std::uint32_t y = 0; y < varied.height; ++y)
        for (std::uint32_t x = 0; x < varied.width; ++x) {
            std::uint8_t* p = varied.px(x, y);
            // Unsigned arithmetic wraps modulo 2^32, which gives repeatable noise without a random
            // generator.
            const std::uint32_t n = (x * 2654435761u) ^ (y * 40503u);
            p[0] = std::uint8_t(y < 100 ? x : n >> 8);
            p[1] = std::uint8_t(y % 3 == 0 ? 7 : x * y);
            p[2] = std::uint8_t(n >> 16);
            // Every fifth column is fully transparent but keeps its colours, so the exact
            // comparison below also fails if the encoder drops colour under alpha 0. Elsewhere
            // alpha runs from 255 down to 53 and never reaches 0.
            p[3] = std::uint8_t(x % 5 == 0 ? 0 : 255 - y);
        }
    auto varied_png = image::encode_png(varied);
    ASSERT_TRUE(varied_png.ok()) << varied_png.error();
    EXPECT_EQ(*image::decode(*varied_png), varied);

    Image photo(64, 64);
    for (std::uint32_t y = 0; y < 64; ++y)
        for (std::uint32_t x = 0; x < 64; ++x) {
            std::uint8_t* p = photo.px(x, y);
            p[0] = std::uint8_t(x * 4), p[1] = std::uint8_t((x * y) % 256), p[2] = std::uint8_t(y * 3), p[3] = 255;
        }
    // Only the quality differs between the two files, so the size comparison isolates its effect.
    auto low = image::encode_jpeg(photo, 10), high = image::encode_jpeg(photo, 95);
    ASSERT_TRUE(low.ok() && high.ok());
    EXPECT_LT(low->size(), high->size());
    auto back = image::decode(*high);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(back->width, 64u);
    EXPECT_EQ(back->height, 64u);
    EXPECT_EQ(back->px(10, 10)[3], 255);

    EXPECT_FALSE(image::encode_png(Image{}).ok());
    // A zero width is refused even though the height is not zero.
    EXPECT_FALSE(image::encode_jpeg(Image(0, 3), 90).ok());
}

TEST(DecodeFile, ReadsFromDiskAndReportsTheSystemError) {
    const support::TempDir temp{"qm-image-"};
    const std::filesystem::path& dir = temp.path();
    const Image img = fixtures::distinct(3, 2);
    const Bytes png = fixtures::png(img);
    {
        // The enclosing block closes the stream, and so flushes it, before decode_file opens the
        // same path.
        std::ofstream out(dir / "no-extension", std::ios::binary);
        out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    }
    auto ok = image::decode_file(dir / "no-extension");  // the content decides the format
    ASSERT_TRUE(ok.ok()) << ok.error();
    EXPECT_EQ(*ok, img);
    auto missing = image::decode_file(dir / "missing.png");
    ASSERT_FALSE(missing.ok());
    // Looks for the system's own wording for a missing file inside the message, leaving the text
    // around it free.
    EXPECT_NE(missing.error().find("No such file or directory"), std::string::npos) << missing.error();
}

TEST(FormatFromName, ExtensionsAreCaseInsensitive) {
    EXPECT_EQ(image::format_from_name("a.JPG"), Format::Jpeg);
    EXPECT_EQ(image::format_from_name("b.jpeg"), Format::Jpeg);
    EXPECT_EQ(image::format_from_name("c.Tif"), Format::Tiff);
    EXPECT_EQ(image::format_from_name("0123456789abcdef.webp"), Format::WebP);
    EXPECT_EQ(image::format_from_name("no-extension"), std::nullopt);
    // The extension has to match whole: gifv begins with gif but is not accepted as one.
    EXPECT_EQ(image::format_from_name("x.gifv"), std::nullopt);
}

TEST(Decode, MalformedExifIsIgnored) {
    const Bytes plain = fixtures::jpeg(fixtures::solid(16, 8, 90, 90, 90), 90);
    // In the crafted file the TIFF header starts at byte 12: IFD offset at 16, entry count at 20.
    struct Case {
        const char* what;
        std::size_t at;
        std::vector<std::uint8_t> bytes;
    };
    // Each case overwrites a few bytes of an otherwise valid big-endian block. In the last one the
    // type field at byte 24 changes from 3, SHORT, to 4, LONG.
    const Case cases[] = {
        {"IFD offset past the end", 16, {0x7F, 0xFF, 0xFF, 0xFF}},
        {"no entries", 20, {0, 0}},
        {"not a TIFF byte order", 12, {'X', 'Y'}},
        {"orientation stored as LONG", 24, {0, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Orientation 6, if applied, would make the 16 x 8 picture 8 x 16, so unchanged sides show
        // that the damaged tag was passed over.
        Bytes file = fixtures::with_exif_orientation(plain, 6);
        std::copy(c.bytes.begin(), c.bytes.end(), file.begin() + std::ptrdiff_t(c.at));
        auto img = image::decode(file);
        ASSERT_TRUE(img.ok()) << img.error();
        EXPECT_EQ(img->width, 16u);  // left as stored
        EXPECT_EQ(img->height, 8u);
    }
}
