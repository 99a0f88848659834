#include "platform/title.hpp"

#include <SDL_syswm.h>

namespace platform {

// SDL leaves X11's UTF-8 title (_NET_WM_NAME) empty unless the C library's locale is a UTF-8
// one, and window managers then show the Latin-1 WM_NAME with the dash mangled: set it here.
void set_title(SDL_Window* window, const std::string& title) {
    SDL_SetWindowTitle(window, title.c_str());
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    ::Display* display = info.info.x11.display;
    XChangeProperty(display, info.info.x11.window, XInternAtom(display, "_NET_WM_NAME", False),
                    XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()), int(title.size()));
    XFlush(display);
}

unsigned long x11_window(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
    return info.info.x11.window;
}

}  // namespace platform
