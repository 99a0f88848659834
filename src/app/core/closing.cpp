// Leaving a board, frame by frame: begin_close when the close request comes, close_step at the end
// of every frame after it; a switch that has to wait, switch_step. While they wait, the loop goes
// on taking results and painting, and one toast says what is being finished.
#include "app/core/closing.hpp"

#include "app/core/app.hpp"
#include "i18n/i18n.hpp"

#include <algorithm>

namespace app {

Finishing finishing(const InFlight& f) {
    if (f.pictures) return Finishing::Pictures;
    if (f.sorting) return Finishing::Sorting;
    if (f.board_file) return Finishing::BoardFile;
    if (f.dialog) return Finishing::Dialog;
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
    case Finishing::Dialog: return i18n::tr("Waiting for the file dialog…");
    case Finishing::Unpacking: return i18n::tr("Stopping the board file being opened…");
    case Finishing::Board: return i18n::tr("Saving the board…");
    }
    return {};
}

bool finishes_while_closing(DialogPurpose purpose) {
    return purpose == DialogPurpose::SaveBoardFile || purpose == DialogPurpose::ContactSheet ||
           purpose == DialogPurpose::ExportFolder;
}

// What the user started that has not come back yet. A board still loading has nothing of its
// own in flight: what waits for it to land is dropped with it.
static InFlight in_flight(const QuillmereApp& app) {
    InFlight f;
    if (!app.session.loading) {
        const auto& pending = app.imports.importing.pending;
        f.pictures = app.imports.pastes.pending > 0 || app.imports.pdfs.pending > 0 ||
                     std::any_of(pending.begin(), pending.end(),
                                 [&](const auto& p) { return p.second.generation == app.session.generation; });
        const auto& sort = app.canvas.sorting.pending;
        f.sorting = sort && jobs::is_current(sort->generation, app.session.generation);
        f.dialog = app.windows.asking;
    }
    f.board_file = app.board_io.files_saving > 0;
    f.unpacking = app.board_io.files_opening > 0;
    f.writes = app.board_io.writing();
    return f;
}

void QuillmereApp::begin_close() {
    closing = Closing{.started = now_};
    switching.reset();  // the close wins: this board is saved and the window goes
    // An open editor ends first, as it does before a board switch: a note made a moment ago and
    // left empty must not be written to disk.
    finish_edit();
    overlays.context.shown = false;
    board_io.stop_unpacks->store(true);
    finding.stop->request();  // its answer would be dropped anyway
    imports.pdfs.stop->request();  // no further page: the pages drawn so far land
}

// Puts up the toast naming what the close waits for, unless another message came since the
// close's last one (a board file's outcome is worth its moment).
static void tell(QuillmereApp& app, std::string& told, Finishing what) {
    const std::string text(finishing_text(what));
    const bool first = told.empty();
    if (!first && app.overlays.toast && app.overlays.toast->text != told) return;
    if (!app.overlays.toast || app.overlays.toast->text != text) app.toast(text);
    told = text;
}

void QuillmereApp::close_step(Effects& fx) {
    Closing& c = *closing;
    const bool given_up = now_ - c.started >= close_give_up;
    if (!c.saved) {
        const Finishing what = finishing(in_flight(*this));
        if (what != Finishing::Nothing && !given_up) {
            // what is on the board already is written meanwhile: a kill during the wait loses none of it
            const bool retry_due = !session.failed_save || now_ >= *session.failed_save + autosave_delay;
            if (session.dirty_since && !session.loading && !board_io.writing() && retry_due) (void)save_now();
            tell(*this, c.told, what);
            fx.repaint_in(close_poll);
            return;
        }
        finish_edit();  // a picture that landed meanwhile may have begun one
        give_back_watched();  // any still on their way, so the poll finds them after a restart
        c.saved = true;
        c.save_ok = !session.loading && save_now().ok();
    }
    if (board_io.writing() && !given_up) {
        tell(*this, c.told, Finishing::Board);
        fx.repaint_in(close_poll);
        return;
    }
    // Garbage collection only after a good save: otherwise board.json on disk may still name
    // pictures the failed save meant to drop, or miss ones it meant to add.
    if (c.save_ok && !board_io.writing() && take_saves().ok() && !session.failed_save && !session.dirty_since)
        session.store.collect_garbage(session.board);
    fx.close = true;
}

bool QuillmereApp::switch_waits() const { return finishing_on_board(in_flight(*this)) != Finishing::Nothing; }

void QuillmereApp::switch_step(Effects& fx) {
    Switching& s = *switching;
    const Finishing what = finishing_on_board(in_flight(*this));
    if (what != Finishing::Nothing && now_ - s.started < close_give_up) {
        tell(*this, s.told, what);
        fx.repaint_in(close_poll);
        return;
    }
    Switching done = std::move(*switching);
    switching.reset();
    leave_for(std::move(done.to), std::move(done.held));
}

}  // namespace app
