// The overlays over the painted board, drawn in a fixed order each frame in board mode. Each
// one's result is applied before the next is drawn, so a later overlay sees what an earlier one
// changed in the same frame (a search that selects items shows the align toolbar at once).
// Overlays sharing an edge of the canvas stack through overlays.edges, which starts afresh here.
#include "app/core/app.hpp"

namespace app {

void QuillmereApp::board_overlays(const Input& in, Ui* ui, Effects& fx) {
    overlays.edges = {.top = in.canvas.y0, .bottom = in.canvas.y1};
    edit_overlay(*this, in, ui);
    if (ui) {
        finder_window(in, *ui, fx);
        search_bar(*this, *ui, in.canvas);
        draw_toolbar(*this, in, *ui, fx);
    }
    tags_window(in, ui);
    if (!ui) return;
    align_toolbar(*this, in.canvas, *ui);
    radial_menu(*this, in, *ui);
    link_prompt_window(*this, in, *ui);
    minimap_area(*this, *ui, in.canvas, fx);
    help_buttons(*this, in.canvas, *ui);
    zoom_controls(*this, in.canvas, *ui);
    export_notice(*ui, in.canvas);
    paint_loupe(*this, ui->foreground(), in, in.canvas, fx);
    update_banner(*ui, in.canvas, fx);
    unreadable_banner(in, *ui, fx);
    // the help panel makes room under what now sits at the top, and the toast above what sits at
    // the bottom, in the next frame
    if (overlays.edges.top != overlays.top_taken || overlays.edges.bottom != overlays.bottom_taken) {
        overlays.top_taken = overlays.edges.top;
        overlays.bottom_taken = overlays.edges.bottom;
        fx.repaint_in(Millis(0));
    }
}

}  // namespace app
