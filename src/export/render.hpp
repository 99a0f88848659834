// exports render: a set of board items drawn in software as one flat RGBA picture (the PNG
// export and the copy of several cards), and the export job that writes it into the export
// folder. Runs on any thread; reads nothing but its inputs and the picture files.
#pragma once

#include "board/model.hpp"
#include "export/raster.hpp"
#include "export/text.hpp"
#include "image/image.hpp"
#include "util/result.hpp"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace jobs {
class Pool;
}

namespace exports {

inline constexpr float max_side = 8192.0f;
inline constexpr board::Rgb background{0x1E, 0x1F, 0x22};

// Where the items sit on the picture: the board-unit bounds and the scale.
struct Frame {
    board::Vec2 min;
    board::Vec2 max;
    float scale = 1;  // pixels per board unit, at most 1
    std::uint32_t width = 1, height = 1;
};

// Bounds (captions of pictures included), scale and canvas size; an error when the bounds are
// not finite numbers (a damaged board) or there are no items.
util::Result<Frame> frame_of(const Font& font, std::span<const board::Item> items);
// An item's rectangle on the canvas.
PixelRect item_rect(const Frame& f, const board::Item& item);
// The lines of a picture's caption as the export wraps it (size 15, the card's width in board units).
std::vector<std::string> caption_lines(const Font& font, const board::Item& item);

// The corners the watermark text is drawn at, for a tw x th text at `size` on a wc x hc canvas.
std::vector<board::Vec2> watermark_corners(board::WatermarkPosition position, float wc, float hc, float tw, float th,
                                           float size);
void draw_watermark(image::Image& canvas, const Font& font, const board::Watermark& watermark);

// The items (in board order) on the export background, frames first, then the watermark.
// With a pool, pictures are decoded and scaled on its workers a few at a time; drawing stays in order.
util::Result<image::Image> render(const std::filesystem::path& images_dir, std::span<const board::Item> items,
                                  const board::Watermark& watermark, jobs::Pool* pool = nullptr);

// "YYYY-MM-DD-hhmmss" of whole seconds since 1970 in universal time; earlier instants give the epoch.
std::string time_stamp(std::int64_t seconds);

// The PNG job: render, make the folder, write "quillmere-<stamp>.png" through a temporary name.
// Returns the written path.
util::Result<std::filesystem::path> export_png(const std::filesystem::path& images_dir,
                                               std::span<const board::Item> items, const board::Watermark& watermark,
                                               const std::filesystem::path& export_dir, std::int64_t now_seconds,
                                               jobs::Pool* pool = nullptr);

}  // namespace exports
