// The editor's text field and the sensing area, headless: an ImGui context with the baked fonts
// and no renderer, fed pointer, keys and characters frame by frame.
#include "headless.hpp"
#include "ui/imgui_painter.hpp"
#include "ui/stand_ins.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

class Headless : public ui_test::HeadlessUi {
protected:
    // One frame: `body` between NewFrame and Render; keys pressed for this frame only.
    void frame(const std::function<void(ui::ImGuiUi&)>& body, std::vector<ImGuiKey> keys = {}) {
        ImGuiIO& io = ImGui::GetIO();
        io.DeltaTime = 1.0f / 60.0f;
        for (ImGuiKey k : keys) io.KeysDown[io.KeyMap[k]] = true;
        ImGui::NewFrame();
        widgets->begin_frame(window_focused);
        body(*widgets);
        ImGui::Render();
        for (ImGuiKey k : keys) io.KeysDown[io.KeyMap[k]] = false;
    }
    void type(const char* s) { ImGui::GetIO().AddInputCharactersUTF8(s); }

    // The field over a note's or caption's text, a frame of the editor on `text`.
    app::FieldResult field(app::TextField f, std::vector<ImGuiKey> keys = {}) {
        app::FieldResult r;
        frame([&](ui::ImGuiUi& u) { r = u.text_field(f, text); }, std::move(keys));
        return r;
    }

    bool window_focused = true;
    std::string text = "abc";
};

// What the editor's area drew, its child windows (a note's scrolling region) included.
std::vector<ImDrawVert> editor_vertices() {
    std::vector<ImDrawVert> out;
    ImGuiWindow* area = ImGui::FindWindowByName("quillmere-text-editor");
    if (!area) return out;
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
        if (w->RootWindow == area && w->Active) out.insert(out.end(), w->DrawList->VtxBuffer.begin(), w->DrawList->VtxBuffer.end());
    return out;
}

app::TextField one_line(bool focus = false) {
    app::TextField f;
    f.key = 1;
    f.rect = {100.3f, 200.6f, 400.3f, 220.85f};
    f.size = 15.0f;
    f.take_focus = focus;
    return f;
}

app::TextField note_field(bool focus = false) {
    app::TextField f = one_line(focus);
    f.multiline = true;
    f.size = 18.0f;
    f.rect = {112, 112, 348, 300};
    f.wrap = 236.0f;
    return f;
}

TEST_F(Headless, TheFirstFrameTakesTheFocusWithTheCaretAfterTheText) {
    EXPECT_FALSE(field(one_line()).focused);  // no request, no focus
    const auto first = field(one_line(true));
    EXPECT_TRUE(first.focused);  // in this very frame
    EXPECT_FALSE(first.changed);
    type("xy");
    const auto typed = field(one_line());
    EXPECT_TRUE(typed.focused);
    EXPECT_TRUE(typed.changed);
    EXPECT_EQ(text, "abcxy");  // appended: nothing was selected
}

// Characters that came in the frame whose key opened the editor (the N of a new note, and what a
// slow frame gathered with it) are not typed into the field; the next frame's are.
TEST_F(Headless, CharactersOfTheFrameThatOpensTheFieldAreNotTyped) {
    for (bool note : {false, true}) {
        SCOPED_TRACE(note ? "note" : "one line");
        const auto f = [&](bool focus) { return note ? note_field(focus) : one_line(focus); };
        text = "";
        type("nzz2");
        const auto opened = field(f(true));
        EXPECT_TRUE(opened.focused);
        EXPECT_FALSE(opened.changed);
        EXPECT_EQ(text, "");
        type("ok");
        field(f(false));
        EXPECT_EQ(text, "ok");
        field(f(false), {ImGuiKey_Escape});
    }
}

// What was typed before the field held the keyboard (after the key that opened it, in that
// frame) is taken in once a frame begins with the field holding it, ahead of that frame's
// typing, characters past U+FFFF and their stand-ins in order.
TEST_F(Headless, TextTypedBeforeTheFieldHeldTheKeyboardGoesInAheadOfTheFrames) {
    const std::string grin = "\xF0\x9F\x98\x80", cat = "\xF0\x9F\x98\xBA";  // 😀, 😺
    const std::string waiting = "cl" + grin;
    for (bool note : {false, true}) {
        SCOPED_TRACE(note ? "note" : "one line");
        const auto f = [&](bool focus) {
            app::TextField out = note ? note_field(focus) : one_line(focus);
            out.typed = waiting;
            return out;
        };
        text = "";
        type("n");
        const auto opened = field(f(true));
        EXPECT_TRUE(opened.focused);
        EXPECT_FALSE(opened.took_typed);  // it took no typing in this frame
        EXPECT_EQ(text, "");
        type(ui::stand_ins::typed_marks("o" + cat).c_str());
        const auto next = field(f(false));
        EXPECT_TRUE(next.took_typed);
        EXPECT_TRUE(next.changed);
        EXPECT_EQ(text, "cl" + grin + "o" + cat);
        field(note ? note_field() : one_line(), {ImGuiKey_Escape});
        ui::stand_ins::forget_typed();
    }
}

// The platform reads WantTextInput into Input::wants_keyboard before each frame.
TEST_F(Headless, TheToolkitReportsTextInputFromTheFrameAfterTheRequest) {
    field(one_line(true));
    ImGui::NewFrame();
    EXPECT_TRUE(ImGui::GetIO().WantTextInput);
    ImGui::Render();
}

TEST_F(Headless, EscapeEndsTheEditAndKeepsTheTypedText) {
    field(one_line(true));
    type("def");
    field(one_line());
    ASSERT_EQ(text, "abcdef");
    const auto r = field(one_line(), {ImGuiKey_Escape});
    EXPECT_FALSE(r.focused);
    EXPECT_EQ(text, "abcdef");  // the toolkit alone would have put back "abc"
    EXPECT_FALSE(field(one_line()).focused);
}

// A frame that brings the last characters typed and Escape together (a busy frame, or a quick
// hand) keeps those characters: Escape ends the edit after them.
TEST_F(Headless, CharactersTypedInTheFrameOfEscapeAreKept) {
    for (bool note : {false, true}) {
        SCOPED_TRACE(note ? "note" : "one line");
        const auto f = [&](bool focus) { return note ? note_field(focus) : one_line(focus); };
        text = "abc";
        field(f(true));
        if (note) field(f(false), {ImGuiKey_End});
        type("de");
        field(f(false));
        type("fg");
        const auto r = field(f(false), {ImGuiKey_Escape});
        EXPECT_FALSE(r.focused);
        EXPECT_TRUE(r.changed);
        EXPECT_EQ(text, "abcdefg");
        EXPECT_FALSE(field(f(false)).focused);
        EXPECT_EQ(text, "abcdefg");
    }
}

// The toolkit holds 16-bit characters: emoji and other characters past U+FFFF must come back
// unchanged from a field that was only opened and closed, and around what was typed.
TEST_F(Headless, CharactersPastTheFirstPlaneSurviveTheField) {
    const std::string paint = "Paleta \xF0\x9F\x8E\xA8 c\xC3\xA1lida \xF0\x9F\x98\x80 fin";  // 🎨, á, 😀
    const std::string private_use = " \xEE\x80\x80";  // U+E000 written by someone else
    for (bool note : {false, true}) {
        SCOPED_TRACE(note ? "note" : "one line");
        const auto f = [&](bool focus) { return note ? note_field(focus) : one_line(focus); };
        text = paint + private_use;
        field(f(true));
        field(f(false));
        field(f(false), {ImGuiKey_Escape});
        EXPECT_EQ(text, paint + private_use);

        field(f(true));
        if (note) field(f(false), {ImGuiKey_End});
        type("!");
        field(f(false));
        field(f(false), {ImGuiKey_Escape});
        EXPECT_EQ(text, paint + private_use + "!");
    }
}

TEST_F(Headless, AClickOutsideEndsTheEditAndAClickInsideKeepsIt) {
    ImGuiIO& io = ImGui::GetIO();
    field(one_line(true));
    io.MousePos = ImVec2(200, 210);  // inside
    io.MouseDown[0] = true;
    EXPECT_TRUE(field(one_line()).focused);
    io.MouseDown[0] = false;
    EXPECT_TRUE(field(one_line()).focused);
    io.MousePos = ImVec2(700, 500);  // outside
    io.MouseDown[0] = true;
    EXPECT_FALSE(field(one_line()).focused);
    io.MouseDown[0] = false;
    EXPECT_EQ(text, "abc");
}

TEST_F(Headless, EnterEndsAOneLineFieldAndAddsALineInANote) {
    field(one_line(true));
    EXPECT_FALSE(field(one_line(), {ImGuiKey_Enter}).focused);
    EXPECT_EQ(text, "abc");

    field(note_field(true));
    const auto first = field(note_field());
    const auto r = field(note_field(), {ImGuiKey_Enter});
    EXPECT_TRUE(r.focused);
    EXPECT_TRUE(r.changed);
    EXPECT_EQ(text, "\nabc");  // a note keeps the toolkit's own caret, at the start
    // the field grows by a line, from one row
    const auto grown = field(note_field());
    EXPECT_FLOAT_EQ(first.taken.y1 - first.taken.y0, 18.0f);
    EXPECT_FLOAT_EQ(grown.taken.y1 - grown.taken.y0, 36.0f);
    EXPECT_FLOAT_EQ(grown.taken.y0, 112.0f);
}

TEST_F(Headless, AFieldInAWindowWithoutTheKeyboardIsNotFocused) {
    window_focused = false;
    EXPECT_FALSE(field(one_line(true)).focused);
}

TEST_F(Headless, AnotherKeyIsAnotherField) {
    field(one_line(true));
    type("1");
    field(one_line());
    std::string other = "second";
    app::TextField f = one_line(true);
    f.key = 2;
    type("2");
    frame([&](ui::ImGuiUi& u) { u.text_field(f, other); });
    f.take_focus = false;
    type("3");
    frame([&](ui::ImGuiUi& u) { u.text_field(f, other); });
    EXPECT_EQ(text, "abc1");  // the first text is not written into the second
    EXPECT_EQ(other, "second3");
}

// The vertices of the glyphs the editor draws, against those the canvas painter draws for the
// same text at the field's text position: the typed text covers the painted text exactly.
TEST_F(Headless, TextLandsOnThePaintedText) {
    struct Case {
        const char* name;
        app::TextField field;
        board::Vec2 painted_at;  // where the painter puts the text's top-left corner
    };
    app::TextField caption = one_line();
    app::TextField title = one_line();
    title.size = 9.5f;
    title.text_top = 1.1875f;
    app::TextField slot = one_line();
    slot.size = 36.0f;
    slot.centred = true;
    std::vector<Case> cases = {{"caption", caption, {100.3f, 200.6f}},
                               {"title", title, {100.3f, 200.6f + 1.1875f}},
                               {"note", note_field(), {112, 112}},
                               {"slot", slot, {0, 200.6f}}};
    text = "Rim light";
    for (auto& c : cases) {
        std::vector<ImDrawVert> edited, painted;
        frame([&](ui::ImGuiUi& u) {
            u.text_field(c.field, text);
            ImDrawList& list = *ImGui::GetForegroundDrawList();
            ui::ImGuiPainter p(list, fonts);
            const app::TextStyle style{app::Font::Prop, c.field.size};
            board::Vec2 at = c.painted_at;
            if (c.field.centred) at.x = c.field.rect.centre().x - p.measure(style, text).x / 2.0f;
            p.text(at, style, c.field.color, text);
            painted.assign(list.VtxBuffer.begin(), list.VtxBuffer.end());
            edited = editor_vertices();
        });
        ASSERT_EQ(edited.size(), painted.size()) << c.name;
        ASSERT_FALSE(edited.empty()) << c.name;
        for (std::size_t i = 0; i < edited.size(); ++i) {
            EXPECT_NEAR(edited[i].pos.x, painted[i].pos.x, 1e-3f) << c.name << " vertex " << i;
            EXPECT_NEAR(edited[i].pos.y, painted[i].pos.y, 1e-3f) << c.name << " vertex " << i;
            EXPECT_EQ(edited[i].uv.x, painted[i].uv.x) << c.name << " vertex " << i;  // the same baked font
            EXPECT_EQ(edited[i].col, painted[i].col) << c.name << " vertex " << i;
        }
    }
}

// The glyphs of what the editor draws (the caret and the selection are drawn without the font,
// once lines are not smoothed through it).
std::vector<ImDrawVert> glyphs(const std::vector<ImDrawVert>& drawn) {
    const ImVec2 plain = ImGui::GetFontTexUvWhitePixel();
    std::vector<ImDrawVert> out;
    for (const ImDrawVert& v : drawn)
        if (v.uv.x != plain.x || v.uv.y != plain.y) out.push_back(v);
    return out;
}

const std::string long_note =
    "The quick brown fox jumps over the lazy dog, then naps beside the old barn until the evening bell rings.";

// A note longer than a line: the field shows it on the painter's lines, glyph on glyph, and is as
// tall as they are; zoomed while it is edited, it follows the new lines at once.
TEST_F(Headless, ALongNoteWrapsAsThePaintedNote) {
    text = long_note;
    ImGui::GetStyle().AntiAliasedLinesUseTex = false;
    app::TextField f = note_field();
    auto compare = [&](const char* when) {
        std::vector<ImDrawVert> edited, painted;
        app::FieldResult r;
        board::Vec2 painted_size;
        frame([&](ui::ImGuiUi& u) {
            r = u.text_field(f, text);
            ImDrawList& list = *ImGui::GetForegroundDrawList();
            ui::ImGuiPainter p(list, fonts);
            const app::TextStyle style{app::Font::Prop, f.size, f.wrap};
            p.text({f.rect.x0, f.rect.y0}, style, f.color, text);
            painted_size = p.measure(style, text);
            painted.assign(list.VtxBuffer.begin(), list.VtxBuffer.end());
            edited = glyphs(editor_vertices());
        });
        ASSERT_GE(painted_size.y, 3 * f.size) << when;  // several lines
        EXPECT_FLOAT_EQ(r.taken.y1 - r.taken.y0, painted_size.y) << when;
        ASSERT_EQ(edited.size(), painted.size()) << when;
        for (std::size_t i = 0; i < edited.size(); ++i) {
            ASSERT_NEAR(edited[i].pos.x, painted[i].pos.x, 1e-3f) << when << " vertex " << i;
            ASSERT_NEAR(edited[i].pos.y, painted[i].pos.y, 1e-3f) << when << " vertex " << i;
        }
    };
    compare("before the edit");
    f.take_focus = true;
    field(f);
    f.take_focus = false;
    compare("in the edit");
    f.rect.x1 = 300.0f;  // zoomed out a little
    f.wrap = 188.0f;
    field(f);  // the toolkit's layout follows in the frame after the change
    compare("zoomed in the edit");
    EXPECT_EQ(text, long_note);
}

// Typed word by word, the note wraps as it grows: the text is what was typed, with no shown
// break in it, and the next letters go to its end.
TEST_F(Headless, TypingIntoAWrappedNoteKeepsTheText) {
    text.clear();
    field(note_field(true));
    std::string typed;
    float height = 0.0f;
    for (std::size_t at = 0; at < long_note.size(); at += 7) {
        const std::string piece = long_note.substr(at, 7);
        type(piece.c_str());
        typed += piece;
        field(note_field());
        height = field(note_field()).taken.y1 - 112.0f;
        ASSERT_EQ(text, typed);
    }
    EXPECT_GE(height, 4 * 18.0f);  // grown with its lines
}

// Keys beside a shown break act on the text: Backspace at the start of the second line takes the
// blank the line was wrapped at. Undo in the field never brings a shown break in as a real one.
TEST_F(Headless, KeysAtAShownBreakActOnTheText) {
    text = long_note;
    field(note_field(true));  // the caret at the start
    field(note_field(), {ImGuiKey_DownArrow});
    field(note_field(), {ImGuiKey_Backspace});
    field(note_field());
    ASSERT_EQ(text.size(), long_note.size() - 1);
    std::size_t gone = 0;
    while (gone < text.size() && text[gone] == long_note[gone]) ++gone;
    EXPECT_EQ(long_note[gone], ' ');
    EXPECT_EQ(text.substr(gone), long_note.substr(gone + 1));

    ImGuiIO& io = ImGui::GetIO();
    type(" and more words that move along");
    field(note_field());
    io.KeyCtrl = true;
    for (int i = 0; i < 4; ++i) field(note_field(), {ImGuiKey_Z});
    io.KeyCtrl = false;
    field(note_field());
    EXPECT_EQ(text.find('\n'), std::string::npos) << text;
}

// What is copied from a wrapped note is its text: the shown breaks are blanks again, or nothing.
TEST_F(Headless, CopyingFromAWrappedNoteCopiesTheText) {
    text = "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz " + long_note;  // a word cut, then blanks
    field(note_field(true));
    ImGuiIO& io = ImGui::GetIO();
    io.KeyCtrl = true;
    field(note_field(), {ImGuiKey_A});
    field(note_field(), {ImGuiKey_C});
    io.KeyCtrl = false;
    ASSERT_NE(ImGui::GetClipboardText(), nullptr);
    EXPECT_EQ(std::string(ImGui::GetClipboardText()), text);
}

TEST_F(Headless, TheHintShowsOnlyWhileTheTextIsEmpty) {
    app::TextField f = one_line();
    f.hint = "Add a caption";
    auto vertices = [&] {
        std::size_t n = 0;
        frame([&](ui::ImGuiUi& u) {
            u.text_field(f, text);
            n = editor_vertices().size();
        });
        return n;
    };
    text = "";
    EXPECT_EQ(vertices(), 4u * 11u);  // "Add a caption": eleven glyphs
    text = "x";
    EXPECT_EQ(vertices(), 4u);
}

// An empty slot label on a narrow card: its hint and the caret stay inside the field, which is
// inside the card; a hint that fits is centred.
TEST_F(Headless, ACentredHintStaysInsideItsField) {
    app::TextField f = one_line(true);
    f.centred = true;
    f.size = 18.0f;
    f.hint = "Name this slot, e.g. Front view";
    text = "";
    for (float width : {120.0f, 600.0f}) {
        f.rect.x1 = f.rect.x0 + width;
        std::vector<ImDrawVert> drawn;
        field(f);
        frame([&](ui::ImGuiUi& u) {
            u.text_field(f, text);
            drawn = editor_vertices();
        });
        ASSERT_GT(drawn.size(), 8u) << width;  // the hint and the caret
        float left = 1e9f, right = -1e9f;
        for (const ImDrawVert& v : drawn) {
            left = std::min(left, v.pos.x);
            right = std::max(right, v.pos.x);
        }
        // (the caret's line has a point of smoothing either side)
        EXPECT_GE(left, f.rect.x0 - 1.5f) << width;
        EXPECT_LE(right, f.rect.x1 + 1.5f) << width;
        if (width > 500.0f) {
            EXPECT_NEAR((left + right) / 2.0f, f.rect.centre().x, 2.0f);
        }
        f.take_focus = false;
    }
}

TEST_F(Headless, AreaTellsClicksFromDrags) {
    ImGuiIO& io = ImGui::GetIO();
    const app::Rect r{1000, 600, 1200, 750};
    std::vector<app::AreaPointer> seen;
    auto step = [&](ImVec2 mouse, bool down) {
        io.MousePos = mouse;
        io.MouseDown[0] = down;
        frame([&](ui::ImGuiUi& u) { seen.push_back(u.area("quillmere-minimap", r)); });
    };
    step({1100, 700}, false);  // a new toolkit window is hovered from its second frame
    step({1100, 700}, false);
    EXPECT_TRUE(seen.back().hovered);
    step({1100, 700}, true);
    step({1100, 700}, false);
    EXPECT_TRUE(seen.back().clicked);
    step({1050, 650}, true);
    step({1080, 690}, true);  // past the drag threshold
    EXPECT_TRUE(seen.back().drag_started);
    EXPECT_EQ(seen.back().pos, (board::Vec2{1050, 650}));  // from where it was pressed
    step({1090, 700}, true);
    EXPECT_TRUE(seen.back().dragging);
    EXPECT_EQ(seen.back().delta, (board::Vec2{10, 10}));
    step({1090, 700}, false);
    EXPECT_TRUE(seen.back().drag_stopped);
    EXPECT_FALSE(seen.back().clicked);
}

TEST_F(Headless, AnAreaAwayForAFrameForgetsItsPress) {
    ImGuiIO& io = ImGui::GetIO();
    const app::Rect r{1000, 600, 1200, 750};
    io.MousePos = {1100, 700};
    io.MouseDown[0] = true;
    frame([&](ui::ImGuiUi& u) { u.area("quillmere-minimap", r); });
    frame([&](ui::ImGuiUi& u) { u.area("quillmere-minimap", r); });
    frame([](ui::ImGuiUi&) {});  // not shown
    io.MouseDown[0] = false;
    app::AreaPointer p;
    frame([&](ui::ImGuiUi& u) { p = u.area("quillmere-minimap", r); });
    EXPECT_FALSE(p.clicked);
    EXPECT_FALSE(p.drag_stopped);
}

}  // namespace
