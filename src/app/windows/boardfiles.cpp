// Moving to another board and carrying a board in one file: switch_board, the opener of the
// Boards window, opening and saving board files, and the file dialogs these ask for.
//
// A switch is all or nothing: the new folder is opened first, and only when that works is the
// old board saved, its unreferenced pictures collected and every per-board state started
// afresh.
#include "app/core/app.hpp"

#include "boardfile/boardfile.hpp"
#include "boards/boards.hpp"
#include "i18n/i18n.hpp"
#include "util/utf8.hpp"

namespace app {

namespace fs = std::filesystem;

void QuillmereApp::switch_board(const fs::path& folder) {
    auto opened = board::Store::open(folder);
    if (!opened) {
        toast(i18n::trf("Can't open {}: {}", util::path_text(folder), opened.error()));
        return;
    }
    finish_edit();
    (void)save_now();  // a failed save says so in its toast; the switch goes on
    // only after a good save, as when the window closes: board.json on disk must name what stays
    if (!session.dirty_since) session.store.collect_garbage(session.board);
    const std::uint64_t generation = session.generation + 1;
    session = Session(std::move(opened).value(), generation);
    reset_board_state();
    boards::remember(folder);
    title = boards_window::window_title(folder);
    toast(i18n::trf("Opened {}", boards::display_name(folder)));
}

// Everything that belonged to the old board outside the session, in a fixed order.
void QuillmereApp::reset_board_state() {
    caches.textures.clear();
    caches.textures.shown.clear();
    caches.anims.clear();
    canvas.drag = {};
    canvas.crop_item.reset();
    canvas.draw_mode = false;
    canvas.tool = {};
    canvas.radial.open = false;
    canvas.snap_guides.clear();
    canvas.motion = {};
    canvas.last_nudge.reset();  // the new board's first nudge takes its own undo step
    focus.reset();
    windows.finder.reset();  // its picture and results belong to the old board
    // its pictures are the old board's ids, and its one checkpoint the old history's
    windows.adjust.reset();
    imports.watch.pending.clear();
    imports.watch.error.reset();
    overlays.help = session.board.items.empty() && !session.store.load_error;
    overlays.minimap_world.reset();  // the old board's extent, frozen by a minimap drag
    windows.new_board_name.clear();
}

void QuillmereApp::open_boards_window() {
    finish_edit();
    BoardsWindow w;
    w.recent = boards::recent();
    // a board that failed to load offers no restore: a restore could not be saved over it
    if (!session.store.load_error) w.backup_days = session.store.backups();
    if (!w.backup_days.empty()) w.chosen_day = w.backup_days.front();
    windows.boards = std::move(w);
}

void QuillmereApp::open_board_file(const fs::path& file) {
    auto folder = boardfile::open(file, boards::boards_root());
    if (!folder) {
        toast(i18n::trf("Couldn't open that board file: {}", folder.error()));
        return;
    }
    switch_board(*folder);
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

void QuillmereApp::write_board_file(const fs::path& chosen, const fs::path& board_dir) {
    const bool open = board_dir.empty() || board_dir == session.store.root;
    const fs::path target = boards_window::board_file_target(chosen);
    // The dialog asked before replacing only the name as typed. A file already under the name with
    // its extension put right is not replaced without that question: the dialog asks again, with
    // that name.
    std::error_code ec;
    if (target != chosen && fs::exists(fs::symlink_status(target, ec))) {
        ask(board_file_dialog(util::path_text(target.filename()), target.parent_path()), DialogPurpose::SaveBoardFile,
            {.board = open ? session.store.root : board_dir});
        return;
    }
    auto written = open ? boardfile::save(session.store.root, session.board, target) : save_closed_board(board_dir, target);
    if (written)
        toast(i18n::trf("Saved “{}” with {} pictures", util::path_text(target.filename()), *written));
    else
        toast(i18n::trf("Couldn't save the board file: {}", written.error()));
}

// ---- Dialogs ----

void QuillmereApp::ask(const FileDialog& dialog, DialogPurpose purpose) {
    ask(dialog, purpose, {.board = session.store.root});
}

void QuillmereApp::ask(const FileDialog& dialog, DialogPurpose purpose, DialogFor asked) {
    if (!services.dialogs || windows.asking) return;
    // the answer lands in the window state and is acted on by the next frame
    auto done = [this, purpose, asked = std::move(asked)](std::optional<fs::path> path) {
        windows.asking = false;
        windows.answers.push_back({purpose, std::move(path), asked});
    };
    windows.asking = true;
    if (!services.dialogs->ask(dialog, std::move(done))) windows.asking = false;
}

// Opening a board is about no board in particular. A board file or a contact sheet is still
// made of the board it was asked for while that folder is there; a setting of a board that is
// no longer open is not changed.
bool QuillmereApp::answer_applies(const DialogAnswer& a) {
    if (a.asked.board == session.store.root) return true;
    const std::string name = boards::display_name(a.asked.board);
    std::error_code ec;
    switch (a.purpose) {
    case DialogPurpose::OpenBoardFile:
    case DialogPurpose::BoardFolder: return true;
    case DialogPurpose::SaveBoardFile:
    case DialogPurpose::ContactSheet:
        if (fs::is_directory(a.asked.board, ec)) return true;
        toast(i18n::trf("“{}” is gone, so nothing was written", name));
        return false;
    case DialogPurpose::WatchFolder:
    case DialogPurpose::ExportFolder: break;
    }
    toast(i18n::trf("“{}” is no longer open, so its setting was not changed", name));
    return false;
}

void QuillmereApp::take_dialog_answers() {
    auto answers = std::exchange(windows.answers, {});
    for (auto& a : answers) {
        if (!a.path) continue;  // cancelled: nothing happens
        if (!answer_applies(a)) continue;
        switch (a.purpose) {
        case DialogPurpose::OpenBoardFile: open_board_file(*a.path); break;
        case DialogPurpose::SaveBoardFile: write_board_file(*a.path, a.asked.board); break;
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
