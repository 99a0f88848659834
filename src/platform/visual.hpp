// platform visual: an X11 visual with an alpha channel that OpenGL can draw into, so the
// canvas's own transparency reaches the compositor and the desktop shows through.
#pragma once

#include <memory>
#include <optional>

struct _XDisplay;

namespace platform {

struct CloseX {
    void operator()(_XDisplay* display) const;
};
// A connection to the X display in DISPLAY, closed when it goes; empty when there is none.
using XConnection = std::unique_ptr<_XDisplay, CloseX>;
XConnection open_x();

// None when there is no compositing manager or no such visual.
std::optional<unsigned long> argb_visual_id(_XDisplay* display);

}  // namespace platform
