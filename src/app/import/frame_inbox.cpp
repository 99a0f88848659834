// Grabbed video frames. The grabber (another process) renames each finished frame into the
// board's ".incoming-frames" folder; here the board window picks them up, imports them at the
// canvas centre and deletes them. The rename is the hand-over: a ".part" file is never read.
// Listing, reading and probing run on the pool; a frame file is deleted only once it has landed
// on the board it was grabbed for, so a look whose board was left meanwhile loses nothing.
#include "app/core/app.hpp"

#include "frames/frames.hpp"
#include "i18n/i18n.hpp"
#include "image/codec.hpp"
#include "util/utf8.hpp"

#include <iostream>

namespace app {

namespace fs = std::filesystem;

namespace {

constexpr auto frame_poll_interval = Millis(400);
constexpr auto frame_repaint = Millis(500);

// Runs on the pool. Stops between files once the window is closing, so closing waits for one
// read at most.
std::vector<grabbed::Frame> look_into(const fs::path& inbox, const jobs::Stop& closing) {
    std::vector<grabbed::Frame> found;
    for (const fs::path& path : frames::waiting(inbox)) {
        if (closing.requested()) break;
        grabbed::Frame frame{path, std::nullopt, {}};
        if (auto bytes = read_regular_file(path, frames::max_frame_bytes)) {
            if (auto size = image::probe(*bytes))
                frame.picture = std::move(*bytes);
            else
                frame.error = size.error();
        }
        found.push_back(std::move(frame));
    }
    return found;
}

}  // namespace

static void land_frames(QuillmereApp& app, const Rect& canvas, std::vector<grabbed::Frame> found) {
    if (found.empty()) return;
    std::vector<PictureEntry> pictures;
    for (grabbed::Frame& frame : found) {
        // a frame whose picture cannot be read is dropped here, so it neither stops the
        // others nor becomes a card that never shows
        if (frame.picture)
            pictures.push_back(PictureEntry{std::move(*frame.picture), std::nullopt});
        else if (!frame.error.empty())
            std::cerr << "quillmere: frame grabber: " << util::path_text(frame.path.filename()) << ": " << frame.error
                      << '\n';
        std::error_code ec;
        fs::remove(frame.path, ec);
    }
    app.import_all(canvas, std::move(pictures), canvas.centre(), [&app](std::size_t n) {
        if (n > 0) app.toast(i18n::trf("{} frame(s) added", n));
    });
}

void QuillmereApp::take_frames(const Rect& canvas, Effects& fx) {
    // another window's inbox is that window's to empty
    if (!imports.grabber_started || session.store.open_elsewhere()) return;
    fx.repaint_in(frame_repaint);
    auto& inbox = imports.frame_inbox;
    inbox.looks.receiver.drain([&](grabbed::Look look) {
        inbox.looking = false;
        // frames found for a board left meanwhile stay in its inbox for its next look
        if (jobs::is_current(look.generation, session.generation)) land_frames(*this, canvas, std::move(look.value));
    });
    if (inbox.looking) return;
    if (now_ < imports.last_frame_poll || now_ - imports.last_frame_poll < frame_poll_interval) return;
    imports.last_frame_poll = now_;
    if (!inbox.looks.sender.connected()) inbox.looks = jobs::make_channel<grabbed::Look>(services.wake);
    inbox.looking = true;
    // the background jobs' stop is requested first when the window goes away
    pool.start([send = inbox.looks.sender, folder = session.store.root / frames::inbox_folder,
                closing = background.stop_flag(), generation = session.generation] {
        send.send(grabbed::Look{generation, look_into(folder, *closing)});
    });
}

}  // namespace app
