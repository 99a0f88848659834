// platform events: SDL's events of one frame gathered into the plain app::Input.
#pragma once

#include "app/core/input.hpp"

#include <SDL.h>

#include <functional>
#include <optional>

namespace platform {

// Adds one event to the frame's input. Returns false for events that change nothing the frame
// shows, so they need not wake a frame of their own. `pointer_in_window` tells where a drop
// happened (SDL's drop events carry no position).
bool take_event(const SDL_Event& e, Uint32 window_id, app::Input& in,
                const std::function<board::Vec2()>& pointer_in_window);

// What is held at the end of the frame's events: modifiers, buttons, keys, the toolkit's wish
// for the keyboard and the pointer's movement since the last frame.
void held_state(app::Input& in, std::optional<board::Vec2> previous, app::Clock::duration since);

}  // namespace platform
