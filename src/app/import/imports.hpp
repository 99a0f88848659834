// app::Imports: the bookkeeping of material arriving in the background, outside the board
// document and outside undo: PDF jobs, the screen snip and the watched folder.
#pragma once

#include "app/core/input.hpp"
#include "app/import/pdfs.hpp"
#include "app/import/snip.hpp"
#include "app/import/watch.hpp"

#include <optional>

namespace app {

struct Imports {
    pdfs::Pdfs pdfs;
    snip::Snipping snipping;
    watch::Watching watch;
    // Grabbed video frames: once a grabber was started from this window, its inbox folder is
    // looked into for the rest of the window's life.
    bool grabber_started = false;
    Instant last_frame_poll;
    // The last canvas with an area: a minimised window has none, and what arrives then is
    // placed as the window will show it again.
    std::optional<Rect> last_canvas;

    // `now` when it has an area (and remembers it), else the last one that had, else the
    // size the window opens with.
    Rect placing_canvas(const Rect& now) {
        if (now.width() > 0.0f && now.height() > 0.0f) last_canvas = now;
        return last_canvas.value_or(Rect{0.0f, 0.0f, 1280.0f, 800.0f});
    }
};

}  // namespace app
