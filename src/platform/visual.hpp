// platform visual: an X11 visual with an alpha channel that OpenGL can draw into, so the
// canvas's own transparency reaches the compositor and the desktop shows through.
#pragma once

#include <optional>

namespace platform {

// None when there is no X display, no compositing manager or no such visual.
std::optional<unsigned long> argb_visual_id();

}  // namespace platform
