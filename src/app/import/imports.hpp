// app::Imports: the bookkeeping of material arriving in the background, outside the board
// document and outside undo.
#pragma once

#include "app/core/clipboard.hpp"
#include "app/core/input.hpp"
#include "board/model.hpp"
#include "jobs/channel.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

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

namespace pasting {

// A clipboard picture made ready on the job pool: its PNG bytes, or none when the clipboard's
// picture turned out unusable and the paste goes on with the text.
struct Pasted {
    Rect canvas;
    std::optional<std::string> text;
    board::Vec2 point;
    std::optional<std::vector<std::uint8_t>> png;
};

struct Pastes {
    jobs::Channel<Pasted> channel;  // made with the first picture paste
    std::size_t pending = 0;        // picture pastes asked for and not taken in yet
};

// The PNG bytes a clipboard picture is stored as: PNG bytes as they came, any other picture
// file decoded and written as a fast PNG, rows (at least width x height x 4 bytes) written as
// a fast PNG. None when nothing usable came.
std::optional<std::vector<std::uint8_t>> png_of(ClipboardPicture picture);

}  // namespace pasting

struct Imports {
    watch::Watching watch;
    pasting::Pastes pastes;
};

}  // namespace app
