// Colour tools of the board: palette extraction (one background job per selected picture, the
// cards placed under their pictures when the results come in) and the colour picker (the colour
// under the pointer read from the sampling copies, its chip, and the click that copies its code).
// The pure parts are here; the commands are QuillmereApp methods in palettes.cpp and picker.cpp.
#pragma once

#include "app/core/input.hpp"
#include "board/model.hpp"
#include "image/image.hpp"
#include "jobs/channel.hpp"
#include "util/result.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace app {

// The one message of a palette job: the picture it was asked for and its colours, largest
// share first, or the codec's error text.
struct PaletteResult {
    std::uint64_t generation = 0;
    std::uint64_t item = 0;
    util::Result<std::vector<board::Rgb>> colors = std::vector<board::Rgb>{};
};

struct ColorJobs {
    explicit ColorJobs(jobs::Wake wake) : palettes(jobs::make_channel<PaletteResult>(std::move(wake)).receiver) {}
    jobs::Receiver<PaletteResult> palettes;
};

namespace colors {

inline constexpr std::size_t palette_colors = 6;        // P, the menus and the radial menu
inline constexpr std::size_t large_palette_colors = 10;  // Shift+P

// The dominant colours of the picture file inside its crop (fractions of the whole picture).
util::Result<std::vector<board::Rgb>> extract(const std::filesystem::path& picture, const board::Rect4& crop, std::size_t k);

// The card of n colours for the picture at pos with size: as wide as the picture, n square
// stripes, a gap of 0.15 stripe under the picture's bottom edge.
board::Rect4 palette_card(board::Vec2 pos, board::Vec2 size, std::size_t n);

// The colour of a palette card of `colors` drawn in `rect` at point p: stripes along the longer
// side, the first stripe whose rectangle holds p (edges included); none outside or when empty.
std::optional<board::Rgb> palette_at(const std::vector<board::Rgb>& colors, const Rect& rect, board::Vec2 p);

// Where point p of a picture card drawn in `rect` lies in the picture itself (fractions of the
// unrotated, unmirrored, uncropped picture), undoing the mirror, the quarter turns and the crop.
board::Vec2 picture_point(const board::Item& item, const Rect& rect, board::Vec2 p);
// That point's pixel of `sample` (alpha ignored); none for an empty sample.
std::optional<board::Rgb> pixel_at(const image::Image& sample, board::Vec2 fraction);

// "#RRGGBB".
std::string hex(const board::Rgb& c);
// The chip's three lines: the code, hue, saturation and value, and the lightness after the
// translated word `value_word`.
std::string readout(const board::Rgb& c, std::string_view value_word);
// The chip content's top-left corner for content of size `content` next to the pointer: below
// right, flipped to the other side on each axis where the canvas edge is too near.
board::Vec2 chip_corner(const Rect& canvas, board::Vec2 pointer, board::Vec2 content);

}  // namespace colors
}  // namespace app
