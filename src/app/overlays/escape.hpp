// app::EscapeTo: Escape goes to one receiver a frame, the topmost of what would close on it,
// never to all of them at once. The receiver is decided once at the start of the frame, before
// anything has closed, so the next one down does not close in the same frame too. The link
// prompt and the search bar are one receiver: both close on the same Escape.
#pragma once

#include <cstdint>

namespace app {

// Topmost first.
enum class EscapeTo : std::uint8_t {
    None,        // Escape was not pressed
    ContextMenu, // the popup menu, over everything while it shows
    Editor,      // the in-place text editor ends its edit (its field takes the key itself)
    Boards,      // the windows, in the order they are drawn, the last drawn on top
    Adjust,
    Export,
    Tags,
    Finder,
    Bars,        // the link prompt and the search bar
    Canvas,      // the board or the focus view: radial menu, tool, crop, draw mode, selection
};

// What is open when Escape is pressed.
struct EscapeState {
    bool context_menu = false;
    bool editing = false;
    bool boards = false;
    bool adjust = false;
    bool exports = false;
    bool tags = false;
    bool finder = false;
    bool link_prompt = false;
    bool search = false;
};

EscapeTo escape_receiver(const EscapeState& open);

}  // namespace app
