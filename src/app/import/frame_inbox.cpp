// Grabbed video frames. The grabber (another process) renames each finished frame into the
// board's ".incoming-frames" folder; here the board window picks them up, imports them at the
// canvas centre and deletes them. The rename is the hand-over: a ".part" file is never read.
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

}  // namespace

static void poll_frame_inbox(QuillmereApp& app, const Rect& canvas) {
    const auto paths = frames::waiting(app.session.store.root / frames::inbox_folder);
    if (paths.empty()) return;
    std::vector<PictureEntry> pictures;
    for (const fs::path& path : paths) {
        auto bytes = read_regular_file(path);
        if (bytes) {
            // a frame whose picture cannot be read is dropped here, so it neither stops the
            // others nor becomes a card that never shows
            if (auto size = image::probe(*bytes))
                pictures.push_back(PictureEntry{std::move(*bytes), std::nullopt});
            else
                std::cerr << "quillmere: frame grabber: " << util::path_text(path.filename()) << ": " << size.error()
                          << '\n';
        }
        std::error_code ec;
        fs::remove(path, ec);
    }
    app.import_all(canvas, std::move(pictures), canvas.centre(), [&app](std::size_t n) {
        if (n > 0) app.toast(i18n::trf("{} frame(s) added", n));
    });
}

void QuillmereApp::take_frames(const Rect& canvas, Effects& fx) {
    if (!imports.grabber_started) return;
    fx.repaint_in(frame_repaint);
    if (now_ < imports.last_frame_poll || now_ - imports.last_frame_poll < frame_poll_interval) return;
    imports.last_frame_poll = now_;
    poll_frame_inbox(*this, canvas);
}

}  // namespace app
