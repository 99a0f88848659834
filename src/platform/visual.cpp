/*
 * Looks for a visual that can show transparency: a compositor must be running, GLX must offer a
 * suitable framebuffer configuration, and XRender must confirm that its visual has alpha.
 */
#include "platform/visual.hpp"

#include <string>

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrender.h>

namespace platform {

void CloseX::operator()(Display* display) const { XCloseDisplay(display); }

XConnection open_x() { return XConnection(XOpenDisplay(nullptr)); }

std::optional<unsigned long> argb_visual_id(Display* display) {
    // Only a compositing manager blends an alpha channel with the desktop; without one such a
    // visual gains nothing, and software GL cannot even present into it.
    const std::string manager = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
    // The compositor owns a selection named after the screen, "_NET_WM_CM_S0" for screen 0; no
    // owner means no compositor.
    if (XGetSelectionOwner(display, XInternAtom(display, manager.c_str(), False)) == None) return std::nullopt;
    // Sizes are minimums in bits, and None ends the list.
    const int attrs[] = {GLX_RENDER_TYPE, GLX_RGBA_BIT, GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_DOUBLEBUFFER, True,
                         GLX_RED_SIZE,    8,            GLX_GREEN_SIZE,    8,              GLX_BLUE_SIZE,     8,
                         GLX_ALPHA_SIZE,  8,            None};
    std::optional<unsigned long> found;
    int count = 0;
    if (GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display), attrs, &count)) {
        for (int i = 0; i < count && !found; ++i) {
            XVisualInfo* info = glXGetVisualFromFBConfig(display, configs[i]);
            if (!info) continue;
            // Alpha bits in the GL configuration don't prove that the X visual has them, so
            // XRender's mask decides. The first match ends the loop.
            if (XRenderPictFormat* format = XRenderFindVisualFormat(display, info->visual);
                format && format->direct.alphaMask > 0)
                found = info->visualid;
            // The id was copied out, so the info can be freed on each pass.
            XFree(info);
        }
        XFree(configs);
    }
    return found;
}

}  // namespace platform
