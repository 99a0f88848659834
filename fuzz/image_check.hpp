// What every decoder fuzz target checks of a decoded picture: its buffer holds exactly
// width x height RGBA pixels and its size is within the limit it was decoded under.
#pragma once

#include <string>

#include "check.hpp"
#include "image/codec.hpp"

namespace fuzzcheck {

// Small enough that a picture the limit lets through never trips the fuzzer's memory limit, so
// anything that does is a decoder allocating beyond what it was allowed.
inline constexpr image::Limits kImageLimits{.max_pixels = 1u << 22};

inline std::string size_text(std::uint32_t w, std::uint32_t h) { return std::to_string(w) + " x " + std::to_string(h); }

inline void require_picture(const image::Image& img, std::uint64_t max_pixels, std::string_view what) {
    require(!img.empty(), what, "empty picture");
    require(img.pixels.size() == std::size_t(img.width) * img.height * 4, what, "buffer is not width x height x 4");
    require(std::uint64_t(img.width) * img.height <= max_pixels, what, "picture over the limit: " + size_text(img.width, img.height));
}

}  // namespace fuzzcheck
