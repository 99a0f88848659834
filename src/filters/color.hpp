// filters colour helpers: the sRGB transfer curve, CIE lightness and the byte rounding every
// picture filter, palette and colour sample shares. Single-precision floats throughout, so the
// same colour gives the same byte wherever it is computed.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace filters {

// Rounds half away from zero and clamps to 0..255; NaN becomes 0. Branch-free and without
// std::round, which is a library call per channel on the baseline instruction set.
inline std::uint8_t to_byte(float v) {
    const float c = std::min(std::max(0.0f, v), 255.0f);  // max(0, NaN) is 0
    int i = static_cast<int>(c);                            // truncates; c - i is exact here
    i += static_cast<int>(c - static_cast<float>(i) >= 0.5f);
    return static_cast<std::uint8_t>(i);
}

// sRGB byte to linear light.
inline float decode(std::uint8_t c) {
    float v = static_cast<float>(c) / 255.0f;
    return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

// Linear light in 0..1 to sRGB in 0..1.
inline float encode(float x) {
    return x <= 0.0031308f ? 12.92f * x : 1.055f * std::pow(x, 0.41666666f) - 0.055f;
}

// The 256 decoded values, built once; per-pixel loops index it instead of calling pow.
inline const std::array<float, 256>& decode_table() {
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (int i = 0; i < 256; ++i) t[static_cast<std::size_t>(i)] = decode(static_cast<std::uint8_t>(i));
        return t;
    }();
    return table;
}

// The HSV hue in degrees, 0 up to 360, of r, g and b in 0..1; 0 for a grey. One formula for the
// colour picker's readout, the finder's colour words and sorting by colour.
template <class T>
inline T hue(T r, T g, T b) {
    const T mx = std::max({r, g, b}), d = mx - std::min({r, g, b});
    if (!(d > T(0))) return T(0);
    if (mx == r) {
        T h = std::fmod((g - b) / d, T(6));
        if (h < T(0)) h += T(6);
        return T(60) * h;
    }
    if (mx == g) return T(60) * ((b - r) / d + T(2));
    return T(60) * ((r - g) / d + T(4));
}

// CIE L* (0..100) of relative luminance Y.
inline float lightness_of_luminance(float y) {
    return y > 0.008856452f ? 116.0f * std::cbrt(y) - 16.0f : y * 24389.0f / 27.0f;
}

// Relative luminance of an sRGB colour.
inline float luminance(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    const auto& lin = decode_table();
    return 0.2126f * lin[r] + 0.7152f * lin[g] + 0.0722f * lin[b];
}

// CIE L* of an sRGB colour.
inline float lightness(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return lightness_of_luminance(luminance(r, g, b));
}

// The grey byte whose lightness is L.
inline std::uint8_t gray_byte(float l) {
    float y;
    if (l > 8.0f) {
        float f = (l + 16.0f) / 116.0f;
        y = f * f * f;
    } else {
        y = l * 27.0f / 24389.0f;
    }
    return to_byte(std::clamp(encode(y), 0.0f, 1.0f) * 255.0f);
}

}  // namespace filters
