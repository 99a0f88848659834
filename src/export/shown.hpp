// The picture of an image item as the board shows it, at the file's full resolution: the picture
// everything that leaves the program as a picture starts from (PNG export, contact sheet, clipboard).
// `export` is a C++ keyword, so the module's namespace is `exports`.
#pragma once

#include "board/model.hpp"
#include "filters/filters.hpp"
#include "image/image.hpp"
#include "util/result.hpp"

#include <filesystem>

namespace exports {

// Reads and decodes images_dir / item.file on every call (no cache), then filter, crop (in the
// unturned picture's fractions), quarter turns, mirror. Errors read "<file>: <reason>".
util::Result<image::Image> shown_image(const std::filesystem::path& images_dir, const board::Item& item,
                                       const filters::Filter& filter);

// The crop rectangle of a w x h picture for crop fractions (x0, y0, x1, y1); never empty for a
// non-empty picture.
struct CropRect {
    std::uint32_t x = 0, y = 0, width = 0, height = 0;
    bool operator==(const CropRect&) const = default;
};
CropRect crop_rect(const board::Rect4& crop, std::uint32_t w, std::uint32_t h);

}  // namespace exports
