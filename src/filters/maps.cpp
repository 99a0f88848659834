// The detail and squint study views. Both work on a copy of at most 1024 px on the longer side,
// so their cost stops growing with the picture, and scale the result back to the input's size.
#include "filters/bands.hpp"
#include "filters/color.hpp"
#include "filters/filters.hpp"

#include <algorithm>
#include <cmath>

namespace filters {

namespace {

constexpr std::uint32_t work_side = 1024;

// The copy keeps its pixels when the longer side is 1024 or less, so the callers may overwrite it
// freely while the input stays available for its size.
image::Image working_copy(const image::Image& picture) {
    if (std::max(picture.width, picture.height) > work_side) return image::reduce_to_fit(picture, work_side);
    return picture;
}

// Matching sizes mean working_copy did not reduce the picture, so the result is returned without a
// resampling pass that would soften it.
image::Image back_to_size(image::Image result, const image::Image& input) {
    if (result.width == input.width && result.height == input.height) return result;
    return image::resize(result, input.width, input.height, image::Sampling::Triangle);
}

struct Stop {
    float r, g, b;
};
// Channel values in 0..255, spaced evenly over t = 0..4 in detail_map; adding a stop means
// changing the factor 4 and the cap 3 there too.
constexpr Stop stops[5] = {{0, 0, 4}, {87, 16, 110}, {188, 55, 84}, {249, 142, 9}, {252, 255, 164}};

}  // namespace

image::Image detail_map(const image::Image& picture) {
    // An empty picture has to leave here, since count - 1 below would wrap around at zero pixels.
    if (picture.empty()) return picture;
    image::Image work = working_copy(picture);
    const std::size_t w = work.width, h = work.height, count = w * h;
    const float side = static_cast<float>(std::max(work.width, work.height));

    Map light{work.width, work.height, std::vector<float>(count)};
    detail::for_bands(count, 30, [&](std::size_t i0, std::size_t i1) {
        for (std::size_t i = i0; i < i1; ++i) {
            const std::uint8_t* p = work.pixels.data() + i * 4;
            light.values[i] = lightness(p[0], p[1], p[2]) / 100.0f;
        }
    });

    // The blur overwrites its map, so it runs on a copy; light is still needed for the difference
    // from its own blurred version.
    Map fine = light;
    // Both sigmas follow the working size: a side of 1024 gives about 4.1 here and 12.3 for the
    // second blur, which spreads the differences over their surroundings. Small pictures get at
    // least 1.
    blur(fine, std::max(0.004f * side, 1.0f));
    for (std::size_t i = 0; i < count; ++i) fine.values[i] = std::abs(light.values[i] - fine.values[i]);
    blur(fine, std::max(0.012f * side, 1.0f));

    // The 98th percentile is the reference, so a few extreme edges don't wash out the rest.
    std::vector<float> sorted = fine.values;
    const auto at = static_cast<std::size_t>(std::floor(static_cast<float>(count) * 0.98f));
    const std::size_t index = std::min(at, count - 1);
    // Only the element at index has to be in its sorted place, which is cheaper than a full sort.
    // The reordering is why this works on a copy: fine.values must stay in pixel order.
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(index), sorted.end());
    // The lower limit prevents a division by zero when the percentile itself is 0.
    const float divisor = std::max(sorted[index], 0.00001f);

    detail::for_bands(count, 20, [&](std::size_t i0, std::size_t i1) {
        for (std::size_t i = i0; i < i1; ++i) {
            // A ratio of 0.6 gives t = 2.4, so k = 2 and f = 0.4: red is 188 + 61 * 0.4 = 212.4,
            // stored as 212.
            const float t = std::clamp(fine.values[i] / divisor, 0.0f, 1.0f) * 4.0f;
            // At the reference value and above, t is 4; capping k at 3 keeps k + 1 inside the
            // table, and f = 1 then yields the last stop exactly.
            const int k = std::min(static_cast<int>(std::floor(t)), 3);
            const float f = t - static_cast<float>(k);
            const Stop& a = stops[k];
            const Stop& b = stops[k + 1];
            std::uint8_t* p = work.pixels.data() + i * 4;
            p[0] = to_byte(a.r + (b.r - a.r) * f);
            p[1] = to_byte(a.g + (b.g - a.g) * f);
            p[2] = to_byte(a.b + (b.b - a.b) * f);
        }
    });
    return back_to_size(std::move(work), picture);
}

image::Image squint(const image::Image& picture) {
    if (picture.empty()) return picture;
    image::Image work = working_copy(picture);
    // Sigma is 2% of the longer working side, about 20.5 at 1024, so the blur looks equally strong
    // whatever the picture's size.
    blur(work, 0.02f * static_cast<float>(std::max(work.width, work.height)));
    return back_to_size(std::move(work), picture);
}

}  // namespace filters
