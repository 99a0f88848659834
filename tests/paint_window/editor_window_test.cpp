// The in-place text editor in the real program, through real keys: letters typed into a new note
// or a caption become its text and never run canvas commands, Escape ends the edit keeping the
// text, and the canvas has its keys again afterwards.
//
// The editor's field drops the characters of the frame it opens in (that drops the "n" of N),
// so every step that types waits for a sign that the editor is open first: sent together, the
// letters could reach the program in that same frame.
#include "board_window.hpp"

#include <gtest/gtest.h>

#include <csignal>

namespace {

using namespace board_window;

class EditorWindow : public BoardWindow {};

// The new note N makes with its top-left corner at the pointer (150, 150), painted from the
// frame its editor opens in.
bool note_shown(const window_shot::Shot& s) { return window_shot::near(s.at(156, 174), {247, 226, 124}, 12); }
bool note_gone(const window_shot::Shot& s) { return window_shot::near(s.at(156, 174), canvas_colour, 2); }

// The caption field's faded hint under the picture, shown from the frame the field opens in.
bool caption_hint(const window_shot::Shot& s) {
    const int top = int(picture_at.y + picture_size.y) + 8;
    int lit = 0;
    for (int y = top; y < top + 20; ++y)
        for (int x = int(picture_at.x); x < int(picture_at.x + picture_size.x); ++x)
            if (!window_shot::near(s.at(x, y), canvas_colour, 40)) ++lit;
    return lit >= 20;
}

TEST_F(EditorWindow, TypedLettersGoIntoTheTextAndEscapeKeepsIt) {
    ASSERT_TRUE(start());

    // N makes a note under the pointer and opens its editor. Without the editor taking the keys,
    // H, E, L and O would be canvas commands (help, a new image slot, lock, ...).
    ASSERT_TRUE(xdotool({"mousemove", "--window", std::to_string(win), "150", "150", "sleep", "0.3", "key", "n"}));
    ASSERT_TRUE(shows(note_shown, "the new note"));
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
    const auto before = window_shot::grab(display.get(), win);
    ASSERT_TRUE(before && !caption_hint(*before)) << "the strip under the picture is not bare before the edit";
    ASSERT_TRUE(xdotool({"mousemove", "--window", std::to_string(win), "500", "250", "sleep", "0.2", "click",
                         "--repeat", "2", "--delay", "80", "1"}));
    ASSERT_TRUE(shows(caption_hint, "the caption field"));
    ASSERT_TRUE(xdotool({"type", "rim r"}));
    ASSERT_TRUE(xdotool({"sleep", "0.2", "key", "Escape"}));
    saved = saved_when([](const board::Board& b) { return !find_kind(b, 0)->caption.empty(); });
    ASSERT_TRUE(saved);
    const board::Item* picture = find_kind(*saved, 0);
    EXPECT_EQ(picture->caption, "rim r");
    EXPECT_EQ(picture->rotation, 0);
    EXPECT_EQ(picture->size, picture_size);

    // The canvas has its keys again: "[" lowers the window opacity, and autosave writes it.
    // Both texts were kept when their edits ended.
    ASSERT_TRUE(xdotool({"mousemove", "--window", std::to_string(win), "900", "600", "key", "bracketleft"}));
    saved = saved_when([](const board::Board& b) { return b.window.opacity < 1.0f; });
    ASSERT_TRUE(saved);
    EXPECT_FLOAT_EQ(saved->window.opacity, 0.9f);
    ASSERT_EQ(saved->items.size(), 2u) << describe(*saved);
    EXPECT_EQ(find_kind(*saved, 2)->kind.get<board::Kind::Note>()->text, "hello r");
    EXPECT_EQ(find_kind(*saved, 0)->caption, "rim r");

    program->signal(SIGTERM);
    EXPECT_EQ(program->wait(60s), 0) << read_file(err);
}

// Letters typed right after N while the program is busy reach it with N, in one frame; they go
// into the new note ahead of what comes later. The program is held still while N and the first
// letters are sent, so that they come to it together.
TEST_F(EditorWindow, LettersThatComeWithNGoIntoTheNote) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(xdotool({"mousemove", "--window", std::to_string(win), "900", "600"}));
    program->signal(SIGSTOP);
    const auto sent = xdotool({"mousemove", "--window", std::to_string(win), "150", "150", "key", "n", "c", "l"});
    program->signal(SIGCONT);
    ASSERT_TRUE(sent);
    ASSERT_TRUE(shows(note_shown, "the new note"));
    ASSERT_TRUE(xdotool({"type", "osing note"}));
    ASSERT_TRUE(xdotool({"sleep", "0.2", "key", "Escape"}));
    const auto saved = saved_when([](const board::Board& b) { return find_kind(b, 2) != nullptr; });
    ASSERT_TRUE(saved) << read_file(err);
    ASSERT_EQ(saved->items.size(), 2u) << describe(*saved);
    EXPECT_EQ(find_kind(*saved, 2)->kind.get<board::Kind::Note>()->text, "closing note");

    program->signal(SIGTERM);
    EXPECT_EQ(program->wait(60s), 0) << read_file(err);
}

// A new note left empty goes away when its editor ends, and the canvas works at once.
TEST_F(EditorWindow, AnEmptyNewNoteEndsAndTheCanvasGoesOn) {
    ASSERT_TRUE(start());

    ASSERT_TRUE(xdotool({"mousemove", "--window", std::to_string(win), "150", "150", "sleep", "0.3", "key", "n"}));
    ASSERT_TRUE(shows(note_shown, "the new note"));
    // the click ends the edit; "[" waits for the note to go, as keys during an edit are its text's
    ASSERT_TRUE(xdotool({"click", "1"}));
    ASSERT_TRUE(shows(note_gone, "the empty note gone"));
    ASSERT_TRUE(xdotool({"key", "bracketleft"}));
    const auto saved = saved_when([](const board::Board& b) { return b.window.opacity < 1.0f; });
    ASSERT_TRUE(saved) << read_file(err);
    EXPECT_FLOAT_EQ(saved->window.opacity, 0.9f);
    EXPECT_EQ(saved->items.size(), 1u) << describe(*saved);  // only the picture

    program->signal(SIGTERM);
    EXPECT_EQ(program->wait(60s), 0) << read_file(err);
}

}  // namespace
