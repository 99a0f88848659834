// The minimap's area on the Ui: where the pointer on it is read and what it is painted into.
#include "app/core/app.hpp"
#include "app/overlays/minimap.hpp"

namespace app {

void minimap_area(QuillmereApp& app, Ui& ui, const Rect& canvas, Effects& fx) {
    if (!app.settings.minimap || app.session.board.items.empty()) return;
    const auto plan = minimap::plan(app.session.board.items, app.session.board.view, canvas, app.overlays.minimap_world);
    if (!plan) return;
    // in a window too low for both, the help panel the user asked for wins
    if (const auto& h = app.overlays.help_rect;
        h && h->x0 < plan->area.x1 && plan->area.x0 < h->x1 && h->y0 < plan->area.y1 && plan->area.y0 < h->y1)
        return;
    const AreaPointer pointer = ui.area("quillmere-minimap", plan->area);
    app.minimap_overlay(ui.area_painter(), canvas, pointer, fx);
}

}  // namespace app
