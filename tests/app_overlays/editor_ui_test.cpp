// The in-place editor's steps in the frame loop, with a fake Ui: the focus request, the end on
// loss of focus, the editor rectangle, the dirty mark, an edited item that vanished, and the
// canvas keeping its keys and presses away from the field.
#include "app_interaction/script.hpp"
#include "app/overlays/editor.hpp"
#include "app_overlays/fake_ui.hpp"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace interaction;
using overlay_test::FakeUi;

class EditOverlay : public Canvas {
protected:
    void SetUp() override {
        Canvas::SetUp();
        ui = &fake;
        board_with({support::note(1, "text").at({100, 100}).size({260, 100}),
                    support::picture(2).at({600, 100}).size({100, 100})});
    }
    // A note made by the note command, edited as a new card.
    std::uint64_t new_note() {
        app->add_note({0, 0}, {900, 500});
        EXPECT_TRUE(editing());
        return editing().value_or(0);
    }
    std::string note_text(std::uint64_t id) { return item(id).kind.get<board::Kind::Note>()->text; }

    FakeUi fake;
};

TEST_F(EditOverlay, TheFirstFrameTakesTheFocusAndNeverEnds) {
    app->begin_edit(1);
    fake.turns = {{.focused = false}, {.focused = false}};
    step();
    ASSERT_EQ(fake.fields.size(), 1u);
    EXPECT_TRUE(fake.fields[0].take_focus);
    EXPECT_EQ(fake.fields[0].key, 1u);
    EXPECT_FALSE(edit_focus());  // taken: asked once
    EXPECT_EQ(editing(), 1u);    // not focused in its first frame, and still open
    step();
    ASSERT_EQ(fake.fields.size(), 2u);
    EXPECT_FALSE(fake.fields[1].take_focus);
    EXPECT_FALSE(editing());  // the field let go: finish_edit ran
    EXPECT_FALSE(editor_rect());
}

TEST_F(EditOverlay, LosingTheFocusEndsTheEditThroughFinishEdit) {
    struct Case {
        const char* name;
        bool new_card;
        std::string typed;
        bool card_stays;
        std::size_t undo_steps;
    } cases[] = {
        {"new note, typed", true, "hello r", true, 1},
        {"new note, nothing typed", true, "", false, 0},
        {"existing note, typed", false, " more", true, 1},
        {"existing note, unchanged", false, "", true, 0},  // the edit's checkpoint is dropped
    };
    for (const auto& c : cases) {
        board_with({support::note(1, "text").at({100, 100}).size({260, 100})});
        std::uint64_t id = 1;
        if (c.new_card)
            id = new_note();
        else
            app->begin_edit(1);
        const std::string before = note_text(id);
        fake.turns = {{.typed = c.typed}, {.focused = false}};
        step();
        step();
        EXPECT_FALSE(editing()) << c.name;
        EXPECT_FALSE(editor_rect()) << c.name;
        EXPECT_EQ(has(id), c.card_stays) << c.name;
        if (c.card_stays) {
            EXPECT_EQ(note_text(id), before + c.typed) << c.name;
        }
        EXPECT_EQ(undo_stack().size(), c.undo_steps) << c.name;
    }
}

TEST_F(EditOverlay, EditorRectIsTheFieldAndWhatTheFieldTook) {
    app->begin_edit(1);
    step();
    const app::Rect field = fake.fields.back().rect;
    EXPECT_EQ(editor_rect(), field);
    // a note field grown past its card by two lines
    fake.turns = {{.taken = app::Rect{field.x0, field.y0, field.x1 - 40, field.y1 + 36}}};
    step();
    EXPECT_EQ(editor_rect(), (app::Rect{field.x0, field.y0, field.x1, field.y1 + 36}));
}

TEST_F(EditOverlay, TypingMarksDirtyOnceAndTakesNoCheckpoint) {
    app->begin_edit(1);
    const auto steps = undo_stack().size();
    ASSERT_FALSE(dirty_since());
    step();  // focus, nothing typed
    EXPECT_FALSE(dirty_since());
    fake.turns = {{.typed = "a"}};
    step();
    ASSERT_TRUE(dirty_since());
    const auto first = *dirty_since();
    fake.turns = {{.typed = "b"}, {.typed = "c"}};
    step();
    step();
    EXPECT_EQ(dirty_since(), first);  // later keystrokes do not move it
    EXPECT_EQ(undo_stack().size(), steps);
    EXPECT_EQ(note_text(1), "textabc");
}

TEST_F(EditOverlay, AVanishedItemEndsTheEditSilently) {
    struct Case {
        const char* name;
        bool with_ui;
        bool by_undo;  // a new note undone, else the card removed by another way
    } cases[] = {{"deleted", true, false}, {"undone", true, true}, {"deleted, no ui", false, false}};
    for (const auto& c : cases) {
        board_with({support::note(1, "text").at({100, 100}).size({260, 100})});
        ui = c.with_ui ? &fake : nullptr;
        fake.fields.clear();
        if (c.by_undo) {
            new_note();
            step();
            app->undo();
        } else {
            app->begin_edit(1);
            step();
            std::erase_if(board().items, [](const board::Item& i) { return i.id == 1; });
        }
        dirty_since().reset();
        const auto steps = undo_stack().size();
        const auto shown = fake.fields.size();
        step();
        EXPECT_FALSE(editing()) << c.name;
        EXPECT_FALSE(editor_rect()) << c.name;
        EXPECT_FALSE(edit_snapshot()) << c.name;
        EXPECT_EQ(fake.fields.size(), shown) << c.name;      // nothing shown
        EXPECT_EQ(undo_stack().size(), steps) << c.name;  // no finish_edit bookkeeping
        EXPECT_FALSE(dirty_since()) << c.name;
    }
}

TEST_F(EditOverlay, AKindWithoutTextEndsTheEditInItsFirstFrame) {
    for (board::Kind kind : {board::Kind{board::Kind::File{"/tmp/x", false}}, board::Kind{board::Kind::Drawing{}},
                             board::Kind{board::Kind::Link{"https://a.example", ""}}}) {
        board_with({support::card(1, kind).at({100, 100}).size({200, 100})});
        app->begin_edit(1);
        ASSERT_EQ(editing(), 1u);
        step();
        EXPECT_FALSE(editing()) << kind.index();
        EXPECT_TRUE(fake.fields.empty()) << kind.index();
        EXPECT_TRUE(undo_stack().empty()) << kind.index();  // nothing changed: no step left
    }
}

TEST_F(EditOverlay, CanvasKeysWaitWhileAnEditIsOpen) {
    selection() = {2};
    app->begin_edit(1);
    step();
    // the toolkit has not yet said that its field has the keys (wants_keyboard is false)
    key(Key::R);
    key(Key::Delete);
    EXPECT_TRUE(has(2));
    EXPECT_EQ(item(2).rotation, 0);
    ASSERT_EQ(editing(), 1u);
    fake.turns = {{.focused = false}};
    step();
    ASSERT_FALSE(editing());
    key(Key::R);  // the canvas has its keys again
    EXPECT_EQ(item(2).rotation, 1);
}

// The field has the keyboard, so the canvas keys wait; Ctrl+F alone ends the edit, keeping
// what was typed, and opens the search bar with the focus in its field.
TEST_F(EditOverlay, CtrlFWhileEditingEndsTheEditAndOpensTheSearch) {
    selection() = {2};
    app->begin_edit(1);
    fake.turns = {{.focused = true}, {.focused = true, .typed = " more"}};
    step();
    step();
    auto in = base();
    in.wants_keyboard = true;
    in.keys.push_back({Key::R, Key::Unknown, true, false, none});
    in.keys.push_back({Key::Z, Key::Unknown, true, false, cmd});
    step(in);
    EXPECT_EQ(editing(), 1u);  // other keys are the field's
    EXPECT_EQ(item(2).rotation, 0);
    EXPECT_FALSE(search());
    in.keys = {{Key::F, Key::Unknown, true, false, cmd}};
    step(in);
    EXPECT_FALSE(editing());
    EXPECT_FALSE(editor_rect());
    EXPECT_EQ(note_text(1), "text more");
    EXPECT_EQ(undo_stack().size(), 1u);  // the edit's step, kept since the text changed
    ASSERT_TRUE(search());
    EXPECT_TRUE(search()->text.empty());
    ASSERT_EQ(fake.line_fields.size(), 1u);  // the bar is drawn in the same frame
    EXPECT_TRUE(fake.line_fields[0].take_focus);
    EXPECT_EQ(item(2).rotation, 0);
}

TEST_F(EditOverlay, PressesInsideTheFieldLeaveTheCardAlone) {
    app->begin_edit(1);
    step();
    ASSERT_TRUE(editor_rect());
    const Vec2 in_field = editor_rect()->centre();
    drag(in_field, {in_field.x + 80, in_field.y + 60});
    EXPECT_TRUE(selection().empty());
    EXPECT_EQ(item(1).pos, (Vec2{100, 100}));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(gesture()));
    // the same press on the card outside the field selects it
    fake.turns = {{.focused = false}};
    click({110, 105});
    EXPECT_EQ(selection(), (Ids{1}));
}

TEST_F(EditOverlay, OverlaysRunInTheirOrder) {
    // far apart, so the minimap shows
    board_with({support::note(1, "text").at({100, 100}).size({260, 100}),
                support::picture(2).at({9000, 7000}).size({100, 100})});
    settings().minimap = true;
    app->begin_edit(1);
    step();
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"text field", "area quillmere-minimap", "area painter", "foreground"}));
    // the focus view has no board overlays
    fake.calls.clear();
    fake.turns = {{.focused = false}};
    step();
    fake.calls.clear();
    app->open_focus_on(2);
    ASSERT_TRUE(focus());
    step();
    EXPECT_TRUE(fake.calls.empty());
}

// A frame's keys as the platform gathers them: each key with the text it typed itself.
app::Input typing(app::Input in, const std::vector<std::tuple<Key, Modifiers, std::string>>& keys) {
    for (const auto& [k, mods, typed] : keys) {
        const std::size_t from = in.text.size();
        in.text += typed;
        in.keys.push_back({.key = k, .mods = mods, .text_from = from, .text_to = in.text.size()});
    }
    return in;
}

// What is typed right after N, E or Ctrl+G, in the same frame (a busy one, or a quick hand),
// goes into the field the key opened, ahead of what the next frames type; the key's own
// letter does not.
TEST_F(EditOverlay, TypingInTheFrameOfTheKeyThatOpensAFieldLandsInIt) {
    const struct {
        const char* name;
        Key key;
        Modifiers mods;
        std::string own;  // what the key types itself
        std::string before;  // the card's text as it is made
    } cases[] = {
        {"N, a note", Key::N, none, "n", ""},
        {"E, an image slot's label", Key::E, none, "e", ""},
        {"Ctrl+G, a frame's title", Key::G, cmd, "", "Untitled"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        board_with({});
        pointer = Vec2{300, 300};
        fake.turns = {{.focused = true}, {.typed = "osing note"}, {.focused = false}};
        step(typing(base(), {{c.key, c.mods, c.own}, {Key::C, none, "c"}, {Key::L, none, "l"}}));
        ASSERT_EQ(board().items.size(), 1u) << "C and L ran no command";
        const std::uint64_t id = board().items[0].id;
        ASSERT_EQ(editing(), id);
        step();
        step();
        EXPECT_FALSE(editing());
        ASSERT_TRUE(has(id));
        EXPECT_EQ(*app::editor::text_of(item(id)), c.before + "closing note");
    }
}

// Escape in that same frame ends the edit after what was typed before it; the keys after it
// are the board's again.
TEST_F(EditOverlay, EscapeInTheFrameOfNKeepsWhatWasTypedBeforeIt) {
    pointer = Vec2{300, 300};
    step(typing(base(), {{Key::N, none, "n"}, {Key::O, none, "o"}, {Key::K, none, "k"}, {Key::Escape, none, ""},
                         {Key::LeftBracket, none, "["}}));
    EXPECT_FALSE(editing());
    const board::Item& note = board().items.back();
    ASSERT_TRUE(note.kind.is<board::Kind::Note>());
    EXPECT_EQ(note.kind.get<board::Kind::Note>()->text, "ok");
    EXPECT_LT(board().window.opacity, 1.0f);  // "[" made the window see-through a step
}

// An edit opened between frames (a double-click's, a note card landing) has its field drawn in
// the next frame, which the toolkit does not give that frame's typing: it waits for the field.
TEST_F(EditOverlay, TypingBeforeTheFieldHoldsTheKeyboardWaitsForIt) {
    app->begin_edit(1);
    auto in = base();
    in.text = "ab";
    fake.turns = {{.focused = true}, {.typed = "c"}, {.focused = false}};
    step(in);
    EXPECT_EQ(note_text(1), "text");
    step();
    step();
    EXPECT_FALSE(editing());
    EXPECT_EQ(note_text(1), "textabc");
}

}  // namespace
