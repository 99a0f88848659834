// Private to qm_image: the per-format decoders behind codec.hpp.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <span>
#include <stop_token>
#include <string>

#include "image/codec.hpp"

namespace image::detail {

using Bytes = std::span<const std::uint8_t>;

// Runs a decoding step so that a failed allocation becomes the picture's error text rather than
// the end of the program.
template <class F>
auto guarded(F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const std::bad_alloc&) {
        return util::error("not enough memory for the picture");
    } catch (const std::length_error&) {
        return util::error("not enough memory for the picture");
    }
}

// Error text for a picture over the limit; checked before any pixel buffer exists.
util::Status check_size(std::uint64_t w, std::uint64_t h, const Limits& limits);

// With a sink the rows go there (the result is then empty); a stop request ends decoding between
// row bands with kCancelled.
struct RowSink;
util::Result<Image> decode_png(Bytes bytes, const Limits& limits, RowSink* sink = nullptr,
                               const std::stop_token* stop = nullptr);
util::Result<Size> probe_png(Bytes bytes);
util::Result<Image> decode_bmp(Bytes bytes, const Limits& limits);
util::Result<Size> probe_bmp(Bytes bytes);
util::Result<Image> decode_webp(Bytes bytes, const Limits& limits);
// Fitting max_side x max_side (fit_size of the stored size; 0: full size), made by libwebp's own
// scaler while it decodes: what is held is libwebp's output and our copy of it (lossless files
// also hold the whole picture inside libwebp). The scaler averages in fixed point, lossy files
// before their colour planes become RGB and alpha premultiplied: the pixels are close to
// reduce_to_fit's, not the same. A stop request ends decoding between chunks of input.
util::Result<Image> decode_webp_fitting(Bytes bytes, std::uint32_t max_side, const Limits& limits,
                                        const std::stop_token* stop);
util::Result<Size> probe_webp(Bytes bytes);
// With a sink, rows go there a strip (or a row of tiles) at a time when the picture is stored top
// row first, and are read whole first otherwise.
util::Result<Image> decode_tiff(Bytes bytes, const Limits& limits, RowSink* sink = nullptr,
                                const std::stop_token* stop = nullptr);
util::Result<Size> probe_tiff(Bytes bytes);
util::Result<Image> decode_gif(Bytes bytes, const Limits& limits);  // first frame
util::Result<Size> probe_gif(Bytes bytes);

// Where a row decoder puts its rows. begin() is told the decoded size (after DCT scaling) and the
// stored size before any row; row(y) gives the RGBA bytes for decoded row y and may wait for room;
// rows_done(n) says rows [0, n) are final; finished() comes last, whether or not decoding worked.
struct RowSink {
    virtual ~RowSink() = default;
    virtual bool begin(Size decoded, Size full) = 0;  // false stops decoding; `error` says why
    virtual std::uint8_t* row(std::uint32_t y) = 0;
    virtual void rows_done(std::uint32_t rows) = 0;
    virtual void finished(bool ok) = 0;
    std::string error;
};

// Rows go into one whole picture.
struct PictureSink : RowSink {
    explicit PictureSink(const Limits& l) : limits(l) {}
    bool begin(Size decoded, Size full) override;
    std::uint8_t* row(std::uint32_t y) override { return picture.px(0, y); }
    void rows_done(std::uint32_t) override {}
    void finished(bool) override {}
    const Limits& limits;
    Image picture;
};

// Rows are averaged down to fit max_side x max_side (sizes from the stored size, as reduce_to_fit
// would give them) while decoding goes on: a small ring of source rows feeds resampling workers on
// the other cores, so the full-size picture never exists. When the decoded size already is the
// target, rows go straight into the result. With a sample_side, the workers also average finished
// result rows down to fit sample_side (reduce_to_fit of the result), when that is smaller.
class ReducingSink final : public RowSink {
public:
    ReducingSink(std::uint32_t max_side, const Limits& limits, std::uint32_t sample_side = 0);
    ~ReducingSink() override;
    bool begin(Size decoded, Size full) override;
    std::uint8_t* row(std::uint32_t y) override;
    void rows_done(std::uint32_t rows) override;
    void finished(bool ok) override;
    Image take();  // after finished(true)
    // The sampling copy, when one was made on the way (not when rows went straight into the result
    // or it would be the result itself).
    std::optional<Image> take_sample();

private:
    void start(Size decoded, Size target);  // the ring and the resampling workers
    struct State;
    std::unique_ptr<State> state_;
    std::uint32_t max_side_;
    std::uint32_t sample_side_;
    const Limits& limits_;
};

// reduce_to_fit on the calling thread only: for small results, where starting threads and waiting
// for them on a busy machine costs more than the work.
Image reduce_to_fit_here(const Image& src, std::uint32_t max_side);

// Makes again the rows of `out`, an area-average reduction of `src` (as reduce_to_fit gives it),
// that read any of the source rows [y0, y1): a picture that changed only there is kept up to date
// without reducing it whole.
void reduce_rows(const Image& src, Image& out, std::uint32_t y0, std::uint32_t y1);
// The same for a source given row by row: source_row(k) is row k of a src_width x src_height
// picture (width * 4 bytes), called from several threads at once.
using SourceRows = std::function<const std::uint8_t*(std::uint32_t)>;
void reduce_rows(std::uint32_t src_width, std::uint32_t src_height, const SourceRows& source_row, Image& out,
                 std::uint32_t y0, std::uint32_t y1);

// JPEG. max_side 0 decodes at full size; otherwise the smallest of the DCT scales 1/8, 1/4, 1/2, 1
// whose result still covers fit_size(w, h, max_side, max_side) (Cover), or comes within 1/16 of it
// on both sides (Near: for a sink that resamples to exactly that size anyway; it may also choose
// plain chroma upsampling when reducing a lot). The result is not yet turned by EXIF orientation.
enum class DctScale { Cover, Near };
struct Jpeg {
    Image picture;
    Size full;            // stored size before scaling
    int orientation = 1;  // EXIF 1..8
};
// With a sink the rows go there and Jpeg::picture stays empty.
util::Result<Jpeg> decode_jpeg(Bytes bytes, std::uint32_t max_side, const Limits& limits, RowSink* sink = nullptr,
                               DctScale scale = DctScale::Cover, const std::stop_token* stop = nullptr);
util::Result<Size> probe_jpeg(Bytes bytes);
int exif_orientation(Bytes jpeg);
Image orient(Image img, int orientation);

}  // namespace image::detail
