// platform title: the window title, in UTF-8 wherever the window system keeps one.
#pragma once

#include <SDL.h>

#include <string>

namespace platform {

void set_title(SDL_Window* window, const std::string& title);
// The window's X11 id, 0 on another window system.
unsigned long x11_window(SDL_Window* window);

}  // namespace platform
