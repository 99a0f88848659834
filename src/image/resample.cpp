// Separable resampling: a weight table per axis, then for each output row a vertical pass over the
// source rows it needs (one float row) and a horizontal pass of that row. Memory stays at one row
// per thread, so a 48 MP reduction needs no full-size intermediate.
#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

#include "image/image.hpp"

namespace image {
namespace {

struct Taps {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    std::size_t offset = 0;  // into Weights::values
};

struct Weights {
    std::vector<Taps> taps;
    std::vector<float> values;
};

double catmull_rom(double x) {
    x = std::abs(x);
    if (x < 1) return 1.5 * x * x * x - 2.5 * x * x + 1;
    if (x < 2) return -0.5 * x * x * x + 2.5 * x * x - 4 * x + 2;
    return 0;
}

double triangle(double x) {
    x = std::abs(x);
    return x < 1 ? 1 - x : 0;
}

void push(Weights& wt, std::uint32_t first, std::vector<double>& ws) {
    // Drop zero weights at both ends so the inner loops do no useless work.
    std::size_t lo = 0, hi = ws.size();
    while (lo + 1 < hi && ws[lo] == 0) ++lo;
    while (hi > lo + 1 && ws[hi - 1] == 0) --hi;
    double sum = 0;
    for (std::size_t i = lo; i < hi; ++i) sum += ws[i];
    Taps t{first + std::uint32_t(lo), std::uint32_t(hi - lo), wt.values.size()};
    for (std::size_t i = lo; i < hi; ++i) wt.values.push_back(float(sum != 0 ? ws[i] / sum : (i == lo ? 1 : 0)));
    wt.taps.push_back(t);
}

Weights weights(std::uint32_t src, std::uint32_t dst, Sampling sampling) {
    Weights wt;
    wt.taps.reserve(dst);
    const double ratio = double(src) / dst;
    std::vector<double> ws;
    for (std::uint32_t o = 0; o < dst; ++o) {
        ws.clear();
        if (sampling == Sampling::Box) {
            // Source interval [a, b) covered by this output pixel; each source pixel weighs its overlap.
            const double a = o * ratio, b = (o + 1) * ratio;
            const auto first = std::uint32_t(std::min<double>(std::floor(a), src - 1));
            const auto last = std::uint32_t(std::clamp<double>(std::ceil(b), first + 1, src));
            for (std::uint32_t i = first; i < last; ++i)
                ws.push_back(std::max(0.0, std::min<double>(i + 1, b) - std::max<double>(i, a)));
            push(wt, first, ws);
        } else {
            const double scale = std::max(ratio, 1.0);
            const double support = (sampling == Sampling::Triangle ? 1.0 : 2.0) * scale;
            const double centre = (o + 0.5) * ratio;
            const auto first = std::uint32_t(std::clamp<double>(std::floor(centre - support), 0, src - 1));
            const auto last = std::uint32_t(std::clamp<double>(std::ceil(centre + support), first + 1, src));
            for (std::uint32_t i = first; i < last; ++i) {
                const double x = (i + 0.5 - centre) / scale;
                ws.push_back(sampling == Sampling::Triangle ? triangle(x) : catmull_rom(x));
            }
            push(wt, first, ws);
        }
    }
    return wt;
}

inline std::uint8_t to_byte(float v) {
    // Half away from zero for the non-negative range; overshoot (Catmull-Rom) clamps.
    if (!(v > 0)) return 0;
    if (v >= 254.5f) return 255;
    return std::uint8_t(v + 0.5f);
}

// Runs fn(begin, end) over row bands on all cores when the job is big enough to pay for threads.
template <class Fn>
void for_row_bands(std::uint32_t rows, std::size_t work, Fn fn) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const unsigned bands = std::min<std::size_t>({cores, rows, std::max<std::size_t>(1, work / 200'000)});
    if (bands <= 1) {
        fn(0u, rows);
        return;
    }
    std::vector<std::jthread> threads;
    threads.reserve(bands - 1);
    for (unsigned b = 1; b < bands; ++b)
        threads.emplace_back([=] { fn(std::uint32_t(std::uint64_t(rows) * b / bands),
                                      std::uint32_t(std::uint64_t(rows) * (b + 1) / bands)); });
    fn(0u, std::uint32_t(rows / bands));
}

}  // namespace

Size fit_size(std::uint32_t w, std::uint32_t h, std::uint32_t box_w, std::uint32_t box_h) {
    if (w == 0 || h == 0 || box_w == 0 || box_h == 0) return {};
    const double s = std::min(double(box_w) / w, double(box_h) / h);
    auto side = [&](std::uint32_t v, std::uint32_t box) {
        return std::clamp<std::uint32_t>(std::uint32_t(std::round(v * s)), 1, box);
    };
    return {side(w, box_w), side(h, box_h)};
}

Image resize(const Image& src, std::uint32_t w, std::uint32_t h, Sampling sampling) {
    Image out(w, h);
    if (out.empty() || src.empty()) return out;  // nothing to sample: transparent at the asked size
    if (w == src.width && h == src.height) return src;
    const Weights wx = weights(src.width, w, sampling);
    const Weights wy = weights(src.height, h, sampling);
    const std::size_t src_row = std::size_t(src.width) * 4;
    for_row_bands(h, std::size_t(w) * h + std::size_t(h) * src_row, [&](std::uint32_t y0, std::uint32_t y1) {
        std::vector<float> row(src_row);
        for (std::uint32_t y = y0; y < y1; ++y) {
            const Taps& ty = wy.taps[y];
            std::fill(row.begin(), row.end(), 0.0f);
            for (std::uint32_t k = 0; k < ty.count; ++k) {
                const float wk = wy.values[ty.offset + k];
                const std::uint8_t* s = src.pixels.data() + std::size_t(ty.first + k) * src_row;
                float* r = row.data();
                for (std::size_t i = 0; i < src_row; ++i) r[i] += wk * float(s[i]);
            }
            std::uint8_t* d = out.px(0, y);
            for (std::uint32_t x = 0; x < w; ++x, d += 4) {
                const Taps& tx = wx.taps[x];
                const float* r = row.data() + std::size_t(tx.first) * 4;
                const float* wv = wx.values.data() + tx.offset;
                float a0 = 0, a1 = 0, a2 = 0, a3 = 0;
                for (std::uint32_t k = 0; k < tx.count; ++k, r += 4) {
                    a0 += wv[k] * r[0];
                    a1 += wv[k] * r[1];
                    a2 += wv[k] * r[2];
                    a3 += wv[k] * r[3];
                }
                d[0] = to_byte(a0);
                d[1] = to_byte(a1);
                d[2] = to_byte(a2);
                d[3] = to_byte(a3);
            }
        }
    });
    return out;
}

Image resize_fit(const Image& src, std::uint32_t box_w, std::uint32_t box_h, Sampling sampling) {
    const Size s = fit_size(src.width, src.height, box_w, box_h);
    return resize(src, s.width, s.height, sampling);
}

Image resize_fill(const Image& src, std::uint32_t w, std::uint32_t h, Sampling sampling) {
    if (src.empty() || w == 0 || h == 0) return Image(w, h);
    const double s = std::max(double(w) / src.width, double(h) / src.height);
    const auto iw = std::max(w, std::uint32_t(std::round(src.width * s)));
    const auto ih = std::max(h, std::uint32_t(std::round(src.height * s)));
    return crop(resize(src, iw, ih, sampling), (iw - w) / 2, (ih - h) / 2, w, h);
}

Image reduce_to_fit(const Image& src, std::uint32_t max_side) {
    if (std::max(src.width, src.height) <= max_side) return src;
    const Size s = fit_size(src.width, src.height, max_side, max_side);
    return resize(src, s.width, s.height, Sampling::Box);
}

}  // namespace image
