// The real program paints a small fixture board in an X server: the canvas background, a note's
// body and a decoded picture are checked at chosen pixels of the window.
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
#include <optional>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace window_shot;

namespace {

TEST(PaintedWindow, BackgroundNoteAndPictureShowTheirColours) {
    const support::XServer x;
    ASSERT_FALSE(x.name.empty()) << "no X server";
    const support::TempDir dir("qm-paint-window-");
    const fs::path tmp = dir.path();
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

    support::Child program({QUILLMERE_EXE, root.string()}, {.env = support::program_env(x.name, tmp)});
    ASSERT_GT(program.pid(), 0);

    support::DisplayPtr connection = support::open_display(x.name);
    ::Display* d = connection.get();
    ASSERT_NE(d, nullptr);
    std::optional<Shot> shot;
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < end) {
        if (auto w = support::window_of(d, program.pid())) {
            shot = grab(d, *w);
            // done once the picture has been decoded and drawn
            if (shot && shot->picture.width > 400 && near(shot->at(250, 200), {200, 40, 40}, 3)) break;
        }
        std::this_thread::sleep_for(200ms);
    }
    connection.reset();

    ASSERT_TRUE(shot) << "no window appeared";
    keep(*shot);
    EXPECT_TRUE(pixel_is(*shot, 32, 700, {30, 31, 34}, 1));     // canvas between grid dots
    EXPECT_TRUE(pixel_is(*shot, 64, 64, {48, 50, 54}, 6));      // a dot of the grid
    EXPECT_TRUE(pixel_is(*shot, 700, 125, {0xF7, 0xE2, 0x7C}));  // the note's body, right of its text
    EXPECT_TRUE(pixel_is(*shot, 250, 200, {200, 40, 40}));       // the picture
}

}  // namespace
