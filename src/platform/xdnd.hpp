// platform xdnd: files dragged from another program over the window, as X11's drag-and-drop
// protocol (XDND) tells it. SDL2 reports a drop but neither the drag's way in nor its position,
// so the canvas could not show where the files would land; the drop target's client messages
// (XdndEnter, XdndPosition, XdndLeave, XdndDrop) tell both. This part reads their fields and
// names no X11 type, so it is tested without a display; xdnd_x11.cpp takes them off the window.
#pragma once

#include "app/core/input.hpp"

#include <array>
#include <string>
#include <vector>

namespace platform::xdnd {

enum class Kind : std::uint8_t { Enter, Position, Leave, Drop };

// One XDND client message sent to the window.
struct Message {
    Kind kind = Kind::Enter;
    std::array<long, 5> data{};      // the message's data.l
    std::vector<std::string> types;  // Enter: the types the drag offers, by name
    board::Vec2 window_origin;       // Position: the window's top-left corner on the root window
};

// What one message changes in the frame's input.
struct Change {
    std::optional<bool> files;           // files began or stopped hovering over the window
    std::optional<board::Vec2> pointer;  // where the drag is, window points
    bool pointer_gone = false;           // the drag left the window
};

// Whether a drag offering these types carries files (SDL drops those as files, anything else
// as text, which the board does not take).
bool offers_files(const std::vector<std::string>& types);

// XdndPosition's third field packs the pointer on the root window as x << 16 | y.
board::Vec2 window_point(long packed, board::Vec2 window_origin);

Change read(const Message& m);

// Applies a change to the frame's input. Returns whether it changes what the frame shows.
bool apply(const Change& c, app::Input& in);

}  // namespace platform::xdnd
