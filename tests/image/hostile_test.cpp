// Small files that lie: about their size, their frames, their scans, their checksums. Each must
// give an error or a picture of a bounded size, never a crash or an allocation its bytes cannot fill.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "fixtures.hpp"
#include "image/codec.hpp"

using fixtures::Bytes;
using fixtures::GifFrame;
using image::Image;

namespace {

bool has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

void put_be32(Bytes& b, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(std::uint8_t(v >> s));
}
void put_le16(Bytes& b, std::uint32_t v) {
    b.push_back(std::uint8_t(v));
    b.push_back(std::uint8_t(v >> 8));
}
void put_le32(Bytes& b, std::uint32_t v) {
    put_le16(b, v & 0xFFFF);
    put_le16(b, v >> 16);
}

// ---- PNG written by hand, so every chunk and checksum can be got wrong on purpose ----------------

std::uint32_t crc32(const std::uint8_t* p, std::size_t n) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

std::uint32_t adler32(const Bytes& d) {
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t v : d) a = (a + v) % 65521, b = (b + a) % 65521;
    return b << 16 | a;
}

void chunk(Bytes& out, const char* type, const Bytes& data) {
    put_be32(out, std::uint32_t(data.size()));
    const std::size_t at = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put_be32(out, crc32(&out[at], data.size() + 4));
}

// A zlib stream of stored (uncompressed) blocks.
Bytes zlib_stored(const Bytes& raw) {
    Bytes z = {0x78, 0x01};
    std::size_t at = 0;
    do {
        const std::size_t n = std::min<std::size_t>(raw.size() - at, 65535);
        z.push_back(at + n == raw.size() ? 1 : 0);
        put_le16(z, std::uint32_t(n));
        put_le16(z, std::uint32_t(~n & 0xFFFF));
        z.insert(z.end(), raw.begin() + long(at), raw.begin() + long(at + n));
        at += n;
    } while (at < raw.size());
    put_be32(z, adler32(raw));
    return z;
}

struct PngParts {
    std::uint32_t width = 2, height = 2;
    std::uint8_t depth = 8, colour = 3;  // palette
    Bytes plte = {255, 0, 0, 0, 0, 255};
    Bytes trns;
    Bytes rows;  // filtered rows: a filter byte then the samples
};

Bytes ihdr(const PngParts& p) {
    Bytes d;
    put_be32(d, p.width);
    put_be32(d, p.height);
    d.insert(d.end(), {p.depth, p.colour, 0, 0, 0});
    return d;
}

// The file split at `split` bytes of zlib data into two IDAT chunks, with `between` (a whole chunk)
// placed between them when given.
Bytes png(const PngParts& p, std::size_t split = 0, const Bytes& between = {}) {
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    chunk(out, "IHDR", ihdr(p));
    if (!p.plte.empty()) chunk(out, "PLTE", p.plte);
    if (!p.trns.empty()) chunk(out, "tRNS", p.trns);
    const Bytes z = zlib_stored(p.rows);
    if (split == 0) {
        chunk(out, "IDAT", z);
    } else {
        chunk(out, "IDAT", Bytes(z.begin(), z.begin() + long(split)));
        out.insert(out.end(), between.begin(), between.end());
        chunk(out, "IDAT", Bytes(z.begin() + long(split), z.end()));
    }
    chunk(out, "IEND", {});
    return out;
}

PngParts two_by_two_palette() {
    PngParts p;
    p.rows = {0, 0x10, 0, 0x01};  // 4-bit indices: row 0 = 1, 0; row 1 = 0, 1
    p.depth = 4;
    return p;
}

std::array<int, 4> pixel(const Image& img, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = img.px(x, y);
    return {p[0], p[1], p[2], p[3]};
}

// ---- BMP written by hand ------------------------------------------------------------------------

struct BmpParts {
    std::uint32_t header = 40;  // 12, 40, 56, 108, 124 ...
    std::int32_t width = 2, height = 2;
    std::uint16_t bpp = 8;
    std::uint32_t compression = 0;
    std::uint32_t colours_used = 0;
    std::vector<std::array<std::uint8_t, 3>> palette;  // RGB
    std::array<std::uint32_t, 4> masks{};           // in the header (52 bytes and up) or after it
    bool masks_after = false;                          // BITFIELDS after a 40-byte header
    Bytes pixels;
};

Bytes bmp(const BmpParts& p) {
    Bytes dib;
    put_le32(dib, p.header);
    if (p.header == 12) {
        put_le16(dib, std::uint32_t(p.width));
        put_le16(dib, std::uint32_t(p.height));
        put_le16(dib, 1);
        put_le16(dib, p.bpp);
    } else {
        put_le32(dib, std::uint32_t(p.width));
        put_le32(dib, std::uint32_t(p.height));
        put_le16(dib, 1);
        put_le16(dib, p.bpp);
        put_le32(dib, p.compression);
        put_le32(dib, std::uint32_t(p.pixels.size()));
        put_le32(dib, 2835);
        put_le32(dib, 2835);
        put_le32(dib, p.colours_used);
        put_le32(dib, 0);
        if (p.header >= 52)
            for (int i = 0; i < (p.header >= 56 ? 4 : 3); ++i) put_le32(dib, p.masks[std::size_t(i)]);
        dib.resize(p.header, 0);
    }
    if (p.masks_after)
        for (int i = 0; i < 3; ++i) put_le32(dib, p.masks[std::size_t(i)]);
    for (const auto& c : p.palette) {
        dib.insert(dib.end(), {c[2], c[1], c[0]});
        if (p.header != 12) dib.push_back(0);
    }
    Bytes out = {'B', 'M'};
    put_le32(out, std::uint32_t(14 + dib.size() + p.pixels.size()));
    put_le32(out, 0);
    put_le32(out, std::uint32_t(14 + dib.size()));
    out.insert(out.end(), dib.begin(), dib.end());
    out.insert(out.end(), p.pixels.begin(), p.pixels.end());
    return out;
}

const std::array<int, 4> kRed = {255, 0, 0, 255}, kGreen = {0, 255, 0, 255}, kBlue = {0, 0, 255, 255},
                          kBlack = {0, 0, 0, 255}, kClear = {0, 0, 0, 0};

// ---- JPEG and GIF surgery -----------------------------------------------------------------------

// The last scan (SOS header and its entropy-coded data) repeated `times` more times before EOI.
Bytes repeat_last_scan(const Bytes& jpeg, int times) {
    std::size_t last_sos = 0;
    for (std::size_t i = 2; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) last_sos = i;
    const std::size_t eoi = jpeg.size() - 2;
    Bytes out(jpeg.begin(), jpeg.begin() + long(eoi));
    for (int t = 0; t < times; ++t) out.insert(out.end(), jpeg.begin() + long(last_sos), jpeg.begin() + long(eoi));
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

// Rewrites the size in the image descriptor of frame `index` (0x2C, left, top, width, height).
Bytes gif_frame_size(Bytes gif, int index, std::uint16_t w, std::uint16_t h, std::uint16_t oldw, std::uint16_t oldh) {
    int seen = 0;
    for (std::size_t i = 13; i + 9 < gif.size(); ++i) {
        if (gif[i] != 0x2C || gif[i + 5] != (oldw & 0xFF) || gif[i + 6] != oldw >> 8 || gif[i + 7] != (oldh & 0xFF) ||
            gif[i + 8] != oldh >> 8)
            continue;
        if (seen++ != index) continue;
        gif[i + 5] = std::uint8_t(w), gif[i + 6] = std::uint8_t(w >> 8);
        gif[i + 7] = std::uint8_t(h), gif[i + 8] = std::uint8_t(h >> 8);
        return gif;
    }
    ADD_FAILURE() << "no such frame";
    return gif;
}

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

TEST(HostileGif, ScreenWithoutPixelsHasNoSize) {
    Bytes file = fixtures::gif(1, 1, kGifPalette, {{0, 0, 1, 1, {0}, 1, 10, -1}});
    file[6] = file[7] = file[8] = file[9] = 0;
    EXPECT_FALSE(image::probe(file).ok());
    EXPECT_FALSE(image::decode(file).ok());
}

// ==== JPEG =======================================================================================

TEST(HostileJpeg, RepeatedScansAreLimited) {
    const Bytes base = fixtures::progressive_jpeg(fixtures::distinct(64, 48));
    ASSERT_TRUE(image::decode(repeat_last_scan(base, 40)).ok());
    const Bytes many = repeat_last_scan(base, 150);
    auto r = image::decode(many);
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(has(r.error(), "more than 100 scans")) << r.error();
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

// ==== TIFF and WebP ==============================================================================

TEST(HostileTiffAndWebp, HeadersClaimingMoreThanTheirDataAreRefused) {
    // TIFF: 16000 x 16000 over the strips of a 3 x 2 picture.
    Bytes tiff = fixtures::tiff(fixtures::distinct(3, 2));
    const bool le = tiff[0] == 'I';
    const std::uint32_t ifd = le ? std::uint32_t(tiff[4] | tiff[5] << 8 | tiff[6] << 16 | tiff[7] << 24)
                                 : std::uint32_t(tiff[4] << 24 | tiff[5] << 16 | tiff[6] << 8 | tiff[7]);
    const std::size_t count = le ? std::size_t(tiff[ifd] | tiff[ifd + 1] << 8) : std::size_t(tiff[ifd] << 8 | tiff[ifd + 1]);
    for (std::size_t e = 0; e < count; ++e) {
        std::uint8_t* entry = &tiff[ifd + 2 + e * 12];
        const unsigned tag = le ? unsigned(entry[0] | entry[1] << 8) : unsigned(entry[0] << 8 | entry[1]);
        const unsigned type = le ? unsigned(entry[2] | entry[3] << 8) : unsigned(entry[2] << 8 | entry[3]);
        if (tag != 256 && tag != 257) continue;  // ImageWidth, ImageLength
        std::memset(entry + 8, 0, 4);
        const std::uint32_t v = 16000;
        if (type == 3) {  // SHORT
            entry[le ? 8 : 9] = std::uint8_t(v & 0xFF), entry[le ? 9 : 8] = std::uint8_t(v >> 8);
        } else {  // LONG
            for (int k = 0; k < 4; ++k) entry[8 + (le ? k : 3 - k)] = std::uint8_t(v >> (8 * k));
        }
    }
    auto t = image::decode(tiff);
    ASSERT_FALSE(t.ok());

    // WebP: a lossless header claiming 16384 x 16384 and nothing after it.
    Bytes webp = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', 'L', 5, 0, 0, 0, 0x2F};
    const std::uint32_t bits = 16383u | 16383u << 14;
    put_le32(webp, bits);
    webp.push_back(0);
    const std::uint32_t riff = std::uint32_t(webp.size() - 8);
    for (int k = 0; k < 4; ++k) webp[4 + std::size_t(k)] = std::uint8_t(riff >> (8 * k));
    ASSERT_EQ(image::probe(webp).value(), (image::Size{16384, 16384}));
    EXPECT_FALSE(image::decode(webp).ok());
}

// ==== PNG ========================================================================================

TEST(Png, PaletteTransparencyAndLowBitDepths) {
    PngParts p = two_by_two_palette();
    auto img = image::decode(png(p));
    ASSERT_TRUE(img.ok()) << img.error();
    EXPECT_EQ(pixel(*img, 0, 0), kBlue);
    EXPECT_EQ(pixel(*img, 1, 0), kRed);
    EXPECT_EQ(pixel(*img, 0, 1), kRed);
    EXPECT_EQ(pixel(*img, 1, 1), kBlue);

    p.trns = {128};  // entry 0 half transparent, entry 1 opaque
    img = image::decode(png(p));
    ASSERT_TRUE(img.ok()) << img.error();
    EXPECT_EQ(pixel(*img, 1, 0), (std::array<int, 4>{255, 0, 0, 128}));
    EXPECT_EQ(pixel(*img, 0, 0), kBlue);

    // An index past the palette is the same colour on every run.
    p.rows = {0, 0x70, 0, 0x07};
    auto a = image::decode(png(p)), b = image::decode(png(p));
    if (a.ok() && b.ok()) {
        EXPECT_EQ(*a, *b);
    }

    // 1-bit grey and 8-bit grey with alpha.
    PngParts grey{.width = 3, .height = 1, .depth = 1, .colour = 0, .plte = {}, .trns = {}, .rows = {0, 0xA0}};
    img = image::decode(png(grey));
    ASSERT_TRUE(img.ok()) << img.error();
    EXPECT_EQ(pixel(*img, 0, 0), (std::array<int, 4>{255, 255, 255, 255}));
    EXPECT_EQ(pixel(*img, 1, 0), (std::array<int, 4>{0, 0, 0, 255}));
    PngParts ga{.width = 1, .height = 1, .depth = 8, .colour = 4, .plte = {}, .trns = {}, .rows = {0, 77, 200}};
    img = image::decode(png(ga));
    ASSERT_TRUE(img.ok()) << img.error();
    EXPECT_EQ(pixel(*img, 0, 0), (std::array<int, 4>{77, 77, 77, 200}));
}

TEST(Png, CorruptFilesAreRefused) {
    const PngParts p = two_by_two_palette();
    const Bytes good = png(p);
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
        {"IDAT chunks not consecutive", png(p, 4, text)},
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
}

TEST(Png, HeaderClaimingMoreThanItsDataIsRefusedBeforeAllocating) {
    PngParts p;
    p.width = 16000, p.height = 16000, p.colour = 6, p.plte = {}, p.rows = {0, 1, 2, 3, 4};
    auto r = image::decode(png(p));
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(has(r.error(), "too little picture data")) << r.error();
    EXPECT_EQ(image::probe(png(p)).value(), (image::Size{16000, 16000}));
}

TEST(Png, InterlacedSixteenBitIsRounded) {
    // 2 x 1 RGB 16-bit, Adam7: pass 1 holds pixel 0, pass 6 holds pixel 1.
    PngParts p{.width = 2, .height = 1, .depth = 16, .colour = 2, .plte = {}, .trns = {},
               .rows = {0, 0x12, 0xF0, 0, 0, 0xFF, 0xFF, 0, 0x80, 0x80, 0x00, 0x00, 0xFF, 0xFF}};
    Bytes f = png(p);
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
        const Bytes file = bmp(c.parts);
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
        const Bytes file = bmp({.width = 16384, .height = 16384, .bpp = std::uint16_t(compression ? 8 : 24),
                                .compression = compression});
        EXPECT_EQ(image::probe(file).value(), (image::Size{16384, 16384}));
        auto r = image::decode(file);
        ASSERT_FALSE(r.ok());
        EXPECT_TRUE(has(r.error(), "cut short")) << r.error();
    }
    // The last row may lack its padding.
    BmpParts p{.bpp = 24, .pixels = {255, 0, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0}};
    p.pixels.resize(14);
    EXPECT_TRUE(image::decode(bmp(p)).ok());
    p.pixels.resize(13);
    EXPECT_FALSE(image::decode(bmp(p)).ok());
}
