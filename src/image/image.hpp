// image::Image: the one picture type of the program, 8-bit RGBA with straight alpha, rows top to
// bottom without padding. Decoders produce it, filters and exports transform it, textures upload it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace image {

struct Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 4 bytes

    Image() = default;
    Image(std::uint32_t w, std::uint32_t h) : width(w), height(h), pixels(std::size_t(w) * h * 4, 0) {}

    bool empty() const { return width == 0 || height == 0; }
    std::uint8_t* px(std::uint32_t x, std::uint32_t y) { return pixels.data() + (std::size_t(y) * width + x) * 4; }
    const std::uint8_t* px(std::uint32_t x, std::uint32_t y) const {
        return pixels.data() + (std::size_t(y) * width + x) * 4;
    }
    bool operator==(const Image&) const = default;
};

// Pixel-exact geometry (ops.cpp). Rectangles are clamped to the picture.
Image crop(const Image& src, std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h);
Image flip_horizontal(const Image& src);
Image quarter_turns(const Image& src, int turns);  // clockwise; any integer, taken modulo 4
Image grayscale(const Image& src);                 // alpha kept

}  // namespace image
