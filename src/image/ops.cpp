// Pixel-exact geometry and the greyscale conversion.
#include <algorithm>
#include <cstring>

#include "image/image.hpp"

namespace image {

// The rectangle is cut to the part inside the picture, so an oversized request shrinks instead of
// failing.
Image crop(const Image& src, std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) {
    x = std::min(x, src.width);
    y = std::min(y, src.height);
    // Needs x already clamped, or the unsigned subtraction would wrap. With width 100, x 90 and w
    // 20 this gives 10; x 150 becomes 100 and leaves 0.
    w = std::min(w, src.width - x);
    h = std::min(h, src.height - y);
    Image out(w, h);
    if (out.empty()) return Image{};
    for (std::uint32_t row = 0; row < h; ++row)
        std::memcpy(out.px(0, row), src.px(x, y + row), std::size_t(w) * 4);
    return out;
}

Image flip_horizontal(const Image& src) {
    Image out(src.width, src.height);
    for (std::uint32_t y = 0; y < src.height; ++y)
        for (std::uint32_t x = 0; x < src.width; ++x)
            std::memcpy(out.px(src.width - 1 - x, y), src.px(x, y), 4);
    return out;
}

Image quarter_turns(const Image& src, int turns) {
    // The remainder of a negative number is negative in C++, so -1 becomes 3 and -4 becomes 0.
    const int t = ((turns % 4) + 4) % 4;
    if (t == 0) return src;
    const std::uint32_t w = src.width, h = src.height;
    Image out = (t == 2) ? Image(w, h) : Image(h, w);
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint8_t* d = nullptr;
            switch (t) {
                // For w 3 and h 2, pixel (0, 0) lands at (1, 0), the top right corner.
                case 1: d = out.px(h - 1 - y, x); break;          // clockwise
                case 2: d = out.px(w - 1 - x, h - 1 - y); break;
                default: d = out.px(y, w - 1 - x); break;         // counter-clockwise
            }
            std::memcpy(d, src.px(x, y), 4);
        }
    }
    return out;
}

Image grayscale(const Image& src) {
    // The copy supplies the alpha bytes, which the loop skips.
    Image out = src;
    const std::size_t n = std::size_t(src.width) * src.height;
    std::uint8_t* p = out.pixels.data();
    for (std::size_t i = 0; i < n; ++i, p += 4) {
        // Rec. 709 weights on the stored values, integer division.
        const auto g = std::uint8_t((1063u * p[0] + 3576u * p[1] + 361u * p[2]) / 5000u);
        // The weights add up to 5000, so white stays 255; pure red gives 271065 / 5000 = 54.
        p[0] = p[1] = p[2] = g;
    }
    return out;
}

}  // namespace image
