// The per-frame loop. One frame, in this fixed order:
//   texture results; the board's own file work (saves, the board being loaded, board files, a
//   board another window let go of); the drops and pastes made while the board was loading,
//   once it has;
//   pinned items; the files dropped in this frame, whatever shows over the board (or held for
//   the board on its way); the canvas's input (board mode) or the focus view's, unless
//   a window takes it, and the context menu it opens; motion; painting of the board, then its
//   overlays (board mode) or the focus view; the Export, Adjust and Boards windows; the toast
//   over them; dialog answers; background results in their fixed order (search results,
//   thumbnails, imported pictures, sort measures, pasted pictures, link fetches, the snip,
//   grabbed frames, the surprise pick, PDF pages, link previews (starting new ones first), the
//   update check, export and copy results, palettes); the watched folder's poll; the window
//   title, level and opacity; the toast's time; the step of a board being left (core/closing.cpp),
//   then autosave unless the window closes.
#include "app/core/app.hpp"

#include "app/core/view.hpp"
#include "app/core/commands.hpp"
#include "app/overlays/editor.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

namespace app {

// While a text is edited the keys are the text field's, also in the frames before the toolkit
// reports that its field has them; only the search key still reaches the canvas, and ends the edit.
static Input without_keys(const Input& in) {
    Input out = in;
    std::erase_if(out.keys, [](const KeyEvent& k) { return command_for(Context::Canvas, k) != Command::Search; });
    out.text.clear();
    out.held.clear();
    out.wants_keyboard = true;
    return out;
}

static bool escape_pressed(const Input& in) {
    return std::any_of(in.keys.begin(), in.keys.end(),
                       [](const KeyEvent& k) { return k.key == Key::Escape && k.pressed; });
}

// The canvas and the focus view see Escape only when nothing above them takes it.
static Input without_escape(const Input& in) {
    Input out = in;
    std::erase_if(out.keys, [](const KeyEvent& k) { return k.key == Key::Escape; });
    return out;
}

static EscapeTo escape_receiver(const QuillmereApp& app) {
    return app::escape_receiver({.context_menu = app.overlays.context.shown,
                                 .editing = app.session.editing.has_value(),
                                 .boards = app.windows.boards.has_value(),
                                 .adjust = app.windows.adjust.has_value(),
                                 .exports = app.windows.exports.has_value(),
                                 .tags = app.windows.tags.has_value(),
                                 .finder = app.windows.finder.has_value() && !app.focus,
                                 .link_prompt = app.overlays.link_prompt.has_value() && !app.focus,
                                 .search = app.overlays.search.has_value() && !app.focus});
}

// While the notes of a board that just landed are still being measured, their heights change
// frame after frame: the board is written once they are all measured, not again and again.
static void autosave(QuillmereApp& app, Effects& fx, bool measuring) {
    if (!app.session.dirty_since || measuring) return;
    Instant due = *app.session.dirty_since + autosave_delay;
    // a save that failed is tried again no sooner than one delay later, not on every frame
    if (app.session.failed_save) due = std::max(due, *app.session.failed_save + autosave_delay);
    if (app.now() >= due) {
        if (!app.save_now()) fx.repaint_in(autosave_delay);
        return;
    }
    fx.repaint_in(std::chrono::ceil<Millis>(due - app.now()));
}

Effects QuillmereApp::frame(const Input& raw_input, Instant now, Painter* painter, Ui* ui) {
    now_ = now;
    Effects fx;
    overlays.escape = escape_pressed(raw_input) ? escape_receiver(*this) : EscapeTo::None;
    std::optional<Input> stripped;
    if (overlays.escape != EscapeTo::None && overlays.escape != EscapeTo::Canvas) stripped = without_escape(raw_input);
    const Input& input = stripped ? *stripped : raw_input;

    // Finished decodes first, so everything this frame draws can use them; then the board's
    // own file work (a save's outcome, the board being loaded, an unpacked board file).
    take_textures();
    take_board_io();
    take_over_board(fx);
    run_held_input();

    // Pinned items first, so hit testing and painting see them where the screen has them.
    view::place_pinned(session.board.items, session.board.view);

    // A drop lands before this frame's keys act; the toolkit has told its source it is done, so
    // no window showing may leave it untaken. Then canvas input while no window takes it, then
    // motion, before anything is painted.
    take_drop(input);
    // an edit's field that does not hold the keyboard yet is not given this frame's typing
    if (session.editing) editor::keep_typed(*session.editing, input);
    if (focus) {
        if (!windows.takes_input() && !windows.asking && !focus->closing && !leaving) focus_input(input, fx);
    } else if (canvas_takes_input()) {
        handle_input(session.editing ? without_keys(input) : input, fx);
        open_context(input);
    } else if ((session.loading || leaving) && !closing()) {
        hold_while_loading(input);
    }
    // The input of this frame came before the close request (the shell takes no events after it),
    // so it has acted; from here on a close takes no new input.
    if (raw_input.close_requested && !closing()) begin_close();
    if (!closing()) context_menu(input, ui, fx);
    update_motion(input, fx);

    // notes left unmeasured (a large board just landed) are measured over the next frames
    const bool measuring = painter && layout_notes(*painter, input.canvas);
    if (measuring) fx.repaint_in(Millis(0));
    if (painter) paint(*painter, input, input.canvas, fx);
    // nothing over a board that is still on its way, nor over one being left: nothing is to be started
    if (!focus && !session.loading && !leaving)
        board_overlays(input, ui, fx);
    else if (focus && painter)
        paint_focus(*painter, input, input.canvas, fx);

    if (!closing()) {
        export_dialog(input, ui);
        adjust_window(input, ui);
        boards_window(input, ui, fx);
    }
    // over every window, so a message about what a window did is never hidden behind it
    if (overlays.toast && ui)
        paint_toast(ui->foreground(), input.canvas, fx);
    else if (overlays.toast && painter)
        paint_toast(*painter, input.canvas, fx);
    const std::optional<Toast> painted_toast = overlays.toast;
    take_dialog_answers();

    // Background results, in their fixed order, each step draining its own channel. What would
    // land on a board that is still loading waits in its channel until it is there.
    take_finder_results();
    take_thumbs();
    if (!session.loading) {
        take_imports(fx);  // pictures stored on the pool
        take_sort(fx);     // pictures measured on the pool
        take_clipboard_answers(fx);  // what the clipboard answered, or questions given up on
        take_pastes();     // clipboard pictures made ready
        take_link_fetches(input, fx);
        // What arrives while the window is minimised is placed for the canvas it will show again.
        const Rect placing = imports.placing_canvas(input.canvas);
        receive_snip(placing, fx);
        if (!leaving) take_frames(placing, fx);  // it looks into the inbox: new work
        take_surprise();
        receive_pdf_pages(placing, fx);
        if (!closing()) request_previews();
        take_link_previews();
    }
    take_updates(fx);
    take_exports();
    if (!session.loading) {
        take_palettes();
        if (!leaving) poll_watch(fx);
    }

    if (title) fx.title = std::exchange(title, std::nullopt);

    // Window level: the first frame sends the opened board's level.
    if (!session.level_sent) {
        fx.always_on_top = session.board.window.always_on_top;
        session.level_sent = true;
    }
    float opacity = session.board.window.opacity;
    opacity = std::isfinite(opacity) ? std::clamp(opacity, 0.0f, 1.0f) : 1.0f;
    if (session.opacity_sent != opacity) {
        fx.opacity = opacity;
        session.opacity_sent = opacity;
    }

    if (overlays.toast) {
        const auto shown_for = now - overlays.toast->shown;
        const bool painted = painted_toast && painted_toast->text == overlays.toast->text &&
                             painted_toast->shown == overlays.toast->shown;
        if (shown_for >= toast_time)
            overlays.toast.reset();
        else if (!painted)  // said by a step after the painting: shown by the next frame, not at its end
            fx.repaint_in(Millis(0));
        else
            fx.repaint_in(std::chrono::ceil<Millis>(toast_time - std::max(shown_for, Clock::duration(0))));
    }

    if (leaving)
        leave_step(fx);
    if (!closing()) autosave(*this, fx, measuring);
    return fx;
}

}  // namespace app
