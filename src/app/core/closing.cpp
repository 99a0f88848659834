// Leaving a board, frame by frame: begin_close when the close request comes, switch_board for
// another board; leave_step at the end of every frame after either. While they wait, the loop
// goes on taking results and painting, and one toast says what is being finished.
#include "app/core/closing.hpp"

#include "app/core/app.hpp"
#include "i18n/i18n.hpp"

#include <algorithm>

namespace app {

Finishing finishing(const InFlight& f) {
    if (f.pictures) return Finishing::Pictures;
    if (f.sorting) return Finishing::Sorting;
    if (f.board_file) return Finishing::BoardFile;
    if (f.unpacking) return Finishing::Unpacking;
    if (f.writes) return Finishing::Board;
    return Finishing::Nothing;
}

Finishing finishing_on_board(const InFlight& f) {
    return finishing({.pictures = f.pictures, .sorting = f.sorting});
}

std::string_view finishing_text(Finishing f) {
    switch (f) {
    case Finishing::Nothing: break;
    case Finishing::Pictures: return i18n::tr("Adding pictures…");
    case Finishing::Sorting: return i18n::tr("Sorting pictures…");
    case Finishing::BoardFile: return i18n::tr("Saving the board file…");
    case Finishing::Unpacking: return i18n::tr("Stopping the board file being opened…");
    case Finishing::Board: return i18n::tr("Saving the board…");
    }
    return {};
}

bool finishes_while_closing(DialogPurpose purpose) {
    return purpose == DialogPurpose::SaveBoardFile || purpose == DialogPurpose::ContactSheet ||
           purpose == DialogPurpose::ExportFolder;
}

// What the user started on this board that has not come back yet. A board still loading has
// nothing of its own in flight but the drops and pastes made meanwhile: they land once it has.
static InFlight in_flight(const QuillmereApp& app) {
    InFlight f;
    if (app.session.loading) {
        f.pictures = !app.session.held.empty();
    } else {
        const std::uint64_t board = app.session.generation;
        const auto& pending = app.imports.importing.pending;
        f.pictures = app.imports.pastes.pending.on(board) || app.imports.pdfs.pending.on(board) ||
                     std::any_of(pending.begin(), pending.end(),
                                 [&](const auto& p) { return p.second.generation == board; });
        const auto& sort = app.canvas.sorting.pending;
        f.sorting = sort && jobs::is_current(sort->generation, board);
    }
    f.board_file = app.board_io.files_saving > 0;
    f.unpacking = app.board_io.files_opening > 0;
    f.writes = app.board_io.writing();
    return f;
}

// What the destination waits for: a close for everything, a switch for this board's own work.
static Finishing waiting_for(const QuillmereApp& app) {
    const InFlight f = in_flight(app);
    return app.leaving->closes() ? finishing(f) : finishing_on_board(f);
}

void QuillmereApp::begin_close() {
    // The close wins over a switch waiting: the window ends on this board, so what was dropped or
    // pasted for the other one lands here, where it is saved. What a pick of the other board
    // would have shown there goes with it.
    std::vector<HeldInput> held;
    if (leaving) held = std::move(leaving->held);
    leaving = Leaving{.started = now_};
    // An open editor ends first, as it does before a board switch: a note made a moment ago and
    // left empty must not be written to disk.
    finish_edit();
    // a dialog left showing would hold the close until someone answers it, maybe no one
    dismiss_dialog();
    overlays.context.shown = false;
    board_io.stop_unpacks->store(true);
    finding.stop->request();  // its answer would be dropped anyway
    imports.pdfs.stop->request();  // no further page: the pages drawn so far land
    run_held(std::move(held));
}

bool QuillmereApp::switch_waits() const {
    return !session.loading && finishing_on_board(in_flight(*this)) != Finishing::Nothing;
}

// Puts up the toast naming what the wait is for, unless another message came since the
// wait's last one (a board file's outcome is worth its moment).
static void tell(QuillmereApp& app, std::string& told, Finishing what) {
    const std::string text(finishing_text(what));
    const bool first = told.empty();
    if (!first && app.overlays.toast && app.overlays.toast->text != told) return;
    if (!app.overlays.toast || app.overlays.toast->text != text) app.toast(text);
    told = text;
}

// The one ending of a board being left. The save is handed to the worker; the garbage collection
// runs there after it, and only when that write worked: otherwise board.json on disk may still
// name pictures the failed save meant to drop, or miss ones it meant to add. A window that
// closes goes on showing its board until the writes are done; a switch lets go of it.
void QuillmereApp::end_board() {
    finish_edit();        // a picture that landed meanwhile may have begun one
    give_back_watched();  // any still on their way, so the poll finds them on the board's next opening
    if (session.loading) return;  // nothing of a board not yet read is written
    keep_fetched_links();
    (void)save_now();  // a failed save says so in its toast; the switch goes on
    if (session.dirty_since || !session.store.keeps_changes()) return;  // such a store collects nothing
    const bool stays = leaving->closes();
    auto store = std::make_shared<board::Store>(stays ? session.store : std::move(session.store));
    auto board = std::make_shared<board::Board>(stays ? session.board : std::move(session.board));
    board_io.after_saves(
        [store, board](bool saved) {
            if (!saved) return;
            store->saved(true);
            store->collect_garbage(*board);
        },
        true);
}

void QuillmereApp::leave_step(Effects& fx) {
    Leaving& l = *leaving;
    const bool given_up = now_ - l.started >= close_give_up;
    if (!l.ended) {
        const Finishing what = waiting_for(*this);
        if (what != Finishing::Nothing && !given_up) {
            // what is on the board already is written meanwhile: a kill during the wait loses none of it
            const bool retry_due = !session.failed_save || now_ >= *session.failed_save + autosave_delay;
            if (session.dirty_since && !session.loading && !board_io.writing() && retry_due) (void)save_now();
            tell(*this, l.told, what);
            fx.repaint_in(close_poll);
            return;
        }
        end_board();
        l.ended = true;
        if (l.to) {
            Leaving done = std::move(*leaving);
            leaving.reset();
            leave_for(std::move(*done.to), std::move(done.held), done.picture);
            return;
        }
    }
    if (board_io.writing() && !given_up) {
        tell(*this, l.told, Finishing::Board);
        fx.repaint_in(close_poll);
        return;
    }
    fx.close = true;
}

}  // namespace app
