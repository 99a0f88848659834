// The banner over a board whose document could not be read: it says why, and offers the update
// check, the download page and the other boards.
#include "app/core/app.hpp"

#include "app/windows/boards.hpp"
#include "i18n/i18n.hpp"

#include <string>

namespace app {

void QuillmereApp::unreadable_banner(const Input& in, Ui& ui, Effects& fx) {
    if (!session.store.load_error) return;
    const std::string error = *session.store.load_error;
    ui.begin_panel({.id = "quillmere-unreadable", .centre = in.canvas.centre(), .min_width = 440.0f,
                    .margin = {18.0f, 14.0f}});
    ui.label(i18n::tr("This board can't be opened in this version"), {.tone = Tone::Title, .color = white});
    ui.space(4.0f);
    ui.label(i18n::tr("It was probably saved by a newer Quillmere. Your board is safe: this version won't change or "
                      "save over it. Update Quillmere to open it."),
             {.wrap = true});
    ui.label(i18n::trf("Details: {}", error), {.tone = Tone::SmallWeak, .wrap = true});
    ui.space(6.0f);
    const bool check = ui.button(i18n::tr("Check for updates"), {.bold = true});
    ui.same_line();
    if (ui.button(i18n::tr("Download page"))) fx.open_urls.push_back(boards_window::download_page());
    ui.same_line();
    const bool others = ui.button(i18n::tr("Other boards…"));
    ui.end_panel();
    if (check) check_for_updates(true);
    if (others) open_boards_window();
}

}  // namespace app
