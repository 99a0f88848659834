// The in-place text editor in the real program, through real keys: letters typed into a new note
// or a caption become its text and never run canvas commands, Escape ends the edit keeping the
// text, and the canvas has its keys again afterwards.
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
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using support::read_file;

namespace {

class EditorWindow : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(tmp / "config" / "quillmere");
        std::ofstream(tmp / "config" / "quillmere" / "settings.json") << R"({"animations": false, "minimap": false})";
        // one picture card (no picture file needed) with its top-left corner at (400, 200)
        board::Board b;
        board::Item picture;
        picture.id = 1;
        picture.pos = {400, 200};
        picture.size = {200, 100};
        picture.kind = board::Kind::Image{};
        b.items.push_back(picture);
        b.next_id = 2;
        fs::create_directories(root);
        std::ofstream(root / "board.json", std::ios::binary) << board::write_document(b).value();
    }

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
            return shot && window_shot::near(shot->at(20, 20), {30, 31, 34}, 2);  // the canvas colour
        });
        if (!window) return ::testing::AssertionFailure() << "no painted window; " << read_file(err);
        win = std::to_string(*window);
        return ::testing::AssertionSuccess();
    }

    // xdotool steps on the program's window, which gets the keyboard first.
    ::testing::AssertionResult xdotool(std::vector<std::string> steps) {
        steps.insert(steps.begin(), {"/usr/bin/xdotool", "windowfocus", "--sync", win});
        support::Child tool(steps, {.env = support::program_env(x.name, tmp), .err = tmp / "xdotool.err"});
        if (tool.wait(30s) == 0) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "xdotool: " << read_file(tmp / "xdotool.err");
    }

    // The saved board once `done` holds for it (autosave comes about 0.8 s after a change).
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

    const support::TempDir dir{"qm-editor-window-"};
    const fs::path tmp = dir.path();
    const fs::path root = tmp / "board";
    // a server of its own: tests running side by side share no pointer or keyboard focus
    const support::XServer x{support::XServer::own};
    const fs::path err = tmp / "err";
    std::optional<support::Child> program;
    support::DisplayPtr display;
    std::string win;
};

std::string describe(const board::Board& b) {
    std::string out;
    for (const auto& i : b.items) {
        out += std::string(board::kind_names[i.kind.index()]);
        if (const auto* n = i.kind.get<board::Kind::Note>()) out += " \"" + n->text + "\"";
        out += "; ";
    }
    return out;
}

const board::Item* find_kind(const board::Board& b, std::size_t kind) {
    for (const auto& i : b.items)
        if (i.kind.index() == kind) return &i;
    return nullptr;
}

TEST_F(EditorWindow, TypedLettersGoIntoTheTextAndEscapeKeepsIt) {
    ASSERT_TRUE(start());

    // N makes a note under the pointer and opens its editor. Without the editor taking the keys,
    // H, E, L and O would be canvas commands (help, a new image slot, lock, ...).
    ASSERT_TRUE(xdotool({"mousemove", "--window", win, "150", "150", "sleep", "0.3", "key", "n", "sleep", "0.3"}));
    ASSERT_TRUE(xdotool({"type", "hello r"}));  // (type takes every argument after it as text)
    ASSERT_TRUE(xdotool({"sleep", "0.2", "key", "Escape"}));
    auto saved = saved_when([](const board::Board& b) { return find_kind(b, 2) != nullptr; });
    ASSERT_TRUE(saved) << read_file(err);
    ASSERT_EQ(saved->items.size(), 2u) << "no image slot or other card was made: " << describe(*saved);
    const board::Item* note = find_kind(*saved, 2);
    ASSERT_TRUE(note);
    EXPECT_EQ(note->kind.get<board::Kind::Note>()->text, "hello r");
    EXPECT_FALSE(note->locked);

    // The picture's caption: a double-click selects the picture and opens its editor; R would
    // turn a selected picture.
    ASSERT_TRUE(xdotool({"mousemove", "--window", win, "500", "250", "sleep", "0.2", "click", "--repeat", "2", "--delay",
                         "80", "1", "sleep", "0.3"}));
    ASSERT_TRUE(xdotool({"type", "rim r"}));
    ASSERT_TRUE(xdotool({"sleep", "0.2", "key", "Escape"}));
    saved = saved_when([](const board::Board& b) { return !find_kind(b, 0)->caption.empty(); });
    ASSERT_TRUE(saved);
    const board::Item* picture = find_kind(*saved, 0);
    EXPECT_EQ(picture->caption, "rim r");
    EXPECT_EQ(picture->rotation, 0);
    EXPECT_EQ(picture->size, (board::Vec2{200, 100}));

    // The canvas has its keys again: "[" lowers the window opacity, and autosave writes it.
    ASSERT_TRUE(xdotool({"mousemove", "--window", win, "900", "600", "key", "bracketleft"}));
    saved = saved_when([](const board::Board& b) { return b.window.opacity < 1.0f; });
    ASSERT_TRUE(saved);
    EXPECT_FLOAT_EQ(saved->window.opacity, 0.9f);

    program->signal(SIGTERM);
    EXPECT_EQ(program->wait(60s), 0) << read_file(err);
}

// A new note left empty goes away when its editor ends, and the canvas works at once.
TEST_F(EditorWindow, AnEmptyNewNoteEndsAndTheCanvasGoesOn) {
    ASSERT_TRUE(start());

    ASSERT_TRUE(xdotool({"mousemove", "--window", win, "150", "150", "sleep", "0.3", "key", "n", "sleep", "0.3", "click",
                         "1", "sleep", "0.3", "key", "bracketleft"}));
    const auto saved = saved_when([](const board::Board& b) { return b.window.opacity < 1.0f; });
    ASSERT_TRUE(saved) << read_file(err);
    EXPECT_FLOAT_EQ(saved->window.opacity, 0.9f);
    EXPECT_EQ(saved->items.size(), 1u) << describe(*saved);  // only the picture

    program->signal(SIGTERM);
    EXPECT_EQ(program->wait(60s), 0) << read_file(err);
}

}  // namespace
