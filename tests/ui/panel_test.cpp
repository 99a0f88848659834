// The window widgets, headless: a panel centred where it is asked, buttons that report a click
// only when enabled, a one-line field that reports Enter, nothing outside a panel.
#include "app/windows/adjust.hpp"
#include "headless.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Draws whole frames of one panel around a body given by the test. Title and refit are fields read
// anew in each frame, so a test changes them between frames. Results and positions come back
// through variables the body captures, and they describe the latest frame unless the body gathers
// them.
class Panel : public ui_test::HeadlessUi {
protected:
    // One frame of a panel at the display's centre holding `body`.
    void frame(const std::function<void(app::Ui&)>& body) {
        ImGuiIO& io = ImGui::GetIO();
        io.DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        widgets->begin_frame(true);
        widgets->begin_panel({.id = "quillmere-test", .title = title, .centre = {640, 400}, .refit = refit});
        body(*widgets);
        widgets->end_panel();
        ImGui::Render();
    }
    // Presses and releases the primary button at p over three frames; whether `body` saw a click.
    bool click(ImVec2 p, const std::function<bool(app::Ui&)>& body) {
        bool clicked = false;
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = p;
        // The frame with the button up comes first so that the widget under the pointer is hovered
        // before the press. The last one leaves the button up for whatever the test does next.
        for (bool down : {false, true, false}) {
            io.MouseDown[0] = down;
            frame([&](app::Ui& u) { clicked |= body(u); });
        }
        return clicked;
    }

    std::string title = "Boards";
    // Stays on until the test clears it, so a test wanting a single refit must reset it after one
    // frame.
    bool refit = false;
};

TEST_F(Panel, IsCentredAndKeepsItsIdWhenTheTitleChanges) {
    for (int i = 0; i < 2; ++i) frame([](app::Ui& u) { u.label("Some text"); });
    ImGuiWindow* w = ImGui::FindWindowByName("Boards###quillmere-test");
    ASSERT_NE(w, nullptr);
    EXPECT_NEAR(w->Pos.x + w->Size.x / 2.0f, 640.0f, 1.0f);
    EXPECT_NEAR(w->Pos.y + w->Size.y / 2.0f, 400.0f, 1.0f);
    title = "Taulers";
    frame([](app::Ui& u) { u.label("Some text"); });
    // ImGui takes a window's identity from "###" onwards, so the new title must lead to the same
    // window object, with its position and state.
    EXPECT_EQ(ImGui::FindWindowByName("Taulers###quillmere-test"), w);
}

// A panel takes the size of what it held in the frame before. One whose texts grew (another
// language) and is refit is laid out unseen once, so no frame shows it cutting its widest row.
TEST_F(Panel, ARefitPanelIsNeverShownNarrowerThanItsTexts) {
    std::string second = "Open a board file\xE2\x80\xA6";
    // What one frame looked like from inside the panel: whether the window was hidden, where the
    // row's last button ended, and where the room inside the right padding ended. The row is cut
    // when row_end passes inside_end.
    struct Shown {
        bool hidden;
        float row_end, inside_end;
    };
    std::vector<Shown> frames;
    const auto body = [&](app::Ui& u) {
        u.button("Save this board as a file\xE2\x80\xA6");
        u.same_line();
        u.button(second);
        const ImGuiWindow* w = ImGui::GetCurrentWindow();
        frames.push_back({w->Hidden, ImGui::GetItemRectMax().x, w->Pos.x + w->Size.x - w->WindowPadding.x});
    };
    for (int i = 0; i < 2; ++i) frame(body);
    // The starting point has to be a visible panel that fits; otherwise the hidden frame below
    // would prove nothing.
    ASSERT_FALSE(frames.back().hidden);
    EXPECT_LE(frames.back().row_end, frames.back().inside_end + 1.0f);

    second = "Abrir un archivo de tablero\xE2\x80\xA6";
    // Cleared so that index 0 is the refit frame and the two after it are the frames a user would
    // see.
    frames.clear();
    refit = true;
    frame(body);
    // The request is for one frame only; the next ones must show the panel at its new size.
    refit = false;
    for (int i = 0; i < 2; ++i) frame(body);
    EXPECT_TRUE(frames[0].hidden) << "measured, not shown";
    // Starts at 1 because the hidden frame may still have the old width.
    for (std::size_t i = 1; i < frames.size(); ++i) {
        EXPECT_FALSE(frames[i].hidden) << i;
        EXPECT_LE(frames[i].row_end, frames[i].inside_end + 1.0f) << i;
    }
}

TEST_F(Panel, ADisabledButtonNeverReportsAClick) {
    ImVec2 centre;
    // Makes a body for a given state. `enabled` is copied into the inner function because the
    // parameter is gone by the time that function runs, while `centre` is shared by reference.
    auto body = [&](bool enabled) {
        return [&, enabled](app::Ui& u) {
            const bool clicked = u.button("Create", {.enabled = enabled});
            const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
            centre = ImVec2((a.x + b.x) / 2, (a.y + b.y) / 2);
            return clicked;
        };
    };
    for (int i = 0; i < 2; ++i) frame([&](app::Ui& u) { body(true)(u); });
    EXPECT_TRUE(click(centre, body(true)));
    // Same place and same label as the click that counted, so only the disabled state can make the
    // difference.
    EXPECT_FALSE(click(centre, body(false)));
}

// ImGui derives a widget's identity from its label, so two equal labels in one window would share
// one unless something more is mixed in.
TEST_F(Panel, TwoButtonsWithOneLabelAreTwoButtons) {
    ImVec2 second;
    auto body = [&](app::Ui& u) {
        const bool first = u.button("Sketches");
        const bool other = u.button("Sketches");
        // The rectangle is that of the item drawn last, the second button.
        const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
        second = ImVec2((a.x + b.x) / 2, (a.y + b.y) / 2);
        // Checked in each frame, so a click on the second button that also reached the first would
        // fail here.
        EXPECT_FALSE(first);
        return other;
    };
    for (int i = 0; i < 2; ++i) frame([&](app::Ui& u) { body(u); });
    EXPECT_TRUE(click(second, body));
}

TEST_F(Panel, EnterInAFieldLetsGoAndSaysSo) {
    std::string text;
    app::LineResult r;
    ImVec2 centre;
    auto body = [&](app::Ui& u) {
        // `r` is overwritten in each frame, so what is checked below is the result of the latest
        // one.
        r = u.line_field({.id = "name", .width = 220.0f}, text);
        const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
        centre = ImVec2((a.x + b.x) / 2, (a.y + b.y) / 2);
        return false;
    };
    for (int i = 0; i < 2; ++i) frame([&](app::Ui& u) { body(u); });
    click(centre, body);  // the field takes the keyboard
    // Characters wait in ImGui's queue until the next frame, where the active field takes them.
    ImGui::GetIO().AddInputCharactersUTF8("Refs");
    frame([&](app::Ui& u) { body(u); });
    EXPECT_EQ(text, "Refs");
    EXPECT_FALSE(r.entered);
    ImGuiIO& io = ImGui::GetIO();
    // KeysDown is indexed by key code, not by ImGuiKey, so the code is looked up in the map that
    // the headless set-up filled.
    io.KeysDown[io.KeyMap[ImGuiKey_Enter]] = true;
    frame([&](app::Ui& u) { body(u); });
    // The key stays down until it is cleared, so it is let go before the next frame.
    io.KeysDown[io.KeyMap[ImGuiKey_Enter]] = false;
    EXPECT_TRUE(r.entered);
    // `entered` holds for one frame only; a caller acting on it must not act twice.
    frame([&](app::Ui& u) { body(u); });
    EXPECT_FALSE(r.entered);
}

TEST_F(Panel, AFieldAskedForFocusTakesItAgainAfterEnter) {
    std::string text;
    bool ask = true;
    app::LineResult r;
    auto body = [&](app::Ui& u) {
        // The exchange passes the request on once and clears it, so the field is not asked to take
        // the focus again in each frame.
        r = u.line_field({.id = "tag", .width = 260.0f, .take_focus = std::exchange(ask, false)}, text);
        // Set after the field was drawn, so the request reaches it in the next frame.
        if (r.entered) ask = true;  // as the Tags window does
    };
    for (int i = 0; i < 2; ++i) frame(body);
    ImGui::GetIO().AddInputCharactersUTF8("oak");
    frame(body);
    EXPECT_EQ(text, "oak");
    ImGuiIO& io = ImGui::GetIO();
    io.KeysDown[io.KeyMap[ImGuiKey_Enter]] = true;
    frame(body);
    io.KeysDown[io.KeyMap[ImGuiKey_Enter]] = false;
    EXPECT_TRUE(r.entered);
    text.clear();
    // The first of these frames passes on the request that Enter renewed. No click comes in
    // between, so the text below can only arrive if the field took the focus back.
    for (int i = 0; i < 2; ++i) frame(body);
    ImGui::GetIO().AddInputCharactersUTF8("ash");
    frame(body);
    EXPECT_EQ(text, "ash");  // typed into the field without a click
}

TEST_F(Panel, ASliderDraggedAppliesOnceWhenLetGo) {
    int value = 0;
    app::SliderResult r;
    ImVec2 a, b;
    auto body = [&](app::Ui& u) {
        r = u.slider({.id = "brightness", .label = "Brightness", .min = -100, .max = 100, .label_width = 96.0f}, value);
        a = ImGui::GetItemRectMin();
        b = ImGui::GetItemRectMax();
    };
    for (int i = 0; i < 2; ++i) frame(body);
    ImGuiIO& io = ImGui::GetIO();
    const float y = (a.y + b.y) / 2;
    const float mid = (a.x + b.x) / 2;
    int applied = 0;
    std::optional<int> applied_value;
    // press at the middle, drag right over a few frames, let go
    const std::pair<float, bool> steps[] = {{mid, false}, {mid, true},      {mid + 10, true}, {mid + 30, true},
                                            {mid + 40, true}, {mid + 40, false}, {mid + 40, false}};
    for (const auto& [x, down] : steps) {
        io.MousePos = ImVec2(x, y);
        io.MouseDown[0] = down;
        frame(body);
        // Asked after each frame, as a window would, so values that change during the drag must
        // not count as applied.
        if (app::adjust::applies(r)) {
            ++applied;
            applied_value = value;
        }
    }
    EXPECT_EQ(applied, 1);
    EXPECT_GT(value, 0);
    // The value applied is the one the slider ended on, not one passed on the way.
    EXPECT_EQ(applied_value, value);
}

// Export's opacity: no label, a "%" after the number, and a number typed past the end kept in
// the range (Ctrl+click turns the slider into a field).
TEST_F(Panel, ATypedValueIsKeptInTheSlidersRange) {
    int value = 60;
    bool changed = false;
    ImVec2 centre;
    auto body = [&](app::Ui& u) {
        // Gathered over all frames, because the test does not depend on which frame reports the
        // typed value.
        changed |= u.slider({.id = "watermark-opacity", .min = 10, .max = 100, .suffix = "%", .width = 180.0f}, value).changed;
        const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
        centre = ImVec2((a.x + b.x) / 2, (a.y + b.y) / 2);
    };
    for (int i = 0; i < 2; ++i) frame(body);
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = centre;
    frame(body);
    // Ctrl is held only for the press, and both are let go before any text is typed.
    io.KeyCtrl = true;
    io.MouseDown[0] = true;
    frame(body);
    io.MouseDown[0] = false;
    io.KeyCtrl = false;
    frame(body);
    EXPECT_EQ(value, 60) << "a Ctrl+click moves nothing";
    // 250 lies past the maximum of 100, so the value must end at 100.
    io.AddInputCharactersUTF8("250");
    frame(body);
    frame(body);
    EXPECT_TRUE(changed);
    EXPECT_EQ(value, 100);
}

// Builds its own context instead of using the fixture, because the fixture's frames wrap a panel
// around the body and here there must be none.
TEST(PanelOutside, WidgetsOutsideAPanelDoNothing) {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(800, 600);
    ui::Fonts fonts = ui::bake_fonts(*io.Fonts);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    {
        ui::ImGuiUi widgets(fonts);
        app::Ui& u = widgets;
        ImGui::NewFrame();
        bool value = false;
        std::string text;
        EXPECT_FALSE(u.button("x"));
        EXPECT_FALSE(u.check_box("x", value));
        // The field returns a result here too, with nothing marked as changed, so callers need not
        // check for a panel first.
        EXPECT_FALSE(u.line_field({.id = "f"}, text).changed);
        u.label("x");
        u.end_panel();  // an end without a begin is harmless
        ImGui::Render();
    }
    ImGui::DestroyContext();
}

}  // namespace
