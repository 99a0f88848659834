// The editor's text field and the sensing area, headless: an ImGui context with the baked fonts
// and no renderer, fed pointer, keys and characters frame by frame.
#include "headless.hpp"
#include "ui/imgui_painter.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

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
