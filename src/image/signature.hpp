// The picture signatures the codec library knows from leading bytes, a wider list than the formats
// this layer decodes (ICO, DDS, Radiance HDR, OpenEXR, QOI, PNM, farbfeld and AVIF too): bytes
// that begin so are taken for a picture, and a picture that cannot be decoded says so later.
#pragma once

#include <cstdint>
#include <span>

namespace image {

bool has_picture_signature(std::span<const std::uint8_t> head);

}  // namespace image
