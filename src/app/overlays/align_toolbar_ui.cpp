// The align toolbar: while two or more movable items are selected and nothing else holds the
// canvas, a bar near the bottom offers the alignment and spacing commands of the Alt keys.
#include "app/core/app.hpp"
#include "app/overlays/controls.hpp"

#include "i18n/i18n.hpp"

#include <variant>

namespace app {

static bool align_toolbar_shown(const QuillmereApp& app) {
    return std::holds_alternative<std::monostate>(app.canvas.drag) && !app.session.editing && !app.canvas.crop_item &&
           app.movable_selection().size() >= 2;
}

void align_toolbar(QuillmereApp& app, const Rect& c, Ui& ui) {
    if (!align_toolbar_shown(app)) return;
    std::optional<Align> align;
    std::optional<Axis> axis;
    ui.begin_panel({.id = "quillmere-align", .centre = controls::align_toolbar_at(c), .pivot = {0.0f, 0.0f},
                    .margin = {10.0f, 7.0f}});
    ui.label(i18n::tr("Align"), {.tone = Tone::SmallWeak});
    for (const auto& b : controls::align_buttons) {
        ui.same_line();
        if (ui.button(i18n::tr(b.label), {.hover = b.hover, .small = true})) align = b.align;
    }
    ui.same_line();
    ui.separator();
    ui.same_line();
    ui.label(i18n::tr("Space"), {.tone = Tone::SmallWeak});
    for (const auto& b : controls::space_buttons) {
        ui.same_line();
        if (ui.button(i18n::tr(b.label), {.hover = i18n::tr(b.hover), .small = true})) axis = b.axis;
    }
    ui.end_panel();
    app.overlays.edges.above(ui.last_panel(), edge_gap);
    if (align) app.align_selection(*align);
    if (axis) app.distribute_selection(*axis);
}

}  // namespace app
