// The real program in an X server for the screenshot tests: started on a board with the per-user
// folders in a temporary folder, its window found by process id, grabbed and read pixel by pixel.
#pragma once

#include "image/codec.hpp"
#include "image/image.hpp"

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
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace window_shot {

namespace fs = std::filesystem;

// Windows may go away while they are looked at; Xlib's default handler would end the test.
inline int ignore_x_errors(::Display*, XErrorEvent*) { return 0; }

inline std::optional<Window> window_of(::Display* d, pid_t pid) {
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
    int width() const { return int(picture.width); }
    int height() const { return int(picture.height); }
};

inline std::optional<Shot> grab(::Display* d, Window w) {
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

inline bool near(const Rgb& a, const Rgb& b, int tolerance) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > tolerance) return false;
    return true;
}

inline ::testing::AssertionResult pixel_is(const Shot& s, int x, int y, Rgb want, int tolerance = 3) {
    const Rgb got = s.at(x, y);
    if (near(got, want, tolerance)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << got[0] << "," << got[1] << ","
                                         << got[2] << ", wanted " << want[0] << "," << want[1] << "," << want[2];
}

// A picture of one flat colour.
inline image::Image flat(std::uint32_t w, std::uint32_t h, Rgb c) {
    image::Image out(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            auto* p = out.px(x, y);
            p[0] = std::uint8_t(c[0]), p[1] = std::uint8_t(c[1]), p[2] = std::uint8_t(c[2]), p[3] = 255;
        }
    return out;
}

// Written where QUILLMERE_SCREENSHOT names, to look at by eye.
inline void keep(const Shot& s, const std::string& suffix = "") {
    const char* where = std::getenv("QUILLMERE_SCREENSHOT");
    if (!where) return;
    if (auto png = image::encode_png(s.picture))
        std::ofstream(std::string(where) + suffix, std::ios::binary)
            .write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
}

// The environment a started program gets: this X server, the per-user folders under `tmp`, the
// update address at a closed loopback port.
inline std::vector<std::string> environment(const std::string& display, const fs::path& tmp) {
    std::vector<std::string> env{
        "DISPLAY=" + display,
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
    if (const char* auth = std::getenv("XAUTHORITY")) env.push_back(std::string("XAUTHORITY=") + auth);
    return env;
}

// A started program, ended (SIGTERM, then waited for) when dropped.
class Process {
public:
    Process(const std::vector<std::string>& args, const std::vector<std::string>& env) {
        std::vector<char*> argv, envp;
        for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Process() {
        if (pid_ > 0 && !status_) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return pid_; }
    // The exit status once it ended within the limit (128 + signal when killed by one).
    std::optional<int> wait(std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!status_ && pid_ > 0) {
            int raw = 0;
            if (waitpid(pid_, &raw, WNOHANG) == pid_) {
                status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
                break;
            }
            if (std::chrono::steady_clock::now() >= end) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return status_;
    }

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

}  // namespace window_shot
