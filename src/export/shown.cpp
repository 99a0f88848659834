#include "export/shown.hpp"

#include "board/store.hpp"
#include "image/budget.hpp"
#include "image/codec.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <string>

namespace exports {

namespace {

// Half away from zero, then to an unsigned count: NaN and negatives become 0, huge values saturate.
std::uint32_t to_count(float v) {
    const float r = std::round(v);
    if (!(r > 0.0f)) return 0;
    if (r >= 4294967296.0f) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(r);
}

bool is_full(const board::Rect4& c) {
    // Exact comparison on purpose: any other crop, NaN included, is applied.
    return c[0] == 0.0f && c[1] == 0.0f && c[2] == 1.0f && c[3] == 1.0f;
}

}  // namespace

CropRect crop_rect(const board::Rect4& crop, std::uint32_t w, std::uint32_t h) {
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    CropRect r{to_count(crop[0] * fw), to_count(crop[1] * fh), std::max(to_count((crop[2] - crop[0]) * fw), 1u),
               std::max(to_count((crop[3] - crop[1]) * fh), 1u)};
    // A crop starting at or past the far edge keeps the last row or column rather than nothing.
    if (w > 0) r.x = std::min(r.x, w - 1);
    if (h > 0) r.y = std::min(r.y, h - 1);
    r.width = std::min(r.width, w - r.x);
    r.height = std::min(r.height, h - r.y);
    return r;
}

namespace {

util::Result<std::string> picture_file(const std::filesystem::path& images_dir, const board::Item& item) {
    // Only a plain name inside the images folder, as the texture cache reads it: a board file from
    // elsewhere must not make an export read "/home/x/private.png" or "../x".
    if (!board::is_plain_file_name(item.file)) return util::error(item.file + ": not a picture of this board");
    auto bytes = image::read_picture(images_dir / item.file);
    if (!bytes) return util::error(item.file + ": " + bytes.error());
    return bytes;
}

std::span<const std::uint8_t> span_of(const std::string& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

// Filter, crop, turns and mirror of a decoded picture, at whatever scale it was decoded.
image::Image shown_from(image::Image decoded, const board::Item& item, const filters::Filter& filter) {
    image::Image picture = filters::apply(std::move(decoded), filter);
    if (!is_full(item.crop)) {
        const CropRect r = crop_rect(item.crop, picture.width, picture.height);
        picture = image::crop(picture, r.x, r.y, r.width, r.height);
    }
    if (const int turns = item.rotation & 3; turns != 0) picture = image::quarter_turns(picture, turns);
    if (item.flip_x) picture = image::flip_horizontal(picture);
    return picture;
}

// The size of the shown picture at full resolution, from the stored size (upright).
image::Size shown_size(const board::Item& item, image::Size upright) {
    const CropRect r = is_full(item.crop) ? CropRect{0, 0, upright.width, upright.height}
                                          : crop_rect(item.crop, upright.width, upright.height);
    return (item.rotation & 1) ? image::Size{r.height, r.width} : image::Size{r.width, r.height};
}

}  // namespace

util::Result<image::Image> shown_image(const std::filesystem::path& images_dir, const board::Item& item,
                                       const filters::Filter& filter) {
    auto bytes = picture_file(images_dir, item);
    if (!bytes) return util::error(bytes.error());
    const auto span = span_of(*bytes);
    // the full-size pixels count against the decode budget until the shown picture is made
    const auto held = image::reserve_decode(span);
    // a picture that leaves the program is whole or not made at all
    auto decoded = image::decode(span, image::Limits{.strict = true});
    if (!decoded) return util::error(item.file + ": " + decoded.error());
    return shown_from(std::move(decoded).value(), item, filter);
}

util::Result<image::Image> shown_image_within(const std::filesystem::path& images_dir, const board::Item& item,
                                              const filters::Filter& filter, std::uint32_t box_w,
                                              std::uint32_t box_h) {
    auto bytes = picture_file(images_dir, item);
    if (!bytes) return util::error(bytes.error());
    const auto span = span_of(*bytes);
    // From the header: the full-size shown picture's size, the size it gets, and the decode side
    // whose scale still covers that after the crop (0: whole). A header that cannot be read
    // is left to the decoder, whose error is the one to give.
    std::optional<image::Size> target;
    std::uint32_t side = 0;
    if (const auto upright = image::probe(span)) {
        const image::Size full = shown_size(item, *upright);
        if (full.width > 0 && full.height > 0 && (full.width > box_w || full.height > box_h)) {
            target = image::fit_size(full.width, full.height, box_w, box_h);
            const double scale = std::max(double(target->width) / full.width, double(target->height) / full.height);
            // less a hair, so that 0.1225 x 1600 asks for 196 and not 197
            side = static_cast<std::uint32_t>(std::ceil(scale * std::max(upright->width, upright->height) - 1e-6));
        }
    }
    const auto held = image::reserve_covering_decode(span, side);
    auto decoded = image::decode_covering(span, side, image::Limits{.strict = true});
    if (!decoded) return util::error(item.file + ": " + decoded.error());
    image::Image picture = shown_from(std::move(decoded).value(), item, filter);
    if (!target && (picture.width > box_w || picture.height > box_h))
        target = image::fit_size(picture.width, picture.height, box_w, box_h);
    if (!target || (picture.width == target->width && picture.height == target->height)) return picture;
    return image::resize(picture, target->width, target->height, image::Sampling::CatmullRom);
}

}  // namespace exports
