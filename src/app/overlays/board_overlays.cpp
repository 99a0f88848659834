// The overlays over the painted board, drawn in a fixed order each frame in board mode: the
// in-place text editor, the Tags window, the Find more window, the radial menu, the link
// prompt, the minimap, the export notice,
// the update banner, the unreadable-board banner, and the loupe over everything. Each one's
// result is applied before the next is drawn, so a later
// overlay sees what an earlier one changed.
#include "app/core/app.hpp"

namespace app {

void QuillmereApp::board_overlays(const Input& in, Ui* ui, Effects& fx) {
    overlays.edges = {.top = in.canvas.y0, .bottom = in.canvas.y1};
    edit_overlay(in, ui);
    tags_window(in, ui);
    if (!ui) return;
    finder_window(in, *ui, fx);
    radial_menu(in, *ui);
    link_prompt_window(in, *ui);
    minimap_area(*ui, in.canvas, fx);
    export_notice(*ui, in.canvas);
    update_banner(*ui, in.canvas, fx);
    unreadable_banner(in, *ui, fx);
    paint_loupe(ui->foreground(), in, in.canvas, fx);
}

}  // namespace app
