// Animated GIF frames: at least two, each whole, within the side limit and of one size, with
// delays at least the minimum.
#include <cstddef>
#include <cstdint>
#include <span>

#include "image_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const image::FrameLimits limits{.max_frames = 400, .canvas_bytes = 16u << 20, .total_bytes = 64u << 20,
                                    .max_side = 256, .min_delay = 0.02f};
    auto frames = image::decode_gif_frames(std::span(data, size), limits);
    if (!frames) return 0;
    fuzzcheck::require(frames->size() >= 2 && frames->size() <= limits.max_frames, "frame count out of range");
    const image::Image& first = frames->front().picture;
    for (const image::Frame& f : *frames) {
        fuzzcheck::require_picture(f.picture, 256u * 256u, "frame");
        fuzzcheck::require(f.picture.width == first.width && f.picture.height == first.height, "frames differ in size");
        fuzzcheck::require(f.delay >= limits.min_delay, "delay under the minimum");
    }
    return 0;
}
