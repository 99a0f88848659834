// The approximate Gaussian blur of the detail and squint views: three box blurs whose widths
// follow "boxes for Gauss", each a horizontal then a vertical running mean with the edge value
// repeated past the border.
#include "filters/bands.hpp"
#include "filters/filters.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

namespace filters {

namespace {

// Running sums: exact integers for bytes, doubles for float maps so long rows don't drift.
template <class T>
using Sum = std::conditional_t<std::is_same_v<T, float>, double, std::uint64_t>;

template <class T>
T mean(Sum<T> sum, std::uint64_t count) {
    if constexpr (std::is_same_v<T, float>) {
        return static_cast<float>(sum / static_cast<double>(count));
    } else {
        // Half away from zero on non-negative sums; a mean of bytes stays within 0..255.
        return static_cast<T>((2 * sum + count) / (2 * count));
    }
}

inline std::size_t clamped(std::int64_t i, std::size_t n) {
    if (i < 0) return 0;
    if (static_cast<std::uint64_t>(i) >= n) return n - 1;
    return static_cast<std::size_t>(i);
}

// One running mean of radius r along `n` samples spaced `stride` elements apart, for `lanes`
// interleaved lanes starting at `in`/`out` (in and out must not overlap).
template <class T>
void run_line(const T* in, T* out, std::size_t n, std::size_t stride, std::size_t lanes, std::int64_t r) {
    const std::uint64_t count = static_cast<std::uint64_t>(2 * r + 1);
    for (std::size_t lane = 0; lane < lanes; ++lane) {
        const T* src = in + lane;
        T* dst = out + lane;
        Sum<T> sum = 0;
        for (std::int64_t j = -r; j <= r; ++j) sum += src[clamped(j, n) * stride];
        for (std::size_t i = 0; i < n; ++i) {
            dst[i * stride] = mean<T>(sum, count);
            const std::int64_t ii = static_cast<std::int64_t>(i);
            sum += src[clamped(ii + r + 1, n) * stride];
            sum -= src[clamped(ii - r, n) * stride];
        }
    }
}

// One box pass over a w x h grid of `channels` interleaved values: rows, then columns.
template <class T>
void box_pass(std::vector<T>& data, std::size_t w, std::size_t h, std::size_t channels, std::int64_t r) {
    std::vector<T> tmp(data.size());
    const std::size_t row = w * channels;
    const std::size_t steps = static_cast<std::size_t>(4);
    detail::for_bands(h, row * steps, [&](std::size_t y0, std::size_t y1) {
        for (std::size_t y = y0; y < y1; ++y) {
            run_line(data.data() + y * row, tmp.data() + y * row, w, channels, channels, r);
        }
    });
    // Columns in blocks, walking down the rows together so memory is read row by row.
    detail::for_bands(w, h * channels * steps, [&](std::size_t x0, std::size_t x1) {
        const std::size_t lanes = (x1 - x0) * channels;
        const T* in = tmp.data() + x0 * channels;
        T* out = data.data() + x0 * channels;
        const std::uint64_t count = static_cast<std::uint64_t>(2 * r + 1);
        std::vector<Sum<T>> sums(lanes, 0);
        for (std::int64_t j = -r; j <= r; ++j) {
            const T* src = in + clamped(j, h) * row;
            for (std::size_t l = 0; l < lanes; ++l) sums[l] += src[l];
        }
        for (std::size_t y = 0; y < h; ++y) {
            T* dst = out + y * row;
            const std::int64_t yy = static_cast<std::int64_t>(y);
            const T* add = in + clamped(yy + r + 1, h) * row;
            const T* sub = in + clamped(yy - r, h) * row;
            for (std::size_t l = 0; l < lanes; ++l) {
                dst[l] = mean<T>(sums[l], count);
                sums[l] += add[l];
                sums[l] -= sub[l];
            }
        }
    });
}

template <class T>
void blur_grid(std::vector<T>& data, std::size_t w, std::size_t h, std::size_t channels, float sigma) {
    if (w == 0 || h == 0) return;
    const auto widths = box_widths(sigma);
    for (int width : widths) box_pass(data, w, h, channels, box_radius(width));
}

}  // namespace

std::array<int, 3> box_widths(float sigma) {
    const float s2 = sigma * sigma;
    const float ideal = std::sqrt(4.0f * s2 + 1.0f);
    // A NaN or absurd sigma still gives a usable width instead of an out-of-range conversion.
    int wl = ideal >= 1.0f ? static_cast<int>(std::min(std::floor(ideal), float(1 << 24))) : 1;
    if (wl % 2 == 0) wl -= 1;
    const int wu = wl + 2;
    const float m = std::round(0.75f * static_cast<float>(wl + 3) - 3.0f * s2 / static_cast<float>(wl + 1));
    std::array<int, 3> out{};
    for (int i = 0; i < 3; ++i) out[static_cast<std::size_t>(i)] = static_cast<float>(i) < m ? wl : wu;
    return out;
}

int box_radius(int width) {
    int r = (width - 1) / 2;
    if (r % 2 == 0) r += 1;
    return r;
}

void blur(image::Image& picture, float sigma) {
    blur_grid(picture.pixels, picture.width, picture.height, 4, sigma);
}

void blur(Map& map, float sigma) { blur_grid(map.values, map.width, map.height, 1, sigma); }

}  // namespace filters
