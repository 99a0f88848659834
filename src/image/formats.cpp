// PNG and BMP (stb_image; libpng for writing), WebP (libwebp) and TIFF (libtiff from memory).
#include <png.h>
#include <tiffio.h>
#include <webp/decode.h>

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "image/internal.hpp"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace image::detail {

util::Status check_size(std::uint64_t w, std::uint64_t h, const Limits& limits) {
    if (w == 0 || h == 0) return util::error("the picture has no pixels");
    if (w * h > limits.max_pixels)
        return util::error("picture too large: " + std::to_string(w) + " x " + std::to_string(h) + " pixels");
    return {};
}

// ---- stb: PNG and BMP -----------------------------------------------------------------------------

namespace {

struct StbFree {
    void operator()(void* p) const { stbi_image_free(p); }
};

std::string stb_error(Format f) {
    const char* why = stbi_failure_reason();
    return std::string(format_name(f)) + ": " + (why ? why : "cannot decode");
}

int stb_len(Bytes b) { return int(std::min<std::size_t>(b.size(), 0x7fffffff)); }

}  // namespace

namespace {

std::uint32_t be32(const std::uint8_t* p) { return std::uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }
std::uint32_t le32(const std::uint8_t* p) { return std::uint32_t(p[3]) << 24 | p[2] << 16 | p[1] << 8 | p[0]; }

// The size as the header states it, read here so the limit is checked with our own message
// before stb sees the file.
std::optional<Size> header_size(Bytes b, Format f) {
    if (f == Format::Png) {
        if (b.size() < 24) return std::nullopt;
        return Size{be32(&b[16]), be32(&b[20])};
    }
    if (b.size() < 26) return std::nullopt;
    if (le32(&b[14]) == 12) return Size{std::uint32_t(b[18] | b[19] << 8), std::uint32_t(b[20] | b[21] << 8)};
    const auto w = std::int32_t(le32(&b[18])), h = std::int32_t(le32(&b[22]));  // negative height: top-down rows
    return Size{std::uint32_t(std::abs(std::int64_t(w))), std::uint32_t(std::abs(std::int64_t(h)))};
}

}  // namespace

util::Result<Size> probe_stb(Bytes bytes, Format f) {
    int w = 0, h = 0, comp = 0;
    if (!stbi_info_from_memory(bytes.data(), stb_len(bytes), &w, &h, &comp)) return util::error(stb_error(f));
    return Size{std::uint32_t(w), std::uint32_t(h)};
}

util::Result<Image> decode_stb(Bytes bytes, Format f, const Limits& limits) {
    if (auto stated = header_size(bytes, f)) {
        if (auto ok = check_size(stated->width, stated->height, limits); !ok) return util::error(ok.error());
    }
    auto size = probe_stb(bytes, f);
    if (!size) return util::error(size.error());
    if (auto ok = check_size(size->width, size->height, limits); !ok) return util::error(ok.error());
    int w = 0, h = 0, comp = 0;
    Image out;
    if (stbi_is_16_bit_from_memory(bytes.data(), stb_len(bytes))) {
        // stb would cut 16-bit samples to their high byte; round them instead.
        std::unique_ptr<stbi_us, StbFree> px(stbi_load_16_from_memory(bytes.data(), stb_len(bytes), &w, &h, &comp, 4));
        if (!px) return util::error(stb_error(f));
        out = Image(std::uint32_t(w), std::uint32_t(h));
        for (std::size_t i = 0; i < out.pixels.size(); ++i)
            out.pixels[i] = std::uint8_t((std::uint32_t(px.get()[i]) * 255 + 32767) / 65535);
    } else {
        std::unique_ptr<stbi_uc, StbFree> px(stbi_load_from_memory(bytes.data(), stb_len(bytes), &w, &h, &comp, 4));
        if (!px) return util::error(stb_error(f));
        out = Image(std::uint32_t(w), std::uint32_t(h));
        std::memcpy(out.pixels.data(), px.get(), out.pixels.size());
    }
    return out;
}

// ---- WebP -----------------------------------------------------------------------------------------

util::Result<Size> probe_webp(Bytes bytes) {
    WebPBitstreamFeatures feat;
    if (WebPGetFeatures(bytes.data(), bytes.size(), &feat) != VP8_STATUS_OK)
        return util::error("WebP: not a valid WebP file");
    return Size{std::uint32_t(feat.width), std::uint32_t(feat.height)};
}

util::Result<Image> decode_webp(Bytes bytes, const Limits& limits) {
    WebPBitstreamFeatures feat;
    if (WebPGetFeatures(bytes.data(), bytes.size(), &feat) != VP8_STATUS_OK)
        return util::error("WebP: not a valid WebP file");
    if (feat.has_animation) return util::error("WebP: animated WebP files are not supported");
    if (auto ok = check_size(std::uint32_t(feat.width), std::uint32_t(feat.height), limits); !ok)
        return util::error(ok.error());
    Image out(std::uint32_t(feat.width), std::uint32_t(feat.height));
    if (!WebPDecodeRGBAInto(bytes.data(), bytes.size(), out.pixels.data(), out.pixels.size(), int(out.width) * 4))
        return util::error("WebP: the picture data is damaged");
    return out;
}

// ---- TIFF -----------------------------------------------------------------------------------------

namespace {

struct MemFile {
    Bytes bytes;
    toff_t pos = 0;
    std::string error;
};

tsize_t tiff_read(thandle_t h, tdata_t buf, tsize_t n) {
    auto* f = static_cast<MemFile*>(h);
    if (n <= 0 || f->pos >= f->bytes.size()) return 0;
    const auto k = std::min<toff_t>(toff_t(n), f->bytes.size() - f->pos);
    std::memcpy(buf, f->bytes.data() + f->pos, k);
    f->pos += k;
    return tsize_t(k);
}
tsize_t tiff_write(thandle_t, tdata_t, tsize_t) { return 0; }
toff_t tiff_seek(thandle_t h, toff_t off, int whence) {
    auto* f = static_cast<MemFile*>(h);
    toff_t base = whence == SEEK_CUR ? f->pos : whence == SEEK_END ? f->bytes.size() : 0;
    f->pos = base + off;
    return f->pos;
}
int tiff_close(thandle_t) { return 0; }
toff_t tiff_size(thandle_t h) { return static_cast<MemFile*>(h)->bytes.size(); }
int tiff_map(thandle_t, tdata_t*, toff_t*) { return 0; }
void tiff_unmap(thandle_t, tdata_t, toff_t) {}

int tiff_on_error(TIFF*, void* user, const char*, const char* fmt, va_list ap) {
    auto* f = static_cast<MemFile*>(user);
    if (f->error.empty()) {
        char buf[512];
        std::vsnprintf(buf, sizeof buf, fmt, ap);
        f->error = buf;
    }
    return 1;
}
int tiff_on_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }  // keep stderr quiet

struct TiffClose {
    void operator()(TIFF* t) const { TIFFClose(t); }
};
struct OptionsFree {
    void operator()(TIFFOpenOptions* o) const { TIFFOpenOptionsFree(o); }
};

std::unique_ptr<TIFF, TiffClose> tiff_open(MemFile& file, tmsize_t max_alloc) {
    std::unique_ptr<TIFFOpenOptions, OptionsFree> opts(TIFFOpenOptionsAlloc());
    TIFFOpenOptionsSetErrorHandlerExtR(opts.get(), tiff_on_error, &file);
    TIFFOpenOptionsSetWarningHandlerExtR(opts.get(), tiff_on_warning, &file);
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts.get(), max_alloc);
    return std::unique_ptr<TIFF, TiffClose>(TIFFClientOpenExt("memory", "rm", &file, tiff_read, tiff_write, tiff_seek,
                                                              tiff_close, tiff_size, tiff_map, tiff_unmap, opts.get()));
}

std::string tiff_error(const MemFile& f, const char* fallback) {
    return "TIFF: " + (f.error.empty() ? std::string(fallback) : f.error);
}

}  // namespace

util::Result<Size> probe_tiff(Bytes bytes) {
    MemFile file{bytes};
    auto tif = tiff_open(file, 256 << 20);
    if (!tif) return util::error(tiff_error(file, "not a valid TIFF file"));
    std::uint32_t w = 0, h = 0;
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h);
    return Size{w, h};
}

util::Result<Image> decode_tiff(Bytes bytes, const Limits& limits) {
    MemFile file{bytes};
    // Strips and directories are allocated by libtiff itself; bound them by what the picture may take.
    const auto max_alloc = tmsize_t(std::clamp<std::uint64_t>(limits.max_pixels * 8, 64ull << 20, 1ull << 40));
    auto tif = tiff_open(file, max_alloc);
    if (!tif) return util::error(tiff_error(file, "not a valid TIFF file"));
    std::uint32_t w = 0, h = 0;
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h);
    if (auto ok = check_size(w, h, limits); !ok) return util::error(ok.error());
    char emsg[1024] = "";
    if (!TIFFRGBAImageOK(tif.get(), emsg)) return util::error(std::string("TIFF: ") + emsg);
    Image out(w, h);
    // The raster is one uint32 per pixel with red in the low byte: RGBA byte order on little-endian.
    static_assert(std::endian::native == std::endian::little);
    if (!TIFFReadRGBAImageOriented(tif.get(), w, h, reinterpret_cast<std::uint32_t*>(out.pixels.data()),
                                   ORIENTATION_TOPLEFT, 1))
        return util::error(tiff_error(file, "the picture data is damaged"));
    // libtiff hands out premultiplied colour; Image holds straight alpha.
    std::uint8_t* p = out.pixels.data();
    for (std::size_t i = 0, n = std::size_t(w) * h; i < n; ++i, p += 4) {
        const unsigned a = p[3];
        if (a == 255) continue;
        for (int c = 0; c < 3; ++c) p[c] = a == 0 ? 0 : std::uint8_t(std::min(255u, (p[c] * 255u + a / 2) / a));
    }
    return out;
}

}  // namespace image::detail

namespace image {

util::Result<std::vector<std::uint8_t>> encode_png(const Image& img) {
    if (img.empty()) return util::error("PNG: cannot encode an empty picture");
    png_image pi{};
    pi.version = PNG_IMAGE_VERSION;
    pi.width = img.width;
    pi.height = img.height;
    pi.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&pi, nullptr, &size, 0, img.pixels.data(), 0, nullptr))
        return util::error(std::string("PNG: ") + pi.message);
    std::vector<std::uint8_t> out(size);
    if (!png_image_write_to_memory(&pi, out.data(), &size, 0, img.pixels.data(), 0, nullptr))
        return util::error(std::string("PNG: ") + pi.message);
    out.resize(size);
    return out;
}

}  // namespace image
