// Newer versions: the check on a background thread, its step in the per-frame loop, and what
// the banner that announces a newer version shows and does (drawn in updates_ui.cpp).
#include "app/core/app.hpp"

#include "i18n/i18n.hpp"
#include "web/hosts.hpp"

#include <algorithm>
#include <iostream>

namespace app {

namespace updates {

std::string download_page() { return std::string("https://") + hosts::download_site + "/quillmere/#install"; }
std::string release_page() { return std::string("https://") + hosts::download_site + "/quillmere/#release"; }

// Falls back to the default notes when the list for the chosen language is empty. The copy stops
// at the shorter of the list and three: five notes give the first three, an empty list gives none.
std::vector<std::string> banner_notes(const update::Latest& latest, std::uint8_t language) {
    const std::vector<std::string>* notes = &latest.notes;
    if (language == 1 && !latest.notes_es.empty()) notes = &latest.notes_es;
    if (language == 2 && !latest.notes_ca.empty()) notes = &latest.notes_ca;
    return {notes->begin(), notes->begin() + std::ptrdiff_t(std::min<std::size_t>(notes->size(), 3))};
}

// An empty result is how `Later` tells update_banner to hide the banner instead of opening a page.
std::optional<std::string> banner_page(const update::Latest& latest, BannerButton button) {
    switch (button) {
        case BannerButton::Download: return latest.page ? *latest.page : download_page();
        case BannerButton::WhatsNew: return release_page();
        case BannerButton::Later: break;
    }
    return std::nullopt;
}

}  // namespace updates

void QuillmereApp::check_for_updates(bool manual) {
    // One check at a time: the flag stays set until take_update has the result.
    if (updates.checking || !services.web.check) return;
    updates.checking = true;
    if (manual) updates.status = std::string(i18n::tr("Checking…"));
    // The job copies the sender and the check function and never touches the app; its result waits
    // in the channel for take_updates.
    background.start([send = updates.channel.sender, check = services.web.check, manual] {
        send.send(updates::UpdateMsg{check(), manual});
    });
}

static void take_update(QuillmereApp& app, updates::UpdateMsg m) {
    // Cleared before the outcome is looked at, so a failed check can be tried again.
    app.updates.checking = false;
    const std::string running = update::running_version;
    if (!m.result) {
        const std::string& e = m.result.error();
        std::cerr << "quillmere: update check: " << e << '\n';
        app.updates.status = i18n::trf("Couldn't check: {}", e);
        // An automatic check that fails leaves only the status text and the error output.
        if (m.manual) app.toast(i18n::trf("Couldn't check for updates: {}", e));
        return;
    }
    update::Latest& latest = *m.result;
    if (update::is_newer(latest.version, running)) {
        app.updates.status = i18n::trf("Version {} is available", latest.version);
        // Moved only after the status text has read the version from it.
        app.updates.latest = std::move(latest);
        // Asking by hand brings back a banner put off with Later; an automatic check leaves it
        // hidden.
        if (m.manual) app.updates.dismissed = false;
        return;
    }
    app.updates.status = i18n::trf("You're up to date ({})", running);
    if (m.manual) app.toast(i18n::trf("Quillmere {} is the latest version", running));
}

void QuillmereApp::take_updates(Effects& fx) {
    if (!updates.auto_checked) {
        // Set even when the setting is off, so turning it on later starts no automatic check in
        // this run.
        updates.auto_checked = true;
        if (settings.check_updates) check_for_updates(false);
    }
    // Asks for another frame while a check is under way, so the drain below gets to run without
    // user input.
    if (updates.checking) fx.repaint_in(Millis(200));
    updates.channel.receiver.drain([&](updates::UpdateMsg m) { take_update(*this, std::move(m)); });
}

}  // namespace app
