// Moving to another board and carrying a board in one file: switch_board, the opener of the
// Boards window, opening and saving board files (both off the frame), and the file dialogs these
// ask for.
//
// A switch is all or nothing: the new folder is opened first, and only when that works is the
// old board saved, its unreferenced pictures collected and every per-board state started
// afresh. The old board's write, its clean-up and the new board's reading run in that order on
// board_io's worker; the canvas takes nothing until the new board lands.
#include "app/core/app.hpp"

#include "boardfile/boardfile.hpp"
#include "boards/boards.hpp"
#include "i18n/i18n.hpp"
#include "util/utf8.hpp"

#include <memory>
#include <optional>

namespace app {

namespace fs = std::filesystem;

// Everything that belonged to the old board outside the session, in a fixed order.
static void reset_board_state(QuillmereApp& app) {
    app.caches.textures.clear();
    app.caches.textures.shown.clear();
    app.caches.anims.clear();
    app.canvas.drag = {};
    app.canvas.crop_item.reset();
    app.canvas.draw_mode = false;
    app.canvas.tool = {};
    app.canvas.radial.open = false;
    app.canvas.snap_guides.clear();
    app.canvas.motion = {};
    app.canvas.last_nudge.reset();  // the new board's first nudge takes its own undo step
    app.focus.reset();
    app.windows.finder.reset();  // its picture and results belong to the old board
    // its pictures are the old board's ids, and its one checkpoint the old history's
    app.windows.adjust.reset();
    app.imports.watch.pending.clear();
    // a PDF still drawing past the switch's give-up stops; the new board's get a fresh stop
    app.imports.pdfs.stop->request();
    app.imports.pdfs.stop = std::make_shared<jobs::Stop>();
    app.imports.watch.error.reset();
    app.overlays.help = !app.session.loading && app.session.board.items.empty() && !app.session.store.load_error;
    app.overlays.minimap_world.reset();  // the old board's extent, frozen by a minimap drag
    app.windows.new_board_name.clear();
}

void QuillmereApp::switch_board(const fs::path& folder, std::optional<std::uint64_t> picture) {
    if (closing()) return;  // the window ends on this board: the next start opens it
    auto opened = board::Store::open(folder);
    if (!opened) {
        toast(i18n::trf("Can't open {}: {}", util::path_text(folder), opened.error()));
        return;
    }
    finish_edit();
    ++boards_picked;
    // What the user dropped or pasted here lands here first. A second switch meanwhile only
    // changes where the window goes, and what the first would have shown there goes with it.
    if (leaving) {
        leaving->to = std::move(opened).value();
        leaving->picture = picture;
        return;
    }
    leaving = Leaving{.started = now_, .to = std::move(opened).value(), .picture = picture};
    if (switch_waits()) {
        imports.pdfs.stop->request();  // the pages drawn so far land here, then the switch goes
        return;
    }
    Effects now;  // nothing to wait for: the step ends the board and opens the other at once
    leave_step(now);
}

void QuillmereApp::leave_for(board::Store to, std::vector<HeldInput> held, std::optional<std::uint64_t> picture) {
    const fs::path folder = to.root;
    // a board left before it had loaded hands on what was dropped on it meanwhile
    held.insert(held.begin(), std::make_move_iterator(session.held.begin()),
                std::make_move_iterator(session.held.end()));
    session = Session(folder, session.generation + 1, Session::Loading{});
    session.announce_open = true;
    session.held = std::move(held);
    if (picture) surprising.opening = focus::SurpriseOpening{session.generation, *picture, folder};
    reset_board_state(*this);
    title = boards_window::window_title(folder);
    start_load(std::move(to));
    remember_board(folder);
}

// recent.json is written and flushed to disk on the board's worker, after the board's own work
// (its load first): a slow disk never holds the frame, the board opened last is written last,
// and the close and the process's end wait for it as for any write.
void QuillmereApp::remember_board(const fs::path& folder) {
    board_io.after_saves([folder](bool) { boards::remember(folder); }, true);
}

// The board is read after the writes queued before it, so a board saved a moment ago is read
// back as saved.
void QuillmereApp::start_load(board::Store store) {
    auto loading = std::make_shared<board::Store>(std::move(store));
    board_io.after_saves(
        [loading, generation = session.generation, sender = board_io.loads.sender](bool) {
            board::Board board = loading->load();
            sender.send(BoardLoaded{generation, std::move(*loading), std::move(board)});
        },
        false);
    take_loads();
}

void QuillmereApp::take_loads() {
    board_io.loads.receiver.drain([&](BoardLoaded m) {
        // switched on since, or closing: nothing of that board changed, so it is not needed,
        // unless something was dropped or pasted on it meanwhile
        if (m.generation != session.generation || !session.loading) return;
        if (closing() && session.held.empty()) return;
        session.store = std::move(m.store);
        session.board = std::move(m.board);
        session.loading = false;
        session.dirty_since.reset();
        session.level_sent = false;
        overlays.help = session.board.items.empty() && !session.store.load_error;
        if (session.taken_over) session.board.view = *session.taken_over;
        if (show_surprise()) return;
        // at start-up too: the window must know at once that nothing here is kept
        if (session.store.open_elsewhere())
            toast_open_elsewhere();
        else if (session.taken_over)
            toast_tr("The other Quillmere window has closed this board. It was reloaded, and changes here are kept "
                     "from now on.");
        else if (session.announce_open)
            toast(i18n::trf("Opened {}", boards::display_name(session.store.root)));
    });
}

// ---- a board another window let go of --------------------------------------------------------

// A non-blocking try at the folder's lock: cheap enough for the frame.
static constexpr auto take_over_every = Millis(1000);

void QuillmereApp::take_over_board(Effects& fx) {
    if (!session.store.open_elsewhere() || session.loading || leaving) return;  // a window leaving it keeps nothing
    const Instant due = session.lock_tried + take_over_every;
    if (now_ < due) {
        fx.repaint_in(std::chrono::ceil<Millis>(due - now_));
        return;
    }
    session.lock_tried = now_;
    if (!try_take_over()) fx.repaint_in(take_over_every);
}

// The board on disk is newer than what this window shows (the other window saved it last), so
// it is read again through the load of a switch; only this window's view stays.
bool QuillmereApp::try_take_over() {
    if (!session.store.open_elsewhere() || session.loading) return false;
    // a card being typed in is not pulled away; the next try comes once it is done
    if (session.editing) return false;
    const fs::path root = session.store.root;
    std::error_code ec;
    if (!fs::is_directory(root / "images", ec)) return false;  // gone: opening would make it anew
    auto opened = board::Store::open(root);
    if (!opened || opened->open_elsewhere()) return false;
    const board::View view = session.board.view;
    session = Session(root, session.generation + 1, Session::Loading{});
    session.taken_over = view;
    reset_board_state(*this);
    start_load(std::move(opened).value());
    return true;
}

void QuillmereApp::open_boards_window() {
    finish_edit();
    BoardsWindow w;
    w.recent = boards::recent();
    // a board that failed to load needs them most: a restore sets the unreadable document aside
    w.backup_days = session.store.backups();
    if (!w.backup_days.empty()) w.chosen_day = w.backup_days.front();
    windows.boards = std::move(w);
}

// Unpacking a large file takes a while: it runs beside the window, which says so meanwhile.
void QuillmereApp::open_board_file(const fs::path& file, std::optional<std::uint64_t> picked) {
    if (!picked) picked = ++boards_picked;
    ++board_io.files_opening;
    if (board_io.threaded() && !closing()) toast_tr("Opening…");
    // the close stops it, and then waits only for it to take away what it wrote
    const auto stop = [flag = board_io.stop_unpacks] { return flag->load(); };
    board_io.detached([file, root = boards::boards_root(), stop, open = board_io.opener, picked = *picked,
                       sender = board_io.files.sender] {
        sender.send(BoardFileOpened{file, open(file, root, stop), picked});
    });
    take_board_files();
}

void QuillmereApp::take_board_files() {
    board_io.files.receiver.drain([&](BoardFileOpened m) {
        --board_io.files_opening;
        if (closing()) return;  // unpacked whole before the stop came: kept as a board, not opened
        if (!m.folder) {
            toast(i18n::trf("Couldn't open that board file: {}", m.folder.error()));
            return;
        }
        // the board the user picked after asking for this one wins
        if (m.picked != boards_picked) {
            toast(i18n::trf("“{}” is among the boards now; it was not opened, as another board was picked since",
                            boards::display_name(*m.folder)));
            return;
        }
        switch_board(*m.folder);
    });
    // said for as long as it works, unless something else has been said since
    const std::string_view opening = i18n::tr("Opening…");
    if (board_io.files_opening > 0 && board_io.threaded() && !closing() &&
        (!overlays.toast || overlays.toast->text == opening))
        toast(std::string(opening));
}

// The save dialog for a board file, offering `name` (in `folder`, when given).
static FileDialog board_file_dialog(std::string name, fs::path folder = {}) {
    FileDialog d;
    d.kind = FileDialog::Kind::SaveFile;
    d.title = i18n::tr("Save board as a file");
    d.suggested_name = std::move(name);
    d.filter_name = "Quillmere";
    d.filter_ext = "quillmere";
    d.folder = std::move(folder);
    return d;
}

void QuillmereApp::save_board_file() {
    if (session.loading) return;  // the board is not there yet
    finish_edit();
    (void)save_now();
    ask(board_file_dialog(boards::display_name(session.store.root) + ".quillmere"), DialogPurpose::SaveBoardFile);
}

// A board that is not open, as its folder holds it (a switch saved it on the way out).
static util::Result<std::size_t> save_closed_board(const fs::path& board_dir, const fs::path& target) {
    auto store = board::Store::open(board_dir);
    if (!store) return util::error(store.error());
    const board::Board saved = store->load();
    if (store->load_error) return util::error(*store->load_error);
    return boardfile::save(board_dir, saved, target);
}

// ---- Dialogs ----

void QuillmereApp::ask(const FileDialog& dialog, DialogPurpose purpose) {
    ask(dialog, purpose, {.board = session.store.root});
}

void QuillmereApp::ask(const FileDialog& dialog, DialogPurpose purpose, DialogFor asked) {
    if (!services.dialogs || windows.asking || closing()) return;
    // the answer lands in the window state and is acted on by the next frame
    auto done = [this, purpose, asked = std::move(asked)](std::optional<fs::path> path) {
        windows.asking = false;
        windows.answers.push_back({purpose, std::move(path), asked});
    };
    windows.asking = true;
    if (!services.dialogs->ask(dialog, std::move(done))) windows.asking = false;
}

void QuillmereApp::dismiss_dialog() {
    if (!windows.asking) return;
    windows.asking = false;
    if (services.dialogs) services.dialogs->dismiss();
}

// Writes the board in `board_dir` (the open one when empty or the same).
static void write_board_file(QuillmereApp& app, const fs::path& chosen, const fs::path& board_dir) {
    const bool open = board_dir.empty() || board_dir == app.session.store.root;
    const fs::path target = boards_window::board_file_target(chosen);
    // The dialog asked before replacing only the name as typed. A file already under the name with
    // its extension put right is not replaced without that question: the dialog asks again, with
    // that name.
    std::error_code ec;
    if (target != chosen && fs::exists(fs::symlink_status(target, ec))) {
        app.ask(board_file_dialog(util::path_text(target.filename()), target.parent_path()),
                DialogPurpose::SaveBoardFile, {.board = open ? app.session.store.root : board_dir});
        return;
    }
    // Packing a big board takes seconds: it is written on the board's worker, after the save
    // queued before it and before any clean-up queued after, so every picture it names is there.
    std::optional<board::Board> board;
    if (open) board = app.session.board;
    ++app.board_io.files_saving;
    app.board_io.after_saves(
        [root = app.session.store.root, board = std::move(board), board_dir, target,
         sender = app.board_io.saved_files.sender](bool) {
            auto written = board ? boardfile::save(root, *board, target) : save_closed_board(board_dir, target);
            sender.send(BoardFileSaved{target, std::move(written)});
        },
        true);
    app.take_saved_board_files();  // written already when there is no worker
}

void QuillmereApp::take_saved_board_files() {
    board_io.saved_files.receiver.drain([&](BoardFileSaved m) {
        if (board_io.files_saving > 0) --board_io.files_saving;
        if (m.written)
            toast(i18n::trf("Saved “{}” with {} pictures", util::path_text(m.target.filename()), *m.written));
        else
            toast(i18n::trf("Couldn't save the board file: {}", m.written.error()));
    });
}

// False, with a toast, when the board an answer was asked for is not there to act on.
// Opening a board is about no board in particular. A board file or a contact sheet is still
// made of the board it was asked for while that folder is there; a setting of a board that is
// no longer open is not changed.
static bool answer_applies(QuillmereApp& app, const DialogAnswer& a) {
    if (a.asked.board == app.session.store.root) return true;
    const std::string name = boards::display_name(a.asked.board);
    std::error_code ec;
    switch (a.purpose) {
    case DialogPurpose::OpenBoardFile:
    case DialogPurpose::BoardFolder: return true;
    case DialogPurpose::SaveBoardFile:
    case DialogPurpose::ContactSheet:
        if (fs::is_directory(a.asked.board, ec)) return true;
        app.toast(i18n::trf("“{}” is gone, so nothing was written", name));
        return false;
    case DialogPurpose::WatchFolder:
    case DialogPurpose::ExportFolder: break;
    }
    app.toast(i18n::trf("“{}” is no longer open, so its setting was not changed", name));
    return false;
}

void QuillmereApp::take_dialog_answers() {
    if (session.loading) return;  // answered for the board that is on its way: kept until it lands
    auto answers = std::exchange(windows.answers, {});
    for (auto& a : answers) {
        if (!a.path) continue;  // cancelled: nothing happens
        if (closing() && !finishes_while_closing(a.purpose)) continue;
        if (!answer_applies(*this, a)) continue;
        switch (a.purpose) {
        case DialogPurpose::OpenBoardFile: open_board_file(*a.path); break;
        case DialogPurpose::SaveBoardFile: write_board_file(*this, *a.path, a.asked.board); break;
        case DialogPurpose::BoardFolder:
            switch_board(*a.path);
            windows.boards.reset();
            break;
        case DialogPurpose::WatchFolder: start_watching(*a.path); break;
        case DialogPurpose::ExportFolder:
            session.board.export_dir = *a.path;
            mark_dirty();
            break;
        case DialogPurpose::ContactSheet:
            if (a.asked.sheet) contact_sheet_chosen(*a.path, std::move(*a.asked.sheet));
            break;
        }
    }
}

}  // namespace app
