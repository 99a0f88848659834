// Filter values, texture keys and the per-pixel filters (grey, value bands, saturation,
// adjustment, colour vision). The blur lives in blur.cpp, detail and squint in maps.cpp.
#include "filters/filters.hpp"

#include "filters/bands.hpp"
#include "filters/color.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <utility>

namespace filters {

namespace {

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
// Spelled out for clang, which builds the fuzz targets and does not deduce aggregates yet.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// Per-pixel loops over whole rows, split across cores for big pictures.
template <class F>
void each_pixel(image::Image& picture, std::size_t cost, F&& fn) {
    const std::size_t row = std::size_t(picture.width) * 4;
    detail::for_bands(picture.height, cost * picture.width, [&](std::size_t y0, std::size_t y1) {
        std::uint8_t* p = picture.pixels.data() + y0 * row;
        std::uint8_t* end = picture.pixels.data() + y1 * row;
        for (; p != end; p += 4) fn(p);
    });
}

std::string key_of_base(const Filter::Base& base, std::string_view name) {
    return std::visit([&](const auto& b) { return Filter{b}.key(name); }, base);
}

int clamp_adjust(std::int8_t v) { return std::clamp<int>(v, -100, 100); }

image::Image apply_base(image::Image picture, const Filter::Base& base) {
    return std::visit([&](const auto& b) { return apply(std::move(picture), Filter{b}); }, base);
}

}  // namespace

// ---- colour vision ----

const Matrix& matrix(Vision v) {
    static const std::array<Matrix, 3> matrices{{
        {{{0.367322f, 0.860646f, -0.227968f}, {0.280085f, 0.672501f, 0.047413f}, {-0.01182f, 0.04294f, 0.968881f}}},
        {{{0.152286f, 1.052583f, -0.204868f}, {0.114503f, 0.786281f, 0.099216f}, {-0.003882f, -0.048116f, 1.051998f}}},
        {{{1.255528f, -0.076749f, -0.178779f}, {-0.078411f, 0.930809f, 0.147602f}, {0.004733f, 0.691367f, 0.3039f}}},
    }};
    return matrices[static_cast<std::size_t>(v)];
}

board::Rgb see(Vision v, board::Rgb color) {
    const Matrix& m = matrix(v);
    const float lin[3] = {decode(color[0]), decode(color[1]), decode(color[2])};
    board::Rgb out{};
    for (std::size_t row = 0; row < 3; ++row) {
        float x = m[row][0] * lin[0] + m[row][1] * lin[1] + m[row][2] * lin[2];
        out[row] = to_byte(encode(std::clamp(x, 0.0f, 1.0f)) * 255.0f);
    }
    return out;
}

void simulate(image::Image& picture, Vision v) {
    const auto& lin = decode_table();
    std::array<std::uint8_t, 4096> enc{};
    for (std::size_t i = 0; i < enc.size(); ++i) enc[i] = to_byte(255.0f * encode(static_cast<float>(i) / 4095.0f));
    const Matrix m = matrix(v);
    each_pixel(picture, 20, [&lin, &enc, m](std::uint8_t* p) {
        const float r = lin[p[0]], g = lin[p[1]], b = lin[p[2]];
        // Results are gathered before any store, so the byte stores can't force reloads mid-pixel.
        std::uint8_t out[3];
        for (std::size_t row = 0; row < 3; ++row) {
            const float x = std::min(std::max(0.0f, m[row][0] * r + m[row][1] * g + m[row][2] * b), 1.0f);
            const float at = x * 4095.0f;
            std::uint32_t i = static_cast<std::uint32_t>(at);  // half away from zero, branch-free
            i += static_cast<std::uint32_t>(at - static_cast<float>(i) >= 0.5f);
            out[row] = enc[i];
        }
        p[0] = out[0];
        p[1] = out[1];
        p[2] = out[2];
    });
}

// ---- filter values ----

std::string Filter::key(std::string_view name) const {
    std::string out(name);
    std::visit(Overloaded{
                   [](const None&) {},
                   [&](const Gray&) { out += "#gray"; },
                   [&](const Analysis& a) {
                       out += '#';
                       out += board::name(a.view);
                   },
                   [&](const Vision& v) {
                       out += '#';
                       out += filters::name(v.deficiency);
                   },
                   [&](const Adjusted& a) {
                       out = key_of_base(a.base, name);
                       out += "#adj" + std::to_string(a.brightness) + ',' + std::to_string(a.contrast) + ',' +
                              std::to_string(a.saturation);
                   },
               },
               value);
    return out;
}

Filter item_filter(const board::Item& item) {
    // the usual case, asked once per picture per frame
    if (item.analysis == board::Analysis::None && !item.grayscale && item.adjust.is_identity()) return Filter::none();
    Filter::Base base = Filter::None{};
    if (item.analysis != board::Analysis::None) {
        base = Filter::Analysis{item.analysis};
    } else if (item.grayscale) {
        base = Filter::Gray{};
    }
    if (!item.adjust.is_identity()) return Filter::adjusted(base, item.adjust);
    return std::visit([](const auto& b) { return Filter{b}; }, base);
}

// ---- per-pixel filters ----

namespace {

// The band of a luminance among n equal lightness bands; a negative product counts as 0.
std::uint32_t band_of(float y, std::uint32_t n) {
    const float nf = static_cast<float>(n);
    const float band = std::floor(lightness_of_luminance(y) / 100.0f * nf);
    return band > 0.0f ? std::min(static_cast<std::uint32_t>(std::min(band, nf)), n - 1) : 0;
}

// The smallest luminance whose band is at least i, searched over the ordered bit patterns of
// non-negative floats.
float band_edge(std::uint32_t i, std::uint32_t n) {
    std::uint32_t lo = 0, hi = std::bit_cast<std::uint32_t>(1.0f);
    while (lo < hi) {
        const std::uint32_t mid = lo + (hi - lo) / 2;
        if (band_of(std::bit_cast<float>(mid), n) >= i) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    return std::bit_cast<float>(lo);
}

}  // namespace

void value_bands(image::Image& picture, std::uint32_t n) {
    if (n == 0) return;
    std::vector<std::uint8_t> tone(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        float l = n > 1 ? 87.0f * static_cast<float>(i) / static_cast<float>(n - 1) + 8.0f : 8.0f;
        tone[i] = gray_byte(l);
    }
    // A cube root per pixel dominates this view, so pixels are sorted into bands by comparing
    // their luminance with the band edges; those within a hair of an edge take the exact path.
    std::vector<float> edges;
    for (std::uint32_t i = 1; i < n; ++i) edges.push_back(band_edge(i, n));
    each_pixel(picture, 12, [&](std::uint8_t* p) {
        const float y = luminance(p[0], p[1], p[2]);
        std::uint32_t band = 0;
        bool near = false;
        for (float e : edges) {
            band += y >= e;
            near |= std::abs(y - e) <= e * 1e-4f;
        }
        if (near) band = band_of(y, n);
        p[0] = p[1] = p[2] = tone[band];
    });
}

void saturation_map(image::Image& picture) {
    // The same quotients as dividing each channel by 255, without a division per channel.
    std::array<float, 256> unit{};
    for (std::size_t i = 0; i < unit.size(); ++i) unit[i] = static_cast<float>(i) / 255.0f;
    each_pixel(picture, 8, [&](std::uint8_t* p) {
        const float r = unit[p[0]], g = unit[p[1]], b = unit[p[2]];
        float mx = std::max({r, g, b}), mn = std::min({r, g, b});
        std::uint8_t s = mx > 0.0f ? to_byte((mx - mn) / mx * 255.0f) : 0;
        p[0] = p[1] = p[2] = s;
    });
}

void adjust(image::Image& picture, int brightness, int contrast, int saturation) {
    if (brightness == 0 && contrast == 0 && saturation == 0) return;
    const float offset = static_cast<float>(brightness) / 100.0f * 128.0f;
    const float c = (100.0f + static_cast<float>(contrast)) / 100.0f;
    const float cf = c * c;
    const float sf = (100.0f + static_cast<float>(saturation)) / 100.0f;
    each_pixel(picture, 12, [&](std::uint8_t* p) {
        const float r = p[0], g = p[1], b = p[2];
        const float luma = 0.299f * r + 0.587f * g + 0.114f * b;
        for (int i = 0; i < 3; ++i) {
            p[i] = to_byte(((static_cast<float>(p[i]) - luma) * sf + luma - 128.0f) * cf + 128.0f + offset);
        }
    });
}

image::Image apply(image::Image picture, const Filter& filter) {
    return std::visit(
        Overloaded{
            [&](const Filter::None&) { return std::move(picture); },
            [&](const Filter::Gray&) { return image::grayscale(picture); },
            [&](const Filter::Analysis& a) {
                switch (a.view) {
                    case board::Analysis::None: break;
                    case board::Analysis::Values3: value_bands(picture, 3); break;
                    case board::Analysis::Values5: value_bands(picture, 5); break;
                    case board::Analysis::Saturation: saturation_map(picture); break;
                    case board::Analysis::Detail: return detail_map(picture);
                    case board::Analysis::Squint: return squint(picture);
                }
                return std::move(picture);
            },
            [&](const Filter::Adjusted& a) {
                adjust(picture, clamp_adjust(a.brightness), clamp_adjust(a.contrast), clamp_adjust(a.saturation));
                return apply_base(std::move(picture), a.base);
            },
            [&](const Filter::Vision& v) {
                simulate(picture, v.deficiency);
                return std::move(picture);
            },
        },
        filter.value);
}

}  // namespace filters
