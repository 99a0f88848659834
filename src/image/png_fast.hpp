// image::encode_png_fast: a PNG written for speed rather than size (one pass, zlib level 1, the
// Sub filter on every row, no alpha channel when every pixel is opaque). For pictures the user
// pastes: a 24 MP paste must not wait seconds on the best compression.
#pragma once

#include "image/image.hpp"
#include "util/result.hpp"

#include <cstdint>
#include <vector>

namespace image {

util::Result<std::vector<std::uint8_t>> encode_png_fast(const Image& img);

}  // namespace image
