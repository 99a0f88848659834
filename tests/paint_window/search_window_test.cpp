// The search bar in the real program, through real keys and pointer moves: Ctrl+F typed into a
// note's editor opens the bar and the next letters go to the bar, not the note; the bar's hover
// texts show where the pointer moves while its field has the keyboard.
#include "board_window.hpp"

#include <gtest/gtest.h>

#include <csignal>

namespace {

using namespace board_window;

class SearchWindow : public BoardWindow {};

// The bar sits at the top centre of the 1280-point-wide window; its close button is its last.
constexpr int close_x = 858, close_y = 35;

bool bar_shown(const window_shot::Shot& s) { return !window_shot::near(s.at(close_x, close_y), canvas_colour, 6); }

// Light text on a dark box below and right of the pointer at the close button.
bool tooltip_shown(const window_shot::Shot& s) {
    int light = 0;
    for (int y = close_y + 8; y < close_y + 40; ++y)
        for (int x = close_x + 12; x < close_x + 160 && x < s.width(); ++x)
            if (s.at(x, y)[0] > 150) ++light;
    return light >= 30;
}

bool note_shown(const window_shot::Shot& s) { return window_shot::near(s.at(156, 174), {247, 226, 124}, 12); }

TEST_F(SearchWindow, CtrlFInANoteOpensTheBarAndItsHoverTextsShow) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(xdotool({"mousemove", "--window", std::to_string(win), "150", "150", "sleep", "0.3", "key", "n"}));
    ASSERT_TRUE(shows(note_shown, "the new note"));
    ASSERT_TRUE(xdotool({"type", "oak"}));
    ASSERT_TRUE(xdotool({"sleep", "0.2", "key", "ctrl+f"}));
    ASSERT_TRUE(shows(bar_shown, "the search bar"));
    ASSERT_TRUE(xdotool({"type", "bark"}));

    // the pointer moves onto the close button from elsewhere, the field keeping the keyboard
    const auto before = window_shot::grab(display.get(), win);
    ASSERT_TRUE(before && !tooltip_shown(*before));
    ASSERT_TRUE(xdotool({"mousemove", "--window", std::to_string(win), "700", "400", "sleep", "0.3", "mousemove",
                         "--window", std::to_string(win), std::to_string(close_x), std::to_string(close_y)}));
    EXPECT_TRUE(shows(tooltip_shown, "the close button's hover text"));

    // the note kept what was typed before Ctrl+F, and only that
    const auto saved = saved_when([](const board::Board& b) { return find_kind(b, 2) != nullptr; });
    ASSERT_TRUE(saved) << read_file(err);
    const board::Item* note = find_kind(*saved, 2);
    ASSERT_TRUE(note) << describe(*saved);
    EXPECT_EQ(note->kind.get<board::Kind::Note>()->text, "oak");
    EXPECT_EQ(saved->items.size(), 2u) << describe(*saved);

    program->signal(SIGTERM);
    EXPECT_EQ(program->wait(60s), 0) << read_file(err);
}

}  // namespace
