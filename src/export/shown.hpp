// The picture of an image item as the board shows it, at the file's full resolution: the picture
// everything that leaves the program as a picture starts from (PNG export, contact sheet, clipboard).
// `export` is a C++ keyword, so the module's namespace is `exports`.
#pragma once

#include "board/model.hpp"
#include "filters/filters.hpp"
#include "image/image.hpp"
#include "util/result.hpp"

#include <cstdint>
#include <filesystem>

namespace exports {

// Reads and decodes images_dir / item.file on every call (no cache), then filter, crop (in the
// unturned picture's fractions), quarter turns, mirror. Errors read "<file>: <reason>".
util::Result<image::Image> shown_image(const std::filesystem::path& images_dir, const board::Item& item,
                                       const filters::Filter& filter);

// shown_image made to fit box_w x box_h when it is larger (never enlarged): the size resize_fit
// gives the full-size shown picture, pixels close to its Catmull-Rom reduction. A JPEG is decoded
// at the smallest DCT scale that still covers that size, so its full-size picture never exists;
// other formats are decoded whole first. Same errors as shown_image.
util::Result<image::Image> shown_image_within(const std::filesystem::path& images_dir, const board::Item& item,
                                              const filters::Filter& filter, std::uint32_t box_w,
                                              std::uint32_t box_h);

// The crop rectangle of a w x h picture for crop fractions (x0, y0, x1, y1); never empty for a
// non-empty picture.
struct CropRect {
    std::uint32_t x = 0, y = 0, width = 0, height = 0;
    bool operator==(const CropRect&) const = default;
};
CropRect crop_rect(const board::Rect4& crop, std::uint32_t w, std::uint32_t h);

}  // namespace exports
