// exports faces: how the export draws every card that is not a picture: palettes, notes,
// frames, image slots, drawings, and file and link cards. The export keeps its own constants;
// they look like the board's cards but are drawn independently of the canvas painter.
#pragma once

#include "board/model.hpp"
#include "export/raster.hpp"
#include "export/text.hpp"
#include "image/image.hpp"

#include <filesystem>
#include <string>
#include <string_view>

namespace exports {

// Everything a face needs besides its item and rectangle.
struct FaceContext {
    const Font& font;
    float scale = 1;  // pixels per board unit
    std::filesystem::path images_dir;
};

void draw_palette(image::Image& canvas, const FaceContext& ctx, const board::Kind::Palette& palette,
                  const PixelRect& r);
void draw_note(image::Image& canvas, const FaceContext& ctx, const board::Kind::Note& note, const PixelRect& r);
void draw_frame(image::Image& canvas, const FaceContext& ctx, const board::Kind::Frame& frame, const PixelRect& r);
void draw_slot(image::Image& canvas, const FaceContext& ctx, const board::Kind::Placeholder& slot, const PixelRect& r);
// A File or Link card: the video layout for a tall enough video link, else badge or thumbnail
// with title and subtitle.
void draw_card(image::Image& canvas, const FaceContext& ctx, const board::Item& item, const PixelRect& r);
// Any non-picture item by its kind; pictures are drawn by render itself.
void draw_face(image::Image& canvas, const FaceContext& ctx, const board::Item& item, const PixelRect& r);

// The text laid out at `size`, shortened with "…" until it fits `width` (at least one character
// and the ellipsis, which may still be too wide).
Line fit_text(const Font& font, std::string_view text, float width, float size);

// CIE L* of an sRGB colour.
float lightness(board::Rgb color);

}  // namespace exports
