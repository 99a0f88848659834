#include "image/png_fast.hpp"

#include "image/internal.hpp"
#include "util/pages.hpp"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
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

std::size_t filtered_row_bytes(std::uint32_t width, bool rgb) { return 1 + std::size_t(width) * (rgb ? 3 : 4); }

// About 1 MB of filtered rows per band: enough for deflate's window, small enough to spread.
std::uint32_t rows_per_band(std::uint32_t width, bool rgb) {
    return std::uint32_t(std::max<std::size_t>(1, (std::size_t(1) << 20) / filtered_row_bytes(width, rgb)));
}

// Rows [y0, y1) filtered with Sub and deflated as a raw stream of their own. Every band but the
// last ends on a byte boundary with a sync flush, so the bands follow one another in one stream.
struct Band {
    std::uint32_t y0 = 0, y1 = 0;
    bool last = false;
    const std::uint8_t* rows = nullptr;      // row y0 (RGBA), the others right after it
    std::unique_ptr<std::uint8_t[]> held;    // those rows, when the writer holds them
    std::atomic<bool> taken{false};          // some thread does (or did) this band
    std::uint8_t* deflated = nullptr;  // room for deflate's worst case, in the writer's arena
    std::size_t room = 0;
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

void deflate_band(std::uint32_t width, bool rgb, Band& band) {
    z_stream z{};
    if (deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        band.error = "cannot start zlib";
        return;
    }
    const std::size_t row_bytes = filtered_row_bytes(width, rgb);
    std::vector<std::uint8_t> row(row_bytes);
    z.next_out = band.deflated;
    z.avail_out = uInt(band.room);
    for (std::uint32_t y = band.y0; y < band.y1; ++y) {
        filter_row(band.rows + std::size_t(y - band.y0) * width * 4, width, rgb, row.data());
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
    band.size = band.room - z.avail_out;
    deflateEnd(&z);
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>("IDAT"), 4);
    band.crc = std::uint32_t(crc32_z(crc, band.deflated, band.size));
}

std::vector<std::uint8_t> ihdr(std::uint32_t width, std::uint32_t height, bool rgb) {
    std::vector<std::uint8_t> h;
    put_be32(h, width);
    put_be32(h, height);
    h.insert(h.end(), {8, std::uint8_t(rgb ? 2 : 6), 0, 0, 0});
    return h;
}

// The bands of one PNG and who does them. Rows come either all at once (a whole picture) or band
// by band from a decoder (into buffers the writer holds; a few, passed from band to band). The
// jobs started for the bands share the writer and may run after it has finished: a job whose band
// is taken does nothing.
class Writer : public std::enable_shared_from_this<Writer> {
public:
    Writer(std::uint32_t width, std::uint32_t height, bool rgb, const Spawn& spawn)
        : width_(width), height_(height), rgb_(rgb), per_band_(rows_per_band(width, rgb)), spawn_(spawn) {
        count_ = (std::size_t(height) + per_band_ - 1) / per_band_;
        bands_ = std::make_unique<Band[]>(count_);
        std::size_t arena = 0;
        for (std::size_t i = 0; i < count_; ++i) {
            Band& b = bands_[i];
            b.y0 = std::uint32_t(i * per_band_);
            b.y1 = std::uint32_t(std::min<std::size_t>(height, (i + 1) * per_band_));
            b.room = deflateBound(Z_NULL, uLong(filtered_row_bytes(width, rgb) * (b.y1 - b.y0))) + 16;
            arena += b.room;
        }
        bands_[count_ - 1].last = true;
        // One untouched block for every band's output: on huge pages it costs a few page faults
        // where a buffer per band would cost one per 4 KB written.
        arena_.reset(new std::uint8_t[arena]);
        util::advise_huge_pages(arena_.get(), arena);
        for (std::size_t i = 0, at = 0; i < count_; at += bands_[i].room, ++i) bands_[i].deflated = arena_.get() + at;
    }

    void point_at(const Image& img) {
        for (std::size_t i = 0; i < count_; ++i) bands_[i].rows = img.px(0, bands_[i].y0);
    }

    // Buffers for rows given one by one: enough for the rows a decoder may have asked for and not
    // yet reported final (the JPEG reader reports every 64 rows and asks up to 16 ahead), and a
    // few bands being deflated meanwhile.
    void hold_rows() {
        constexpr std::uint32_t kRowsAhead = 64 + 16;
        const std::size_t n = (kRowsAhead + per_band_ - 1) / per_band_ + 1 + 4;
        spare_.reserve(std::max(n, count_));  // a buffer given back never has to grow it
        for (std::size_t i = 0; i < n; ++i) spare_.emplace_back(new std::uint8_t[band_bytes()]);
    }

    // Where row y goes (after hold_rows); waits for a buffer, or deflates a waiting band itself.
    std::uint8_t* row(std::uint32_t y) {
        Band& b = bands_[y / per_band_];
        if (!b.held) {
            b.held = take_spare();
            b.rows = b.held.get();
        }
        return b.held.get() + std::size_t(y - b.y0) * width_ * 4;
    }

    // Rows [0, rows) are final: the bands they complete are started.
    void ready(std::uint32_t rows) {
        while (started_ < count_ && bands_[started_].y1 <= rows) {
            const std::size_t i = started_++;
            if (!spawn_) {
                run(i);
                continue;
            }
            try {
                spawn_([self = shared_from_this(), i] { self->run(i); });
            } catch (const std::bad_alloc&) {
                run(i);
            }
        }
    }

    // After ready(height): does the bands nobody has taken, waits for the rest and joins them.
    util::Result<std::vector<std::uint8_t>> finish() {
        for (std::size_t i = 0; i < count_; ++i) run(i);
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return done_ == count_; });
        }
        try {
            return join();
        } catch (const std::bad_alloc&) {
            return util::error("PNG: not enough memory");
        }
    }

    // Decoding failed: jobs still queued find their bands taken.
    void abandon() {
        for (std::size_t i = 0; i < count_; ++i) bands_[i].taken = true;
    }

private:
    void run(std::size_t i) {
        Band& b = bands_[i];
        if (b.taken.exchange(true)) return;
        {
            std::lock_guard lock(mutex_);
            ++running_;
        }
        try {
            deflate_band(width_, rgb_, b);
        } catch (const std::bad_alloc&) {
            b.error = "not enough memory";
        }
        std::lock_guard lock(mutex_);
        if (b.held) spare_.push_back(std::move(b.held));
        b.rows = nullptr;
        --running_;
        ++done_;
        changed_.notify_all();
    }

    std::size_t band_bytes() const { return std::size_t(per_band_) * width_ * 4; }

    std::unique_ptr<std::uint8_t[]> take_spare() {
        for (std::size_t next = 0;;) {
            {
                std::lock_guard lock(mutex_);
                if (!spare_.empty()) {
                    auto p = std::move(spare_.back());
                    spare_.pop_back();
                    return p;
                }
            }
            // Every buffer is in a band: do one that no job has taken, or wait for one being done.
            while (next < started_ && bands_[next].taken) ++next;
            if (next < started_) {
                run(next);
                continue;
            }
            std::unique_lock lock(mutex_);
            if (running_ == 0 && spare_.empty()) break;
            const std::size_t seen = done_;
            changed_.wait(lock, [&] { return done_ != seen || !spare_.empty(); });
        }
        // Only when the rows asked for ahead span more bands than were held.
        return std::unique_ptr<std::uint8_t[]>(new std::uint8_t[band_bytes()]);
    }

    util::Result<std::vector<std::uint8_t>> join() const;

    std::uint32_t width_, height_;
    bool rgb_;
    std::uint32_t per_band_;
    Spawn spawn_;
    std::unique_ptr<Band[]> bands_;
    std::size_t count_ = 0;
    std::unique_ptr<std::uint8_t[]> arena_;
    std::size_t started_ = 0;  // only the thread giving the rows touches it
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t done_ = 0;
    std::size_t running_ = 0;
    std::vector<std::unique_ptr<std::uint8_t[]>> spare_;
};

util::Result<std::vector<std::uint8_t>> Writer::join() const {
    std::size_t total = 0;
    for (std::size_t i = 0; i < count_; ++i) {
        if (!bands_[i].error.empty()) return util::error("PNG: " + bands_[i].error);
        total += bands_[i].size + 12;
    }
    // signature, IHDR, the zlib header's IDAT, the Adler-32's IDAT and IEND around the bands
    constexpr std::size_t kAround = 8 + (12 + 13) + (12 + 2) + (12 + 4) + 12;
    std::vector<std::uint8_t> out;
    out.reserve(total + kAround);
    util::advise_huge_pages(out.data(), out.capacity());
    static constexpr std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    out.insert(out.end(), signature, signature + 8);
    const auto header = ihdr(width_, height_, rgb_);
    put_chunk(out, "IHDR", header.data(), header.size());
    static constexpr std::uint8_t zlib_header[2] = {0x78, 0x01};  // deflate, 32 KB window, fastest
    put_chunk(out, "IDAT", zlib_header, 2);
    uLong adler = 1;
    for (std::size_t i = 0; i < count_; ++i) {
        const Band& b = bands_[i];
        put_be32(out, std::uint32_t(b.size));
        out.insert(out.end(), {'I', 'D', 'A', 'T'});
        out.insert(out.end(), b.deflated, b.deflated + b.size);
        put_be32(out, b.crc);
        adler = adler32_combine(adler, b.adler, z_off_t(b.raw));
    }
    std::vector<std::uint8_t> trailer;
    put_be32(trailer, std::uint32_t(adler));
    put_chunk(out, "IDAT", trailer.data(), trailer.size());
    put_chunk(out, "IEND", nullptr, 0);
    assert(out.size() == total + kAround);  // it never grew: growing would copy it all again
    return out;
}

// JPEG rows straight into a writer: a decoded JPEG is always opaque.
class PngSink final : public detail::RowSink {
public:
    PngSink(const Limits& limits, const Spawn& spawn) : limits_(limits), spawn_(spawn) {}

    bool begin(Size decoded, Size full) override {
        if (auto ok = detail::check_size(full.width, full.height, limits_); !ok) {
            error = ok.error();
            return false;
        }
        try {
            writer = std::make_shared<Writer>(decoded.width, decoded.height, true, spawn_);
            writer->hold_rows();
        } catch (const std::bad_alloc&) {
            error = "not enough memory for the picture";
            return false;
        }
        return true;
    }
    std::uint8_t* row(std::uint32_t y) override { return writer->row(y); }
    void rows_done(std::uint32_t rows) override { writer->ready(rows); }
    void finished(bool ok) override {
        if (!ok && writer) writer->abandon();
    }

    std::shared_ptr<Writer> writer;

private:
    const Limits& limits_;
    const Spawn& spawn_;
};

}  // namespace

util::Result<std::vector<std::uint8_t>> encode_png_fast(const Image& img, const Spawn& spawn) {
    if (img.empty() || img.pixels.size() < std::size_t(img.width) * img.height * 4)
        return util::error("PNG: cannot encode an empty picture");
    if (img.width > 0x7FFFFFFFu || img.height > 0x7FFFFFFFu) return util::error("PNG: picture too large");
    std::shared_ptr<Writer> writer;
    try {
        writer = std::make_shared<Writer>(img.width, img.height, opaque(img), spawn);
    } catch (const std::bad_alloc&) {
        return util::error("PNG: not enough memory");
    }
    writer->point_at(img);
    writer->ready(img.height);
    return writer->finish();
}

util::Result<std::vector<std::uint8_t>> png_fast_of_jpeg(std::span<const std::uint8_t> jpeg, const Spawn& spawn,
                                                         const Limits& limits) {
    if (detail::exif_orientation(jpeg) != 1) {
        auto turned = decode(jpeg, limits);
        if (!turned) return util::error(turned.error());
        return encode_png_fast(*turned, spawn);
    }
    PngSink sink(limits, spawn);
    auto decoded = detail::guarded([&] { return detail::decode_jpeg(jpeg, 0, limits, &sink); });
    if (!decoded) return util::error(decoded.error());
    return sink.writer->finish();
}

}  // namespace image
