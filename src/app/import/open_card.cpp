// Opening a file or link card. A video file opens in the frame grabber, a video-site link in
// the video player; everything else goes to the system. Nothing here waits for the program it
// starts. Only http and https addresses leave for the browser: a card's URL comes from outside
// (a pasted text, a board file from someone else) and must not name a local program or file.
#include "app/core/app.hpp"

#include "frames/frames.hpp"
#include "i18n/i18n.hpp"
#include "util/utf8.hpp"
#include "web/web.hpp"

#include <algorithm>
#include <iostream>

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
        // frames grabbed here could not be kept on another window's board: the system shows it
        if (frames::is_video(path) && !session.store.open_elsewhere()) {
            util::Status grabbing = services.open_grabber
                                        ? services.open_grabber(path, session.store.root / frames::inbox_folder)
                                        : util::Status(util::error("no frame grabber here"));
            if (grabbing) {
                imports.grabber_started = true;
                toast_tr("Opening the video: \u201cAdd this frame\u201d puts frames on the board");
                return;
            }
            std::cerr << "quillmere: frame grabber: " << grabbing.error() << '\n';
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
        if (!web_address(link->url)) return;
        if (web::youtube_id(link->url) && services.open_player &&
            services.open_player(link->url, link->title)) {
            toast_tr("Opening the video…");
            return;
        }
        fx.open_urls.push_back(link->url);
    }
}

}  // namespace app
