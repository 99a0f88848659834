// platform xdnd_x11: the XDND client messages taken off SDL's window-system events (X11 only;
// SDL_SYSWMEVENT must be enabled for them to arrive).
#pragma once

#include "platform/xdnd.hpp"

#include <SDL.h>

#include <optional>

namespace platform::xdnd {

// The XDND message `e` carries to `window`; none for any other event or another window system.
std::optional<Message> from_event(const SDL_Event& e, SDL_Window* window);

}  // namespace platform::xdnd
