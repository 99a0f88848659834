// Card faces: painting of the file and link cards (app::card_faces, in card_faces.cpp) and of
// image slots (app::slots, in slots.cpp), the card kinds whose look is more than a box with
// text. They only paint; they keep no state and change nothing.
#pragma once

#include "app/core/painter.hpp"
#include "board/card_face.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace app::card_faces {

struct Preview {
    TextureId texture = 0;
    float width = 0.0f;  // texture pixels
    float height = 0.0f;
};

// Texture coordinates that fill a box of this shape without distortion, cutting the picture
// at the sides or at top and bottom.
struct UvBox {
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
};
UvBox cover_crop(float box_w, float box_h, float tex_w, float tex_h);

// The text cut to fit max_width on one line, ending in "…" when cut.
std::string one_line(Painter& p, const TextStyle& style, std::string_view text, float max_width);

void draw_card(Painter& p, const Rect& r, const board::CardFace& face, const std::optional<Preview>& preview,
               bool video, float opacity);

}  // namespace app::card_faces

namespace app::slots {

void draw_placeholder(Painter& p, const Rect& r, const std::string& label, bool drop_target, bool editing,
                      float zoom, float opacity);

}  // namespace app::slots
