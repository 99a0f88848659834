// JPEG: rows through the libjpeg API (DCT-scaled, into any RowSink), header and encoding through
// TurboJPEG, EXIF orientation read from the APP1 segment.
#include <turbojpeg.h>
// clang-format off
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <csetjmp>
#include <cstring>
#include <new>

#include <algorithm>
#include <memory>
#include <string>

#include "image/internal.hpp"

namespace image::detail {
namespace {

struct TjFree {
    void operator()(void* h) const { tjDestroy(h); }
};
using Handle = std::unique_ptr<void, TjFree>;

std::string tj_error(tjhandle h) { return std::string("JPEG: ") + tjGetErrorStr2(h); }

std::uint32_t be_or_le(const std::uint8_t* p, int n, bool le) {
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i) v |= std::uint32_t(p[le ? i : n - 1 - i]) << (8 * i);
    return v;
}

// Orientation from a TIFF-structured EXIF block (after "Exif\0\0"); 1 when absent or malformed.
int orientation_in_tiff(Bytes t) {
    if (t.size() < 8) return 1;
    bool le;
    if (t[0] == 'I' && t[1] == 'I') le = true;
    else if (t[0] == 'M' && t[1] == 'M') le = false;
    else return 1;
    const std::uint32_t ifd = be_or_le(&t[4], 4, le);
    if (ifd > t.size() || t.size() - ifd < 2) return 1;
    const std::uint32_t count = be_or_le(&t[ifd], 2, le);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t e = std::size_t(ifd) + 2 + std::size_t(i) * 12;
        if (e + 12 > t.size()) return 1;
        if (be_or_le(&t[e], 2, le) != 0x0112) continue;
        if (be_or_le(&t[e + 2], 2, le) != 3) return 1;  // must be SHORT
        const std::uint32_t v = be_or_le(&t[e + 8], 2, le);
        return (v >= 1 && v <= 8) ? int(v) : 1;
    }
    return 1;
}

}  // namespace

int exif_orientation(Bytes b) {
    if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8) return 1;
    std::size_t p = 2;
    while (p + 4 <= b.size()) {
        if (b[p] != 0xFF) return 1;
        const std::uint8_t marker = b[p + 1];
        if (marker == 0xFF) {  // fill byte
            ++p;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) return 1;  // image data starts: no EXIF before it
        const std::size_t len = (std::size_t(b[p + 2]) << 8) | b[p + 3];
        if (len < 2 || p + 2 + len > b.size()) return 1;
        if (marker == 0xE1 && len >= 8) {
            const auto seg = b.subspan(p + 4, len - 2);
            static constexpr std::uint8_t tag[6] = {'E', 'x', 'i', 'f', 0, 0};
            if (std::equal(tag, tag + 6, seg.begin())) return orientation_in_tiff(seg.subspan(6));
        }
        p += 2 + len;
    }
    return 1;
}

Image orient(Image img, int orientation) {
    switch (orientation) {
        case 2: return flip_horizontal(img);
        case 3: return quarter_turns(img, 2);
        case 4: return flip_horizontal(quarter_turns(img, 2));
        case 5: return flip_horizontal(quarter_turns(img, 1));
        case 6: return quarter_turns(img, 1);
        case 7: return flip_horizontal(quarter_turns(img, 3));
        case 8: return quarter_turns(img, 3);
        default: return img;
    }
}

// ---- Row decoding through the libjpeg API ---------------------------------------------------------
// libjpeg reports fatal errors by longjmp, so everything between setjmp and the last libjpeg call
// lives in plain structs; C++ objects are only touched through the hooks, outside libjpeg's frames.

namespace {

struct ErrorMgr {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool strict = false;  // data missing or garbled is fatal, not a warning
};

void on_fatal(j_common_ptr c) {
    auto* e = reinterpret_cast<ErrorMgr*>(c->err);
    (*c->err->format_message)(c, e->message);
    std::longjmp(e->jump, 1);
}
void on_message(j_common_ptr) {}  // warnings (a few missing bytes) stay quiet; the picture is kept

// The warnings that mean part of the picture was made up: the data ended early or could not be
// read. Stray bytes before a marker lose nothing and stay warnings.
bool picture_incomplete(int code) {
    return code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER || code == JWRN_HUFF_BAD_CODE;
}

void on_emit(j_common_ptr c, int level) {
    if (level >= 0) return;  // trace messages
    auto* e = reinterpret_cast<ErrorMgr*>(c->err);
    ++c->err->num_warnings;
    if (e->strict && picture_incomplete(c->err->msg_code)) on_fatal(c);
}

// The one error set-up of every decompressor here: fatal errors jump back to err.jump with their
// text in err.message, warnings stay quiet (unless err.strict makes missing data fatal).
void attach(jpeg_decompress_struct& cinfo, ErrorMgr& err) {
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = on_fatal;
    err.pub.output_message = on_message;
    err.pub.emit_message = on_emit;
    err.message[0] = 0;
}

// Encoders write 6 to about 20 scans; each scan costs a pass over every block of the picture
// however few bytes it holds, so a file repeating one scan would cost that pass again and again.
constexpr int kMaxScans = 48;

// libjpeg calls this between rows, and between the row groups of each scan while it buffers a
// progressive file, so a stop request also ends the long first step of a big progressive picture.
struct Progress {
    jpeg_progress_mgr pub;
    const std::stop_token* stop;
    bool cancelled;
};

void on_progress(j_common_ptr c) {
    auto* e = reinterpret_cast<ErrorMgr*>(c->err);
    auto* p = reinterpret_cast<Progress*>(c->progress);
    if (p->stop && p->stop->stop_requested()) {
        p->cancelled = true;
        std::snprintf(e->message, sizeof e->message, "cancelled");
        std::longjmp(e->jump, 1);
    }
    if (!c->is_decompressor) return;
    auto* d = reinterpret_cast<j_decompress_ptr>(c);
    if (d->input_scan_number <= kMaxScans) return;
    std::snprintf(e->message, sizeof e->message, "more than %d scans", kMaxScans);
    std::longjmp(e->jump, 1);
}

struct RowJob {
    const std::uint8_t* data;
    std::size_t size;
    std::uint32_t max_side;
    DctScale scale;
    bool strict;  // Limits::strict
    long max_memory;  // libjpeg's own buffers (whole-image coefficients of progressive files)
    std::uint64_t max_pixels;  // a larger picture is left to the sink to refuse as too large
    RowSink* sink;
    const std::stop_token* stop;  // looked at between bands of rows
    // Filled in by run_rows.
    bool cancelled;
    std::uint32_t full_w, full_h;
    char message[JMSG_LENGTH_MAX];
};

// Adobe-style CMYK JPEGs store inverted inks, so the ink amount is 255 - value.
void cmyk_to_rgba(std::uint8_t* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i, p += 4) {
        const unsigned k = p[3];
        p[0] = std::uint8_t((p[0] * k + 127) / 255);
        p[1] = std::uint8_t((p[1] * k + 127) / 255);
        p[2] = std::uint8_t((p[2] * k + 127) / 255);
        p[3] = 255;
    }
}

// Every 8 x 8 block of every component costs at least one bit of coded data (its DC code), so a
// file with fewer bits than blocks was cut off long before its end, and decoding it would fill a
// picture of the claimed size from nothing. Small pictures are still decoded with the missing
// part grey, as viewers show a cut-off download; a large one is refused before anything is
// allocated for it.
constexpr std::uint64_t kCheckedPixels = 16ull << 20;

bool holds_its_blocks(const jpeg_decompress_struct& c, std::size_t file_size, char* message) {
    if (std::uint64_t(c.image_width) * c.image_height < kCheckedPixels) return true;
    std::uint64_t blocks = 0;
    for (int i = 0; i < c.num_components; ++i)
        blocks += std::uint64_t(c.comp_info[i].width_in_blocks) * c.comp_info[i].height_in_blocks;
    if (std::uint64_t(file_size) * 8 >= blocks) return true;
    std::snprintf(message, JMSG_LENGTH_MAX, "the file is too short for a %u x %u picture", unsigned(c.image_width),
                  unsigned(c.image_height));
    return false;
}

// The header read the same way the decoder reads it (warnings such as stray bytes before a marker
// stay quiet), so the probe accepts exactly the files the decoder does.
bool read_size(Bytes bytes, std::uint32_t* w, std::uint32_t* h, char* message) {
    jpeg_decompress_struct cinfo;
    ErrorMgr err;
    attach(cinfo, err);
    if (setjmp(err.jump)) {
        std::memcpy(message, err.message, sizeof err.message);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    *w = cinfo.image_width;
    *h = cinfo.image_height;
    const bool held = holds_its_blocks(cinfo, bytes.size(), message);
    jpeg_destroy_decompress(&cinfo);
    return held;
}

}  // namespace

util::Result<Size> probe_jpeg(Bytes bytes) {
    std::uint32_t w = 0, h = 0;
    char message[JMSG_LENGTH_MAX] = "";
    if (!read_size(bytes, &w, &h, message)) return util::error(std::string("JPEG: ") + message);
    if (w == 0 || h == 0) return util::error("JPEG: the picture has no pixels");
    if (exif_orientation(bytes) >= 5) std::swap(w, h);
    return Size{w, h};
}

namespace {

// Only the power-of-two reductions have SIMD inverse DCTs in libjpeg-turbo; the other eighths
// (3/4, 5/8, 7/8) decode slower than the full picture. Entropy decoding costs the same at every
// scale, so 1/2 still takes about 0.7 of a full decode.
void choose_scale(j_decompress_ptr cinfo, Size target, DctScale how) {
    // Near: a scale up to 1/16 short of the target is stretched to it (an 8000-wide photo decodes at
    // 4000 for a 4096 texture: 2.4 % less detail for a third of the time).
    const auto enough = [&](std::uint32_t have, std::uint32_t want) {
        return how == DctScale::Cover ? have >= want : std::uint64_t(have) * 16 >= std::uint64_t(want) * 15;
    };
    for (unsigned denom : {8u, 4u, 2u, 1u}) {
        cinfo->scale_num = 1;
        cinfo->scale_denom = denom;
        jpeg_calc_output_dimensions(cinfo);
        if (enough(cinfo->output_width, target.width) && enough(cinfo->output_height, target.height)) break;
    }
    // Reducing by a quarter or more averages several decoded pixels into each one, which hides the
    // difference between smooth and plain chroma upsampling; the plain one saves a fifth of the decode.
    if (how == DctScale::Near && cinfo->output_width * 4 >= target.width * 5) cinfo->do_fancy_upsampling = FALSE;
}

// The sink is only called between libjpeg calls, so a longjmp never crosses C++ frames.
bool run_rows(RowJob* job) {
    jpeg_decompress_struct cinfo;
    ErrorMgr err;
    attach(cinfo, err);
    err.strict = job->strict;
    Progress progress{};
    progress.pub.progress_monitor = on_progress;
    progress.stop = job->stop;
    if (setjmp(err.jump)) {
        std::memcpy(job->message, err.message, sizeof err.message);
        job->cancelled = progress.cancelled;
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.progress = &progress.pub;
    cinfo.mem->max_memory_to_use = job->max_memory;
    jpeg_mem_src(&cinfo, job->data, static_cast<unsigned long>(job->size));
    jpeg_read_header(&cinfo, TRUE);
    job->full_w = cinfo.image_width;
    job->full_h = cinfo.image_height;
    if (std::uint64_t(job->full_w) * job->full_h <= job->max_pixels && !holds_its_blocks(cinfo, job->size, job->message)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    if (job->max_side != 0 && std::max(job->full_w, job->full_h) > job->max_side)
        choose_scale(&cinfo, fit_size(job->full_w, job->full_h, job->max_side, job->max_side), job->scale);
    jpeg_calc_output_dimensions(&cinfo);
    const std::uint32_t h = cinfo.output_height;
    if (!job->sink->begin({cinfo.output_width, h}, {job->full_w, job->full_h})) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_start_decompress(&cinfo);
    std::uint32_t reported = 0;
    while (cinfo.output_scanline < h) {
        JSAMPROW rows[16];
        const std::uint32_t first = cinfo.output_scanline, n = std::min<std::uint32_t>(16, h - first);
        for (std::uint32_t i = 0; i < n; ++i) rows[i] = job->sink->row(first + i);
        const JDIMENSION got = jpeg_read_scanlines(&cinfo, rows, n);
        if (cmyk)
            for (JDIMENSION i = 0; i < got; ++i) cmyk_to_rgba(rows[i], cinfo.output_width);
        if (cinfo.output_scanline - reported >= 64 || cinfo.output_scanline == h) {  // fewer wake-ups
            reported = cinfo.output_scanline;
            job->sink->rows_done(reported);
        }
    }
    jpeg_destroy_decompress(&cinfo);  // no finish: trailing data after the last row is not our concern
    return true;
}

}  // namespace

bool PictureSink::begin(Size decoded, Size full) {
    // The stored size counts even when decoding at a DCT scale: every coefficient is still read.
    if (auto ok = check_size(full.width, full.height, limits); !ok) {
        error = ok.error();
        return false;
    }
    try {
        picture = Image(decoded.width, decoded.height);
    } catch (const std::bad_alloc&) {
        error = "not enough memory for the picture";
        return false;
    }
    return true;
}

util::Result<Jpeg> decode_jpeg(Bytes bytes, std::uint32_t max_side, const Limits& limits, RowSink* sink,
                               DctScale scale, const std::stop_token* stop) {
    PictureSink whole(limits);
    RowJob job{};
    job.data = bytes.data();
    job.size = bytes.size();
    job.max_side = max_side;
    job.scale = scale;
    job.strict = limits.strict;
    job.max_memory = long(std::min<std::uint64_t>(limits.max_pixels * 4, std::uint64_t(1) << 40));
    job.max_pixels = limits.max_pixels;
    job.sink = sink ? sink : &whole;
    job.stop = stop;
    const bool ok = run_rows(&job);
    job.sink->finished(ok);
    if (job.cancelled) return util::error(std::string(kCancelled));
    if (!ok) return util::error("JPEG: " + (!job.sink->error.empty() ? job.sink->error : std::string(job.message)));
    Jpeg out;
    out.picture = std::move(whole.picture);
    out.full = {job.full_w, job.full_h};
    out.orientation = exif_orientation(bytes);
    return out;
}

}  // namespace image::detail

namespace image {

util::Result<std::vector<std::uint8_t>> encode_jpeg(const Image& img, int quality) {
    if (img.empty()) return util::error("JPEG: cannot encode an empty picture");
    if (img.width > 65535 || img.height > 65535) return util::error("JPEG: picture too large for JPEG");
    detail::Handle h(tjInitCompress());
    if (!h) return util::error("JPEG: cannot start the encoder");
    unsigned char* buf = nullptr;
    unsigned long len = 0;
    const int rc = tjCompress2(h.get(), img.pixels.data(), int(img.width), int(img.width) * 4, int(img.height),
                               TJPF_RGBA, &buf, &len, TJSAMP_420, std::clamp(quality, 1, 100), 0);
    std::unique_ptr<unsigned char, void (*)(unsigned char*)> owned(buf, [](unsigned char* p) { tjFree(p); });
    if (rc != 0) return util::error(detail::tj_error(h.get()));
    return std::vector<std::uint8_t>(buf, buf + len);
}

}  // namespace image
