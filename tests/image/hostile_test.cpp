// Small files that lie: about their size, their frames, their scans, their checksums. Each must
// give an error or a picture of a bounded size, never a crash or an allocation its bytes cannot fill.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "fixtures.hpp"
#include "handmade.hpp"
#include "image/codec.hpp"

using fixtures::BmpParts;
using fixtures::Bytes;
using fixtures::GifFrame;
using fixtures::PngParts;
using fixtures::bmp_file;
using fixtures::chunk;
using fixtures::crc32;
using fixtures::gif_frame_size;
using fixtures::ihdr;
using fixtures::png_file;
using fixtures::repeat_last_scan;
using fixtures::zlib_stored;
using image::Image;

namespace {

bool has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

std::array<int, 4> pixel(const Image& img, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = img.px(x, y);
    return {p[0], p[1], p[2], p[3]};
}

Bytes hostile(const std::string& name) {
    for (auto& [n, bytes] : fixtures::hostile_files())
        if (n == name) return bytes;
    ADD_FAILURE() << "no hostile file " << name;
    return {};
}

PngParts two_by_two_palette() {
    PngParts p;
    p.rows = {0, 0x10, 0, 0x01};  // 4-bit indices: row 0 = 1, 0; row 1 = 0, 1
    p.depth = 4;
    return p;
}

const std::array<int, 4> kRed = {255, 0, 0, 255}, kGreen = {0, 255, 0, 255}, kBlue = {0, 0, 255, 255},
                          kBlack = {0, 0, 0, 255}, kClear = {0, 0, 0, 0};

const std::vector<std::uint8_t> kGifPalette = {255, 0, 0, 0, 0, 255, 0, 255, 0, 255, 255, 255};

}  // namespace

// ==== GIF ========================================================================================

TEST(HostileGif, FrameRightOfTheScreenWithRestoreToBackground) {
    // The frame starts past the right edge but shares rows with the screen: its clipped rectangle
    // has a negative width, which must clear nothing.
    const Bytes file = fixtures::gif(4, 2, kGifPalette,
                                     {{0, 0, 4, 2, std::vector<std::uint8_t>(8, 0), 1, 10, -1},
                                      {6, 0, 2, 2, {1, 1, 1, 1}, 2, 10, -1},
                                      {0, 0, 1, 1, {2}, 1, 10, -1}});
    auto frames = image::decode_gif_frames(file);
    ASSERT_TRUE(frames.ok()) << frames.error();
    ASSERT_EQ(frames->size(), 3u);
    EXPECT_EQ((*frames)[1].picture, (*frames)[0].picture);
    EXPECT_EQ(pixel((*frames)[2].picture, 0, 0), kGreen);
    EXPECT_EQ(pixel((*frames)[2].picture, 3, 1), kRed);
    EXPECT_TRUE(image::decode(file).ok());
}

TEST(HostileGif, HugeFrameOnATinyScreenIsReadRowByRow) {
    // A 1 x 1 screen whose second frame claims 65535 x 16383 with a few bytes of data.
    const Bytes two = fixtures::gif(1, 1, kGifPalette, {{0, 0, 1, 1, {0}, 1, 10, -1}, {0, 0, 1, 1, {1}, 1, 10, -1}});
    const Bytes file = gif_frame_size(two, 1, 65535, 16383, 1, 1);
    auto frames = image::decode_gif_frames(file);
    ASSERT_FALSE(frames.ok());
    EXPECT_TRUE(has(frames.error(), "damaged")) << frames.error();
    auto still = image::decode(file);
    ASSERT_TRUE(still.ok()) << still.error();
    EXPECT_EQ(pixel(*still, 0, 0), kRed);
}

TEST(HostileGif, ReducedFramesEqualReducingEachWholeFrame) {
    // Frames reduced band by band must match reducing every composed canvas on its own.
    std::vector<GifFrame> frames = {{0, 0, 9, 7, std::vector<std::uint8_t>(63, 0), 1, 10, -1}};
    const int disposals[] = {1, 2, 3, 1, 2, 0};
    for (int i = 0; i < 6; ++i) {
        const int w = 1 + i % 3, h = 1 + (i + 1) % 3;
        std::vector<std::uint8_t> idx(std::size_t(w * h));
        for (std::size_t k = 0; k < idx.size(); ++k) idx[k] = std::uint8_t((k + std::size_t(i)) % 3);
        frames.push_back({(i * 2) % 8, (i * 3) % 6, w, h, idx, disposals[i], 10, i == 4 ? 1 : -1});
    }
    const Bytes file = fixtures::gif(9, 7, kGifPalette, frames);
    auto whole = image::decode_gif_frames(file, {.max_side = 9});
    auto small = image::decode_gif_frames(file, {.max_side = 4});
    ASSERT_TRUE(whole.ok()) << whole.error();
    ASSERT_TRUE(small.ok()) << small.error();
    ASSERT_EQ(small->size(), whole->size());
    for (std::size_t i = 0; i < whole->size(); ++i)
        EXPECT_EQ((*small)[i].picture, image::reduce_to_fit((*whole)[i].picture, 4)) << "frame " << i;
}

TEST(HostileGif, TinyFramesOnAHugeScreenKeepOnlyWhatTheirBytesPayFor) {
    // About 9 KB: a 3535 x 3535 screen and 400 one-pixel frames. Every kept frame is a 1024 x 1024
    // canvas, so the file may keep 48 MB of them, not the whole frame budget.
    const Bytes file = hostile("gif: 400 one-pixel frames on a 3535 x 3535 screen");
    ASSERT_LT(file.size(), 16u * 1024);
    auto frames = image::decode_gif_frames(file);
    ASSERT_TRUE(frames.ok()) << frames.error();
    EXPECT_EQ(frames->size(), 12u);
    EXPECT_EQ(frames->front().picture.width, 1024u);
    // A smaller budget of the caller still wins.
    auto capped = image::decode_gif_frames(file, {.total_bytes = 8u << 20});
    ASSERT_TRUE(capped.ok()) << capped.error();
    EXPECT_EQ(capped->size(), 2u);
}

TEST(HostileGif, RowsNothingWasDrawnOnComposeAsTransparent) {
    // Small frames on rows that were never drawn: "restore to previous" over them must give
    // transparency back, "restore to background" clears only what was drawn, and a frame of
    // transparent pixels alone changes nothing.
    const std::vector<GifFrame> frames = {
        {1, 1, 2, 1, {0, 0}, 1, 10, -1},        // red at (1,1) and (2,1), kept
        {2, 3, 2, 2, {1, 1, 1, 1}, 3, 10, -1},  // blue square, then back to what was there
        {0, 4, 3, 1, {2, 2, 2}, 2, 10, -1},     // green row, then cleared
        {0, 0, 4, 5, std::vector<std::uint8_t>(20, 3), 1, 10, 3},  // all transparent
    };
    auto got = image::decode_gif_frames(fixtures::gif(4, 5, kGifPalette, frames), {.max_side = 5});
    ASSERT_TRUE(got.ok()) << got.error();
    ASSERT_EQ(got->size(), 4u);
    const Image& first = (*got)[0].picture;
    EXPECT_EQ(pixel(first, 1, 1), kRed);
    EXPECT_EQ(pixel(first, 0, 0), kClear);
    EXPECT_EQ(pixel((*got)[1].picture, 3, 4), kBlue);
    EXPECT_EQ(pixel((*got)[2].picture, 3, 4), kClear);  // the blue square went with its disposal
    EXPECT_EQ(pixel((*got)[2].picture, 1, 4), kGreen);
    EXPECT_EQ((*got)[3].picture, first);  // green cleared, nothing else drawn
    // The still picture is the first frame at full size.
    auto still = image::decode(fixtures::gif(4, 5, kGifPalette, frames));
    ASSERT_TRUE(still.ok()) << still.error();
    EXPECT_EQ(*still, first);
}

TEST(HostileGif, ScreenWithoutPixelsHasNoSize) {
    Bytes file = fixtures::gif(1, 1, kGifPalette, {{0, 0, 1, 1, {0}, 1, 10, -1}});
    file[6] = file[7] = file[8] = file[9] = 0;
    EXPECT_FALSE(image::probe(file).ok());
    EXPECT_FALSE(image::decode(file).ok());
}

// ==== JPEG =======================================================================================

TEST(HostileJpeg, RepeatedScansAreLimited) {
    const Bytes base = fixtures::progressive_jpeg(fixtures::distinct(64, 48));
    ASSERT_TRUE(image::decode(repeat_last_scan(base, 30)).ok());
    const Bytes many = repeat_last_scan(base, 150);
    auto r = image::decode(many);
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(has(r.error(), "more than 48 scans")) << r.error();
    auto tex = image::decode_texture(many, true);
    ASSERT_FALSE(tex.ok());
    EXPECT_TRUE(has(tex.error(), "scans")) << tex.error();
}

TEST(HostileJpeg, TexturePathChecksTheStoredSize) {
    // A few hundred bytes claiming 65500 x 65500: refused by the texture path as by a full decode.
    Bytes jpeg = fixtures::jpeg(fixtures::distinct(3, 2));
    for (std::size_t i = 2; i + 8 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            jpeg[i + 5] = 0xFF, jpeg[i + 6] = 0xDC, jpeg[i + 7] = 0xFF, jpeg[i + 8] = 0xDC;
            break;
        }
    auto tex = image::decode_texture(jpeg, true);
    ASSERT_FALSE(tex.ok());
    EXPECT_TRUE(has(tex.error(), "65500 x 65500")) << tex.error();
    EXPECT_FALSE(image::decode_covering(jpeg, 1024).ok());
}

TEST(HostileJpeg, ShortFileClaimingALargePictureIsRefusedBeforeDecoding) {
    // Within the pixel limit but far beyond what the bytes can hold: every 8 x 8 block costs at
    // least one bit. Refused by the probe (a file card on import), a decode and the texture path.
    struct Case {
        const char* what;
        Bytes jpeg;
    };
    const Case cases[] = {
        {"baseline", hostile("jpeg: small file claiming 16000 x 16000")},
        {"progressive", fixtures::jpeg_with_size(fixtures::progressive_jpeg(fixtures::distinct(16, 16)), 16000, 16000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_LT(c.jpeg.size(), 2000u);
        auto probed = image::probe(c.jpeg);
        ASSERT_FALSE(probed.ok());
        EXPECT_TRUE(has(probed.error(), "too short for a 16000 x 16000 picture")) << probed.error();
        EXPECT_FALSE(image::decode(c.jpeg).ok());
        EXPECT_FALSE(image::decode_texture(c.jpeg, true).ok());
        EXPECT_FALSE(image::decode_covering(c.jpeg, 1024).ok());
    }
    // A small picture cut short still shows what arrived, grey below.
    const Bytes whole = fixtures::jpeg(fixtures::solid(256, 256, 200, 30, 30));
    auto cut = image::decode(Bytes(whole.begin(), whole.begin() + long(whole.size() / 2)));
    ASSERT_TRUE(cut.ok()) << cut.error();
    EXPECT_EQ(cut->width, 256u);
}

TEST(HostileJpeg, CutOffInsideTheExifBlockHasNoSize) {
    // A download cut off inside a large APP1 block: no frame header arrived.
    Bytes jpeg = fixtures::with_exif_orientation(fixtures::jpeg(fixtures::distinct(16, 8)), 6);
    Bytes big = {0xFF, 0xD8, 0xFF, 0xE1, 0xF0, 0x00, 'E', 'x', 'i', 'f', 0, 0};
    big.resize(4000, 0);  // the block claims 61440 bytes
    EXPECT_FALSE(image::probe(big).ok());
    EXPECT_FALSE(image::decode(big).ok());
    EXPECT_FALSE(image::decode_texture(big, true).ok());
    EXPECT_TRUE(image::probe(jpeg).ok());
}

TEST(HostileJpeg, ProbeAcceptsWhatTheDecoderAccepts) {
    // Stray bytes before a marker are only a warning to the decoder: the probe must agree.
    const Bytes clean = fixtures::with_exif_orientation(fixtures::jpeg(fixtures::distinct(16, 8)), 6);
    Bytes stray = clean;
    for (std::size_t i = 2; i + 1 < stray.size(); ++i)
        if (stray[i] == 0xFF && stray[i + 1] == 0xDB) {
            stray.insert(stray.begin() + long(i), {0x12, 0x34, 0x56});
            break;
        }
    auto img = image::decode(stray);
    ASSERT_TRUE(img.ok()) << img.error();
    auto size = image::probe(stray);
    ASSERT_TRUE(size.ok()) << size.error();
    EXPECT_EQ(*size, (image::Size{img->width, img->height}));
    EXPECT_EQ(*size, (image::Size{8, 16}));
}

// ==== TIFF and WebP ==============================================================================

TEST(HostileTiffAndWebp, HeadersClaimingMoreThanTheirDataAreRefused) {
    // TIFF: 16000 x 16000 over the strips of a 3 x 2 picture.
    const Bytes tiff = fixtures::tiff_with_size(fixtures::tiff(fixtures::distinct(3, 2)), 16000, 16000);
    auto t = image::decode(tiff);
    ASSERT_FALSE(t.ok());

    // WebP: a lossless header claiming 16384 x 16384 and nothing after it.
    const Bytes webp = hostile("webp: 16384 x 16384 header and no data");
    ASSERT_EQ(image::probe(webp).value(), (image::Size{16384, 16384}));
    EXPECT_FALSE(image::decode(webp).ok());
}

// ==== PNG ========================================================================================

TEST(Png, PaletteTransparencyAndLowBitDepths) {
    PngParts p = two_by_two_palette();
    auto img = image::decode(png_file(p));
    ASSERT_TRUE(img.ok()) << img.error();
    EXPECT_EQ(pixel(*img, 0, 0), kBlue);
    EXPECT_EQ(pixel(*img, 1, 0), kRed);
    EXPECT_EQ(pixel(*img, 0, 1), kRed);
    EXPECT_EQ(pixel(*img, 1, 1), kBlue);

    p.trns = {128};  // entry 0 half transparent, entry 1 opaque
    img = image::decode(png_file(p));
    ASSERT_TRUE(img.ok()) << img.error();
    EXPECT_EQ(pixel(*img, 1, 0), (std::array<int, 4>{255, 0, 0, 128}));
    EXPECT_EQ(pixel(*img, 0, 0), kBlue);

    // An index past the palette is the same colour on every run.
    p.rows = {0, 0x70, 0, 0x07};
    auto a = image::decode(png_file(p)), b = image::decode(png_file(p));
    if (a.ok() && b.ok()) {
        EXPECT_EQ(*a, *b);
    }

    // 1-bit grey and 8-bit grey with alpha.
    PngParts grey{.width = 3, .height = 1, .depth = 1, .colour = 0, .plte = {}, .trns = {}, .rows = {0, 0xA0}};
    img = image::decode(png_file(grey));
    ASSERT_TRUE(img.ok()) << img.error();
    EXPECT_EQ(pixel(*img, 0, 0), (std::array<int, 4>{255, 255, 255, 255}));
    EXPECT_EQ(pixel(*img, 1, 0), (std::array<int, 4>{0, 0, 0, 255}));
    PngParts ga{.width = 1, .height = 1, .depth = 8, .colour = 4, .plte = {}, .trns = {}, .rows = {0, 77, 200}};
    img = image::decode(png_file(ga));
    ASSERT_TRUE(img.ok()) << img.error();
    EXPECT_EQ(pixel(*img, 0, 0), (std::array<int, 4>{77, 77, 77, 200}));
}

TEST(Png, CorruptFilesAreRefused) {
    const PngParts p = two_by_two_palette();
    const Bytes good = png_file(p);
    ASSERT_TRUE(image::decode(good).ok());

    // A zero-length IDAT before the data is allowed and changes nothing.
    Bytes empty_idat;
    chunk(empty_idat, "IDAT", {});
    {
        Bytes f(good.begin(), good.end());
        const std::size_t idat = 8 + 25 + 18;  // after IHDR and PLTE (6 bytes of palette)
        f.insert(f.begin() + long(idat), empty_idat.begin(), empty_idat.end());
        auto r = image::decode(f);
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(*r, *image::decode(good));
    }

    Bytes bad_crc = good;
    bad_crc[bad_crc.size() - 12 - 6] ^= 0x01;  // a byte of IDAT data; its CRC no longer matches
    Bytes text;
    chunk(text, "tEXt", {'a', 0, 'b'});
    Bytes bad_adler;
    {
        PngParts q = p;
        Bytes z = zlib_stored(q.rows);
        z.back() ^= 0x01;
        bad_adler = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        chunk(bad_adler, "IHDR", ihdr(q));
        chunk(bad_adler, "PLTE", q.plte);
        chunk(bad_adler, "IDAT", z);  // the CRC is right, the zlib checksum is not
        chunk(bad_adler, "IEND", {});
    }
    const std::pair<const char*, Bytes> cases[] = {
        {"bad CRC", bad_crc},
        {"bad Adler-32", bad_adler},
        {"IDAT chunks not consecutive", png_file(p, 4, text)},
        {"IDAT after the data ended", [&] {
             Bytes f(good.begin(), good.end() - 12);
             f.insert(f.end(), text.begin(), text.end());
             Bytes more;
             chunk(more, "IDAT", {0});
             f.insert(f.end(), more.begin(), more.end());
             chunk(f, "IEND", {});
             return f;
         }()},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        auto r = image::decode(bytes);
        EXPECT_FALSE(r.ok());
        EXPECT_FALSE(image::decode_texture(bytes, true).ok());
    }
    // The header probe (what import looks at) already refuses damaged chunks and split data; the
    // zlib checksum is only known once the data is inflated.
    EXPECT_TRUE(has(image::probe(bad_crc).error(), "IDAT chunk is damaged")) << image::probe(bad_crc).error();
    EXPECT_FALSE(image::probe(png_file(p, 4, text)).ok());
    EXPECT_TRUE(image::probe(bad_adler).ok());
}

TEST(Png, HeaderClaimingMoreThanItsDataIsRefusedBeforeAllocating) {
    PngParts p;
    p.width = 16000, p.height = 16000, p.colour = 6, p.plte = {}, p.rows = {0, 1, 2, 3, 4};
    auto r = image::decode(png_file(p));
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(has(r.error(), "too little picture data")) << r.error();
    EXPECT_EQ(image::probe(png_file(p)).value(), (image::Size{16000, 16000}));
}

TEST(Png, InterlacedSixteenBitIsRounded) {
    // 2 x 1 RGB 16-bit, Adam7: pass 1 holds pixel 0, pass 6 holds pixel 1.
    PngParts p{.width = 2, .height = 1, .depth = 16, .colour = 2, .plte = {}, .trns = {},
               .rows = {0, 0x12, 0xF0, 0, 0, 0xFF, 0xFF, 0, 0x80, 0x80, 0x00, 0x00, 0xFF, 0xFF}};
    Bytes f = png_file(p);
    // Set the interlace byte of IHDR and redo its CRC.
    f[8 + 8 + 12] = 1;
    const std::uint32_t c = crc32(&f[12], 17);
    for (int k = 0; k < 4; ++k) f[29 + std::size_t(k)] = std::uint8_t(c >> (24 - 8 * k));
    auto img = image::decode(f);
    ASSERT_TRUE(img.ok()) << img.error();
    EXPECT_EQ(pixel(*img, 0, 0), (std::array<int, 4>{19, 0, 255, 255}));  // 4848 rounds to 19
    EXPECT_EQ(pixel(*img, 1, 0), (std::array<int, 4>{128, 0, 255, 255}));
}

// ==== BMP ========================================================================================

TEST(Bmp, LayoutsViewersShow) {
    const std::vector<std::array<std::uint8_t, 3>> rgb = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    struct Case {
        const char* name;
        BmpParts parts;
        std::vector<std::array<int, 4>> expected;  // top-left, top-right, bottom-left, bottom-right
    };
    const Case cases[] = {
        // 8 bits, rows bottom-up, two bytes of padding each.
        {"8-bit", {.palette = rgb, .pixels = {2, 2, 0, 0, 0, 1, 0, 0}}, {kRed, kGreen, kBlue, kBlue}},
        {"top-down", {.height = -2, .palette = rgb, .pixels = {2, 2, 0, 0, 0, 1, 0, 0}}, {kBlue, kBlue, kRed, kGreen}},
        // An index past the palette: opaque black, the same every run.
        {"index past the palette", {.palette = rgb, .pixels = {200, 1, 0, 0, 3, 0, 0, 0}}, {kBlack, kRed, kBlack, kGreen}},
        // OS/2: 12-byte header, three-byte palette entries; every entry is kept.
        {"OS/2", {.header = 12, .palette = rgb, .pixels = {2, 1, 0, 0, 0, 2, 0, 0}}, {kRed, kBlue, kBlue, kGreen}},
        // 4 bits: one byte per row holds both pixels.
        {"4-bit", {.bpp = 4, .palette = rgb, .pixels = {0x21, 0, 0, 0, 0x10, 0, 0, 0}}, {kGreen, kRed, kBlue, kGreen}},
        // 24 bits with a palette the pixels do not use.
        {"24-bit with palette", {.bpp = 24, .colours_used = 3, .palette = rgb,
                                 .pixels = {255, 0, 0, 0, 0, 255, 0, 0, 0, 255, 0, 255, 0, 0, 0, 0}},
         {kGreen, kBlue, kBlue, kRed}},
        // 16 bits 5-5-5 with a palette ahead of the pixels.
        {"16-bit with palette", {.bpp = 16, .colours_used = 2, .palette = {{9, 9, 9}, {8, 8, 8}},
                                 .pixels = {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0x00, 0x00}},
         {kBlue, kBlack, kRed, kGreen}},
        // V3 (56 bytes): 32 bits with an alpha mask.
        {"V3 with alpha", {.header = 56, .bpp = 32, .compression = 3, .masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
                           .pixels = {0, 0, 255, 255, 0, 255, 0, 0, 255, 0, 0, 128, 0, 0, 0, 255}},
         {{0, 0, 255, 128}, kBlack, kRed, {0, 255, 0, 0}}},
        // V5 (124 bytes) with 5-6-5 masks.
        {"V5 5-6-5", {.header = 124, .bpp = 16, .compression = 3, .masks = {0xF800, 0x07E0, 0x001F, 0},
                      .pixels = {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0xFF, 0xFF}},
         {kBlue, {255, 255, 255, 255}, kRed, kGreen}},
        // BITFIELDS after a 40-byte header.
        {"bit fields after the header", {.bpp = 32, .compression = 3, .masks = {0xFF, 0xFF00, 0xFF0000, 0}, .masks_after = true,
                                         .pixels = {255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 0}},
         {kBlue, kBlack, kRed, kGreen}},
        // RLE8: bottom row a run of two greens; top row three literal pixels (the third falls outside,
        // one byte of padding follows); end of bitmap.
        {"RLE8", {.compression = 1, .palette = rgb, .pixels = {2, 1, 0, 0, 0, 3, 2, 0, 1, 0, 0, 1}}, {kBlue, kRed, kGreen, kGreen}},
        // RLE4: bottom row alternating 1, 2; then end of bitmap before the top row: transparent.
        {"RLE4", {.bpp = 4, .compression = 2, .palette = rgb, .pixels = {2, 0x12, 0, 1}}, {kClear, kClear, kGreen, kBlue}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = bmp_file(c.parts);
        auto size = image::probe(file);
        ASSERT_TRUE(size.ok()) << size.error();
        EXPECT_EQ(*size, (image::Size{2, 2}));
        auto img = image::decode(file);
        ASSERT_TRUE(img.ok()) << img.error();
        EXPECT_EQ(pixel(*img, 0, 0), c.expected[0]);
        EXPECT_EQ(pixel(*img, 1, 0), c.expected[1]);
        EXPECT_EQ(pixel(*img, 0, 1), c.expected[2]);
        EXPECT_EQ(pixel(*img, 1, 1), c.expected[3]);
    }
}

TEST(Bmp, HeaderOnlyFilesAreRefused) {
    // 54 bytes claiming 16384 x 16384 at 24 bits, and an RLE8 file with no data.
    for (std::uint32_t compression : {0u, 1u}) {
        SCOPED_TRACE(compression);
        const Bytes file = bmp_file({.width = 16384, .height = 16384, .bpp = std::uint16_t(compression ? 8 : 24),
                                .compression = compression});
        EXPECT_EQ(image::probe(file).value(), (image::Size{16384, 16384}));
        auto r = image::decode(file);
        ASSERT_FALSE(r.ok());
        EXPECT_TRUE(has(r.error(), "cut short")) << r.error();
    }
    // The last row may lack its padding.
    BmpParts p{.bpp = 24, .pixels = {255, 0, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0}};
    p.pixels.resize(14);
    EXPECT_TRUE(image::decode(bmp_file(p)).ok());
    p.pixels.resize(13);
    EXPECT_FALSE(image::decode(bmp_file(p)).ok());
}
