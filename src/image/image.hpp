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

// Big pixel buffers (buffers.cpp). Fresh memory costs a page fault per 4 KB on first touch, which
// for a 45 MB texture can take longer than decoding it; a buffer given back after use is kept for a
// moment and handed to the next big picture, and a fresh one asks the system for huge pages.
// A w x h picture whose bytes are unspecified: the caller writes every one of them.
Image make_unfilled(std::uint32_t w, std::uint32_t h);
// Gives a picture's buffer back for make_unfilled; small ones are simply freed.
void recycle(Image&& img);
// Frees the buffers kept longer than a second (called every frame; make_unfilled and recycle do it too).
void trim_recycled();

// Pixel-exact geometry (ops.cpp). Rectangles are clamped to the picture.
Image crop(const Image& src, std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h);
Image flip_horizontal(const Image& src);
Image quarter_turns(const Image& src, int turns);  // clockwise; any integer, taken modulo 4
Image grayscale(const Image& src);                 // alpha kept

// Resampling (resample.cpp). Channels are resampled independently (straight alpha, no premultiply),
// results rounded half away from zero and clamped to 0..255, so Catmull-Rom overshoot never wraps.
enum class Sampling {
    Box,         // area averaging: each output pixel is the mean of the source area it covers
    Triangle,    // bilinear (tent), widened when shrinking
    CatmullRom,  // bicubic, a = -0.5, widened when shrinking
};

struct Size {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const Size&) const = default;
};

// The size that fits w x h inside box_w x box_h keeping the aspect ratio:
// scale = min(box_w / w, box_h / h), each side round(side * scale), at least 1. Enlarges small sizes.
// A zero side (input or box) gives 0 x 0.
Size fit_size(std::uint32_t w, std::uint32_t h, std::uint32_t box_w, std::uint32_t box_h);

// Exact size; the aspect ratio is not kept. A zero target or an empty source gives an empty picture.
Image resize(const Image& src, std::uint32_t w, std::uint32_t h, Sampling sampling);
// Fit inside box_w x box_h (fit_size); shrinks or enlarges.
Image resize_fit(const Image& src, std::uint32_t box_w, std::uint32_t box_h, Sampling sampling);
// Cover w x h keeping the aspect ratio, then crop the centred w x h part.
Image resize_fill(const Image& src, std::uint32_t w, std::uint32_t h, Sampling sampling);
// Area-average reduction to fit max_side x max_side; a picture whose longer side is at most max_side
// comes back unchanged (a copy).
Image reduce_to_fit(const Image& src, std::uint32_t max_side);

}  // namespace image
