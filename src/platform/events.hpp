// platform events: SDL's events of one frame gathered into the plain app::Input.
#pragma once

#include "app/core/input.hpp"

#include <SDL.h>

#include <functional>
#include <optional>
#include <vector>

namespace platform {

// Adds one event to the frame's input. Returns false for events that change nothing the frame
// shows, so they need not wake a frame of their own. `pointer_in_window` tells where a drop
// happened (SDL's drop events carry no position).
bool take_event(const SDL_Event& e, Uint32 window_id, app::Input& in,
                const std::function<board::Vec2()>& pointer_in_window);

// The event as the toolkit gets it. Its text fields hold 16-bit characters: typed text has
// every character past U+FFFF turned into a mark that the field takes as the stand-in it shows
// for that character in stored text, so a typed emoji is saved as typed instead of as U+FFFD.
SDL_Event for_toolkit(const SDL_Event& e);

// What is held at the end of the frame's events: modifiers, buttons, keys, the toolkit's wish
// for the keyboard and the pointer's movement since the last frame.
void held_state(app::Input& in, std::optional<board::Vec2> previous, app::Clock::duration since);

// Key releases the toolkit sees a frame late. Dear ImGui 1.86 reads each key as held or not when
// its frame starts, so a key pressed and released between two frames (a quick tap while a frame
// is slow, or a program typing) would never be down for it: Escape, Enter or Backspace in a
// text field would be lost.
class ToolkitKeys {
public:
    // Whether the toolkit gets `e` now; a release of a key pressed since the last frame is kept.
    bool take(const SDL_Event& e);
    // Once the frame is done: the releases kept, for the toolkit before the next frame's events.
    std::vector<SDL_Event> frame_done();

private:
    std::vector<SDL_Scancode> pressed_;  // since the last frame
    std::vector<SDL_Event> kept_;
};

}  // namespace platform
