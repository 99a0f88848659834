#include "platform/xdnd.hpp"

#include <algorithm>

namespace platform::xdnd {

bool offers_files(const std::vector<std::string>& types) {
    return std::find(types.begin(), types.end(), "text/uri-list") != types.end();
}

// SDL2 on X11 counts window points in the X server's pixels, so the root point less the
// window's corner is the point its own pointer events would give.
board::Vec2 window_point(long packed, board::Vec2 window_origin) {
    const auto bits = static_cast<unsigned long>(packed);
    const float x = float((bits >> 16) & 0xffffu), y = float(bits & 0xffffu);
    return {x - window_origin.x, y - window_origin.y};
}

Change read(const Message& m) {
    Change c;
    switch (m.kind) {
        case Kind::Enter: c.files = offers_files(m.types); break;
        case Kind::Position: c.pointer = window_point(m.data[2], m.window_origin); break;
        case Kind::Leave:
            c.files = false;
            c.pointer_gone = true;
            break;
        // the files themselves come as SDL's drop events, placed where the pointer is
        case Kind::Drop: c.files = false; break;
    }
    return c;
}

bool apply(const Change& c, app::Input& in) {
    const bool was = in.files_hovering;
    const auto before = in.pointer;
    if (c.files) in.files_hovering = *c.files;
    if (c.pointer) in.pointer = c.pointer;
    if (c.pointer_gone) in.pointer.reset();
    return in.files_hovering != was || in.pointer != before;
}

}  // namespace platform::xdnd
