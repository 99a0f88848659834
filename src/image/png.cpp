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
    Image* out;
    std::uint8_t* wide;  // 16-bit files: one row, or the whole picture when interlaced
};

// Everything libpng may longjmp out of, in one frame that owns no C++ objects. The caller has
// sized *out and the 16-bit scratch from the header.
bool run(Job* job, png_structp png, png_infop info) {
    if (setjmp(job->src.jump)) return false;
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
    Image& out = *job->out;
    const std::size_t stride = std::size_t(out.width) * (sixteen ? 8 : 4);
    if (png_get_image_width(png, info) != out.width || png_get_image_height(png, info) != out.height ||
        png_get_rowbytes(png, info) != stride || sixteen != (job->wide != nullptr))
        png_error(png, "unexpected picture layout");
    for (int pass = 0; pass < passes; ++pass) {
        for (std::uint32_t y = 0; y < out.height; ++y) {
            if (!sixteen) {
                png_read_row(png, out.px(0, y), nullptr);
                continue;
            }
            std::uint8_t* row = job->wide + (passes > 1 ? std::size_t(y) * stride : 0);
            png_read_row(png, row, nullptr);
            if (pass == passes - 1) round_row(row, out.px(0, y), std::size_t(out.width) * 4);
        }
    }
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

util::Result<Image> decode_png(Bytes bytes, const Limits& limits) {
    auto h = ihdr(bytes);
    if (!h) return util::error(h.error());
    if (auto ok = check_size(h->width, h->height, limits); !ok) return util::error(ok.error());
    if (auto ok = scan(bytes, *h); !ok) return util::error(ok.error());
    if (!data_can_fill(*h)) return util::error("PNG: the file holds too little picture data for its size");

    Job job{};
    job.src.bytes = bytes;
    PngFree handles;
    handles.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job.src, on_error, on_warning);
    if (!handles.png) return util::error("PNG: cannot start the decoder");
    handles.info = png_create_info_struct(handles.png);
    if (!handles.info) return util::error("PNG: cannot start the decoder");

    Image out(h->width, h->height);
    std::vector<std::uint8_t> wide;
    if (h->bit_depth == 16) wide.resize(std::size_t(out.width) * 8 * (h->interlaced ? out.height : 1));
    job.out = &out;
    job.wide = wide.empty() ? nullptr : wide.data();
    if (!run(&job, handles.png, handles.info)) return util::error(std::string("PNG: ") + job.src.message);
    return out;
}

}  // namespace image::detail
