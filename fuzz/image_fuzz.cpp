// Whole-file decoding of any picture format, with the header probe: a decoded picture is whole
// and within the limit, and its size is the size the probe reported.
#include <cstddef>
#include <cstdint>
#include <span>

#include "image_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    auto probed = image::probe(bytes);
    auto img = image::decode(bytes, fuzzcheck::kImageLimits);
    if (!img) return 0;
    fuzzcheck::require_picture(*img, fuzzcheck::kImageLimits.max_pixels, "decode");
    fuzzcheck::require(probed.ok(), "decoded a picture the probe refused", probed.ok() ? "" : probed.error());
    fuzzcheck::require(*probed == (image::Size{img->width, img->height}), "probe and decode disagree",
                       fuzzcheck::size_text(probed->width, probed->height) + " vs " +
                           fuzzcheck::size_text(img->width, img->height));
    return 0;
}
