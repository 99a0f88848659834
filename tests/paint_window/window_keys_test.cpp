// Keys of windows, through real keys: Ctrl+E opens the Export window and Ctrl+T (with a
// selection) the Tags window, each closed by Escape; the canvas keeps taking keys and clicks
// after them. They once marked a window open that nothing closed, and from then on the canvas
// ignored every key and click.
#include "board_window.hpp"

#include <gtest/gtest.h>

#include <csignal>

namespace {

using namespace board_window;

class WindowKeys : public BoardWindow {};

TEST_F(WindowKeys, ExportAndTagsKeysLeaveTheCanvasItsKeysAndClicks) {
    ASSERT_TRUE(start());
    const std::string w = std::to_string(win);

    // a click selects the picture; the keys wait for it, as a frame runs keys before clicks
    ASSERT_TRUE(xdotool({"mousemove", "--window", w, "500", "250", "sleep", "0.2", "click", "1"}));
    ASSERT_TRUE(shows(picture_selected, "the picture selected"));

    // R after them turns the selected picture a quarter
    ASSERT_TRUE(xdotool({"key", "ctrl+e", "sleep", "0.3", "key", "Escape", "sleep", "0.3", "key", "ctrl+t", "sleep", "0.3",
                         "key", "Escape", "sleep", "0.3", "key", "r"}));
    auto saved = saved_when([](const board::Board& b) { return find_kind(b, 0)->rotation != 0; });
    ASSERT_TRUE(saved) << read_file(err);
    EXPECT_EQ(int(find_kind(*saved, 0)->rotation), 1) << "Ctrl+E or Ctrl+T left the canvas without its keys";
    EXPECT_EQ(saved->items.size(), 1u) << describe(*saved);

    // a click on empty canvas still clears the selection, and "[" still lowers the window's opacity
    ASSERT_TRUE(xdotool({"mousemove", "--window", w, "900", "600", "sleep", "0.2", "click", "1"}));
    ASSERT_TRUE(shows([](const window_shot::Shot& s) { return !picture_selected(s); }, "the selection cleared"));
    ASSERT_TRUE(xdotool({"key", "bracketleft"}));
    saved = saved_when([](const board::Board& b) { return b.window.opacity < 1.0f; });
    ASSERT_TRUE(saved);
    EXPECT_FLOAT_EQ(saved->window.opacity, 0.9f);
    EXPECT_EQ(int(find_kind(*saved, 0)->rotation), 1);

    program->signal(SIGTERM);
    EXPECT_EQ(program->wait(60s), 0) << read_file(err);
}

}  // namespace
