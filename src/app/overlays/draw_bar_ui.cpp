// The draw toolbar: the shape and colour of the next mark, Clear, Hide/Show and Done. Clear and
// Done are applied after the toolbar is drawn; the pointer is a crosshair over bare canvas.
#include "app/core/app.hpp"
#include "app/overlays/draw_bar.hpp"
#include "app/paint/marks.hpp"

#include "i18n/i18n.hpp"

#include <algorithm>

namespace app {

namespace {

// Clicks noted while the panel is being drawn, so that draw_toolbar can act on them once it has
// ended.
struct DrawClicks {
    bool clear = false;
    bool done = false;
};

// Exactly the choice equal to the canvas's shape shows as selected, and a click simply replaces
// that shape.
void shape_row(Ui& ui, Canvas& c) {
    for (std::size_t i = 0; i < draw_bar::shapes.size(); ++i) {
        const auto& choice = draw_bar::shapes[i];
        // The first choice starts the panel's line, so only the later ones ask to stay on it.
        if (i > 0) ui.same_line();
        if (ui.selectable(i18n::tr(choice.label), c.draw_shape == choice.shape)) c.draw_shape = choice.shape;
    }
}

void swatch_row(Ui& ui, Canvas& c) {
    for (std::uint8_t i = 0; i < marks::mark_colors.size(); ++i) {
        ui.same_line();
        if (ui.swatch(draw_bar::swatch(i, c.draw_color))) c.draw_color = i;
    }
}

// Hide/Show flips its flag at once because it only changes the canvas state, while Clear and Done
// are just recorded for the caller.
void action_row(Ui& ui, Canvas& c, DrawClicks& clicks) {
    ui.same_line();
    if (ui.button(i18n::tr("Clear"), {.hover = i18n::tr("Remove the drawings on the selected images")}))
        clicks.clear = true;
    ui.same_line();
    // The label is read before the flip, so the frame of the click still shows the old word.
    if (ui.button(i18n::tr(draw_bar::drawings_label(c.drawings_shown)),
                  {.hover = i18n::tr("Show or hide all drawings (Shift+D)")}))
        c.drawings_shown = !c.drawings_shown;
    ui.same_line();
    if (ui.button(i18n::tr("Done"), {.hover = i18n::tr("Esc or D")})) clicks.done = true;
}

}  // namespace

// With nothing selected this clears the whole board, since clear_targets then returns every item's
// id.
static void clear_marks(QuillmereApp& app) {
    auto& items = app.session.board.items;
    const auto targets = draw_bar::clear_targets(items, app.session.selection);
    // Leaves before the checkpoint, so a Clear that would remove nothing adds no checkpoint, shows
    // no toast and does not mark the board dirty.
    if (!draw_bar::has_drawings(items, targets)) return;
    // Must come before the removal, so that the checkpoint still holds the drawings.
    app.checkpoint();
    draw_bar::remove_drawings(items, targets);
    // Removed drawing cards may have been selected; their ids are dropped so the selection names
    // only items that still exist. Items that lost just their marks stay selected.
    std::erase_if(app.session.selection, [&](std::uint64_t id) { return !board::find_item(items, id); });
    app.toast_tr("Drawings cleared");
    app.mark_dirty();
}

// Does nothing outside draw mode. The panel hangs from its top middle, 10 points under the shared
// top edge, which is read before this bar is added to it.
void draw_toolbar(QuillmereApp& app, const Input& in, Ui& ui, Effects& fx) {
    if (!app.canvas.draw_mode) return;
    DrawClicks clicks;
    ui.begin_panel({.id = "quillmere-draw",
                    .centre = {in.canvas.centre().x, app.overlays.edges.top + draw_bar::top_offset},
                    .pivot = {0.5f, 0.0f}});
    shape_row(ui, app.canvas);
    ui.same_line();
    ui.separator();
    swatch_row(ui, app.canvas);
    ui.same_line();
    ui.separator();
    action_row(ui, app.canvas, clicks);
    ui.end_panel();
    // The panel's rectangle is asked for after end_panel; it serves both the shared edges and the
    // pointer test below.
    const Rect bar = ui.last_panel();
    app.overlays.edges.below(bar, 0.0f);

    if (clicks.clear) clear_marks(app);
    // May switch draw mode off, which is why the crosshair test asks for draw_mode again instead
    // of relying on the check at the top.
    if (clicks.done) app.toggle_draw_mode();
    // Over the toolbar, a window or another overlay the pointer stays the toolkit's own.
    if (app.canvas.draw_mode && in.pointer && in.canvas.contains(*in.pointer) && !in.over_panel &&
        !bar.contains(*in.pointer))
        fx.cursor = Cursor::Crosshair;
}

}  // namespace app
