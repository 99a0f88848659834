#include "export/shown.hpp"

#include "board/store.hpp"
#include "image/budget.hpp"
#include "image/codec.hpp"
#include "util/files.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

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

util::Result<image::Image> shown_image(const std::filesystem::path& images_dir, const board::Item& item,
                                       const filters::Filter& filter) {
    // Only a plain name inside the images folder, as the texture cache reads it: a board file from
    // elsewhere must not make an export read "/home/x/private.png" or "../x".
    if (!board::is_plain_file_name(item.file)) return util::error(item.file + ": not a picture of this board");
    auto bytes = util::read_file(images_dir / item.file);
    if (!bytes) return util::error(item.file + ": " + bytes.error());
    const std::span<const std::uint8_t> span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
    // the full-size pixels count against the decode budget until the shown picture is made
    const auto held = image::reserve_decode(span);
    // a picture that leaves the program is whole or not made at all
    auto decoded = image::decode(span, image::Limits{.strict = true});
    if (!decoded) return util::error(item.file + ": " + decoded.error());

    image::Image picture = filters::apply(std::move(decoded).value(), filter);
    if (!is_full(item.crop)) {
        const CropRect r = crop_rect(item.crop, picture.width, picture.height);
        picture = image::crop(picture, r.x, r.y, r.width, r.height);
    }
    if (const int turns = item.rotation & 3; turns != 0) picture = image::quarter_turns(picture, turns);
    if (item.flip_x) picture = image::flip_horizontal(picture);
    return picture;
}

}  // namespace exports
