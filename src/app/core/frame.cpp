// The per-frame loop. One frame, in this fixed order:
//   texture results; pinned items; canvas input (board mode, no window open) or the focus
//   view's input; motion; painting; overlays or the focus view; the Export, Adjust and Boards
//   windows; the result steps: finder results, finder thumbnails, take_link_fetch,
//   receive_snip, poll_frame_inbox, receive_pdf_pages, request_previews and
//   take_link_preview, the update check, take_export_result, take_palette; poll_watch;
//   the window level; close or autosave.
// Each result step drains its own channel, checks the generation and keeps its own counters
// and timed repaints; the loop only calls it, once per frame, in its place.
#include "app/core/app.hpp"

#include "app/canvas/view.hpp"

#include <algorithm>
#include <cmath>

namespace app {

// While a text is edited the keys are the text field's, also in the frames before the toolkit
// reports that its field has them.
static Input without_keys(const Input& in) {
    Input out = in;
    out.keys.clear();
    out.text.clear();
    out.held.clear();
    out.wants_keyboard = true;
    return out;
}

Effects QuillmereApp::frame(const Input& input, Instant now, Painter* painter, Ui* ui) {
    now_ = now;
    Effects fx;

    // Finished decodes first, so everything this frame draws can use them.
    take_textures();

    // Pinned items first, so hit testing and painting see them where the screen has them.
    view::place_pinned(board.items, board.view);

    // Canvas input while no window takes it, then motion, before anything is painted.
    if (focus) {
        if (!export_open && !boards_open && !focus->closing) focus_input(input, fx);
    } else if (!export_open && !boards_open && !tags_open) {
        handle_input(editing ? without_keys(input) : input, fx);
    }
    update_motion(input, fx);

    if (painter) paint(*painter, input, input.canvas, fx);
    if (!focus)
        board_overlays(input, ui, fx);
    else if (painter)
        paint_focus(*painter, input, input.canvas, fx);

    // (windows, result steps and the watched folder go here, in the order above)

    // Finder thumbnails: the second result step (the finder's search results come first).
    take_thumbs();

    // Window level: the first frame sends the opened board's level.
    if (!level_sent) {
        fx.always_on_top = board.window.always_on_top;
        level_sent = true;
    }
    float opacity = board.window.opacity;
    opacity = std::isfinite(opacity) ? std::clamp(opacity, 0.0f, 1.0f) : 1.0f;
    if (opacity_sent_ != opacity) {
        fx.opacity = opacity;
        opacity_sent_ = opacity;
    }

    if (toast_slot) {
        const auto shown_for = now - toast_slot->shown;
        if (shown_for >= toast_time)
            toast_slot.reset();
        else
            fx.repaint_in(std::chrono::ceil<Millis>(toast_time - std::max(shown_for, Clock::duration(0))));
    }

    if (input.close_requested)
        close(fx);
    else
        autosave(fx);
    return fx;
}

void QuillmereApp::autosave(Effects& fx) {
    if (!dirty_since) return;
    Instant due = *dirty_since + autosave_delay;
    // a save that failed is tried again no sooner than one delay later, not on every frame
    if (failed_save_) due = std::max(due, *failed_save_ + autosave_delay);
    if (now_ >= due) {
        if (!save_now()) fx.repaint_in(autosave_delay);
        return;
    }
    fx.repaint_in(std::chrono::ceil<Millis>(due - now_));
}

void QuillmereApp::close(Effects& fx) {
    // An open editor ends first, as it does before a board switch: a note made a moment ago and
    // left empty must not be written to disk.
    finish_edit();
    // Garbage collection only after a good save: otherwise board.json on disk may still name
    // pictures the failed save meant to drop, or miss ones it meant to add.
    if (save_now()) store.collect_garbage(board);
    fx.close = true;
}

}  // namespace app
