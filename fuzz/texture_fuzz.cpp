// The texture path (a picture fitted into the texture side, with its sampling copy): both whole,
// within their sides, and of the sizes a reduction of the probed size gives.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "image_check.hpp"

namespace {

image::Size fitted(image::Size s, std::uint32_t side) {
    return std::max(s.width, s.height) > side ? image::fit_size(s.width, s.height, side, side) : s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    auto tex = image::decode_texture(bytes, true, fuzzcheck::kImageLimits);
    if (!tex) return 0;
    fuzzcheck::require_picture(tex->texture, fuzzcheck::kImageLimits.max_pixels, "texture");
    fuzzcheck::require(tex->sample.has_value(), "no sampling copy");
    fuzzcheck::require_picture(*tex->sample, fuzzcheck::kImageLimits.max_pixels, "sample");
    auto probed = image::probe(bytes);
    fuzzcheck::require(probed.ok(), "decoded a texture the probe refused", probed.ok() ? "" : probed.error());
    const image::Size t{tex->texture.width, tex->texture.height}, s{tex->sample->width, tex->sample->height};
    fuzzcheck::require(t == fitted(*probed, image::kTextureSide), "texture size is not the fitted probe size",
                       fuzzcheck::size_text(t.width, t.height));
    fuzzcheck::require(s == fitted(t, image::kSampleSide), "sample size is not the fitted texture size",
                       fuzzcheck::size_text(s.width, s.height));
    return 0;
}
