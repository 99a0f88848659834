// The Boards window's watch rows: choose a folder to watch (or paste its path), or, while one is
// watched, its path, its last listing error, adding what was already there, and stopping.
// The watch's bookkeeping stays outside the undo history.
#include "app/core/app.hpp"

#include "i18n/i18n.hpp"

namespace app {

void QuillmereApp::watch_controls(Ui& ui) {
    ui.label(i18n::tr("Watch a folder"));
    auto& watch = session.board.watch;
    if (!watch) {
        ui.label(i18n::tr("New images saved there (screenshots, renders) appear on this board."), {.tone = Tone::SmallWeak});
        if (ui.button(i18n::tr("Choose folder…")))
            ask({.kind = FileDialog::Kind::Folder, .title = std::string(i18n::tr("Folder to watch"))}, DialogPurpose::WatchFolder);
        ui.same_line();
        ui.line_field({.id = "watch-path", .width = 170.0f, .hint = i18n::tr("or paste a folder path")}, windows.watch_path);
        ui.same_line();
        const auto folder = boards_window::watchable(windows.watch_path);
        if (ui.button(i18n::tr("Watch"), {.enabled = folder.has_value()}) && folder) {
            windows.watch_path.clear();
            start_watching(*folder);
        }
        return;
    }
    ui.label(i18n::trf("Watching {}", watch->path), {.tone = Tone::SmallBold});
    if (imports.watch.error)
        ui.label(i18n::trf("Can't read it: {}", *imports.watch.error), {.color = pack(255, 128, 128, 255)});
    // the ones on their way stay listed as skipped until they land, but are not offered again
    std::vector<std::string> waiting;
    for (const auto& name : watch->skipped)
        if (!imports.watch.on_its_way(watch->path, name)) waiting.push_back(name);
    if (!waiting.empty()) {
        if (ui.button(i18n::trf("Add the {} already there", waiting.size()))) import_watched(std::move(waiting));
        ui.same_line();
    }
    if (ui.button(i18n::tr("Stop watching")) && session.board.watch) {
        session.board.watch.reset();
        imports.watch.pending.clear();
        imports.watch.error.reset();
        mark_dirty();
    }
}

}  // namespace app
