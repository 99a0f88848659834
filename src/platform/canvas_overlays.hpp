// platform canvas overlays: the toolkit side of the minimap (its area, with click and drag
// sensing, id "quillmere-minimap") and the loupe's foreground layer. The application decides
// what they show and what a click does (QuillmereApp::minimap_overlay, paint_loupe).
#pragma once

#include "app/core/app.hpp"
#include "platform/imgui_painter.hpp"

namespace platform {

// Press-and-move state of the minimap between frames.
struct MinimapDrag {
    bool pressed = false;
    bool dragging = false;
};

// Board mode only: the minimap, then the loupe over everything.
void canvas_overlays(app::QuillmereApp& app, const app::Input& in, const Fonts& fonts, MinimapDrag& drag,
                     app::Effects& fx);

}  // namespace platform
