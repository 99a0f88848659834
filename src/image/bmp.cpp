// BMP: our own reader. Headers of 12 (OS/2), 16 and 64 (OS/2 2), 40, 52, 56, 108 and 124 bytes;
// 1, 4 and 8 bits through a palette, 16 and 32 bits through bit masks, 24 bits; RLE4 and RLE8;
// bottom-up and top-down rows. Every pixel comes out defined: an index past the palette is opaque
// black, pixels an RLE file never draws are transparent. The data must be there before the
// picture is allocated.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>

#include "image/internal.hpp"

namespace image::detail {
namespace {

std::uint32_t le16(const std::uint8_t* p) { return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8; }
std::uint32_t le32(const std::uint8_t* p) { return le16(p) | le16(p + 2) << 16; }

enum Compression : std::uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitfields = 3, kAlphaBitfields = 6 };

struct Mask {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint32_t max = 0;
    static Mask of(std::uint32_t m) {
        if (m == 0) return {};
        const int s = std::countr_zero(m);
        return {m, s, m >> s};
    }
    // The masked value scaled to 0..255; `none` when the mask is empty.
    std::uint8_t get(std::uint32_t px, std::uint8_t none) const {
        if (max == 0) return none;
        return std::uint8_t(((std::uint64_t(px & mask) >> shift) * 255 + max / 2) / max);
    }
};

struct Bmp {
    std::uint32_t width = 0, height = 0;
    bool top_down = false;
    std::uint32_t bpp = 0, compression = kRgb;
    std::uint32_t data_offset = 0;
    std::array<Mask, 4> masks;  // r, g, b, a
    bool alpha_mask = false;
    std::vector<std::array<std::uint8_t, 4>> palette;  // RGBA
};

constexpr std::array<std::uint8_t, 4> kOutside = {0, 0, 0, 255};  // index past the palette

util::Result<Bmp> header(Bytes b) {
    if (b.size() < 26 || b[0] != 'B' || b[1] != 'M') return util::error("BMP: not a valid BMP file");
    Bmp h;
    h.data_offset = le32(&b[10]);
    const std::uint32_t hsz = le32(&b[14]);
    const bool core = hsz == 12;
    if (!core && hsz != 16 && hsz != 40 && hsz != 52 && hsz != 56 && hsz != 64 && hsz != 108 && hsz != 124)
        return util::error("BMP: unknown header of " + std::to_string(hsz) + " bytes");
    if (b.size() < 14 + std::size_t(hsz)) return util::error("BMP: the file is cut short");
    const std::uint8_t* d = &b[14];
    std::int64_t w, ht;
    if (core) {
        w = le16(d + 4), ht = std::int16_t(le16(d + 6)), h.bpp = le16(d + 10);
    } else {
        w = std::int32_t(le32(d + 4)), ht = std::int32_t(le32(d + 8)), h.bpp = le16(d + 14);
        if (hsz >= 20) h.compression = le32(d + 16);
    }
    if (w <= 0 || ht == 0) return util::error("BMP: the picture has no pixels");
    h.width = std::uint32_t(w);
    h.top_down = ht < 0;
    h.height = std::uint32_t(ht < 0 ? -ht : ht);
    if (hsz == 64 && h.compression > kRle4) return util::error("BMP: unsupported OS/2 compression");
    return h;
}

// Bit masks (16 and 32 bits) and the palette (up to 8 bits) from the bytes after the header.
util::Status tables(Bytes b, Bmp& h) {
    const std::uint32_t hsz = le32(&b[14]);
    std::size_t after = 14 + std::size_t(hsz);
    std::uint32_t m[4] = {0, 0, 0, 0};
    if (h.compression == kBitfields || h.compression == kAlphaBitfields) {
        if (h.bpp != 16 && h.bpp != 32) return util::error("BMP: bit masks need 16 or 32 bits per pixel");
        const std::size_t n = h.compression == kAlphaBitfields ? 4 : 3;
        const std::uint8_t* at = hsz >= 52 ? &b[14 + 40] : nullptr;
        if (!at) {  // after a 40-byte header the masks follow it
            if (b.size() < after + n * 4) return util::error("BMP: the file is cut short");
            at = &b[after];
            after += n * 4;
        }
        for (std::size_t i = 0; i < 3; ++i) m[i] = le32(at + 4 * i);
        if (n == 4 || hsz >= 56) m[3] = le32(at + 12);
    } else if (h.bpp == 16) {
        m[0] = 0x7C00, m[1] = 0x03E0, m[2] = 0x001F;
    } else if (h.bpp == 32) {
        m[0] = 0xFF0000, m[1] = 0xFF00, m[2] = 0xFF, m[3] = 0xFF000000;
        if (hsz >= 56) m[3] = le32(&b[14 + 52]);
    }
    for (int i = 0; i < 4; ++i) h.masks[std::size_t(i)] = Mask::of(m[i]);
    h.alpha_mask = m[3] != 0;

    if (h.bpp > 8) return {};  // a palette there only suggests colours; the pixels do not use it
    const std::size_t entry = hsz == 12 ? 3 : 4;
    std::size_t count = std::size_t(1) << h.bpp;
    if (hsz >= 36 && le32(&b[14 + 32]) != 0) count = std::min<std::size_t>(count, le32(&b[14 + 32]));
    // The palette ends where the pixels start, whatever the header says.
    const std::size_t end = std::min<std::size_t>(b.size(), h.data_offset);
    count = std::min(count, end > after ? (end - after) / entry : 0);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* p = &b[after + i * entry];
        h.palette.push_back({p[2], p[1], p[0], 255});
    }
    return {};
}

std::array<std::uint8_t, 4> colour(const Bmp& h, std::uint32_t index) {
    return index < h.palette.size() ? h.palette[index] : kOutside;
}

void put(Image& out, std::uint32_t x, std::uint32_t y, const std::array<std::uint8_t, 4>& c) {
    std::memcpy(out.px(x, y), c.data(), 4);
}

void plain_row(const Bmp& h, const std::uint8_t* src, Image& out, std::uint32_t y) {
    for (std::uint32_t x = 0; x < h.width; ++x) {
        switch (h.bpp) {
            case 1: put(out, x, y, colour(h, (src[x / 8] >> (7 - x % 8)) & 1)); break;
            case 2: put(out, x, y, colour(h, (src[x / 4] >> (6 - 2 * (x % 4))) & 3)); break;
            case 4: put(out, x, y, colour(h, (src[x / 2] >> (x % 2 ? 0 : 4)) & 15)); break;
            case 8: put(out, x, y, colour(h, src[x])); break;
            case 24: put(out, x, y, {src[3 * x + 2], src[3 * x + 1], src[3 * x], 255}); break;
            default: {
                const std::uint32_t px = h.bpp == 16 ? le16(src + 2 * x) : le32(src + 4 * x);
                const auto& m = h.masks;
                put(out, x, y, {m[0].get(px, 0), m[1].get(px, 0), m[2].get(px, 0), m[3].get(px, 255)});
            }
        }
    }
}

util::Result<Image> plain(Bytes b, const Bmp& h) {
    const std::uint64_t stride = (std::uint64_t(h.width) * h.bpp + 31) / 32 * 4;
    const std::uint64_t last = (std::uint64_t(h.width) * h.bpp + 7) / 8;  // the last row may lack its padding
    if (h.data_offset > b.size() || b.size() - h.data_offset < stride * (h.height - 1) + last)
        return util::error("BMP: the file is cut short");
    Image out(h.width, h.height);
    for (std::uint32_t r = 0; r < h.height; ++r)
        plain_row(h, &b[h.data_offset + r * stride], out, h.top_down ? r : h.height - 1 - r);
    // 32-bit files whose fourth byte is unused write zeros there: shown opaque, as viewers do.
    if (h.bpp == 32 && h.compression == kRgb) {
        bool any = false;
        for (std::size_t i = 3; i < out.pixels.size() && !any; i += 4) any = out.pixels[i] != 0;
        if (!any)
            for (std::size_t i = 3; i < out.pixels.size(); i += 4) out.pixels[i] = 255;
    }
    return out;
}

// RLE8 and RLE4, rows from the bottom up. Drawing outside the picture ends it; an early end of
// the data leaves the rest transparent.
Image rle(Bytes b, const Bmp& h) {
    Image out(h.width, h.height);
    std::size_t p = h.data_offset;
    std::uint32_t x = 0, row = 0;
    auto draw = [&](std::uint32_t index) {
        if (x < h.width && row < h.height) put(out, x, h.height - 1 - row, colour(h, index));
        ++x;
    };
    const bool four = h.compression == kRle4;
    while (p + 2 <= b.size() && row < h.height) {
        const std::uint32_t n = b[p], v = b[p + 1];
        p += 2;
        if (n > 0) {  // a run of n pixels
            for (std::uint32_t i = 0; i < n; ++i) draw(four ? (i % 2 ? v & 15 : v >> 4) : v);
        } else if (v == 0) {  // end of line
            x = 0, ++row;
        } else if (v == 1) {  // end of bitmap
            break;
        } else if (v == 2) {  // move right and up
            if (p + 2 > b.size()) break;
            x += b[p], row += b[p + 1];
            p += 2;
        } else {  // v literal pixels, padded to a whole number of 16-bit words
            const std::size_t bytes = four ? (v + 1) / 2 : v;
            if (p + bytes > b.size()) break;
            for (std::uint32_t i = 0; i < v; ++i) draw(four ? (i % 2 ? b[p + i / 2] & 15 : b[p + i / 2] >> 4) : b[p + i]);
            p += (bytes + 1) & ~std::size_t(1);
        }
    }
    return out;
}

util::Status supported(const Bmp& h) {
    switch (h.compression) {
        case kRgb:
            if (h.bpp == 1 || h.bpp == 2 || h.bpp == 4 || h.bpp == 8 || h.bpp == 16 || h.bpp == 24 || h.bpp == 32) return {};
            break;
        case kRle8:
            if (h.bpp == 8 && !h.top_down) return {};
            break;
        case kRle4:
            if (h.bpp == 4 && !h.top_down) return {};
            break;
        case kBitfields:
        case kAlphaBitfields: return {};
        default: return util::error("BMP: unsupported compression " + std::to_string(h.compression));
    }
    return util::error("BMP: unsupported format of " + std::to_string(h.bpp) + " bits per pixel");
}

}  // namespace

util::Result<Size> probe_bmp(Bytes bytes) {
    auto h = header(bytes);
    if (!h) return util::error(h.error());
    return Size{h->width, h->height};
}

util::Result<Image> decode_bmp(Bytes bytes, const Limits& limits) {
    auto h = header(bytes);
    if (!h) return util::error(h.error());
    if (auto ok = check_size(h->width, h->height, limits); !ok) return util::error(ok.error());
    if (auto ok = supported(*h); !ok) return util::error(ok.error());
    if (auto ok = tables(bytes, *h); !ok) return util::error(ok.error());
    if (h->compression != kRle8 && h->compression != kRle4) return plain(bytes, *h);
    // A two-byte code draws at most 255 pixels; skips may cover more, but not without limit.
    const std::uint64_t data = bytes.size() > h->data_offset ? bytes.size() - h->data_offset : 0;
    if (std::uint64_t(h->width) * h->height > data * 2048) return util::error("BMP: the file is cut short");
    return rle(bytes, *h);
}

}  // namespace image::detail
