// app::Imports: the bookkeeping of material arriving in the background, outside the board
// document and outside undo.
#pragma once

#include "app/core/input.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

namespace app {

namespace watch {

// A new file in the watched folder, waiting for its size to settle.
struct Pending {
    std::uintmax_t size = 0;
    Instant since;
};

struct Watching {
    std::unordered_map<std::string, Pending> pending;
    Instant last_poll;
    std::optional<std::string> error;  // the last listing error, shown by the Boards window
};

}  // namespace watch

struct Imports {
    watch::Watching watch;
    // Grabbed video frames: once a grabber was started from this window, its inbox folder is
    // looked into for the rest of the window's life.
    bool grabber_started = false;
    Instant last_frame_poll;
};

}  // namespace app
