#include "app/core/app.hpp"

#include "boards/boards.hpp"
#include "i18n/i18n.hpp"

namespace app {

QuillmereApp::QuillmereApp(board::Store store, Instant now, jobs::Wake wake, bool background)
    : session(background ? Session(store.root, 0, Session::Loading{}) : Session(std::move(store))),
      settings(boards::settings()), services{.wake = std::move(wake)}, now_(now) {
    overlays.help = !session.loading && !session.store.load_error && session.board.items.empty();
    if (background) {
        board_io.start_thread();
        start_load(std::move(store));
        remember_board(session.store.root);
    }
    imports.watch.last_poll = now;
    imports.last_frame_poll = now;
    imports.pdfs.results = jobs::make_channel<pdfs::PdfPages>(services.wake).receiver;
    imports.snipping.results = jobs::make_channel<snip::Snipped>(services.wake).receiver;
    imports.links.fetches = jobs::make_channel<links::Fetch>(services.wake);
    imports.links.previews = jobs::make_channel<links::Preview>(services.wake);
    updates.channel = jobs::make_channel<updates::UpdateMsg>(services.wake);
    if (session.store.open_elsewhere()) toast_open_elsewhere();
}

// The pool goes first and waits for its running jobs and the files it was asked to write: a
// picture still being read or decoded and a search are told to stop before that, so closing does
// not wait for them.
QuillmereApp::~QuillmereApp() {
    caches.stop_decodes();
    finding.stop->request();
    // An export may still finish after the window has gone; it writes nothing of the board, so
    // the board is let go now for a window opened on it meanwhile (not while its own writes run).
    if (closing() && leaving->ended && !board_io.writing()) session.store = board::Store{};
}

void QuillmereApp::mark_dirty() {
    caches.notes.changed();  // what was measured of the board is checked again
    caches.cards.changed();
    if (session.loading) return;
    if (!session.dirty_since) session.dirty_since = now_;
    // The store writes nothing on such a board; the user hears it where the change is made.
    if (session.store.keeps_changes() || session.told_unkept) return;
    session.told_unkept = true;
    if (session.store.open_elsewhere())
        toast_open_elsewhere();
    else
        toast_tr("Changes to this board won't be kept: this version can't save over it.");
}

void QuillmereApp::toast(std::string text) { overlays.toast = Toast{std::move(text), now_}; }

void QuillmereApp::toast_tr(std::string_view english) { toast(std::string(i18n::tr(english))); }

void QuillmereApp::toast_open_elsewhere() {
    toast_tr("This board is open in another Quillmere window. Changes here won't be kept.");
}

bool QuillmereApp::refuses_pictures() {
    if (!session.store.open_elsewhere()) return false;
    toast_open_elsewhere();
    return true;
}

// A note being made is kept once it has text. Still blank, it is not written: the end of its
// edit drops it, and a crash before then would leave it on disk.
static std::optional<board::Board> without_blank_new_note(const QuillmereApp& app) {
    const std::optional<std::uint64_t> blank = app.blank_new_note();
    if (!blank) return std::nullopt;
    board::Board kept = app.session.board;
    std::erase_if(kept.items, [&](const board::Item& i) { return i.id == *blank; });
    return kept;
}

util::Status QuillmereApp::save_now(bool announce) {
    if (session.loading) return {};  // the board is not there yet: nothing of it to write
    const std::optional<board::Board> kept = without_blank_new_note(*this);
    auto doc = session.store.serialise(kept ? *kept : session.board);
    if (!doc) {
        session.failed_save = now_;
        toast(i18n::trf("Save failed: {}", doc.error()));
        return util::error(doc.error());
    }
    if (!*doc) {  // an unreadable board is never written over, nor another window's board
        session.dirty_since.reset();
        session.failed_save.reset();
        if (announce && session.store.open_elsewhere())
            toast_open_elsewhere();
        else if (announce)
            toast_tr("Saved");
        return {};
    }
    board_io.save({.root = session.store.root,
                   .clock = session.store.clock,
                   .doc = std::move(**doc),
                   .done = {.generation = session.generation, .announce = announce, .dirty_since = session.dirty_since}});
    // Clean from here on; a failed write puts the mark back when its result is taken in.
    session.dirty_since.reset();
    return take_saves();
}

void QuillmereApp::take_board_io() {
    (void)take_saves();
    take_loads();
    take_board_files();
    take_saved_board_files();
}

util::Status QuillmereApp::take_saves() {
    util::Status failed;
    board_io.saves.receiver.drain([&](SaveDone m) {
        const bool ours = m.generation == session.generation && !session.loading;
        if (!m.status) {
            // the old board's failure still says so after a switch
            toast(i18n::trf("Save failed: {}", m.status.error()));
            if (!ours) return;
            session.store.saved(false);
            session.failed_save = now_;
            if (!session.dirty_since || (m.dirty_since && *m.dirty_since < *session.dirty_since))
                session.dirty_since = m.dirty_since;
            failed = m.status;
            return;
        }
        if (!ours) return;
        session.store.saved(true);
        session.failed_save.reset();
        if (m.announce) toast_tr("Saved");
    });
    return failed;
}

void QuillmereApp::save_settings() { boards::save_settings(settings); }

}  // namespace app
