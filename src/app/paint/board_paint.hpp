// Board painting: the pure pieces of QuillmereApp::paint that decide what goes where (dot grid,
// a picture's textured quad, selection outlines, note heights, tag chips, badges, the status
// line), each drawing through app::Painter (board_shapes.cpp). QuillmereApp::paint
// (board_paint.cpp) strings them together in frame order.
#pragma once

#include "app/core/painter.hpp"
#include "board/model.hpp"
#include "filters/filters.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace app {

inline constexpr Color canvas_background = pack(30, 31, 34, 255);

// A card's raw screen rectangle: its pinned rectangle at the canvas corner, else its board
// rectangle under the view.
Rect raw_rect(const board::Item& item, const board::View& view, const Rect& canvas);
// The cards in the order they are drawn: unpinned frames, other unpinned cards, pinned cards.
std::vector<const board::Item*> drawing_order(const std::vector<board::Item>& items);

// ---- Dot grid ----
// Distance between dots: 64 points per board unit at zoom 1, multiplied by 4 until at least 24.
// A zoom that is zero, negative or not a number is read as 1, so the loop always ends.
float grid_spacing(float zoom);
// Dots every spacing, attached to board point (0, 0), across the canvas.
void draw_grid(Painter& p, const Rect& canvas, const board::View& view, float opacity);

// ---- Pictures ----
// The filter a picture is drawn with: the whole-view colour-blind check, else the whole-board
// value mode, else the item's own look.
filters::Filter display_filter(const board::Item& item, std::optional<filters::Vision> vision,
                               std::uint8_t board_values);

// The textured quad of a picture item under its crop, quarter turns and mirror, turned by
// `angle` radians (clockwise on screen) about the rectangle's centre.
struct ImageShape {
    TextureId texture = 0;
    std::array<Vertex, 4> vertices;
};
ImageShape image_shape(TextureId texture, const Rect& q, const board::Item& item, Color tint, float angle);
void draw_image_shape(Painter& p, const ImageShape& shape);

// The full picture rectangle around a cropped one shown in r.
Rect full_picture_rect(const Rect& r, const board::Item& item);
// How long a picture shown in r is on screen: the longer side of its whole, uncropped picture,
// which its texture has to cover.
float picture_length(const Rect& r, const board::Item& item);

// Selection outline, with the resize handle at the bottom-right corner when asked.
void draw_selection(Painter& p, const Rect& s, bool show_handle);

// ---- Notes ----
inline constexpr std::array<std::array<Color, 2>, 5> note_schemes{{
    {opaque(0xF7E27C), opaque(0x282414)},
    {opaque(0xF6B2C4), opaque(0x30161E)},
    {opaque(0xA0CEF6), opaque(0x122234)},
    {opaque(0xAEDEAA), opaque(0x142C16)},
    {opaque(0x2B2D31), opaque(0xE4E4E6)},
}};
// The board height a note of this width needs for its text.
float note_height(TextMeasurer& text, const std::string& note, float width);
// The state of the font note_height measures in (TextMeasurer::font_state).
std::uint64_t note_font(const TextMeasurer& text);

// ---- Overlays of the card pass ----
struct TagChip {
    Rect rect;
    board::Vec2 text_at;
    std::string text;
};
// Chips in one row under k, cut at the first that would pass max(k.x1, k.x0 + 160).
std::vector<TagChip> tag_chips(Painter& p, const Rect& k, const std::vector<std::string>& tags);
void draw_tag_chips(Painter& p, const std::vector<TagChip>& chips);

// Badge centres and glyphs for a locked and/or pinned card shown in s; none when s is too small.
struct Badge {
    board::Vec2 centre;
    const char* glyph;
};
std::vector<Badge> badges(const Rect& s, bool locked, bool pinned);
void draw_badges(Painter& p, const std::vector<Badge>& list);

// The board-wide status line.
struct StatusFacts {
    std::size_t items = 0;
    float opacity = 1.0f;
    bool on_top = false;
    bool draw_mode = false;
    std::optional<filters::Vision> vision;
    std::uint8_t board_values = 0;
    bool cropping = false;
    std::size_t selected = 0;
};
std::string status_line(const StatusFacts& f);

// The text the colour-blind check announces for a deficiency (English key).
const char* vision_text(filters::Vision v);

// The window opacity as painting uses it: 0..1, 1 when not a number.
float usable_opacity(float o);

// The points of the practice clock's arc: `left` is the fraction still to go.
std::vector<board::Vec2> clock_arc(board::Vec2 centre, float r, float left);

// Dashed path along a closed polygon (rectangles here): dash and gap lengths in points.
void dashed_outline(Painter& p, std::span<const board::Vec2> corners, float dash, float gap, Color c, float width);

}  // namespace app
