/*
 * Builds PNG and BMP files from a struct of parts, and patches finished JPEG, GIF and TIFF files
 * so that their headers claim more than their data holds. The builders append to a growing buffer
 * and work out lengths, offsets and checksums from the bytes they are given, so a wrong picture
 * still sits in a well-formed container. The patchers return a new buffer and leave the caller's
 * bytes alone. hostile_files joins both kinds with the encoders from fixtures.hpp into a list of
 * named inputs.
 */
#include "handmade.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "fixtures.hpp"

namespace fixtures {
namespace {

void put_be32(Bytes& b, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(std::uint8_t(v >> s));
}
// Keeps only the low 16 bits of v, which put_le32 and the complement in zlib_stored allow for by
// masking or shifting first.
void put_le16(Bytes& b, std::uint32_t v) {
    b.push_back(std::uint8_t(v));
    b.push_back(std::uint8_t(v >> 8));
}
void put_le32(Bytes& b, std::uint32_t v) {
    put_le16(b, v & 0xFFFF);
    put_le16(b, v >> 16);
}

}  // namespace

// ---- PNG --------------------------------------------------------------------------------------------

std::uint32_t crc32(const std::uint8_t* p, std::size_t n) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        c ^= p[i];
        // 0u - (c & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is mixed in only for a set bit, without a branch.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

std::uint32_t adler32(const Bytes& d) {
    std::uint32_t a = 1, b = 0;
    // Reducing at each step keeps both sums below 65521, so they fit the two 16-bit halves of the
    // result. A single byte 5 gives a = 6, b = 6 and 0x00060006; empty input gives 1.
    for (std::uint8_t v : d) a = (a + v) % 65521, b = (b + a) % 65521;
    return b << 16 | a;
}

void chunk(Bytes& out, const char* type, const Bytes& data) {
    put_be32(out, std::uint32_t(data.size()));
    // The CRC covers the type and the data but not the length, so its start is marked after the
    // length is written. It is an index because the inserts may reallocate the buffer.
    const std::size_t at = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put_be32(out, crc32(&out[at], data.size() + 4));
}

Bytes zlib_stored(const Bytes& raw) {
    Bytes z = {0x78, 0x01};
    std::size_t at = 0;
    // The body runs once even for empty input, since a deflate stream needs a final block. A
    // stored block's length field has 16 bits: 70000 bytes become a block of 65535 flagged 0 and
    // one of 4465 flagged 1.
    do {
        const std::size_t n = std::min<std::size_t>(raw.size() - at, 65535);
        z.push_back(at + n == raw.size() ? 1 : 0);
        put_le16(z, std::uint32_t(n));
        // The length is followed by its one's complement, which inflaters check: n = 5 is stored
        // as 0x0005, then 0xFFFA.
        put_le16(z, std::uint32_t(~n & 0xFFFF));
        z.insert(z.end(), raw.begin() + long(at), raw.begin() + long(at + n));
        at += n;
    } while (at < raw.size());
    put_be32(z, adler32(raw));
    return z;
}

Bytes ihdr(const PngParts& p) {
    Bytes d;
    put_be32(d, p.width);
    put_be32(d, p.height);
    d.insert(d.end(), {p.depth, p.colour, 0, 0, 0});
    return d;
}

// placed between them when given.
Bytes png_file(const PngParts& p, std::size_t split, const Bytes& between) {
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    chunk(out, "IHDR", ihdr(p));
    // PNG wants PLTE before tRNS and both before IDAT. PngParts starts with a two-colour palette,
    // so a caller that wants no PLTE must empty it.
    if (!p.plte.empty()) chunk(out, "PLTE", p.plte);
    if (!p.trns.empty()) chunk(out, "tRNS", p.trns);
    const Bytes z = zlib_stored(p.rows);
    // With split 0 there is one IDAT and `between` is ignored. Otherwise split must not exceed the
    // size of z; it counts compressed bytes, so the cut may fall inside a block header or the
    // checksum.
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

// ---- BMP --------------------------------------------------------------------------------------------

Bytes bmp_file(const BmpParts& p) {
    Bytes dib;
    put_le32(dib, p.header);
    // The 12-byte header has 16-bit sizes and ends after bpp; the longer ones have 32-bit sizes,
    // where a negative height is written as two's complement.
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
        // Red, green and blue masks belong to the header from 52 bytes and alpha from 56. The
        // resize then pads longer headers with zeros, so 108 gets 52 zero bytes after its masks.
        if (p.header >= 52)
            for (int i = 0; i < (p.header >= 56 ? 4 : 3); ++i) put_le32(dib, p.masks[std::size_t(i)]);
        dib.resize(p.header, 0);
    }
    if (p.masks_after)
        for (int i = 0; i < 3; ++i) put_le32(dib, p.masks[std::size_t(i)]);
    for (const auto& c : p.palette) {
        // Colours are given as RGB but stored blue first, with a fourth zero byte except after the
        // 12-byte header.
        dib.insert(dib.end(), {c[2], c[1], c[0]});
        if (p.header != 12) dib.push_back(0);
    }
    Bytes out = {'B', 'M'};
    put_le32(out, std::uint32_t(14 + dib.size() + p.pixels.size()));
    put_le32(out, 0);
    // The pixel offset counts the 14-byte file header plus everything in dib, including masks and
    // palette: a 40-byte header with two colours gives 14 + 40 + 8 = 62.
    put_le32(out, std::uint32_t(14 + dib.size()));
    out.insert(out.end(), dib.begin(), dib.end());
    out.insert(out.end(), p.pixels.begin(), p.pixels.end());
    return out;
}

// ---- Surgery ----------------------------------------------------------------------------------------

Bytes repeat_last_scan(const Bytes& jpeg, int times) {
    std::size_t last_sos = 0;
    // Entropy-coded data follows each 0xFF byte with a stuffed zero or a restart marker, so it
    // cannot imitate SOS. The input must contain a scan and end exactly with EOI, as the last two
    // bytes are taken to be that marker.
    for (std::size_t i = 2; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) last_sos = i;
    const std::size_t eoi = jpeg.size() - 2;
    Bytes out(jpeg.begin(), jpeg.begin() + long(eoi));
    for (int t = 0; t < times; ++t) out.insert(out.end(), jpeg.begin() + long(last_sos), jpeg.begin() + long(eoi));
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

Bytes jpeg_with_size(Bytes jpeg, std::uint16_t w, std::uint16_t h) {
    for (std::size_t i = 2; i + 8 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
            // After the marker come a two-byte length and one byte of precision, then height
            // before width, both big-endian.
            jpeg[i + 5] = std::uint8_t(h >> 8), jpeg[i + 6] = std::uint8_t(h);
            jpeg[i + 7] = std::uint8_t(w >> 8), jpeg[i + 8] = std::uint8_t(w);
            return jpeg;
        }
    throw std::runtime_error("no frame header");
}

Bytes gif_frame_size(Bytes gif, int index, std::uint16_t w, std::uint16_t h, std::uint16_t oldw, std::uint16_t oldh) {
    int seen = 0;
    // Starts after the 6-byte signature and 7-byte screen descriptor and searches by bytes instead
    // of walking the blocks. The old size helps to tell a descriptor from a stray 0x2C.
    for (std::size_t i = 13; i + 9 < gif.size(); ++i) {
        if (gif[i] != 0x2C || gif[i + 5] != (oldw & 0xFF) || gif[i + 6] != oldw >> 8 || gif[i + 7] != (oldh & 0xFF) ||
            gif[i + 8] != oldh >> 8)
            continue;
        // index counts only the matches of the old size, from zero, so frames of another size do
        // not use up a number.
        if (seen++ != index) continue;
        gif[i + 5] = std::uint8_t(w), gif[i + 6] = std::uint8_t(w >> 8);
        gif[i + 7] = std::uint8_t(h), gif[i + 8] = std::uint8_t(h >> 8);
        return gif;
    }
    throw std::runtime_error("no such frame");
}


Bytes tiff_with_size(Bytes tiff, std::uint32_t w, std::uint32_t h) {
    const bool le = tiff[0] == 'I';
    auto get = [&](std::size_t at, int n) {
        std::uint32_t v = 0;
        // Byte k of the value, counted from the least significant, sits at offset k in a
        // little-endian file and at n - 1 - k in a big-endian one.
        for (int k = 0; k < n; ++k) v |= std::uint32_t(tiff[at + std::size_t(le ? k : n - 1 - k)]) << (8 * k);
        return v;
    };
    auto set = [&](std::size_t at, int n, std::uint32_t v) {
        for (int k = 0; k < n; ++k) tiff[at + std::size_t(le ? k : n - 1 - k)] = std::uint8_t(v >> (8 * k));
    };
    const std::uint32_t ifd = get(4, 4);
    for (std::uint32_t e = 0, count = get(ifd, 2); e < count; ++e) {
        const std::size_t entry = ifd + 2 + std::size_t(e) * 12;
        const std::uint32_t tag = get(entry, 2), type = get(entry + 2, 2);
        // Only the first directory is patched. The four-byte value field is cleared first because
        // a SHORT fills just its first two bytes, in either byte order; a SHORT also keeps only
        // the low 16 bits of the new size.
        if (tag != 256 && tag != 257) continue;  // ImageWidth, ImageLength
        set(entry + 8, 4, 0);
        set(entry + 8, type == 3 ? 2 : 4, tag == 256 ? w : h);  // SHORT or LONG
    }
    return tiff;
}

// ---- The hostile files -----------------------------------------------------------------------------

std::vector<std::pair<std::string, Bytes>> hostile_files() {
    const std::vector<std::uint8_t> palette = {255, 0, 0, 0, 0, 255, 0, 255, 0, 255, 255, 255};
    std::vector<std::pair<std::string, Bytes>> out;

    // The third frame matters: the second frame's disposal has to be carried out before another
    // frame is drawn.
    out.emplace_back("gif: frame right of the screen, restore to background",
                     gif(4, 2, palette, {{0, 0, 4, 2, std::vector<std::uint8_t>(8, 0), 1, 10, -1},
                                         {6, 0, 2, 2, {1, 1, 1, 1}, 2, 10, -1}, {0, 0, 1, 1, {2}, 1, 10, -1}}));
    out.emplace_back("gif: 65535 x 16383 frame on a 1 x 1 screen",
                     gif_frame_size(gif(1, 1, palette, {{0, 0, 1, 1, {0}, 1, 10, -1}, {0, 0, 1, 1, {1}, 1, 10, -1}}), 1,
                                    65535, 16383, 1, 1));
    {
        // A 3535 x 3535 screen and 400 one-pixel frames.
        std::vector<GifFrame> frames;
        // The multipliers scatter the pixels: frame 100 lands at (165, 2030). One RGBA canvas
        // takes about 50 MB, so keeping all 400 would need about 20 GB.
        for (int i = 0; i < 400; ++i) frames.push_back({(i * 37) % 3535, (i * 91) % 3535, 1, 1, {std::uint8_t(i % 3)}, 1, 2, -1});
        out.emplace_back("gif: 400 one-pixel frames on a 3535 x 3535 screen", gif(3535, 3535, palette, frames));
    }
    {
        Bytes jpeg = fixtures::jpeg(distinct(3, 2));
        for (std::size_t i = 2; i + 8 < jpeg.size(); ++i)
            if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
                jpeg[i + 5] = 0xFF, jpeg[i + 6] = 0xDC, jpeg[i + 7] = 0xFF, jpeg[i + 8] = 0xDC;
                break;
            }
        out.emplace_back("jpeg: header claiming 65500 x 65500", jpeg);
    }
    out.emplace_back("jpeg: small file claiming 16000 x 16000", jpeg_with_size(fixtures::jpeg(distinct(3, 2)), 16000, 16000));
    // A flat colour keeps the repeated scan short, while the decoder has a 2048 x 2048 picture to
    // go over each time.
    out.emplace_back("jpeg: one scan repeated 300 times",
                     repeat_last_scan(progressive_jpeg(solid(2048, 2048, 120, 90, 60)), 300));
    {
        // The APP1 length 0xF000 promises 61440 bytes, but the file ends at 4000.
        Bytes cut = {0xFF, 0xD8, 0xFF, 0xE1, 0xF0, 0x00, 'E', 'x', 'i', 'f', 0, 0};
        cut.resize(4000, 0);
        out.emplace_back("jpeg: cut off inside its EXIF block", cut);
    }
    {
        Bytes webp = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', 'L', 5, 0, 0, 0, 0x2F};
        // VP8L stores width - 1 and height - 1 in 14 bits each, so 16383 means 16384, the largest
        // size it can express.
        const std::uint32_t bits = 16383u | 16383u << 14;
        for (int k = 0; k < 4; ++k) webp.push_back(std::uint8_t(bits >> (8 * k)));
        // The chunk's 5 bytes are an odd length, so RIFF needs a padding byte, which the chunk
        // size leaves out but the RIFF size includes: 26 - 8 = 18.
        webp.push_back(0);
        const std::uint32_t riff = std::uint32_t(webp.size() - 8);
        for (int k = 0; k < 4; ++k) webp[4 + std::size_t(k)] = std::uint8_t(riff >> (8 * k));
        out.emplace_back("webp: 16384 x 16384 header and no data", webp);
    }
    out.emplace_back("tiff: 16000 x 16000 over a 3 x 2 strip", tiff_with_size(tiff(distinct(3, 2)), 16000, 16000));
    out.emplace_back("bmp: 54-byte header claiming 16384 x 16384", bmp_file({.width = 16384, .height = 16384, .bpp = 24}));
    out.emplace_back("bmp: RLE8 header claiming 16384 x 16384",
                     bmp_file({.width = 16384, .height = 16384, .bpp = 8, .compression = 1}));
    {
        PngParts p;
        // One RGBA row would need 1 + 16000 * 4 = 64001 bytes; these five are a filter byte and a
        // single pixel.
        p.width = 16000, p.height = 16000, p.colour = 6, p.plte = {}, p.rows = {0, 1, 2, 3, 4};
        out.emplace_back("png: 16000 x 16000 header over 5 bytes of data", png_file(p));
    }
    return out;
}

}  // namespace fixtures
