// WebP (libwebp) and TIFF (libtiff from memory) decoding, the size check every decoder shares, and
// PNG writing (libpng).
#include <png.h>
#include <tiffio.h>
#include <webp/decode.h>

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "image/internal.hpp"

namespace image::detail {

util::Status check_size(std::uint64_t w, std::uint64_t h, const Limits& limits) {
    if (w == 0 || h == 0) return util::error("the picture has no pixels");
    if (w * h > limits.max_pixels)
        return util::error("picture too large: " + std::to_string(w) + " x " + std::to_string(h) + " pixels");
    return {};
}

// ---- WebP -----------------------------------------------------------------------------------------

util::Result<Size> probe_webp(Bytes bytes) {
    WebPBitstreamFeatures feat;
    if (WebPGetFeatures(bytes.data(), bytes.size(), &feat) != VP8_STATUS_OK)
        return util::error("WebP: not a valid WebP file");
    return Size{std::uint32_t(feat.width), std::uint32_t(feat.height)};
}

namespace {

struct IDecFree {
    void operator()(WebPIDecoder* d) const { WebPIDelete(d); }
};

// Input handed to the decoder between looks at the stop request. A few KB of a small, highly
// compressed file can take milliseconds to decode, so the chunks are small; a large file is fed
// in a few hundred steps, each also a millisecond or two of work.
std::size_t webp_chunk(std::size_t file_size) { return std::max<std::size_t>(4096, file_size / 256); }

struct OutputFree {
    void operator()(WebPDecBuffer* b) const { WebPFreeDecBuffer(b); }
};

// Decodes at `size` (libwebp scaling when it is not the stored size), a stop request ending it
// between chunks of input. libwebp allocates the output itself and only touches what it decodes,
// so a header that claims a huge picture over a few bytes of data fails before the memory is
// used; the copy comes after.
util::Result<Image> webp_at(Bytes bytes, const WebPBitstreamFeatures& feat, Size size, const std::stop_token* stop) {
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) return util::error("WebP: cannot start the decoder");
    config.output.colorspace = MODE_RGBA;
    if (size.width != std::uint32_t(feat.width) || size.height != std::uint32_t(feat.height)) {
        config.options.use_scaling = 1;
        config.options.scaled_width = int(size.width);
        config.options.scaled_height = int(size.height);
    }
    std::unique_ptr<WebPDecBuffer, OutputFree> owned(&config.output);
    VP8StatusCode status = VP8_STATUS_SUSPENDED;
    {
        std::unique_ptr<WebPIDecoder, IDecFree> idec(WebPIDecode(nullptr, 0, &config));
        if (!idec) return util::error("not enough memory for the picture");
        const std::size_t chunk = webp_chunk(bytes.size());
        for (std::size_t given = 0; status == VP8_STATUS_SUSPENDED && given < bytes.size();) {
            if (stop && stop->stop_requested()) return util::error(std::string(kCancelled));
            given = std::min(bytes.size(), given + chunk);
            status = WebPIUpdate(idec.get(), bytes.data(), given);
        }
    }
    if (status == VP8_STATUS_OUT_OF_MEMORY) return util::error("not enough memory for the picture");
    if (status != VP8_STATUS_OK) return util::error("WebP: the picture data is damaged");
    const WebPRGBABuffer& rgba = config.output.u.RGBA;
    Image out = make_unfilled(std::uint32_t(config.output.width), std::uint32_t(config.output.height));
    for (std::uint32_t y = 0; y < out.height; ++y)
        std::memcpy(out.px(0, y), rgba.rgba + std::size_t(y) * std::size_t(rgba.stride), std::size_t(out.width) * 4);
    return out;
}

util::Result<WebPBitstreamFeatures> webp_features(Bytes bytes, const Limits& limits) {
    WebPBitstreamFeatures feat;
    if (WebPGetFeatures(bytes.data(), bytes.size(), &feat) != VP8_STATUS_OK)
        return util::error("WebP: not a valid WebP file");
    if (feat.has_animation) return util::error("WebP: animated WebP files are not supported");
    if (auto ok = check_size(std::uint32_t(feat.width), std::uint32_t(feat.height), limits); !ok)
        return util::error(ok.error());
    return feat;
}

}  // namespace

util::Result<Image> decode_webp(Bytes bytes, const Limits& limits) {
    return decode_webp_fitting(bytes, 0, limits, nullptr);
}

util::Result<Image> decode_webp_fitting(Bytes bytes, std::uint32_t max_side, const Limits& limits,
                                        const std::stop_token* stop) {
    auto feat = webp_features(bytes, limits);
    if (!feat) return util::error(feat.error());
    const auto w = std::uint32_t(feat->width), h = std::uint32_t(feat->height);
    const Size size = max_side != 0 && std::max(w, h) > max_side ? fit_size(w, h, max_side, max_side) : Size{w, h};
    return webp_at(bytes, *feat, size, stop);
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

// Every strip or tile the directory names lies inside the file, and together they are enough for
// the stored rows at the highest ratio any TIFF compression reaches in practice (LZW's 12-bit codes
// stand for at most 4096 bytes), so the picture is not allocated for data that is not there.
bool data_present(TIFF* tif, std::size_t file_size, std::uint32_t rows) {
    const std::uint32_t n = TIFFIsTiled(tif) ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    std::uint64_t total = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        int err = 0;
        const std::uint64_t off = TIFFGetStrileOffsetWithErr(tif, i, &err);
        const std::uint64_t len = err ? 0 : TIFFGetStrileByteCountWithErr(tif, i, &err);
        if (err || off > file_size || len > file_size - off) return false;
        total += len;
    }
    std::uint16_t planar = PLANARCONFIG_CONTIG, samples = 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    const std::uint64_t raw = TIFFScanlineSize64(tif) * rows * (planar == PLANARCONFIG_SEPARATE ? samples : 1u);
    return total > 0 && raw / 4096 <= total;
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

namespace {

// libtiff hands out premultiplied colour; Image holds straight alpha.
void unpremultiply(std::uint8_t* p, std::size_t pixels) {
    for (std::size_t i = 0; i < pixels; ++i, p += 4) {
        const unsigned a = p[3];
        if (a == 255) continue;
        for (int c = 0; c < 3; ++c) p[c] = a == 0 ? 0 : std::uint8_t(std::min(255u, (p[c] * 255u + a / 2) / a));
    }
}

// The raster is one uint32 per pixel with red in the low byte: RGBA byte order on little-endian.
static_assert(std::endian::native == std::endian::little);

util::Result<Image> read_whole(TIFF* tif, const MemFile& file, std::uint32_t w, std::uint32_t h) {
    Image out(w, h);
    auto* raster = reinterpret_cast<std::uint32_t*>(out.pixels.data());
    if (!TIFFReadRGBAImageOriented(tif, w, h, raster, ORIENTATION_TOPLEFT, 1))
        return util::error(tiff_error(file, "the picture data is damaged"));
    unpremultiply(out.pixels.data(), std::size_t(w) * h);
    return out;
}

// The rows of one strip or row of tiles at a time, for a picture stored top row first: each is
// read once, converted as a whole read converts it, and goes to the sink. Other orientations
// would hand the bands out bottom first; they are read whole. 0: read whole.
std::uint32_t band_rows(TIFF* tif, std::uint32_t h) {
    std::uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    if (orientation != ORIENTATION_TOPLEFT) return 0;
    std::uint32_t rows = 0;
    if (TIFFIsTiled(tif)) TIFFGetField(tif, TIFFTAG_TILELENGTH, &rows);
    else TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rows);
    return std::clamp<std::uint32_t>(rows, 1, h);
}

struct RgbaFree {
    void operator()(TIFFRGBAImage* img) const { TIFFRGBAImageEnd(img); }
};

constexpr std::uint32_t kReport = 16;  // rows between reports to the sink and looks at the stop request

// Hands rows [y0, y0 + n) of `band` to the sink; false when asked to stop.
bool give_rows(RowSink& sink, const std::uint8_t* band, std::uint32_t w, std::uint32_t y0, std::uint32_t n,
               std::uint32_t h, const std::stop_token* stop) {
    const std::size_t stride = std::size_t(w) * 4;
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t y = y0 + i;
        std::memcpy(sink.row(y), band + i * stride, stride);
        if ((y + 1) % kReport == 0 || y + 1 == h) {
            sink.rows_done(y + 1);
            if (stop && stop->stop_requested()) return false;
        }
    }
    return true;
}

enum class Outcome { Done, Damaged, Cancelled };

Outcome read_bands(TIFF* tif, std::uint32_t w, std::uint32_t h, std::uint32_t rows, RowSink& sink,
                   const std::stop_token* stop) {
    TIFFRGBAImage img;
    char emsg[1024] = "";
    if (!TIFFRGBAImageBegin(&img, tif, 1, emsg)) return Outcome::Damaged;
    std::unique_ptr<TIFFRGBAImage, RgbaFree> end(&img);
    img.req_orientation = ORIENTATION_TOPLEFT;
    Image band = make_unfilled(w, rows);
    auto* raster = reinterpret_cast<std::uint32_t*>(band.pixels.data());
    for (std::uint32_t y0 = 0; y0 < h; y0 += rows) {
        if (stop && stop->stop_requested()) return Outcome::Cancelled;
        const std::uint32_t n = std::min(rows, h - y0);
        img.row_offset = int(y0);
        if (!TIFFRGBAImageGet(&img, raster, w, n)) return Outcome::Damaged;
        unpremultiply(band.pixels.data(), std::size_t(w) * n);
        if (!give_rows(sink, band.pixels.data(), w, y0, n, h, stop)) return Outcome::Cancelled;
    }
    recycle(std::move(band));
    return Outcome::Done;
}

// Into the sink in bands where the layout allows, else read whole and handed over row by row.
Outcome read_into(TIFF* tif, const MemFile& file, std::uint32_t w, std::uint32_t h, RowSink& sink,
                  const std::stop_token* stop, std::string& error) {
    if (const std::uint32_t rows = band_rows(tif, h); rows != 0) {
        const Outcome o = read_bands(tif, w, h, rows, sink, stop);
        if (o == Outcome::Damaged) error = tiff_error(file, "the picture data is damaged");
        return o;
    }
    auto whole = read_whole(tif, file, w, h);
    if (!whole) {
        error = whole.error();
        return Outcome::Damaged;
    }
    return give_rows(sink, whole->pixels.data(), w, 0, h, h, stop) ? Outcome::Done : Outcome::Cancelled;
}

}  // namespace

util::Result<Image> decode_tiff(Bytes bytes, const Limits& limits, RowSink* sink, const std::stop_token* stop) {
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
    if (!data_present(tif.get(), bytes.size(), h)) return util::error("TIFF: the file is cut short");
    if (!sink) return read_whole(tif.get(), file, w, h);
    if (!sink->begin({w, h}, {w, h})) {
        sink->finished(false);
        return util::error(sink->error);
    }
    std::string error;
    const Outcome o = read_into(tif.get(), file, w, h, *sink, stop, error);
    sink->finished(o == Outcome::Done);
    if (o == Outcome::Cancelled) return util::error(std::string(kCancelled));
    if (o == Outcome::Damaged) return util::error(error);
    return Image{};
}

// ---- PNG writing ----------------------------------------------------------------------------------
// One pass through libpng's writer, appending to the output as it goes (libpng's simplified API
// can only write to memory by compressing twice: once to learn the size).

namespace {

struct Sink {
    std::vector<std::uint8_t> out;
    bool full = false;  // the output could not grow
    char message[256] = "";
    std::jmp_buf jump;
};

void on_write_error(png_structp png, png_const_charp msg) {
    auto* sink = static_cast<Sink*>(png_get_error_ptr(png));
    std::snprintf(sink->message, sizeof sink->message, "%s", msg);
    std::longjmp(sink->jump, 1);
}
void on_write_warning(png_structp, png_const_charp) {}

// Called by libpng, so no exception may leave it: a failed allocation becomes libpng's error.
void append(png_structp png, png_bytep data, png_size_t n) {
    auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
    try {
        sink->out.insert(sink->out.end(), data, data + n);
    } catch (const std::exception&) {
        sink->full = true;
    }
    if (sink->full) png_error(png, "not enough memory for the file");
}
void flush(png_structp) {}

// Everything libpng may longjmp out of, in one frame that owns no C++ objects.
bool write_all(Sink* sink, png_structp png, png_infop info, const Image* img) {
    if (setjmp(sink->jump)) return false;
    png_set_write_fn(png, sink, append, flush);
    png_set_benign_errors(png, 0);
    png_set_IHDR(png, info, img->width, img->height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);  // stored values are sRGB, as libpng's own writer says
    png_write_info(png, info);
    for (std::uint32_t y = 0; y < img->height; ++y) png_write_row(png, img->px(0, y));
    png_write_end(png, info);
    return true;
}

struct PngWriteFree {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngWriteFree() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

}  // namespace

}  // namespace image::detail

namespace image {

util::Result<std::vector<std::uint8_t>> encode_png(const Image& img) {
    if (img.empty()) return util::error("PNG: cannot encode an empty picture");
    if (img.pixels.size() != std::size_t(img.width) * img.height * 4) return util::error("PNG: the picture is damaged");
    detail::Sink sink;
    detail::PngWriteFree handles;
    handles.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, detail::on_write_error, detail::on_write_warning);
    if (!handles.png) return util::error("PNG: cannot start the encoder");
    handles.info = png_create_info_struct(handles.png);
    if (!handles.info) return util::error("PNG: cannot start the encoder");
    if (!detail::write_all(&sink, handles.png, handles.info, &img)) return util::error(std::string("PNG: ") + sink.message);
    return std::move(sink.out);
}

}  // namespace image
