// Looking at another program's windows from a test's own X connection. Include it after gtest:
// Xlib's macros (None, Bool) would replace names in gtest's headers.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>

namespace support {

// Windows of other programs may go away while they are looked at; Xlib's default handler
// would end the test process for that.
inline int ignore_x_errors(::Display*, XErrorEvent*) { return 0; }

struct CloseDisplay {
    void operator()(::Display* d) const { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<::Display, CloseDisplay>;

// A connection to that server (null when it cannot be reached), with X errors ignored.
inline DisplayPtr open_display(const std::string& name) {
    XSetErrorHandler(ignore_x_errors);
    return DisplayPtr(XOpenDisplay(name.c_str()));
}

// _NET_WM_NAME, or "" when it has none.
inline std::string window_name(::Display* d, Window w) {
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    const Atom net_name = XInternAtom(d, "_NET_WM_NAME", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string name;
    if (XGetWindowProperty(d, w, net_name, 0, 1024, False, utf8, &type, &format, &count, &after, &data) == Success &&
        data) {
        name.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return name;
}

// _NET_WM_PID, or 0 when it has none.
inline unsigned long window_pid(::Display* d, Window w) {
    const Atom pid_atom = XInternAtom(d, "_NET_WM_PID", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    unsigned long pid = 0;
    if (XGetWindowProperty(d, w, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
        if (count == 1) pid = *reinterpret_cast<unsigned long*>(data);
        XFree(data);
    }
    return pid;
}

inline bool has_property(::Display* d, Window w, Atom prop) {
    Atom type = None;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    XGetWindowProperty(d, w, prop, 0, 1, False, AnyPropertyType, &type, &format, &count, &after, &data);
    if (data) XFree(data);
    return type != None;
}

using WindowCheck = std::function<bool(::Display*, Window)>;

// The first top-level window of that process that passes `ready` (any, when unset), as it is now.
inline std::optional<Window> window_of(::Display* d, pid_t pid, const WindowCheck& ready = {}) {
    Window root, parent;
    Window* children = nullptr;
    unsigned int n = 0;
    std::optional<Window> found;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) return found;
    for (unsigned int i = 0; i < n && !found; ++i)
        if (window_pid(d, children[i]) == static_cast<unsigned long>(pid) && (!ready || ready(d, children[i])))
            found = children[i];
    if (children) XFree(children);
    return found;
}

// The same, looked for until it appears or the limit passes.
inline std::optional<Window> wait_for_window(::Display* d, pid_t pid, std::chrono::milliseconds limit,
                                             const WindowCheck& ready = {}) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (auto w = window_of(d, pid, ready)) return w;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::nullopt;
}

}  // namespace support
