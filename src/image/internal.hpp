// Private to qm_image: the per-format decoders behind codec.hpp.
#pragma once

#include <cstdint>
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

// JPEG. max_side 0 decodes at full size; otherwise the smallest DCT scale whose result still
// covers fit_size(w, h, max_side, max_side). The result is not yet turned by EXIF orientation.
struct Jpeg {
    Image picture;
    Size full;            // stored size before scaling
    int orientation = 1;  // EXIF 1..8
};
util::Result<Jpeg> decode_jpeg(Bytes bytes, std::uint32_t max_side, const Limits& limits);
util::Result<Size> probe_jpeg(Bytes bytes);
int exif_orientation(Bytes jpeg);
Image orient(Image img, int orientation);

}  // namespace image::detail
