// Photo-like JPEGs for tests of the paths that decode at a reduced scale: gradients, blocks and
// fine stripes, so a reduction that is wrong shows; and the EXIF orientation put in front.
#pragma once

#include "image/codec.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace support {

inline image::Image photo(std::uint32_t w, std::uint32_t h) {
    image::Image img(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint8_t* p = img.px(x, y);
            const std::uint32_t block = (x * 5 / w + y * 4 / h) % 3 * 50;
            p[0] = std::uint8_t(std::min(255u, x * 200 / w + block));
            p[1] = std::uint8_t(y * 220 / h);
            p[2] = std::uint8_t((x / 3) % 2 * 60 + 90);
            p[3] = 255;
        }
    return img;
}

// The JPEG with an APP1 EXIF block holding only the orientation (1..8) before its own segments.
inline std::vector<std::uint8_t> with_orientation(const std::vector<std::uint8_t>& jpeg, std::uint8_t orientation) {
    const std::vector<std::uint8_t> tiff{'M', 'M', 0, 0x2A, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1,
                                         0,   orientation, 0, 0, 0, 0, 0, 0};
    const std::size_t len = 2 + 6 + tiff.size();
    std::vector<std::uint8_t> out{0xFF, 0xD8, 0xFF, 0xE1, std::uint8_t(len >> 8), std::uint8_t(len & 0xFF),
                                  'E',  'x',  'i',  'f',  0,                      0};
    out.insert(out.end(), tiff.begin(), tiff.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

// A photo as a JPEG at quality 90, turned by EXIF when orientation is not 1.
inline std::vector<std::uint8_t> photo_jpeg(std::uint32_t w, std::uint32_t h, std::uint8_t orientation = 1) {
    const auto plain = image::encode_jpeg(photo(w, h), 90).value();
    return orientation == 1 ? plain : with_orientation(plain, orientation);
}

}  // namespace support
