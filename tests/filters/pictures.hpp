// Small picture builders for the filter tests.
#pragma once

#include "image/image.hpp"

#include <array>
#include <cstdint>
#include <random>

namespace testpic {

using Rgba = std::array<std::uint8_t, 4>;

inline image::Image flat(std::uint32_t w, std::uint32_t h, Rgba c) {
    image::Image img(w, h);
    for (std::size_t i = 0; i < img.pixels.size(); i += 4)
        for (std::size_t k = 0; k < 4; ++k) img.pixels[i + k] = c[k];
    return img;
}

// Calls f once per pixel, row by row from the top, so a callback with state sees a fixed order.
template <class F>
image::Image make(std::uint32_t w, std::uint32_t h, F&& f) {
    image::Image img(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            Rgba c = f(x, y);
            std::uint8_t* p = img.px(x, y);
            for (std::size_t k = 0; k < 4; ++k) p[k] = c[k];
        }
    return img;
}

// One generator draw fills each byte, alpha included, so pixels may be partly or fully
// transparent. The same size and seed give the same picture on every run, which keeps failures
// repeatable.
inline image::Image noise(std::uint32_t w, std::uint32_t h, std::uint32_t seed) {
    std::mt19937 rng(seed);
    image::Image img(w, h);
    for (auto& b : img.pixels) b = static_cast<std::uint8_t>(rng() & 0xff);
    return img;
}

// Returns a copy, so the value stays valid after the image changes or goes away.
inline Rgba at(const image::Image& img, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = img.px(x, y);
    return {p[0], p[1], p[2], p[3]};
}

}  // namespace testpic
