// End to end: the real quillmere executable in an X server, on a board in a temporary folder,
// with the per-user folders pointed there too and the update address at a closed loopback port.
#include "board/document.hpp"
#include "support/child.hpp"
#include "support/files.hpp"
#include "support/program.hpp"
#include "support/xserver.hpp"

#include <gtest/gtest.h>

// after gtest, whose names Xlib's macros (None, Bool) would replace
#include "support/windows.hpp"

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using support::Child;
using support::read_file;
using support::window_name;

namespace {

void write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// The program's top-level window once it has its title.
std::optional<Window> find_window(::Display* d, pid_t pid, std::chrono::milliseconds limit) {
    return support::wait_for_window(d, pid, limit,
                                    [](::Display* dd, Window w) { return !support::window_name(dd, w).empty(); });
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
    // The program's environment, its per-user folders in this test's folder.
    support::ChildIo io(const std::string& display, const fs::path& err) const {
        return {.env = support::program_env(display, tmp), .err = err};
    }
    // Runs the program on a board of its own until it quits after its first painted frame;
    // returns the file its errors went to.
    fs::path start_for_one_frame(const std::string& display) const {
        const fs::path err = tmp / "err";
        auto child_io = io(display, err);
        child_io.env->push_back("QUILLMERE_EXIT_AFTER_FIRST_FRAME=1");
        Child child({QUILLMERE_EXE, (tmp / "board").string()}, child_io);
        EXPECT_EQ(child.wait(60s), 0) << read_file(err);
        return err;
    }

    const support::TempDir dir{"qm-window-"};
    const fs::path tmp = dir.path();
};

struct CloseWay {
    const char* name;
    bool signal;  // SIGTERM (the session ending) instead of the window manager's close
};

// The number of clients after each connection or departure in an X server's audit log.
std::vector<int> clients_over_time(const std::string& log) {
    std::vector<int> counts;
    int clients = 0, last = 0;  // last: what the line before did, for "last message repeated"
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        int change = 0, times = 1;
        if (line.find(": client ") != std::string::npos && line.find(" connected from ") != std::string::npos)
            change = 1;
        else if (line.find(": client ") != std::string::npos && line.ends_with(" disconnected"))
            change = -1;
        else if (const auto at = line.find("last message repeated "); at != std::string::npos)
            change = last, times = std::atoi(line.c_str() + at + 22);
        else if (line.starts_with("AUDIT:"))
            last = 0;
        if (change == 0) continue;
        for (int k = 0; k < times; ++k) counts.push_back(clients += change);
        last = change;
    }
    return counts;
}

}  // namespace

TEST_F(WindowTest, OpensTheBoardAndSavesItWhenClosed) {
    support::XServer display;
    ASSERT_FALSE(display.name.empty()) << "no X server";
    const support::DisplayPtr display_connection = support::open_display(display.name);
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
        // left from an earlier session: a picture newer than the load might be another window's
        fs::last_write_time(folder / "images" / "00000000000000aa.png", fs::file_time_type::clock::now() - std::chrono::hours(1));

        const fs::path err = tmp / (std::string(way.name) + ".err");
        Child child({QUILLMERE_EXE, folder.string()}, io(display.name, err));
        ASSERT_GT(child.pid(), 0);
        const auto window = find_window(x, child.pid(), 60s);
        ASSERT_TRUE(window) << way.name << ": no window; stderr: " << read_file(err);
        EXPECT_EQ(window_name(x, *window), "Quillmere 0.5.0 \u2014 " + folder.string()) << way.name;

        std::this_thread::sleep_for(300ms);  // a few frames
        ASSERT_TRUE(child.running()) << read_file(err);
        if (way.signal)
            child.signal(SIGTERM);
        else
            send_delete_window(x, *window);
        EXPECT_EQ(child.wait(60s), 0) << way.name << ": " << read_file(err);

        auto saved = board::read_document(read_file(folder / "board.json"));
        ASSERT_TRUE(saved) << saved.error();
        ASSERT_EQ(saved->items.size(), 1u) << way.name;
        EXPECT_EQ(saved->items[0].pos, (board::Vec2{40, 20})) << way.name;  // (pinned - offset) / zoom
        EXPECT_EQ(saved->items[0].size, (board::Vec2{100, 40})) << way.name;
        EXPECT_FALSE(fs::exists(folder / "images" / "00000000000000aa.png")) << way.name;
        EXPECT_NE(read_file(tmp / "config" / "quillmere" / "recent.json").find(folder.string()), std::string::npos)
            << way.name;
        EXPECT_EQ(support::errors_but_update_check(read_file(err)), "") << way.name;
    }
}

// Real key input through the X server: "[" lowers the window opacity, a change outside the undo
// history; nothing else happens, so only the timed autosave can write it while the window stays.
TEST_F(WindowTest, AKeyChangesTheBoardAndAutosaveWritesItWhileOpen) {
    support::XServer display;
    ASSERT_FALSE(display.name.empty()) << "no X server";
    const support::DisplayPtr display_connection = support::open_display(display.name);
    ::Display* x = display_connection.get();
    ASSERT_TRUE(x);
    const fs::path folder = tmp / "board";
    const fs::path err = tmp / "err";
    Child child({QUILLMERE_EXE, folder.string()}, io(display.name, err));
    const auto window = find_window(x, child.pid(), 60s);
    ASSERT_TRUE(window) << read_file(err);
    std::this_thread::sleep_for(300ms);

    const std::string win = std::to_string(*window);
    // Other tests' windows may share the server and lie on top: give ours the keyboard focus.
    const auto press = [&] {
        std::vector<std::string> keys{"/usr/bin/xdotool", "windowfocus", "--sync", win, "mousemove", "--window",
                                      win, "200", "200", "sleep", "0.2", "key", "bracketleft"};
        Child typing(keys, io(display.name, tmp / "xdotool.err"));
        EXPECT_EQ(typing.wait(30s), 0) << read_file(tmp / "xdotool.err");
    };

    // About 0.8 s after the change, without any further event. A key that came while the board
    // was still being read did nothing: on a busy machine the key is pressed again.
    std::optional<float> opacity;
    int presses = 0;
    for (int i = 0; i < 600 && !(opacity && *opacity < 1.0f); ++i) {
        if (i % 100 == 0 && presses < 5) {
            press();
            ++presses;
        }
        std::this_thread::sleep_for(50ms);
        if (auto b = board::read_document(read_file(folder / "board.json"))) opacity = b->window.opacity;
    }
    ASSERT_TRUE(opacity) << read_file(err);
    EXPECT_LT(*opacity, 1.0f);
    EXPECT_GE(*opacity, 1.0f - 0.1f * float(presses) - 1e-4f);
    EXPECT_TRUE(child.running());

    send_delete_window(x, *window);
    EXPECT_EQ(child.wait(60s), 0) << read_file(err);
}

// The helper modes start nothing of the board window: no board, no recent list, no window, and
// status 0. (Addresses other than web ones are never handed on, so nothing is opened here.)
TEST_F(WindowTest, HelperModesTouchNoBoard) {
    for (std::vector<std::string> args : {std::vector<std::string>{QUILLMERE_EXE, "--play-video"},
                                          {QUILLMERE_EXE, "--play-video", "file:///etc/passwd", "title"}}) {
        Child child(args, io(":99999", tmp / "err"));
        EXPECT_EQ(child.wait(60s), 0) << read_file(tmp / "err");
        EXPECT_FALSE(fs::exists(tmp / "config")) << args.size();
        EXPECT_FALSE(fs::exists(tmp / "data")) << args.size();
    }
}

TEST_F(WindowTest, ABoardThatCannotBeOpenedEndsWithStatusOne) {
    write(tmp / "plain-file", "x");
    const fs::path folder = tmp / "plain-file" / "board";  // under a file: cannot be made
    const fs::path err = tmp / "err";
    Child child({QUILLMERE_EXE, folder.string()}, io(":99999", err));
    EXPECT_EQ(child.wait(60s), 1);
    const std::string text = read_file(err);
    EXPECT_EQ(text.rfind("quillmere: cannot open board at " + folder.string() + ": ", 0), 0u) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
}

TEST_F(WindowTest, NoDisplayGivesAnErrorLineAndStatusOne) {
    const fs::path err = tmp / "err";
    Child child({QUILLMERE_EXE, (tmp / "board").string()}, io(":99999", err));
    EXPECT_EQ(child.wait(60s), 1);
    // the system libraries may say something of their own first
    const std::string text = "\n" + read_file(err);
    EXPECT_NE(text.find("\nError: "), std::string::npos) << text;
}

// Start-up is timed from outside by a program that quits after its first painted frame.
TEST_F(WindowTest, QuitsAfterItsFirstFrameWhenAsked) {
    support::XServer display;
    ASSERT_FALSE(display.name.empty()) << "no X server";
    const fs::path err = start_for_one_frame(display.name);
    EXPECT_EQ(support::errors_but_update_check(read_file(err)), "");
}

// An X server whose last client leaves resets, and drops a connection made meanwhile: on a server
// with no other client (Xvfb), a start that let go of its one connection before SDL made its own
// now and then ended with "No available video device". Once it has connected, the program keeps
// a connection until it is done.
TEST_F(WindowTest, TheStartNeverLeavesTheServerWithoutAClient) {
    const fs::path audit = tmp / "xvfb.log";
    support::XServer display(support::XServer::own, audit);
    ASSERT_FALSE(display.name.empty()) << "no X server";
    start_for_one_frame(display.name);

    const std::vector<int> clients = clients_over_time(read_file(audit));
    ASSERT_FALSE(clients.empty()) << read_file(audit);
    // none left before the end (whose last departures may not be written yet)
    const auto first_empty = std::find(clients.begin(), clients.end() - 1, 0) - clients.begin();
    EXPECT_EQ(first_empty, std::ptrdiff_t(clients.size()) - 1) << read_file(audit);
}
