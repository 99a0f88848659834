// What the update state shows around the board: the Boards window's version, update, form and
// language rows, and the banner over a board whose document could not be read.
#include "app/core/app.hpp"

#include "app/windows/boards.hpp"
#include "i18n/i18n.hpp"
#include "update/update.hpp"
#include "web/hosts.hpp"

namespace app {

void QuillmereApp::update_controls(Ui& ui, Effects& fx) {
    ui.separator();
    ui.label(std::string("Quillmere ") + update::running_version, {.tone = Tone::Bold});
    if (ui.button(i18n::tr("Check for updates"), {.enabled = !updates.checking})) check_for_updates(true);
    ui.same_line();
    const std::string download_hover =
        i18n::trf("{}/quillmere: every version, for Windows, macOS and Linux", hosts::download_site);
    if (ui.button(i18n::tr("Download page"), {.hover = download_hover}))
        fx.open_urls.push_back(boards_window::download_page());
    if (updates.status) ui.label(*updates.status, {.tone = Tone::SmallWeak});

    const std::string_view form_hover = i18n::tr("Opens a short form on GitHub (needs a free GitHub account)");
    if (ui.button(i18n::tr("Report a problem…"), {.hover = form_hover}))
        fx.open_urls.push_back(boards_window::issue_form("problem.yml"));
    ui.same_line();
    if (ui.button(i18n::tr("Suggest an idea…"), {.hover = form_hover}))
        fx.open_urls.push_back(boards_window::issue_form("idea.yml"));
    if (updates.latest && updates.dismissed && ui.link(i18n::tr("Show the update"))) updates.dismissed = false;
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
    if (settings.language != before) {
        i18n::CURRENT = i18n::language_from_setting(settings.language);
        save_settings();
    }

    const std::string hover = i18n::trf("One small request to {}. Nothing about you or your boards is sent.",
                                        hosts::update_server);
    if (ui.check_box(i18n::tr("Check for updates when Quillmere starts"), settings.check_updates, hover))
        save_settings();
}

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
