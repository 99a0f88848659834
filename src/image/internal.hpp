// Private to qm_image: the per-format decoders behind codec.hpp.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "image/codec.hpp"

namespace image::detail {

using Bytes = std::span<const std::uint8_t>;

// Error text for a picture over the limit; checked before any pixel buffer exists.
util::Status check_size(std::uint64_t w, std::uint64_t h, const Limits& limits);

util::Result<Image> decode_stb(Bytes bytes, Format f, const Limits& limits);  // PNG, BMP
util::Result<Size> probe_stb(Bytes bytes, Format f);
util::Result<Image> decode_webp(Bytes bytes, const Limits& limits);
util::Result<Size> probe_webp(Bytes bytes);
util::Result<Image> decode_tiff(Bytes bytes, const Limits& limits);
util::Result<Size> probe_tiff(Bytes bytes);
util::Result<Image> decode_gif(Bytes bytes, const Limits& limits);  // first frame
util::Result<Size> probe_gif(Bytes bytes);

// Area-average reduction of a picture that another thread is still filling row by row: resampling
// workers start at once and each output row waits only for the source rows it reads.
class StreamingResize {
public:
    StreamingResize(const Image& src, std::uint32_t w, std::uint32_t h);  // src must outlive this
    ~StreamingResize();
    StreamingResize(const StreamingResize&) = delete;
    StreamingResize& operator=(const StreamingResize&) = delete;

    void rows_ready(std::uint32_t rows);  // source rows [0, rows) are final
    Image finish();                       // after the source is complete; joins the workers
    void abandon();                       // the source failed: stop and join, before it is freed

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Told about the picture once it is allocated, about every batch of finished rows, and at the end
// (while the picture is still alive, whether or not decoding succeeded).
struct RowObserver {
    virtual ~RowObserver() = default;
    virtual void started(const Image& picture, Size full) = 0;
    virtual void rows(std::uint32_t done) = 0;
    virtual void finished(bool ok) = 0;
};

// JPEG. max_side 0 decodes at full size; otherwise the smallest of the DCT scales 1/8, 1/4, 1/2, 1
// whose result still covers fit_size(w, h, max_side, max_side). The result is not yet turned by
// EXIF orientation.
struct Jpeg {
    Image picture;
    Size full;            // stored size before scaling
    int orientation = 1;  // EXIF 1..8
};
util::Result<Jpeg> decode_jpeg(Bytes bytes, std::uint32_t max_side, const Limits& limits,
                               RowObserver* observer = nullptr);
util::Result<Size> probe_jpeg(Bytes bytes);
int exif_orientation(Bytes jpeg);
Image orient(Image img, int orientation);

}  // namespace image::detail
