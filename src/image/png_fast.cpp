#include "image/png_fast.hpp"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace image {

namespace {

bool opaque(const Image& img) {
    for (std::size_t i = 3; i < img.pixels.size(); i += 4)
        if (img.pixels[i] != 255) return false;
    return true;
}

void put_be32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(std::uint8_t(v >> s));
}

// One chunk: length, type, data and the CRC of type and data.
void put_chunk(std::vector<std::uint8_t>& out, const char* type, const std::uint8_t* data, std::size_t n) {
    put_be32(out, std::uint32_t(n));
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data, data + n);
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    if (n > 0) crc = crc32_z(crc, data, n);  // a null buffer would restart the CRC
    put_be32(out, std::uint32_t(crc));
}

// Rows [y0, y1) filtered with Sub and deflated as a raw stream of their own. Every band but the
// last ends on a byte boundary with a sync flush, so the bands follow one another in one stream.
struct Band {
    std::uint32_t y0 = 0, y1 = 0;
    bool last = false;
    // Left uninitialised: deflate's worst case is larger than what it writes, and zeroing it would
    // touch every page of that.
    std::unique_ptr<std::uint8_t[]> deflated;
    std::size_t size = 0;
    uLong adler = 1;
    std::size_t raw = 0;  // filtered bytes fed to deflate
    std::uint32_t crc = 0;  // of "IDAT" and deflated
    std::string error;
};

void filter_row(const std::uint8_t* src, std::uint32_t width, bool rgb, std::uint8_t* out) {
    out[0] = 1;  // Sub
    std::uint8_t* d = out + 1;
    if (rgb) {
        std::uint8_t prev[3] = {0, 0, 0};
        for (std::uint32_t x = 0; x < width; ++x, src += 4, d += 3)
            for (int c = 0; c < 3; ++c) {
                d[c] = std::uint8_t(src[c] - prev[c]);
                prev[c] = src[c];
            }
    } else {
        std::uint8_t prev[4] = {0, 0, 0, 0};
        for (std::uint32_t x = 0; x < width; ++x, src += 4, d += 4)
            for (int c = 0; c < 4; ++c) {
                d[c] = std::uint8_t(src[c] - prev[c]);
                prev[c] = src[c];
            }
    }
}

void deflate_band(const Image& img, bool rgb, Band& band) {
    z_stream z{};
    if (deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        band.error = "cannot start zlib";
        return;
    }
    const std::size_t row_bytes = 1 + std::size_t(img.width) * (rgb ? 3 : 4);
    std::vector<std::uint8_t> row(row_bytes);
    const std::size_t room = deflateBound(&z, uLong(row_bytes * (band.y1 - band.y0))) + 16;
    band.deflated.reset(new std::uint8_t[room]);
    z.next_out = band.deflated.get();
    z.avail_out = uInt(room);
    for (std::uint32_t y = band.y0; y < band.y1; ++y) {
        filter_row(img.px(0, y), img.width, rgb, row.data());
        band.adler = adler32_z(band.adler, row.data(), row_bytes);
        band.raw += row_bytes;
        z.next_in = row.data();
        z.avail_in = uInt(row_bytes);
        const int flush = y + 1 < band.y1 ? Z_NO_FLUSH : band.last ? Z_FINISH : Z_SYNC_FLUSH;
        const int rc = deflate(&z, flush);
        if (z.avail_in != 0 || (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)) {
            band.error = "zlib failed";
            break;
        }
    }
    band.size = room - z.avail_out;
    deflateEnd(&z);
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>("IDAT"), 4);
    band.crc = std::uint32_t(crc32_z(crc, band.deflated.get(), band.size));
}

std::vector<Band> bands_of(const Image& img, bool rgb) {
    // About 1 MB of rows per band: enough for deflate's window, small enough to spread.
    const std::size_t row_bytes = 1 + std::size_t(img.width) * (rgb ? 3 : 4);
    const std::size_t per_band = std::max<std::size_t>(1, (1u << 20) / row_bytes);
    std::vector<Band> bands;
    for (std::size_t y = 0; y < img.height; y += per_band) {
        Band b;
        b.y0 = std::uint32_t(y);
        b.y1 = std::uint32_t(std::min<std::size_t>(img.height, y + per_band));
        bands.push_back(std::move(b));
    }
    bands.back().last = true;
    return bands;
}

std::vector<std::uint8_t> ihdr(const Image& img, bool rgb) {
    std::vector<std::uint8_t> h;
    put_be32(h, img.width);
    put_be32(h, img.height);
    h.insert(h.end(), {8, std::uint8_t(rgb ? 2 : 6), 0, 0, 0});
    return h;
}

}  // namespace

util::Result<std::vector<std::uint8_t>> encode_png_fast(const Image& img, const ForEach& for_each) {
    if (img.empty() || img.pixels.size() < std::size_t(img.width) * img.height * 4)
        return util::error("PNG: cannot encode an empty picture");
    if (img.width > 0x7FFFFFFFu || img.height > 0x7FFFFFFFu) return util::error("PNG: picture too large");
    const bool rgb = opaque(img);
    std::vector<Band> bands;
    try {
        bands = bands_of(img, rgb);
        const auto one = [&](std::size_t i) { deflate_band(img, rgb, bands[i]); };
        if (for_each)
            for_each(bands.size(), one);
        else
            for (std::size_t i = 0; i < bands.size(); ++i) one(i);
    } catch (const std::bad_alloc&) {
        return util::error("PNG: not enough memory");
    }

    std::size_t total = 0;
    for (const Band& b : bands) {
        if (!b.error.empty()) return util::error("PNG: " + b.error);
        total += b.size + 12;
    }
    std::vector<std::uint8_t> out;
    out.reserve(total + 64);
    static constexpr std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    out.insert(out.end(), signature, signature + 8);
    const auto header = ihdr(img, rgb);
    put_chunk(out, "IHDR", header.data(), header.size());
    static constexpr std::uint8_t zlib_header[2] = {0x78, 0x01};  // deflate, 32 KB window, fastest
    put_chunk(out, "IDAT", zlib_header, 2);
    uLong adler = 1;
    for (const Band& b : bands) {
        put_be32(out, std::uint32_t(b.size));
        out.insert(out.end(), {'I', 'D', 'A', 'T'});
        out.insert(out.end(), b.deflated.get(), b.deflated.get() + b.size);
        put_be32(out, b.crc);
        adler = adler32_combine(adler, b.adler, z_off_t(b.raw));
    }
    std::vector<std::uint8_t> trailer;
    put_be32(trailer, std::uint32_t(adler));
    put_chunk(out, "IDAT", trailer.data(), trailer.size());
    put_chunk(out, "IEND", nullptr, 0);
    return out;
}

}  // namespace image
