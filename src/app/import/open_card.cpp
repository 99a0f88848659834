// Opening a file or link card with the system. Nothing here waits for the program it starts.
// Only http and https addresses leave for the browser: a card's URL comes from outside
// (a pasted text, a board file from someone else) and must not name a local program or file.
//
// A video file opens in its default application and a video link in the browser, like any
// other file or link.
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
    const board::Item* item = board::find_item(session.board.items, id);
    if (!item) return;

    if (const auto* file = item->kind.get<board::Kind::File>()) {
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
            toast_tr("Opening…");
        else
            toast(i18n::trf("Couldn't open it: {}", opened.error()));
        return;
    }
    if (const auto* link = item->kind.get<board::Kind::Link>()) {
        if (web_address(link->url)) fx.open_urls.push_back(link->url);
    }
}

}  // namespace app
