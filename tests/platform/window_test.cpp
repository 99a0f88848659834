// End to end: the real quillmere executable in an X server, on a board in a temporary folder,
// with the per-user folders pointed there too and the update address at a closed loopback port.
#include "board/document.hpp"
#include "xserver.hpp"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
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

void write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// A child process started with an argument list and its own environment; killed if a test
// leaves it running.
class Child {
public:
    Child(const std::vector<std::string>& args, const std::vector<std::string>& env, const fs::path& err_file) {
        std::vector<char*> argv, envp;
        for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child() {
        if (pid_ > 0 && !status_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    pid_t pid() const { return pid_; }
    bool running() { return pid_ > 0 && !poll(); }
    // The exit status once it ended within the limit.
    std::optional<int> wait(std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (auto s = poll()) return s;
            std::this_thread::sleep_for(20ms);
        }
        return poll();
    }

private:
    std::optional<int> poll() {
        if (status_) return status_;
        int raw = 0;
        if (waitpid(pid_, &raw, WNOHANG) == pid_) status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        return status_;
    }
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// Windows of other programs may go away while they are looked at; Xlib's default handler
// would end the test process for that.
int ignore_x_errors(::Display*, XErrorEvent*) { return 0; }

struct CloseDisplay {
    void operator()(::Display* d) const { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<::Display, CloseDisplay>;

DisplayPtr open_display(const std::string& name) {
    XSetErrorHandler(ignore_x_errors);
    return DisplayPtr(XOpenDisplay(name.c_str()));
}

std::string window_name(::Display* d, Window w) {
    Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    Atom net_name = XInternAtom(d, "_NET_WM_NAME", False);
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

unsigned long window_pid(::Display* d, Window w) {
    Atom pid_atom = XInternAtom(d, "_NET_WM_PID", False);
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

// The top-level window of that process, searched until it appears or the limit passes.
std::optional<Window> find_window(::Display* d, pid_t pid, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        Window root_ret, parent;
        Window* children = nullptr;
        unsigned int n = 0;
        if (XQueryTree(d, DefaultRootWindow(d), &root_ret, &parent, &children, &n)) {
            std::optional<Window> found;
            for (unsigned int i = 0; i < n && !found; ++i)
                if (window_pid(d, children[i]) == static_cast<unsigned long>(pid) && !window_name(d, children[i]).empty())
                    found = children[i];
            if (children) XFree(children);
            if (found) return found;
        }
        std::this_thread::sleep_for(50ms);
    }
    return std::nullopt;
}

void send_delete_window(::Display* d, Window w) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &ev);
    XFlush(d);
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        tmp = fs::temp_directory_path() / ("qm-window-" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(tmp);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(tmp, ec);
    }

    std::vector<std::string> env(const std::string& display) const {
        std::vector<std::string> e = {
            "DISPLAY=" + display,
            "HOME=" + (tmp / "home").string(),
            "XDG_CONFIG_HOME=" + (tmp / "config").string(),
            "XDG_DATA_HOME=" + (tmp / "data").string(),
            "QUILLMERE_UPDATE_URL=http://127.0.0.1:9/never",
            "LIBGL_ALWAYS_SOFTWARE=1",
            "GSETTINGS_BACKEND=memory",
            "PATH=/usr/bin:/bin",
            // Mesa's software renderer leaves allocations behind at exit; ours are checked by
            // the unit tests.
            "ASAN_OPTIONS=detect_leaks=0",
        };
        // xvfb-run's server wants its cookie
        if (const char* auth = std::getenv("XAUTHORITY")) e.push_back(std::string("XAUTHORITY=") + auth);
        return e;
    }

    fs::path tmp;
};

struct CloseWay {
    const char* name;
    bool signal;  // SIGTERM (the session ending) instead of the window manager's close
};

}  // namespace

TEST_F(WindowTest, OpensTheBoardAndSavesItWhenClosed) {
    XServer display;
    ASSERT_FALSE(display.name.empty()) << "no X server";
    const DisplayPtr display_connection = open_display(display.name);
    ::Display* x = display_connection.get();
    ASSERT_TRUE(x);

    for (const CloseWay way : {CloseWay{"window close", false}, CloseWay{"terminate signal", true}}) {
        const fs::path folder = tmp / way.name / "board";
        // A pinned card that the first frame places under the view, and a picture no item names.
        // (An image slot: a note's height would follow its text.)
        board::Board b;
        board::Item pinned;
        pinned.id = 1;
        pinned.kind = board::Kind::Placeholder{"keep me"};
        pinned.size = {10, 10};
        pinned.pinned = board::Rect4{100, 50, 200, 80};
        b.items.push_back(pinned);
        b.next_id = 2;
        b.view = {{20, 10}, 2.0f};
        write(folder / "board.json", board::write_document(b).value());
        write(folder / "images" / "00000000000000aa.png", "orphan");

        const fs::path err = tmp / (std::string(way.name) + ".err");
        Child child({QUILLMERE_EXE, folder.string()}, env(display.name), err);
        ASSERT_GT(child.pid(), 0);
        const auto window = find_window(x, child.pid(), 60s);
        ASSERT_TRUE(window) << way.name << ": no window; stderr: " << read(err);
        EXPECT_EQ(window_name(x, *window), "Quillmere 0.5.0 \u2014 " + folder.string()) << way.name;

        std::this_thread::sleep_for(300ms);  // a few frames
        ASSERT_TRUE(child.running()) << read(err);
        if (way.signal)
            kill(child.pid(), SIGTERM);
        else
            send_delete_window(x, *window);
        EXPECT_EQ(child.wait(60s), 0) << way.name << ": " << read(err);

        auto saved = board::read_document(read(folder / "board.json"));
        ASSERT_TRUE(saved) << saved.error();
        ASSERT_EQ(saved->items.size(), 1u) << way.name;
        EXPECT_EQ(saved->items[0].pos, (board::Vec2{40, 20})) << way.name;  // (pinned - offset) / zoom
        EXPECT_EQ(saved->items[0].size, (board::Vec2{100, 40})) << way.name;
        EXPECT_FALSE(fs::exists(folder / "images" / "00000000000000aa.png")) << way.name;
        EXPECT_NE(read(tmp / "config" / "quillmere" / "recent.json").find(folder.string()), std::string::npos)
            << way.name;
        EXPECT_EQ(read(err), "") << way.name;
    }
}

// Real key input through the X server: "[" lowers the window opacity, a change outside the undo
// history; nothing else happens, so only the timed autosave can write it while the window stays.
TEST_F(WindowTest, AKeyChangesTheBoardAndAutosaveWritesItWhileOpen) {
    XServer display;
    ASSERT_FALSE(display.name.empty()) << "no X server";
    const DisplayPtr display_connection = open_display(display.name);
    ::Display* x = display_connection.get();
    ASSERT_TRUE(x);
    const fs::path folder = tmp / "board";
    const fs::path err = tmp / "err";
    Child child({QUILLMERE_EXE, folder.string()}, env(display.name), err);
    const auto window = find_window(x, child.pid(), 60s);
    ASSERT_TRUE(window) << read(err);
    std::this_thread::sleep_for(300ms);

    const std::string win = std::to_string(*window);
    // Other tests' windows may share the server and lie on top: give ours the keyboard focus.
    std::vector<std::string> keys{"/usr/bin/xdotool", "windowfocus", "--sync", win, "mousemove", "--window", win,
                                  "200", "200", "sleep", "0.2", "key", "bracketleft"};
    Child typing(keys, env(display.name), tmp / "xdotool.err");
    EXPECT_EQ(typing.wait(30s), 0) << read(tmp / "xdotool.err");

    // about 0.8 s after the change, without any further event
    std::optional<float> opacity;
    for (int i = 0; i < 300 && !(opacity && *opacity < 1.0f); ++i) {
        std::this_thread::sleep_for(50ms);
        if (auto b = board::read_document(read(folder / "board.json"))) opacity = b->window.opacity;
    }
    ASSERT_TRUE(opacity) << read(err);
    EXPECT_FLOAT_EQ(*opacity, 0.9f);
    EXPECT_TRUE(child.running());

    send_delete_window(x, *window);
    EXPECT_EQ(child.wait(60s), 0) << read(err);
}

// The helper modes start nothing of the board window: no board, no recent list, no window, and
// status 0. (Addresses other than web ones are never handed on, so nothing is opened here.)
TEST_F(WindowTest, HelperModesTouchNoBoard) {
    for (std::vector<std::string> args : {std::vector<std::string>{QUILLMERE_EXE, "--play-video"},
                                          {QUILLMERE_EXE, "--play-video", "file:///etc/passwd", "title"}}) {
        Child child(args, env(":99999"), tmp / "err");
        EXPECT_EQ(child.wait(60s), 0) << read(tmp / "err");
        EXPECT_FALSE(fs::exists(tmp / "config")) << args.size();
        EXPECT_FALSE(fs::exists(tmp / "data")) << args.size();
    }
}

TEST_F(WindowTest, ABoardThatCannotBeOpenedEndsWithStatusOne) {
    write(tmp / "plain-file", "x");
    const fs::path folder = tmp / "plain-file" / "board";  // under a file: cannot be made
    const fs::path err = tmp / "err";
    Child child({QUILLMERE_EXE, folder.string()}, env(":99999"), err);
    EXPECT_EQ(child.wait(60s), 1);
    const std::string text = read(err);
    EXPECT_EQ(text.rfind("quillmere: cannot open board at " + folder.string() + ": ", 0), 0u) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
}

TEST_F(WindowTest, NoDisplayGivesAnErrorLineAndStatusOne) {
    const fs::path err = tmp / "err";
    Child child({QUILLMERE_EXE, (tmp / "board").string()}, env(":99999"), err);
    EXPECT_EQ(child.wait(60s), 1);
    // the system libraries may say something of their own first
    const std::string text = "\n" + read(err);
    EXPECT_NE(text.find("\nError: "), std::string::npos) << text;
}
