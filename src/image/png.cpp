// PNG decoding through libpng: chunk CRCs and the zlib checksum are checked, image data must come
// in one run of IDAT chunks, and the size is refused against the limit, and against what the
// compressed data could possibly fill, before any pixel buffer exists. Gamma chunks are not applied
// (pictures show their stored values); 16-bit samples are rounded to 8 bits.
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <stop_token>
#include <string>
#include <vector>

#include "image/internal.hpp"

namespace image::detail {
namespace {

std::uint32_t be32(const std::uint8_t* p) { return std::uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

struct Header {
    std::uint32_t width = 0, height = 0;
    int bit_depth = 0, colour_type = 0;
    bool interlaced = false;
    std::uint64_t idat_bytes = 0;  // compressed image data, all IDAT chunks together
};

std::string chunk_name(const std::uint8_t* p) {
    std::string name(reinterpret_cast<const char*>(p), 4);
    for (char& c : name)
        if (!std::isalpha(static_cast<unsigned char>(c))) c = '?';
    return name;
}

// Reads IHDR, adds up the IDAT lengths and checks that they come in one run and that every
// critical chunk's CRC holds, so a damaged file is refused by the header probe already (and is
// imported as a file card). libpng checks the CRCs again while decoding, and the zlib checksum.
util::Status scan(Bytes b, Header& h) {
    bool idat_ended = false;
    for (std::size_t p = 8; b.size() - p >= 12;) {
        const std::uint64_t len = be32(&b[p]);
        const bool idat = std::memcmp(&b[p + 4], "IDAT", 4) == 0;
        if (idat && idat_ended) return util::error("PNG: the picture data is split by other chunks");
        if (idat) h.idat_bytes += std::min<std::uint64_t>(len, b.size() - p - 8);
        if (!idat && h.idat_bytes > 0) idat_ended = true;
        if (len > b.size() - p - 12) break;  // cut short: libpng says where
        const bool critical = (b[p + 4] & 0x20) == 0;
        if (critical && ::crc32(::crc32(0, nullptr, 0), &b[p + 4], uInt(len + 4)) != be32(&b[p + 8 + len]))
            return util::error("PNG: a " + chunk_name(&b[p + 4]) + " chunk is damaged (CRC error)");
        if (std::memcmp(&b[p + 4], "IEND", 4) == 0) break;
        p += 12 + std::size_t(len);
    }
    return {};
}

util::Result<Header> ihdr(Bytes b) {
    if (b.size() < 33 || std::memcmp(&b[12], "IHDR", 4) != 0) return util::error("PNG: not a valid PNG file");
    return Header{be32(&b[16]), be32(&b[20]), b[24], b[25], b[28] != 0, 0};
}

int channels_of(int colour_type) {
    switch (colour_type) {
        case PNG_COLOR_TYPE_GRAY: return 1;
        case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
        case PNG_COLOR_TYPE_RGB: return 3;
        case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
        default: return 1;  // palette
    }
}

// Deflate cannot expand data by more than about 1032 to 1, so a file whose filtered rows need more
// than that from its IDAT bytes is cut short or lies about its size.
bool data_can_fill(const Header& h) {
    const std::uint64_t row_bits = std::uint64_t(h.width) * std::uint64_t(channels_of(h.colour_type)) * std::uint64_t(h.bit_depth);
    const std::uint64_t raw = std::uint64_t(h.height) * (1 + (row_bits + 7) / 8);
    return raw <= h.idat_bytes * 1040 + 1024;
}

struct Source {
    Bytes bytes;
    std::size_t pos = 0;
    char message[256] = "";
    std::jmp_buf jump;
};

void on_error(png_structp png, png_const_charp msg) {
    auto* src = static_cast<Source*>(png_get_error_ptr(png));
    std::snprintf(src->message, sizeof src->message, "%s", msg);
    std::longjmp(src->jump, 1);
}
void on_warning(png_structp, png_const_charp) {}

void read_data(png_structp png, png_bytep out, png_size_t n) {
    auto* src = static_cast<Source*>(png_get_io_ptr(png));
    if (n > src->bytes.size() - src->pos) png_error(png, "the file is cut short");
    std::memcpy(out, src->bytes.data() + src->pos, n);
    src->pos += n;
}

// Rounded, where cutting to the high byte would darken by up to one step.
void round_row(const std::uint8_t* wide, std::uint8_t* out, std::size_t samples) {
    for (std::size_t i = 0; i < samples; ++i) {
        const std::uint32_t v = std::uint32_t(wide[2 * i]) << 8 | wide[2 * i + 1];
        out[i] = std::uint8_t((v * 255 + 32767) / 65535);
    }
}

struct Job {
    Source src;
    RowSink* sink;
    const std::stop_token* stop;
    std::uint8_t* wide;   // 16-bit files: one row of 16-bit RGBA
    std::uint8_t* whole;  // interlaced files: the whole picture, which every pass fills in further
    std::uint32_t width, height;
    bool cancelled;
};

constexpr std::uint32_t kBand = 16;  // rows between looks at the stop request and reports to the sink

// Sets up libpng's transforms to 8- or 16-bit RGBA and checks the layout against the header the
// caller sized its buffers from. Returns the number of interlace passes.
int prepare(Job* job, png_structp png, png_infop info) {
    png_set_read_fn(png, &job->src, read_data);
    png_set_benign_errors(png, 0);  // a wrong checksum or a stray IDAT is an error, not a warning
    png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_WARN_DISCARD);
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    png_read_info(png, info);
    png_set_expand(png);  // palette, low bit depths and tRNS to RGB(A)
    png_set_gray_to_rgb(png);
    const bool sixteen = png_get_bit_depth(png, info) == 16;
    png_set_filler(png, sixteen ? 0xFFFF : 0xFF, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_image_width(png, info) != job->width || png_get_image_height(png, info) != job->height ||
        png_get_rowbytes(png, info) != std::size_t(job->width) * (sixteen ? 8 : 4) || sixteen != (job->wide != nullptr) ||
        (passes > 1) != (job->whole != nullptr))
        png_error(png, "unexpected picture layout");
    return passes;
}

// Decodes row y into `out` (8-bit RGBA); `row` is where libpng writes it, which for 16-bit files is
// the wide row, and for interlaced ones must still hold what the earlier passes left there.
void read_row(Job* job, png_structp png, std::uint8_t* row, std::uint8_t* out) {
    if (!job->wide) {
        png_read_row(png, row, nullptr);
        if (row != out) std::memcpy(out, row, std::size_t(job->width) * 4);
        return;
    }
    png_read_row(png, job->wide, nullptr);
    round_row(job->wide, out, std::size_t(job->width) * 4);
}

bool stop_asked(Job* job) {
    job->cancelled = job->stop && job->stop->stop_requested();
    return job->cancelled;
}

// Rows go to the sink as they come; a stop request ends decoding between bands.
bool rows_in_order(Job* job, png_structp png) {
    RowSink& sink = *job->sink;
    for (std::uint32_t y = 0; y < job->height; ++y) {
        std::uint8_t* out = sink.row(y);
        read_row(job, png, out, out);
        if ((y + 1) % kBand == 0 || y + 1 == job->height) {
            sink.rows_done(y + 1);
            if (stop_asked(job)) return false;
        }
    }
    return true;
}

// Adam7 fills in every row in each pass, so the picture is built whole (16-bit files at 8 bits:
// the high bytes of each pixel land on every pass) and handed to the sink at the end.
bool rows_interlaced(Job* job, png_structp png, int passes) {
    const std::size_t stride = std::size_t(job->width) * 4;
    std::uint8_t* wide_whole = job->wide;  // 16-bit interlaced: wide holds the whole picture
    for (int pass = 0; pass < passes; ++pass)
        for (std::uint32_t y = 0; y < job->height; ++y) {
            if (job->wide) {
                std::uint8_t* row = wide_whole + std::size_t(y) * stride * 2;
                png_read_row(png, row, nullptr);
                if (pass == passes - 1) round_row(row, job->whole + y * stride, stride);
            } else {
                png_read_row(png, job->whole + y * stride, nullptr);
            }
            if ((y + 1) % kBand == 0 && stop_asked(job)) return false;
        }
    RowSink& sink = *job->sink;
    for (std::uint32_t y = 0; y < job->height; ++y) {
        std::memcpy(sink.row(y), job->whole + y * stride, stride);
        if ((y + 1) % kBand == 0 || y + 1 == job->height) sink.rows_done(y + 1);
    }
    return true;
}

// Everything libpng may longjmp out of, in one frame that owns no C++ objects. The caller has
// sized the scratch buffers from the header and begun the sink; the sink is only called between
// libpng calls.
bool run(Job* job, png_structp png, png_infop info) {
    if (setjmp(job->src.jump)) return false;
    const int passes = prepare(job, png, info);
    if (!(passes > 1 ? rows_interlaced(job, png, passes) : rows_in_order(job, png))) return false;
    png_read_end(png, nullptr);
    return true;
}

struct PngFree {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngFree() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

}  // namespace

util::Result<Size> probe_png(Bytes bytes) {
    auto h = ihdr(bytes);
    if (!h) return util::error(h.error());
    if (auto ok = scan(bytes, *h); !ok) return util::error(ok.error());
    return Size{h->width, h->height};
}

util::Result<Image> decode_png(Bytes bytes, const Limits& limits, RowSink* sink, const std::stop_token* stop) {
    auto h = ihdr(bytes);
    if (!h) return util::error(h.error());
    if (auto ok = check_size(h->width, h->height, limits); !ok) return util::error(ok.error());
    if (auto ok = scan(bytes, *h); !ok) return util::error(ok.error());
    if (!data_can_fill(*h)) return util::error("PNG: the file holds too little picture data for its size");

    Job job{};
    job.src.bytes = bytes;
    job.stop = stop;
    job.width = h->width;
    job.height = h->height;
    PngFree handles;
    handles.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job.src, on_error, on_warning);
    if (!handles.png) return util::error("PNG: cannot start the decoder");
    handles.info = png_create_info_struct(handles.png);
    if (!handles.info) return util::error("PNG: cannot start the decoder");

    PictureSink whole_sink(limits);
    job.sink = sink ? sink : &whole_sink;
    std::vector<std::uint8_t> wide, whole;
    const std::size_t stride = std::size_t(h->width) * 4;
    if (h->bit_depth == 16) wide.resize(stride * 2 * (h->interlaced ? h->height : 1));
    if (h->interlaced) whole.resize(stride * h->height);
    job.wide = wide.empty() ? nullptr : wide.data();
    job.whole = whole.empty() ? nullptr : whole.data();
    if (!job.sink->begin({h->width, h->height}, {h->width, h->height})) {
        job.sink->finished(false);
        return util::error(job.sink->error);
    }
    const bool ok = run(&job, handles.png, handles.info);
    job.sink->finished(ok);
    if (job.cancelled) return util::error(std::string(kCancelled));
    if (!ok) return util::error(std::string("PNG: ") + job.src.message);
    return std::move(whole_sink.picture);
}

}  // namespace image::detail
