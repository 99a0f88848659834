// What the update state shows: the Boards window's version, update and form rows, and the
// banner that announces a newer version. Both draw through the Ui.
#include "app/core/app.hpp"

#include "app/windows/boards.hpp"
#include "i18n/i18n.hpp"
#include "update/update.hpp"
#include "web/hosts.hpp"

#include <algorithm>

namespace app {

void QuillmereApp::update_controls(Ui& ui, Effects& fx) {
    ui.separator();
    ui.label(std::string("Quillmere ") + update::running_version, {.tone = Tone::Bold});
    // Pressing this sets the status at once, so the label further down can already show it in this
    // frame.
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
    // Dismissing keeps `latest`, so clearing the flag is enough for update_banner to draw the
    // banner again.
    if (updates.latest && updates.dismissed && ui.link(i18n::tr("Show the update"))) updates.dismissed = false;
}

// Draws nothing until a check has stored a newer version, and stays hidden while dismissed.
void QuillmereApp::update_banner(Ui& ui, const Rect& canvas, Effects& fx) {
    if (!updates.latest || updates.dismissed) return;
    const update::Latest latest = *updates.latest;  // a copy for the frame
    Banner b;
    b.id = "quillmere-update";
    b.canvas = canvas;
    // below what the search bar or the draw toolbar took at the top edge this frame
    b.top = std::max(canvas.y0 + 12.0f, overlays.edges.top);
    b.title = i18n::trf("Quillmere {} is available", latest.version);
    b.aside = i18n::trf("(you have {})", update::running_version);
    for (const auto& line : updates::banner_notes(latest, i18n::CURRENT.load())) b.lines.push_back("• " + line);
    // The order must match BannerButton, because the clicked index is cast to it: 0 is Download, 1
    // WhatsNew, 2 Later.
    b.buttons = {{std::string(i18n::tr("Download")), true, std::string(i18n::tr("Opens the download page"))},
                 {std::string(i18n::tr("What's new")), false, {}},
                 {std::string(i18n::tr("Later")), false, {}}};
    const auto clicked = ui.banner(b);
    // Comes before the early return, so the banner's panel is counted on each frame it is drawn,
    // not only when clicked.
    overlays.edges.below(ui.last_panel(), edge_gap);
    // Keeps an index outside the enum from reaching the cast; a fourth button would need this
    // bound raised.
    if (!clicked || *clicked > 2) return;
    const auto button = static_cast<updates::BannerButton>(*clicked);
    // Download and WhatsNew give a page and leave the banner up; Later gives none, which hides it.
    if (auto page = updates::banner_page(latest, button))
        fx.open_urls.push_back(std::move(*page));
    else
        updates.dismissed = true;
}

}  // namespace app
