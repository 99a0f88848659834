/*
 * Turns an X11 client message that SDL passes through into a Message, or into nothing. from_event
 * filters in stages: the SDL event must wrap an X11 event, that event must be a ClientMessage of
 * format 32, and it must be addressed to the given window. What passes is matched against the
 * interned atoms and its data words are copied as they are. Enter and Position then need further
 * Xlib calls, for the type names and for the window's place on the root.
 */
#include "platform/xdnd_x11.hpp"

#include <SDL_syswm.h>
#include <X11/Xatom.h>

namespace platform::xdnd {

namespace {

// Atom numbers mean something only to the server that issued them, so the connection they came
// from is kept beside them.
struct Atoms {
    ::Display* display = nullptr;
    Atom enter = 0, position = 0, leave = 0, drop = 0, type_list = 0;
};

// Looked up once per display connection; the names never change meaning.
const Atoms& atoms(::Display* d) {
    static Atoms a;
    if (a.display != d) {
        a.display = d;
        // With False a name the server does not know yet is created, instead of coming back as
        // None.
        a.enter = XInternAtom(d, "XdndEnter", False);
        a.position = XInternAtom(d, "XdndPosition", False);
        a.leave = XInternAtom(d, "XdndLeave", False);
        a.drop = XInternAtom(d, "XdndDrop", False);
        a.type_list = XInternAtom(d, "XdndTypeList", False);
    }
    return a;
}

std::optional<Kind> kind_of(const XClientMessageEvent& m, const Atoms& a) {
    if (m.message_type == a.enter) return Kind::Enter;
    if (m.message_type == a.position) return Kind::Position;
    if (m.message_type == a.leave) return Kind::Leave;
    if (m.message_type == a.drop) return Kind::Drop;
    return std::nullopt;
}

std::string atom_name(::Display* d, Atom atom) {
    // 0 is None, which fills unused type slots. XGetAtomName would raise BadAtom on it, and Xlib's
    // default error handler ends the process.
    if (atom == 0) return {};
    char* name = XGetAtomName(d, atom);
    if (!name) return {};
    std::string out(name);
    XFree(name);
    return out;
}

// XdndEnter names up to three types itself; with more, its second field's low bit says so and
// the source window's XdndTypeList property holds them all.
std::vector<std::string> offered_types(::Display* d, const XClientMessageEvent& m, const Atoms& a) {
    std::vector<std::string> types;
    // l[1] = 0x05000000 has the low bit clear, so l[2] to l[4] are read here; 0x05000001 goes on
    // to the property.
    if ((m.data.l[1] & 1) == 0) {
        for (int i = 2; i < 5; ++i)
            if (auto name = atom_name(d, Atom(m.data.l[i])); !name.empty()) types.push_back(std::move(name));
        return types;
    }
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length counts 32-bit units, so at most 1024 atoms are read.
    const int got = XGetWindowProperty(d, Window(m.data.l[0]), a.type_list, 0, 1024, False, XA_ATOM, &actual,
                                       &format, &count, &after, &data);
    // A property that does not exist also returns Success, with type None and format 0, so the
    // result code alone proves nothing.
    if (got == Success && data && actual == XA_ATOM && format == 32) {
        // Xlib returns format 32 items as C longs, 8 bytes each on 64-bit Linux. Atom has the same
        // size, so the cast steps from item to item correctly.
        const auto* list = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count; ++i)
            if (auto name = atom_name(d, list[i]); !name.empty()) types.push_back(std::move(name));
    }
    if (data) XFree(data);
    return types;
}

// The window's top-left corner on the root window.
board::Vec2 origin_on_root(::Display* d, Window w) {
    XWindowAttributes attrs;
    int x = 0, y = 0;
    Window child = 0;
    // Translating the point (0, 0) gives root coordinates even when a window manager has put the
    // window inside a frame; attrs.x and attrs.y would be relative to that parent.
    if (XGetWindowAttributes(d, w, &attrs) && XTranslateCoordinates(d, w, attrs.root, 0, 0, &x, &y, &child))
        return {float(x), float(y)};
    return {};
}

}  // namespace

std::optional<Message> from_event(const SDL_Event& e, SDL_Window* window) {
    if (e.type != SDL_SYSWMEVENT || !e.syswm.msg || e.syswm.msg->subsystem != SDL_SYSWM_X11) return std::nullopt;
    const XEvent& xe = e.syswm.msg->msg.x11.event;
    if (xe.type != ClientMessage || xe.xclient.format != 32) return std::nullopt;
    SDL_SysWMinfo info;
    // SDL reads the version to learn which layout of info the caller has, so it must be filled in
    // before the call.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 ||
        xe.xclient.window != info.info.x11.window)
        return std::nullopt;
    ::Display* d = info.info.x11.display;
    const Atoms& a = atoms(d);
    const auto kind = kind_of(xe.xclient, a);
    if (!kind) return std::nullopt;
    Message m;
    m.kind = *kind;
    for (std::size_t i = 0; i < m.data.size(); ++i) m.data[i] = xe.xclient.data.l[i];
    if (*kind == Kind::Enter) m.types = offered_types(d, xe.xclient, a);
    if (*kind == Kind::Position) m.window_origin = origin_on_root(d, info.info.x11.window);
    return m;
}

}  // namespace platform::xdnd
