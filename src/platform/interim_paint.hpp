// platform interim painting: cards as plain rectangles with their text, and the toast, until
// the canvas painter takes over. Reads the application state; changes nothing.
#pragma once

#include "app/app.hpp"
#include "app/painter.hpp"

namespace platform {

void paint_plain(app::Painter& painter, const app::QuillmereApp& app, const app::Rect& canvas);

}  // namespace platform
