// image::encode_png_fast: a PNG written for speed rather than size (zlib level 1, the Sub filter on
// every row, no alpha channel when every pixel is opaque). For pictures the user pastes: a 24 MP
// paste must not wait seconds on the best compression.
#pragma once

#include "image/codec.hpp"
#include "image/image.hpp"
#include "util/result.hpp"

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace image {

// Starts a job on another thread (a job pool's start). It may also never run it, as a stopping
// pool does: the writer does whatever band nobody has taken itself. Empty: every band is done on
// the calling thread.
using Spawn = std::function<void(std::function<void()>)>;

// Row bands are filtered and deflated apart, through spawn, and joined into one zlib stream, so
// the bytes are the same whichever threads did the work.
util::Result<std::vector<std::uint8_t>> encode_png_fast(const Image& img, const Spawn& spawn = {});

// The same PNG as encode_png_fast(decode(jpeg)), written while the JPEG decodes: each band is
// deflated as soon as its rows are there, so the encoding mostly hides behind the decode and the
// full picture is never held. A JPEG turned by its EXIF orientation is decoded whole first.
util::Result<std::vector<std::uint8_t>> png_fast_of_jpeg(std::span<const std::uint8_t> jpeg, const Spawn& spawn = {},
                                                         const Limits& limits = {});

}  // namespace image
