// A picture file dropped on the running window from another X client, the way a file manager
// drops it (the XDND protocol, offering text/uri-list), ends up stored under its content name
// at the pointer and the board is saved.
#include "board/document.hpp"
#include "board/store.hpp"
#include "support/child.hpp"
#include "support/files.hpp"
#include "support/program.hpp"
#include "support/xserver.hpp"

#include <gtest/gtest.h>

// after gtest, whose names Xlib's macros (None, Bool) would replace
#include "support/windows.hpp"

#include <X11/Xlib.h>

#include <array>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using support::read_file;

namespace {

// A drag source speaking XDND version 5 with one file.
class DragSource {
public:
    DragSource(::Display* d, std::string uri_list) : d_(d), uris_(std::move(uri_list)) {
        src_ = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
        for (auto [atom, name] : {std::pair{&enter_, "XdndEnter"}, {&position_, "XdndPosition"}, {&status_, "XdndStatus"},
                                  {&drop_, "XdndDrop"}, {&finished_, "XdndFinished"}, {&selection_, "XdndSelection"},
                                  {&copy_, "XdndActionCopy"}, {&uri_type_, "text/uri-list"}})
            *atom = XInternAtom(d, name, False);
        XSetSelectionOwner(d, selection_, src_, CurrentTime);
    }
    ~DragSource() { XDestroyWindow(d_, src_); }

    // Enter, move to (x, y) on the root window, and drop; serves the file list when the target
    // asks for it. True once the target reported the drop finished.
    bool drop_at(Window target, int x, int y) {
        send(target, enter_, {long(src_), 5L << 24, long(uri_type_), 0, 0});
        send(target, position_, {long(src_), 0, (long(x) << 16) | long(y), CurrentTime, long(copy_)});
        if (!wait_for([&](const XEvent& e) { return e.type == ClientMessage && e.xclient.message_type == status_ &&
                                                    (e.xclient.data.l[1] & 1); }))
            return false;
        send(target, drop_, {long(src_), 0, CurrentTime, 0, 0});
        return wait_for([&](const XEvent& e) { return e.type == ClientMessage && e.xclient.message_type == finished_; });
    }

private:
    void send(Window target, Atom type, std::array<long, 5> l) {
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = target;
        ev.xclient.message_type = type;
        ev.xclient.format = 32;
        for (int i = 0; i < 5; ++i) ev.xclient.data.l[i] = l[std::size_t(i)];
        XSendEvent(d_, target, False, NoEventMask, &ev);
        XFlush(d_);
    }
    // Handles events until one matches; selection requests are answered on the way.
    bool wait_for(const std::function<bool(const XEvent&)>& match) {
        const auto end = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < end) {
            while (XPending(d_)) {
                XEvent e;
                XNextEvent(d_, &e);
                if (e.type == SelectionRequest) answer(e.xselectionrequest);
                if (match(e)) return true;
            }
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }
    void answer(const XSelectionRequestEvent& r) {
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = r.requestor;
        reply.xselection.selection = r.selection;
        reply.xselection.target = r.target;
        reply.xselection.time = r.time;
        reply.xselection.property = None;
        if (r.target == uri_type_ && r.property != None) {
            XChangeProperty(d_, r.requestor, r.property, uri_type_, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(uris_.data()), int(uris_.size()));
            reply.xselection.property = r.property;
        }
        XSendEvent(d_, r.requestor, False, NoEventMask, &reply);
        XFlush(d_);
    }

    ::Display* d_;
    std::string uris_;
    Window src_ = 0;
    Atom enter_, position_, status_, drop_, finished_, selection_, copy_, uri_type_;
};

// A GIF header of 64 x 48: the importer reads only the header.
std::string small_gif() { return std::string("GIF89a\x40\x00\x30\x00\x00\x00\x00\x3B", 14); }

}  // namespace

TEST(WindowDrop, AFileDroppedOnTheWindowIsStoredAndSaved) {
    const support::TempDir dir("qm-drop-");
    const fs::path tmp = dir.path();
    fs::create_directories(tmp / "files");
    const fs::path folder = tmp / "board";
    const fs::path picture = tmp / "files" / "my photo.gif";  // a space: the URI carries %20
    std::ofstream(picture, std::ios::binary) << small_gif();

    const support::XServer display(support::XServer::own);  // the pointer is ours alone
    ASSERT_FALSE(display.name.empty()) << "no X server";
    const support::DisplayPtr connection = support::open_display(display.name);
    ::Display* x = connection.get();
    ASSERT_TRUE(x);

    const fs::path err = tmp / "stderr";
    support::Child app({QUILLMERE_EXE, folder.string()}, {.env = support::program_env(display.name, tmp), .err = err});
    ASSERT_GT(app.pid(), 0);
    // its top-level window, once it takes drops
    const Atom aware = XInternAtom(x, "XdndAware", False);
    const auto window = support::wait_for_window(
        x, app.pid(), 60s, [aware](::Display* d, Window w) { return support::has_property(d, w, aware); });
    ASSERT_TRUE(window) << "no window taking drops; stderr: " << read_file(err);
    std::this_thread::sleep_for(300ms);  // a few frames

    // The pointer over the window at (300, 200): the drop lands there.
    XWarpPointer(x, None, *window, 0, 0, 0, 0, 300, 200);
    XSync(x, False);
    Window child;
    int rx = 0, ry = 0;
    XTranslateCoordinates(x, *window, DefaultRootWindow(x), 300, 200, &rx, &ry, &child);
    {
        DragSource source(x, "file://" + tmp.string() + "/files/my%20photo.gif\r\n");
        ASSERT_TRUE(source.drop_at(*window, rx, ry)) << "the window did not take the drop; stderr: " << read_file(err);
    }

    const std::string name = board::content_name(
        std::span(reinterpret_cast<const std::uint8_t*>(small_gif().data()), small_gif().size()), "gif");
    std::optional<board::Board> saved;
    for (int i = 0; i < 600 && !saved; ++i) {
        if (auto doc = board::read_document(read_file(folder / "board.json")); doc && !doc->items.empty()) saved = *doc;
        else std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(saved) << "the board was not saved with the picture; stderr: " << read_file(err);
    ASSERT_EQ(saved->items.size(), 1u);
    const auto& item = saved->items[0];
    EXPECT_EQ(item.file, name);
    EXPECT_TRUE(item.kind.is<board::Kind::Image>());
    EXPECT_EQ(item.size, (board::Vec2{64, 48}));
    EXPECT_EQ(item.pos, (board::Vec2{300 - 32, 200 - 24}));  // centred on the pointer
    EXPECT_EQ(read_file(folder / "images" / name), small_gif());

    app.signal(SIGTERM);
    EXPECT_EQ(app.wait(60s), 0) << read_file(err);
}
