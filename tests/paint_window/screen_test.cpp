// The real program paints a small fixture board in an X server: the canvas background, a note's
// body and a decoded picture are checked at chosen pixels of the window.
#include "board/store.hpp"
#include "image/codec.hpp"
#include "platform/xserver.hpp"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

int ignore_x_errors(::Display*, XErrorEvent*) { return 0; }

std::optional<Window> window_of(::Display* d, pid_t pid) {
    const Atom pid_atom = XInternAtom(d, "_NET_WM_PID", False);
    Window root_ret, parent;
    Window* children = nullptr;
    unsigned int n = 0;
    std::optional<Window> found;
    if (!XQueryTree(d, DefaultRootWindow(d), &root_ret, &parent, &children, &n)) return found;
    for (unsigned int i = 0; i < n && !found; ++i) {
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, children[i], pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
                Success && data) {
            if (count == 1 && *reinterpret_cast<unsigned long*>(data) == static_cast<unsigned long>(pid)) found = children[i];
            XFree(data);
        }
    }
    if (children) XFree(children);
    return found;
}

using Rgb = std::array<int, 3>;

struct Shot {
    image::Image picture;
    Rgb at(int x, int y) const {
        const auto* p = picture.px(std::uint32_t(x), std::uint32_t(y));
        return {p[0], p[1], p[2]};
    }
};

std::optional<Shot> grab(::Display* d, Window w) {
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(d, w, &attrs) || attrs.map_state != IsViewable) return std::nullopt;
    XImage* xi = XGetImage(d, w, 0, 0, unsigned(attrs.width), unsigned(attrs.height), AllPlanes, ZPixmap);
    if (!xi) return std::nullopt;
    Shot s{image::Image(std::uint32_t(attrs.width), std::uint32_t(attrs.height))};
    for (int y = 0; y < attrs.height; ++y)
        for (int x = 0; x < attrs.width; ++x) {
            const unsigned long px = XGetPixel(xi, x, y);
            auto* out = s.picture.px(std::uint32_t(x), std::uint32_t(y));
            out[0] = std::uint8_t((px & xi->red_mask) >> 16);
            out[1] = std::uint8_t((px & xi->green_mask) >> 8);
            out[2] = std::uint8_t(px & xi->blue_mask);
            out[3] = 255;
        }
    XDestroyImage(xi);
    return s;
}

bool near(const Rgb& a, const Rgb& b, int tolerance) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > tolerance) return false;
    return true;
}

::testing::AssertionResult pixel_is(const Shot& s, int x, int y, Rgb want, int tolerance = 3) {
    const Rgb got = s.at(x, y);
    if (near(got, want, tolerance)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << got[0] << "," << got[1] << ","
                                         << got[2] << ", wanted " << want[0] << "," << want[1] << "," << want[2];
}

TEST(PaintedWindow, BackgroundNoteAndPictureShowTheirColours) {
    XServer x;
    ASSERT_FALSE(x.name.empty()) << "no X server";
    std::random_device rd;
    const fs::path tmp = fs::temp_directory_path() / ("qm-paint-window-" + std::to_string(rd()));
    const fs::path root = tmp / "board";
    fs::create_directories(root);

    // fixture: a red picture and a yellow note
    {
        auto store = board::Store::open(root);
        ASSERT_TRUE(store) << store.error();
        image::Image red(300, 200);
        for (std::uint32_t yy = 0; yy < 200; ++yy)
            for (std::uint32_t xx = 0; xx < 300; ++xx) {
                auto* p = red.px(xx, yy);
                p[0] = 200, p[1] = 40, p[2] = 40, p[3] = 255;
            }
        auto png = image::encode_png(red);
        ASSERT_TRUE(png);
        auto name = store->import(*png, "png");
        ASSERT_TRUE(name) << name.error();
        board::Board b;
        board::Item pic;
        pic.id = 1;
        pic.file = *name;
        pic.pos = {100, 100};
        pic.size = {300, 200};
        pic.kind = board::Kind::Image{};
        board::Item note;
        note.id = 2;
        note.pos = {460, 100};
        note.size = {260, 47.4f};
        note.kind = board::Kind::Note{"Hi", 0};
        b.items = {pic, note};
        b.next_id = 3;
        ASSERT_TRUE(store->save(b));
    }

    std::vector<std::string> env_text{
        "DISPLAY=" + x.name,
        "HOME=" + (tmp / "home").string(),
        "XDG_CONFIG_HOME=" + (tmp / "config").string(),
        "XDG_DATA_HOME=" + (tmp / "data").string(),
        "QUILLMERE_UPDATE_URL=http://127.0.0.1:9/never",
        "LIBGL_ALWAYS_SOFTWARE=1",
        "GSETTINGS_BACKEND=memory",
        "PATH=/usr/bin:/bin",
        "ASAN_OPTIONS=detect_leaks=0",
    };
    // xvfb-run guards its display with a cookie file
    if (const char* auth = std::getenv("XAUTHORITY")) env_text.push_back(std::string("XAUTHORITY=") + auth);
    const std::vector<std::string> args{QUILLMERE_EXE, root.string()};
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (auto& e : env_text) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);

    XSetErrorHandler(ignore_x_errors);
    ::Display* d = XOpenDisplay(x.name.c_str());
    ASSERT_NE(d, nullptr);
    std::optional<Shot> shot;
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < end) {
        if (auto w = window_of(d, pid)) {
            shot = grab(d, *w);
            // done once the picture has been decoded and drawn
            if (shot && shot->picture.width > 400 && near(shot->at(250, 200), {200, 40, 40}, 3)) break;
        }
        std::this_thread::sleep_for(200ms);
    }
    XCloseDisplay(d);
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);

    ASSERT_TRUE(shot) << "no window appeared";
    if (const char* keep = std::getenv("QUILLMERE_SCREENSHOT")) {
        if (auto png = image::encode_png(shot->picture))
            std::ofstream(keep, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
    }
    EXPECT_TRUE(pixel_is(*shot, 32, 700, {30, 31, 34}, 1));     // canvas between grid dots
    EXPECT_TRUE(pixel_is(*shot, 64, 64, {48, 50, 54}, 6));      // a dot of the grid
    EXPECT_TRUE(pixel_is(*shot, 700, 125, {0xF7, 0xE2, 0x7C}));  // the note's body, right of its text
    EXPECT_TRUE(pixel_is(*shot, 250, 200, {200, 40, 40}));       // the picture
    std::error_code ec;
    fs::remove_all(tmp, ec);
}

}  // namespace
