// A picture file dropped on the running window from another X client, the way a file manager
// drops it (the XDND protocol, offering text/uri-list), ends up stored under its content name
// at the pointer and the board is saved.
#include "board/document.hpp"
#include "board/store.hpp"
#include "private_x.hpp"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <array>
#include <chrono>
#include <span>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

int ignore_x_errors(::Display*, XErrorEvent*) { return 0; }

struct CloseDisplay {
    void operator()(::Display* d) const { XCloseDisplay(d); }
};

// The program under test, with its own environment; killed if the test leaves it running.
class Program {
public:
    Program(const std::vector<std::string>& args, const std::vector<std::string>& env, const fs::path& err) {
        std::vector<char*> argv, envp;
        std::vector<std::string> a = args, e = env;
        for (auto& s : a) argv.push_back(s.data());
        argv.push_back(nullptr);
        for (auto& s : e) envp.push_back(s.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
    }
    ~Program() {
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    pid_t pid() const { return pid_; }
    std::optional<int> wait(std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        do {
            int raw = 0;
            if (waitpid(pid_, &raw, WNOHANG) == pid_) {
                ended_ = true;
                return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            }
            std::this_thread::sleep_for(20ms);
        } while (std::chrono::steady_clock::now() < end);
        return std::nullopt;
    }

private:
    pid_t pid_ = -1;
    bool ended_ = false;
};

unsigned long window_pid(::Display* d, Window w) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    unsigned long pid = 0;
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success && data) {
        if (count == 1) pid = *reinterpret_cast<unsigned long*>(data);
        XFree(data);
    }
    return pid;
}

bool has_property(::Display* d, Window w, Atom prop) {
    Atom type = None;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    XGetWindowProperty(d, w, prop, 0, 1, False, AnyPropertyType, &type, &format, &count, &after, &data);
    if (data) XFree(data);
    return type != None;
}

// The program's top-level window once it takes drops.
std::optional<Window> find_drop_window(::Display* d, pid_t pid, Atom aware, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        Window root, parent, *children = nullptr;
        unsigned int n = 0;
        std::optional<Window> found;
        if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) {
            for (unsigned int i = 0; i < n && !found; ++i)
                if (window_pid(d, children[i]) == static_cast<unsigned long>(pid) && has_property(d, children[i], aware))
                    found = children[i];
            if (children) XFree(children);
        }
        if (found) return found;
        std::this_thread::sleep_for(50ms);
    }
    return std::nullopt;
}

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
    std::random_device rd;
    const fs::path tmp = fs::temp_directory_path() / ("qm-drop-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(tmp / "files");
    const fs::path folder = tmp / "board";
    const fs::path picture = tmp / "files" / "my photo.gif";  // a space: the URI carries %20
    std::ofstream(picture, std::ios::binary) << small_gif();

    const auto server = private_xserver();  // the pointer is ours alone
    const XServer& display = *server;
    ASSERT_FALSE(display.name.empty()) << "no X server";
    XSetErrorHandler(ignore_x_errors);
    std::unique_ptr<::Display, CloseDisplay> connection(XOpenDisplay(display.name.c_str()));
    ::Display* x = connection.get();
    ASSERT_TRUE(x);

    std::vector<std::string> env = {
        "DISPLAY=" + display.name,
        "HOME=" + (tmp / "home").string(),
        "XDG_CONFIG_HOME=" + (tmp / "config").string(),
        "XDG_DATA_HOME=" + (tmp / "data").string(),
        "QUILLMERE_UPDATE_URL=http://127.0.0.1:9/never",
        "LIBGL_ALWAYS_SOFTWARE=1",
        "GSETTINGS_BACKEND=memory",
        "PATH=/usr/bin:/bin",
        "ASAN_OPTIONS=detect_leaks=0",  // Mesa and GTK keep allocations until exit
    };
    if (const char* auth = std::getenv("XAUTHORITY")) env.push_back(std::string("XAUTHORITY=") + auth);
    const fs::path err = tmp / "stderr";
    Program app({QUILLMERE_EXE, folder.string()}, env, err);
    ASSERT_GT(app.pid(), 0);
    const auto window = find_drop_window(x, app.pid(), XInternAtom(x, "XdndAware", False), 60s);
    ASSERT_TRUE(window) << "no window taking drops; stderr: " << read(err);
    std::this_thread::sleep_for(300ms);  // a few frames

    // The pointer over the window at (300, 200): the drop lands there.
    XWarpPointer(x, None, *window, 0, 0, 0, 0, 300, 200);
    XSync(x, False);
    Window child;
    int rx = 0, ry = 0;
    XTranslateCoordinates(x, *window, DefaultRootWindow(x), 300, 200, &rx, &ry, &child);
    {
        DragSource source(x, "file://" + tmp.string() + "/files/my%20photo.gif\r\n");
        ASSERT_TRUE(source.drop_at(*window, rx, ry)) << "the window did not take the drop; stderr: " << read(err);
    }

    const std::string name = board::content_name(
        std::span(reinterpret_cast<const std::uint8_t*>(small_gif().data()), small_gif().size()), "gif");
    std::optional<board::Board> saved;
    for (int i = 0; i < 600 && !saved; ++i) {
        if (auto doc = board::read_document(read(folder / "board.json")); doc && !doc->items.empty()) saved = *doc;
        else std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(saved) << "the board was not saved with the picture; stderr: " << read(err);
    ASSERT_EQ(saved->items.size(), 1u);
    const auto& item = saved->items[0];
    EXPECT_EQ(item.file, name);
    EXPECT_TRUE(item.kind.is<board::Kind::Image>());
    EXPECT_EQ(item.size, (board::Vec2{64, 48}));
    EXPECT_EQ(item.pos, (board::Vec2{300 - 32, 200 - 24}));  // centred on the pointer
    EXPECT_EQ(read(folder / "images" / name), small_gif());

    kill(app.pid(), SIGTERM);
    EXPECT_EQ(app.wait(60s), 0) << read(err);
    std::error_code ec;
    fs::remove_all(tmp, ec);
}
