// image::encode_png_fast: a PNG written for speed rather than size (zlib level 1, the Sub filter on
// every row, no alpha channel when every pixel is opaque). For pictures the user pastes: a 24 MP
// paste must not wait seconds on the best compression.
#pragma once

#include "image/image.hpp"
#include "util/result.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace image {

// Runs fn(0) .. fn(n - 1), in any order and on any threads, and returns when all have finished
// (a job pool's run_all). Empty: one after the other on the calling thread.
using ForEach = std::function<void(std::size_t n, const std::function<void(std::size_t)>& fn)>;

// Row bands are filtered and deflated apart, through for_each, and joined into one zlib stream,
// so the bytes are the same whichever threads did the work.
util::Result<std::vector<std::uint8_t>> encode_png_fast(const Image& img, const ForEach& for_each = {});

}  // namespace image
