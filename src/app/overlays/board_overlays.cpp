// The overlays over the painted board, drawn in a fixed order each frame in board mode: the
// in-place text editor, the minimap, and the loupe over everything. Each one's result is applied
// before the next is drawn, so a later overlay sees what an earlier one changed.
#include "app/core/app.hpp"

#include "app/overlays/minimap.hpp"

namespace app {

void QuillmereApp::board_overlays(const Input& in, Ui* ui, Effects& fx) {
    edit_overlay(in, ui);
    if (!ui) return;
    minimap_area(*ui, in.canvas, fx);
    paint_loupe(ui->foreground(), in, in.canvas, fx);
}

void QuillmereApp::minimap_area(Ui& ui, const Rect& canvas, Effects& fx) {
    if (!settings.minimap || session.board.items.empty()) return;
    const auto plan = minimap::plan(session.board.items, session.board.view, canvas, overlays.minimap_world);
    if (!plan) return;
    const AreaPointer pointer = ui.area("quillmere-minimap", plan->area);
    minimap_overlay(ui.area_painter(), canvas, pointer, fx);
}

}  // namespace app
