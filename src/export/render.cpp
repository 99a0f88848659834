/*
 * Turns board items into one finished picture and writes it as a PNG. frame_of measures the board
 * and fixes one scale, and item_rect uses that frame to place each item. render draws frames first
 * and then the other items in board order: prepare loads and scales pictures in batches, and draw
 * puts them on the canvas and frees them. The watermark comes last, above everything. Errors
 * travel back as Results, and export_png touches the disk for output after rendering has
 * succeeded.
 */
#include "export/render.hpp"

#include "export/faces.hpp"
#include "export/shown.hpp"
#include "filters/filters.hpp"
#include "i18n/i18n.hpp"
#include "image/codec.hpp"
#include "jobs/pool.hpp"
#include "util/files.hpp"
#include "util/utf8.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <system_error>

namespace exports {

namespace {

// Caption measures are in board units and are multiplied by the scale when drawn. frame_of
// reserves space with the same step and gap, so drawing and measuring must keep sharing them.
constexpr float caption_size = 15.0f;
constexpr float caption_step = 19.5f;
constexpr float caption_gap = 8.0f;
constexpr board::Rgb caption_color{0xCD, 0xCD, 0xCD};

// Round half away from zero to a pixel position; callers have checked the value is finite.
std::int64_t position(float v) { return static_cast<std::int64_t>(std::round(static_cast<double>(v))); }

// A size of at least one pixel: zero, negatives and NaN give 1, and huge values saturate. It works
// in double because the 32-bit limit has no exact float.
std::uint32_t extent(float v) {
    const double r = std::round(static_cast<double>(v));
    if (!(r >= 1.0)) return 1;
    return r >= 4294967295.0 ? std::numeric_limits<std::uint32_t>::max() : static_cast<std::uint32_t>(r);
}

bool finite(board::Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// Frames first, then the rest, each in board order.
std::vector<const board::Item*> drawing_order(std::span<const board::Item> items) {
    // The pointers refer into items, so that storage must stay in place while the list is used.
    // Frames come first so that they lie beneath the cards placed on them.
    std::vector<const board::Item*> order;
    for (const auto& i : items) order.push_back(&i);
    std::stable_partition(order.begin(), order.end(),
                          [](const board::Item* i) { return i->kind.is<board::Kind::Frame>(); });
    return order;
}

// The picture of an image item scaled to exactly its rectangle.
util::Result<image::Image> card_picture(const std::filesystem::path& images_dir, const board::Item& item,
                                        const PixelRect& r) {
    // The item's filter is applied before the resize. An error is passed up through the Result and
    // ends the export in render.
    auto shown = shown_image(images_dir, item, filters::item_filter(item));
    if (!shown) return util::error(shown.error());
    return image::resize(*shown, r.width, r.height, image::Sampling::CatmullRom);
}

void draw_picture_card(image::Image& canvas, const Font& font, const Frame& f, const board::Item& item,
                       const image::Image& picture, const board::Watermark& watermark) {
    // Must be the same rectangle card_picture scaled to, because overlay copies the picture
    // without resizing it.
    const PixelRect r = item_rect(f, item);
    overlay(canvas, picture, r.left, r.top);
    std::vector<board::Mark> marks;
    for (const auto& m : item.marks) marks.push_back(item.local_mark(m));
    draw_marks(canvas, r, marks, f.scale);
    if (watermark.perspective_lines && !item.vanishing.empty()) {
        // Line widths follow the scale within limits: scale 1 gives 1.4 for rays and 2.52 for the
        // horizon; at 0.5 the ray is raised to 1 and the horizon is 1.8.
        const float ray = std::clamp(1.4f * f.scale, 1.0f, 6.0f);
        draw_perspective(canvas, item, r, ray, 1.8f * ray);
    }
    // Lines are broken at the unscaled size and then laid out at the scaled one, so the line count
    // matches what frame_of reserved. At scale 0.5 they start 4 pixels below the picture and
    // follow every 9.75.
    const auto lines = caption_lines(font, item);
    const float s = f.scale;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line line = Line::layout(font, lines[i], caption_size * s);
        line.draw(font, canvas, caption_color, static_cast<float>(r.left),
                  static_cast<float>(r.top) + static_cast<float>(r.height) + caption_gap * s +
                      caption_step * s * static_cast<float>(i),
                  1.0f);
    }
}

// Pictures are decoded at full size, so only a few are held at once.
constexpr std::size_t batch_size = 4;

}  // namespace

// Wraps to the item's width in board units; items other than images and blank captions give no
// lines and so take up no space.
std::vector<std::string> caption_lines(const Font& font, const board::Item& item) {
    if (!item.kind.is<board::Kind::Image>()) return {};
    const std::string_view caption = util::trim(item.caption);
    if (caption.empty()) return {};
    return wrap(font, caption, caption_size, item.size.x);
}

util::Result<Frame> frame_of(const Font& font, std::span<const board::Item> items) {
    if (items.empty()) return util::error("nothing to export");
    constexpr float big = std::numeric_limits<float>::max();
    // The bounds start inside out, so the first item replaces all four.
    Frame f{{big, big}, {-big, -big}};
    for (const auto& item : items) {
        // Checked before the bounds are updated, because comparisons with NaN are false and
        // std::min and std::max would silently pass over it.
        if (!finite(item.pos) || !finite(item.size)) return util::error("an item has no valid place on the board");
        float bottom = item.pos.y + item.size.y;
        // A caption extends the item downwards: two lines add 2 * 19.5 + 8 = 47 units.
        if (const auto n = caption_lines(font, item).size(); n > 0)
            bottom += caption_step * static_cast<float>(n) + caption_gap;
        // Both edges are compared on both sides, so the bounds hold even for a negative size. A
        // sum that overflows to infinity is caught by the check after the loop.
        f.min.x = std::min({f.min.x, item.pos.x, item.pos.x + item.size.x});
        f.min.y = std::min({f.min.y, item.pos.y, bottom});
        f.max.x = std::max({f.max.x, item.pos.x, item.pos.x + item.size.x});
        f.max.y = std::max({f.max.y, item.pos.y, bottom});
    }
    const float w = f.max.x - f.min.x, h = f.max.y - f.min.y;
    // Items far apart can overflow the difference itself.
    if (!std::isfinite(w) || !std::isfinite(h) || !std::isfinite(std::max(w, h) + 64.0f))
        return util::error("the board is too large to export");
    // The 64 units are a margin of 32 on each side. The board is shrunk to fit max_side but not
    // enlarged.
    f.scale = std::min(max_side / (std::max(w, h) + 64.0f), 1.0f);
    f.width = std::min(extent((w + 64.0f) * f.scale), 8192u);
    f.height = std::min(extent((h + 64.0f) * f.scale), 8192u);
    return f;
}

// Adds the 32-unit margin before scaling: an item at the frame's top left corner lands at (16, 16)
// for scale 0.5. Position and size are rounded separately, so equal items get equal pixel sizes
// wherever they stand.
PixelRect item_rect(const Frame& f, const board::Item& item) {
    const float s = f.scale;
    return {position((item.pos.x - f.min.x + 32.0f) * s), position((item.pos.y - f.min.y + 32.0f) * s),
            extent(item.size.x * s), extent(item.size.y * s)};
}

std::vector<board::Vec2> watermark_corners(board::WatermarkPosition position, float wc, float hc, float tw, float th,
                                           float size) {
    using P = board::WatermarkPosition;
    // The distance from the canvas edges. With size 22.5 it is 18, so a text of 200 by 27 at the
    // bottom right of a 1000 by 500 canvas starts at (782, 455).
    const float m = 0.8f * size;
    switch (position) {
        case P::TopLeft: return {{m, m}};
        case P::TopRight: return {{wc - tw - m, m}};
        case P::BottomLeft: return {{m, hc - th - m}};
        case P::BottomRight: return {{wc - tw - m, hc - th - m}};
        case P::Center: return {{(wc - tw) / 2.0f, (hc - th) / 2.0f}};
        case P::Tiled: break;
    }
    std::vector<board::Vec2> corners;
    const float step_x = tw + 3.0f * size;
    // A text of no height or width would never leave the canvas.
    if (!(th > 0.0f) || !(step_x > 0.0f)) return corners;
    int row = 0;
    // Rows start one text height above the canvas and are three heights apart. Even rows begin
    // half a step to the left, odd ones at 0, which staggers the copies: a step of 267.5 gives
    // starts of -133.75 and 0.
    for (float y = -th; y < hc; y += 3.0f * th, ++row)
        for (float x = row % 2 == 0 ? -step_x / 2.0f : 0.0f; x < wc; x += step_x) corners.push_back({x, y});
    return corners;
}

void draw_watermark(image::Image& canvas, const Font& font, const board::Watermark& watermark) {
    const std::string_view text = util::trim(watermark.text);
    if (text.empty()) return;
    const float wc = static_cast<float>(canvas.width), hc = static_cast<float>(canvas.height);
    // 4.5 percent of the shorter side, but at least 14: a side of 500 gives 22.5, and 300 gives
    // 13.5, raised to 14.
    const float size = std::max(std::min(wc, hc) * 0.045f, 14.0f);
    const Line line = Line::layout(font, text, size);
    // NaN counts as fully opaque, since the clamp would pass it on. The lower limit keeps a
    // watermark that has text visible.
    const float opacity = std::isnan(watermark.opacity) ? 1.0f : std::clamp(watermark.opacity, 0.1f, 1.0f);
    const float d = std::max(size / 16.0f, 1.0f);
    for (const board::Vec2 c : watermark_corners(watermark.position, wc, hc, line.width, line.height, size)) {
        // The dark copy, shifted down and right, must come before the white one; together they
        // stay readable on light and dark pictures.
        line.draw(font, canvas, {0, 0, 0}, c.x + d, c.y + d, 0.55f * opacity);
        line.draw(font, canvas, {255, 255, 255}, c.x, c.y, opacity);
    }
}

util::Result<image::Image> render(const std::filesystem::path& images_dir, std::span<const board::Item> items,
                                  const board::Watermark& watermark, jobs::Pool* pool) {
    const Font font = Font::builtin();
    // Measured before the canvas is allocated, so an empty or oversized board ends here.
    auto framed = frame_of(font, items);
    if (!framed) return util::error(framed.error());
    const Frame f = *framed;

    image::Image canvas(f.width, f.height);
    // Makes the canvas opaque, which the later blending relies on, as it leaves alpha alone.
    fill_rect(canvas, {0, 0, f.width, f.height}, background);
    // ctx keeps a reference to font, so font must live as long as ctx.
    const FaceContext ctx{font, f.scale, images_dir};
    const auto order = drawing_order(items);

    // One slot per item in drawing order. An empty slot means the item is not a picture and goes
    // to draw_face; a filled one holds either the picture or its error.
    std::vector<std::optional<util::Result<image::Image>>> pictures(order.size());
    // Writes no slot but its own and otherwise just reads, so calls for different items do not
    // interfere.
    auto prepare = [&](std::size_t i) {
        const board::Item& item = *order[i];
        if (item.kind.is<board::Kind::Image>()) pictures[i] = card_picture(images_dir, item, item_rect(f, item));
    };
    std::optional<std::string> failed;
    // Draws one batch in order, because later items cover earlier ones. On a picture that failed
    // it keeps the message in failed and returns false; render checks failed afterwards and
    // returns no partly drawn canvas.
    auto draw = [&](std::size_t first, std::size_t count) {
        for (std::size_t i = first; i < first + count; ++i) {
            const board::Item& item = *order[i];
            if (!pictures[i]) {
                draw_face(canvas, ctx, item, item_rect(f, item));
                continue;
            }
            if (!*pictures[i]) {
                failed = pictures[i]->error();
                return false;
            }
            draw_picture_card(canvas, font, f, item, pictures[i]->value(), watermark);
            pictures[i].reset();  // only a batch of full-size pictures is held at once
        }
        return true;
    };
    jobs::run_batches(pool, order.size(), batch_size, prepare, draw);
    if (failed) return util::error(*failed);
    draw_watermark(canvas, font, watermark);
    return canvas;
}

// Formats seconds since 1970 as a UTC date and time without colons, for use in a file name.
// Negative input is treated as 0 and gives 1970-01-01-000000.
std::string time_stamp(std::int64_t seconds) {
    if (seconds < 0) seconds = 0;
    const std::int64_t days = seconds / 86400, secs = seconds % 86400;
    // Civil-from-days: proleptic Gregorian, eras of 400 years starting on 0000-03-01.
    const std::int64_t z = days + 719468;
    const std::int64_t era = z / 146097;
    const std::int64_t doe = z - era * 146097;
    // Year within the era, with leap days taken out. Day 11016 gives z 730484, era 4 and doe
    // 146096, hence yoe 399 and doy 365; mp is then 11, day 29 and month 2, which is 2000-02-29.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the March-based year before, so they get one year added.
    const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    char out[64];
    std::snprintf(out, sizeof out, "%04lld-%02lld-%02lld-%02lld%02lld%02lld", static_cast<long long>(year),
                  static_cast<long long>(month), static_cast<long long>(day), static_cast<long long>(secs / 3600),
                  static_cast<long long>(secs / 60 % 60), static_cast<long long>(secs % 60));
    return out;
}

util::Result<std::filesystem::path> export_png(const std::filesystem::path& images_dir,
                                               std::span<const board::Item> items, const board::Watermark& watermark,
                                               const std::filesystem::path& export_dir, std::int64_t now_seconds,
                                               jobs::Pool* pool) {
    // Rendering comes first, so a failed export does not even create the folder.
    auto canvas = render(images_dir, items, watermark, pool);
    if (!canvas) return util::error(canvas.error());
    std::error_code ec;
    std::filesystem::create_directories(export_dir, ec);
    if (ec) return util::error(ec.message());
    auto png = image::encode_png(*canvas);
    if (!png) return util::error(png.error());
    const std::filesystem::path target = export_dir / ("quillmere-" + time_stamp(now_seconds) + ".png");
    // A view of the encoded bytes without a copy; png must stay alive until the write is done.
    const std::string_view bytes(reinterpret_cast<const char*>(png->data()), png->size());
    // The bytes go through a temporary path beside the target name, so a failed write does not
    // leave half a picture under the final name.
    if (auto written = util::write_file_atomic(target, bytes, util::unique_tmp_path(target)); !written)
        return util::error(std::string(i18n::tr(written.error())));
    return target;
}

}  // namespace exports
