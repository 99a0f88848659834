// The Boards window: the open board, new boards by name, board files, folders, recent boards,
// earlier versions, the watched folder, the few settings, the version with its update rows,
// the problem and idea forms and the language. It draws through the Ui seam, top to bottom,
// and hands what was clicked back to the frame after the window, which acts on it then.
//
//   the window step   boards_window
//   the body          boards_body, backup_controls, settings_controls, language_controls (the
//                     watch rows are in import/watch_ui.cpp, the update rows in updates/updates_ui.cpp)
//   restore           restore_backup
#include "app/core/app.hpp"

#include "app/focus/focus.hpp"
#include "boards/boards.hpp"
#include "i18n/i18n.hpp"
#include "update/update.hpp"
#include "util/utf8.hpp"
#include "web/hosts.hpp"

#include <algorithm>
#include <utility>

namespace app {

namespace fs = std::filesystem;

// What the Boards window's body hands back to the window step, which acts on it after
// the window is drawn.
struct BoardsClicks {
    std::optional<std::filesystem::path> switch_to;
    bool save_file = false;
    bool open_file = false;
    bool close = false;
};

static void restore_backup(QuillmereApp& app, const std::string& day) {
    if (app.session.loading) return;
    auto backup = app.session.store.load_backup(day);
    if (!backup) {
        app.toast_tr("That backup couldn't be read");
        return;
    }
    // On a board that could not be read, the restore is saved over it; its bytes are kept aside.
    if (auto kept = app.session.store.set_aside_unreadable(); !kept) {
        app.toast(i18n::trf("Save failed: {}", kept.error()));
        return;
    }
    app.checkpoint();
    auto& b = app.session.board;
    b.next_id = std::max(b.next_id, backup->next_id);
    b.items = std::move(backup->items);
    app.session.selection.clear();
    app.mark_dirty();
    (void)app.save_now();
    app.windows.boards.reset();
    app.toast(i18n::trf("Back to how it was on {}. Ctrl+Z undoes it.", day));
}

static void backup_controls(QuillmereApp& app, Ui& ui) {
    if (!app.windows.boards || app.windows.boards->backup_days.empty()) return;
    BoardsWindow& w = *app.windows.boards;
    ui.label(i18n::tr("Earlier versions"));
    const std::string closed = i18n::trf("As it was on {}", w.chosen_day.value_or(std::string()));
    std::optional<std::size_t> selected;
    for (std::size_t i = 0; i < w.backup_days.size(); ++i)
        if (w.backup_days[i] == w.chosen_day) selected = i;
    if (auto picked = ui.drop_down("restore-day", closed, w.backup_days, selected)) w.chosen_day = w.backup_days[*picked];
    ui.same_line();
    const bool restore =
        ui.button(i18n::tr("Restore"), {.hover = i18n::tr("Puts the board back the way it was at the end of that day. Ctrl+Z undoes it.")});
    ui.separator();
    if (restore && w.chosen_day) restore_backup(app, *w.chosen_day);
}

static void settings_controls(QuillmereApp& app, Ui& ui) {
    ui.separator();
    const bool animations = ui.check_box(i18n::tr("Animations"), app.settings.animations,
                                         i18n::tr("Glides, pops, swing and flicks. Turn off for a still board."));
    const bool minimap = ui.check_box(
        i18n::tr("Mini-map"), app.settings.minimap,
        i18n::tr("An overview of the whole board in the corner, while part of it is off screen. Click or drag in it to go there."));
    if (animations) {
        app.save_settings();
        if (!app.settings.animations) app.canvas.motion = {};
    } else if (minimap) {
        app.save_settings();
    }
}

static void boards_body(QuillmereApp& app, Ui& ui, const fs::path& current, BoardsClicks& clicks, Effects& fx) {
    ui.label(boards::display_name(current), {.tone = Tone::Bold});
    ui.label(util::path_text(current), {.tone = Tone::SmallWeak});
    ui.separator();

    ui.label(i18n::tr("New board"));
    const LineResult field =
        ui.line_field({.id = "new-board", .width = 220.0f, .hint = i18n::tr("Name, e.g. Character refs")},
                      app.windows.new_board_name);
    const auto made = boards_window::new_board_folder(boards::boards_root(), app.windows.new_board_name);
    ui.same_line();
    const bool create = ui.button(i18n::tr("Create"), {.enabled = made.has_value()});
    if (made && (create || field.entered)) clicks.switch_to = made;

    clicks.save_file = ui.button(
        i18n::tr("Save this board as a file…"),
        {.hover = i18n::tr("One file with the whole board and its pictures, to send to someone or keep as a backup")});
    ui.same_line();
    clicks.open_file = ui.button(i18n::tr("Open a board file…"));
    if (ui.button(i18n::tr("Open or create in a folder…")))
        app.ask({.kind = FileDialog::Kind::Folder, .title = std::string(i18n::tr("Board folder"))},
                DialogPurpose::BoardFolder);

    ui.separator();
    ui.label(i18n::tr("Recent"));
    const auto others = boards_window::other_boards(app.windows.boards->recent, current);
    for (const auto& entry : others)
        if (ui.button(boards::display_name(entry), {.hover = util::path_text(entry)})) clicks.switch_to = entry;
    if (others.empty()) ui.label(i18n::tr("No other boards yet"), {.tone = Tone::Weak});
    ui.separator();

    backup_controls(app, ui);
    app.watch_controls(ui);
    settings_controls(app, ui);
    app.update_controls(ui, fx);
    app.language_controls(ui);

    ui.space(6.0f);
    if (ui.button(i18n::tr("Close"))) clicks.close = true;
}

// A language picked in the window is taken after it, so that each frame shows one language; the
// next frame measures the window in it before showing it, and asks for the one that shows it.
static void take_language(QuillmereApp& app, const std::string& before, Effects& fx) {
    if (app.settings.language == before) return;
    i18n::CURRENT = i18n::language_from_setting(app.settings.language);
    if (app.windows.boards) app.windows.boards->refit = true;  // a restore may have closed it
    fx.repaint_in(Millis(0));
}

void QuillmereApp::boards_window(const Input& in, Ui* ui, Effects& fx) {
    if (!windows.boards) return;
    BoardsClicks clicks;
    clicks.close = escape_for(EscapeTo::Boards);
    const std::string language = settings.language;
    if (ui) {
        const fs::path current = focus::canonical_or_same(session.store.root);
        const bool refit = std::exchange(windows.boards->refit, false);
        if (refit) fx.repaint_in(Millis(0));
        ui->begin_panel(
            {.id = "quillmere-boards", .title = i18n::tr("Boards"), .centre = in.canvas.centre(), .refit = refit});
        boards_body(*this, *ui, current, clicks, fx);
        ui->end_panel();
    }
    take_language(*this, language, fx);
    if (clicks.switch_to) {
        switch_board(*clicks.switch_to);
        clicks.close = true;
    }
    if (clicks.save_file) save_board_file();
    if (clicks.open_file) {
        FileDialog d;
        d.title = i18n::tr("Open a board file");
        d.filter_name = "Quillmere";
        d.filter_ext = "quillmere";
        ask(d, DialogPurpose::OpenBoardFile);
        windows.boards.reset();
    } else if (clicks.close) {
        windows.boards.reset();
    }
}

void QuillmereApp::language_controls(Ui& ui) {
    const std::string before = settings.language;
    ui.label(i18n::tr("Language"), {.in_row = true});
    ui.same_line();
    const auto rows = boards_window::languages();
    std::vector<std::string> names;
    for (const auto& r : rows) names.push_back(r.name);
    const std::size_t shown = boards_window::language_row(settings.language);
    if (auto picked = ui.drop_down("language", names[shown], names, shown))
        settings.language = std::string(rows[*picked].value);
    // the texts follow once the window is drawn (boards_window)
    if (settings.language != before) save_settings();

    const std::string hover = i18n::trf("One small request to {}. Nothing about you or your boards is sent.",
                                        hosts::update_server);
    if (ui.check_box(i18n::tr("Check for updates when Quillmere starts"), settings.check_updates, hover))
        save_settings();
}

}  // namespace app
