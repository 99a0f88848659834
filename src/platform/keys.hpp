// platform keys: SDL's logical key codes and physical scan codes as app::Key.
#pragma once

#include "app/core/input.hpp"

#include <SDL.h>

namespace platform {

app::Key key_from_keycode(SDL_Keycode code);
app::Key key_from_scancode(SDL_Scancode code);
// Ctrl is the command key on this platform.
app::Modifiers modifiers_from(Uint16 mod);

}  // namespace platform
