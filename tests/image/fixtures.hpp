// Tiny pictures written by the real libraries, so every decoder is tested on genuine files.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "image/image.hpp"

namespace fixtures {

using Bytes = std::vector<std::uint8_t>;

// A picture whose every pixel differs: R = 40 * x + 10, G = 60 * y + 5, B = 200 - 30 * (x + y), A given.
image::Image distinct(std::uint32_t w, std::uint32_t h, std::uint8_t alpha = 255);
image::Image solid(std::uint32_t w, std::uint32_t h, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                   std::uint8_t a = 255);

Bytes png(const image::Image& img);
// Adam7-interlaced RGBA; sixteen: 16 bits per sample (each 8-bit value v stored as v * 257).
Bytes png_interlaced(const image::Image& img, bool sixteen = false);
// An 8-bit grey PNG of value(x, y), deflated a row at a time so that a picture of any size can be
// made cheaply: big on screen, small on disk when the values repeat.
Bytes grey_png(std::uint32_t w, std::uint32_t h, const std::function<std::uint8_t(std::uint32_t, std::uint32_t)>& value);
Bytes png16_rgb(std::uint32_t w, std::uint32_t h, const std::vector<std::uint16_t>& rgb);
Bytes jpeg(const image::Image& img, int quality = 95);
Bytes progressive_jpeg(const image::Image& img);
Bytes with_exif_orientation(const Bytes& jpeg, int orientation, bool little_endian = false);
Bytes webp_lossless(const image::Image& img);
Bytes tiff(const image::Image& img);  // RGBA, unassociated alpha
// How a TIFF stores its RGBA rows (unassociated alpha).
struct TiffLayout {
    std::uint32_t rows_per_strip = 0;  // 0: the whole picture in one strip
    std::uint32_t tile = 0;            // square tiles of this side instead of strips (a multiple of 16)
    bool lzw = false;
    int orientation = 1;               // the Orientation tag; the rows are stored as given
};
Bytes tiff(const image::Image& img, const TiffLayout& layout);
Bytes webp_lossy(const image::Image& img, float quality = 85);
Bytes tiff16_rgb(std::uint32_t w, std::uint32_t h, const std::vector<std::uint16_t>& rgb);
Bytes bmp24(const image::Image& img);

// One GIF frame: a rectangle of palette indices drawn at (left, top).
struct GifFrame {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<std::uint8_t> indices;
    int disposal = 0;       // 0 unspecified, 1 keep, 2 background, 3 previous
    int delay_cs = 0;       // hundredths of a second
    int transparent = -1;   // palette index, -1 for none
    bool interlaced = false;  // rows are stored in the four-pass order
};
// palette: up to 256 RGB triples.
Bytes gif(int width, int height, const std::vector<std::uint8_t>& palette, const std::vector<GifFrame>& frames);

}  // namespace fixtures
