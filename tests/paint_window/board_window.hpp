// The real program on a board of one picture card, on an X server of its own, driven through
// real keys and clicks (xdotool); what it autosaves and what its window shows are read back.
// Include it after gtest (it brings in Xlib).
#pragma once

#include "board/document.hpp"
#include "support/child.hpp"
#include "support/files.hpp"
#include "support/program.hpp"
#include "support/xserver.hpp"
#include "window_shot.hpp"

#include <gtest/gtest.h>

// after gtest, whose names Xlib's macros (None, Bool) would replace
#include "support/windows.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace board_window {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using support::read_file;

// The picture card's place on the board, and on the screen (the board opens unzoomed at 0, 0).
inline constexpr board::Vec2 picture_at{400, 200}, picture_size{200, 100};
inline constexpr window_shot::Rgb canvas_colour{30, 31, 34};

// The selection's corner handle, past the picture card's bottom-right corner.
inline bool picture_selected(const window_shot::Shot& s) {
    return window_shot::near(s.at(int(picture_at.x + picture_size.x) + 4, int(picture_at.y + picture_size.y) + 4),
                             {90, 160, 255}, 12);
}

// "Image; Note \"text\"; "
inline std::string describe(const board::Board& b) {
    std::string out;
    for (const auto& i : b.items) {
        out += std::string(board::kind_names[i.kind.index()]);
        if (const auto* n = i.kind.get<board::Kind::Note>()) out += " \"" + n->text + "\"";
        out += "; ";
    }
    return out;
}

// The first item of that kind (an index into board::Kind's alternatives).
inline const board::Item* find_kind(const board::Board& b, std::size_t kind) {
    for (const auto& i : b.items)
        if (i.kind.index() == kind) return &i;
    return nullptr;
}

class BoardWindow : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(tmp / "config" / "quillmere");
        std::ofstream(tmp / "config" / "quillmere" / "settings.json") << R"({"animations": false, "minimap": false})";
        // one picture card (no picture file needed)
        board::Board b;
        board::Item picture;
        picture.id = 1;
        picture.pos = picture_at;
        picture.size = picture_size;
        picture.kind = board::Kind::Image{};
        b.items.push_back(picture);
        b.next_id = 2;
        more_items(b);
        fs::create_directories(root);
        std::ofstream(root / "board.json", std::ios::binary) << board::write_document(b).value();
    }

    // Items a test adds to the board before the program starts (it holds picture 1; the next id is 2).
    virtual void more_items(board::Board&) {}

    // Starts the program and waits until its window shows the painted canvas: the window is
    // mapped well before the first frame, and keys sent earlier would all land in that frame.
    ::testing::AssertionResult start() {
        if (x.name.empty()) return ::testing::AssertionFailure() << "no X server";
        program.emplace(std::vector<std::string>{QUILLMERE_EXE, root.string()},
                        support::ChildIo{.env = support::program_env(x.name, tmp), .err = err});
        display = support::open_display(x.name);
        if (!display) return ::testing::AssertionFailure() << "no display connection";
        const auto window = support::wait_for_window(display.get(), program->pid(), 60s, [](::Display* d, Window w) {
            if (support::window_name(d, w).empty()) return false;
            const auto shot = window_shot::grab(d, w);
            return shot && window_shot::near(shot->at(20, 20), canvas_colour, 2);
        });
        if (!window) return ::testing::AssertionFailure() << "no painted window; " << read_file(err);
        win = *window;
        return ::testing::AssertionSuccess();
    }

    // xdotool steps on the program's window, which gets the keyboard first.
    ::testing::AssertionResult xdotool(std::vector<std::string> steps) {
        steps.insert(steps.begin(), {"/usr/bin/xdotool", "windowfocus", "--sync", std::to_string(win)});
        support::Child tool(steps, {.env = support::program_env(x.name, tmp), .err = tmp / "xdotool.err"});
        if (tool.wait(30s) == 0) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "xdotool: " << read_file(tmp / "xdotool.err");
    }

    // Waits until the window shows `sign`: a frame that shows it has taken every event sent
    // before it, so what is sent next lands in a later frame.
    ::testing::AssertionResult shows(const std::function<bool(const window_shot::Shot&)>& sign, const char* what) {
        const auto end = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < end) {
            if (const auto shot = window_shot::grab(display.get(), win); shot && sign(*shot))
                return ::testing::AssertionSuccess();
            std::this_thread::sleep_for(50ms);
        }
        if (const auto shot = window_shot::grab(display.get(), win)) window_shot::keep(*shot, "-" + std::string(what));
        return ::testing::AssertionFailure() << "the window never showed " << what << "; " << read_file(err);
    }

    // The saved board once `done` holds for it (autosave comes about 0.8 s after a change), else
    // the last one read in 10 s.
    std::optional<board::Board> saved_when(const std::function<bool(const board::Board&)>& done) {
        std::optional<board::Board> last;
        for (int i = 0; i < 200; ++i) {
            if (auto b = board::read_document(read_file(root / "board.json"))) {
                last = std::move(*b);
                if (done(*last)) break;
            }
            std::this_thread::sleep_for(50ms);
        }
        return last;
    }


    const support::TempDir dir{"qm-board-window-"};
    const fs::path tmp = dir.path();
    const fs::path root = tmp / "board";
    // a server of its own: tests running side by side share no pointer or keyboard focus
    const support::XServer x{support::XServer::own};
    const fs::path err = tmp / "err";
    std::optional<support::Child> program;
    support::DisplayPtr display;
    Window win = 0;
};

}  // namespace board_window
