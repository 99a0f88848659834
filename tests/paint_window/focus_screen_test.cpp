// The real program's focus view in an X server: real key input opens it on the hovered picture
// over a dark backdrop, and the Right arrow steps to the next picture in reading order.
#include "board/store.hpp"
#include "image/codec.hpp"
#include "support/child.hpp"
#include "support/files.hpp"
#include "support/program.hpp"
#include "support/xserver.hpp"
#include "window_shot.hpp"

#include <gtest/gtest.h>

// after gtest, whose names Xlib's macros (None, Bool) would replace
#include "support/windows.hpp"

#include <X11/Xlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace window_shot;

namespace {

constexpr Rgb red{200, 40, 40}, green{40, 160, 60}, blue{50, 80, 200};
// The canvas colour under the focus backdrop (black at 238 of 255).
constexpr Rgb backdrop{2, 2, 2};

class FocusScreen : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(tmp / "config" / "quillmere");
        // without animations the view opens and closes at once
        std::ofstream(tmp / "config" / "quillmere" / "settings.json") << R"({"animations": false})";
    }
    const support::TempDir dir{"qm-focus-screen-"};
    const fs::path tmp = dir.path();
};

// The newest grab of the window for which `done` holds, else the last one taken in the time.
std::optional<Shot> shot_when(::Display* d, pid_t pid, const std::function<bool(const Shot&)>& done,
                              std::chrono::milliseconds limit = 30s) {
    std::optional<Shot> last;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (auto w = support::window_of(d, pid))
            if (auto s = grab(d, *w)) {
                last = std::move(s);
                if (done(*last)) break;
            }
        std::this_thread::sleep_for(100ms);
    }
    return last;
}

// Sends keys and pointer moves to the window through the X server and waits for xdotool to end.
::testing::AssertionResult xdotool(const std::string& display, const fs::path& tmp, std::vector<std::string> steps) {
    steps.insert(steps.begin(), "/usr/bin/xdotool");
    support::Child tool(steps, {.env = support::program_env(display, tmp)});
    const auto status = tool.wait(30s);
    if (status == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "xdotool ended with " << (status ? std::to_string(*status) : "nothing");
}

TEST_F(FocusScreen, EnterOpensTheHoveredPictureOverABackdropAndRightStepsToTheNext) {
    // a server of its own: tests running side by side share no pointer, focus or window stacking
    const support::XServer x(support::XServer::own);
    ASSERT_FALSE(x.name.empty()) << "no X server";
    const fs::path root = tmp / "board";

    // fixture: three flat pictures in one row, read left to right: red, green, blue
    {
        fs::create_directories(root);
        auto store = board::Store::open(root);
        ASSERT_TRUE(store) << store.error();
        board::Board b;
        const Rgb colours[] = {red, green, blue};
        for (std::uint64_t k = 0; k < 3; ++k) {
            auto png = image::encode_png(flat(300, 200, colours[k]));
            ASSERT_TRUE(png);
            auto name = store->import(*png, "png");
            ASSERT_TRUE(name) << name.error();
            board::Item pic;
            pic.id = k + 1;
            pic.file = *name;
            pic.pos = {100.0f + 350.0f * float(k), 100};
            pic.size = {300, 200};
            pic.kind = board::Kind::Image{};
            b.items.push_back(pic);
        }
        b.next_id = 4;
        ASSERT_TRUE(store->save(b));
    }

    support::Child program({QUILLMERE_EXE, root.string()}, {.env = support::program_env(x.name, tmp)});
    ASSERT_GT(program.pid(), 0);
    const support::DisplayPtr display = support::open_display(x.name);
    ASSERT_TRUE(display);
    ::Display* d = display.get();

    // the board first, every picture decoded and drawn at its card (the view starts at 1:1)
    auto board_shown = shot_when(d, program.pid(), [](const Shot& s) {
        return s.width() > 1200 && s.height() > 600 && near(s.at(250, 200), red, 3) && near(s.at(600, 200), green, 3) &&
               near(s.at(950, 200), blue, 3);
    });
    ASSERT_TRUE(board_shown) << "no window appeared";
    keep(*board_shown, ".board.png");
    ASSERT_TRUE(pixel_is(*board_shown, 600, 200, green));
    ASSERT_TRUE(pixel_is(*board_shown, 32, 450, {30, 31, 34}, 1));  // canvas between grid dots

    const auto window = support::window_of(d, program.pid());
    ASSERT_TRUE(window);
    const std::string win = std::to_string(*window);
    // the picture's centre lies in the area left of the caption and hint lines at the bottom
    const int w = board_shown->width(), h = board_shown->height();
    const int cx = w / 2, cy = (40 + (h - 64)) / 2;

    // Enter with the pointer over the green picture, nothing selected: the view opens on it
    ASSERT_TRUE(xdotool(x.name, tmp,
                        {"windowfocus", "--sync", win, "mousemove", "--window", win, "600", "200", "sleep", "0.3", "key",
                         "Return"}));
    auto opened = shot_when(d, program.pid(), [&](const Shot& s) {
        return s.width() == w && near(s.at(cx, cy), green, 3) && near(s.at(32, cy), backdrop, 3);
    });
    ASSERT_TRUE(opened);
    keep(*opened, ".open.png");
    EXPECT_TRUE(pixel_is(*opened, cx, cy, green));
    EXPECT_TRUE(pixel_is(*opened, 32, cy, backdrop));           // left of the picture
    EXPECT_TRUE(pixel_is(*opened, w - 32, cy, backdrop));       // right of it
    EXPECT_TRUE(pixel_is(*opened, cx, 8, backdrop));            // above it
    EXPECT_TRUE(pixel_is(*opened, cx - 250, cy - 150, green));  // the picture fills the view, not its card's size
    EXPECT_TRUE(pixel_is(*opened, cx + 250, cy + 150, green));

    // Right: the next picture in reading order, blue, in the same place; the backdrop stays
    ASSERT_TRUE(xdotool(x.name, tmp, {"windowfocus", "--sync", win, "key", "Right"}));
    auto stepped = shot_when(d, program.pid(), [&](const Shot& s) {
        return s.width() == w && near(s.at(cx, cy), blue, 3) && near(s.at(32, cy), backdrop, 3);
    });
    ASSERT_TRUE(stepped);
    keep(*stepped, ".step.png");
    EXPECT_TRUE(pixel_is(*stepped, cx, cy, blue));
    EXPECT_TRUE(pixel_is(*stepped, cx - 250, cy - 150, blue));
    EXPECT_TRUE(pixel_is(*stepped, 32, cy, backdrop));
    EXPECT_TRUE(pixel_is(*stepped, w - 32, cy, backdrop));
}

}  // namespace
