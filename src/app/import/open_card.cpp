// Opening a file or link card with the system. Nothing here waits for the program it starts.
// Only http and https addresses leave for the browser: a card's URL comes from outside
// (a pasted text, a board file from someone else) and must not name a local program or file.
//
// The frame grabber and the video player are not built yet: a video file opens in its default
// application and a video link in the browser, as each does when its helper cannot start.
#include "app/core/app.hpp"

#include "i18n/i18n.hpp"
#include "util/utf8.hpp"

#include <algorithm>

namespace app {

namespace {

bool web_address(std::string_view url) {
    auto lower = util::to_lower(url.substr(0, 8));
    return lower.starts_with("http://") || lower.starts_with("https://");
}

}  // namespace

void QuillmereApp::open_card(Effects& fx, std::uint64_t id) {
    const auto it = std::find_if(session.board.items.begin(), session.board.items.end(),
                                 [&](const board::Item& i) { return i.id == id; });
    if (it == session.board.items.end()) return;

    if (const auto* file = it->kind.get<board::Kind::File>()) {
        const std::filesystem::path path(file->path);
        std::error_code ec;
        (void)std::filesystem::status(path, ec);
        if (ec) {
            toast(i18n::trf("Can't find {}: it was moved or deleted", file->path));
            return;
        }
        util::Status opened =
            services.open_path ? services.open_path(path) : util::Status(util::error("no way to open files here"));
        if (opened)
            toast(std::string(i18n::tr("Opening…")));
        else
            toast(i18n::trf("Couldn't open it: {}", opened.error()));
        return;
    }
    if (const auto* link = it->kind.get<board::Kind::Link>()) {
        if (web_address(link->url)) fx.open_urls.push_back(link->url);
    }
}

}  // namespace app
