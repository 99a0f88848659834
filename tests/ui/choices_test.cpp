// The choosing widgets, headless: a panel placed by its bottom edge, a label that clicks like
// a button, selectable labels in a row that stay apart.
#include "ui/fonts.hpp"
#include "ui/imgui_ui.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <optional>

namespace {

class Choices : public ::testing::Test {
protected:
    void SetUp() override {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(1280, 800);
        fonts = ui::bake_fonts(*io.Fonts);
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        widgets.emplace(fonts);
    }
    void TearDown() override {
        widgets.reset();
        ImGui::DestroyContext();
    }
    // One frame of a panel whose bottom edge's middle sits at (640, 756).
    void frame(const std::function<void(app::Ui&)>& body) {
        ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        widgets->begin_frame(true);
        widgets->begin_panel({.id = "quillmere-notice-test", .centre = {640, 756}, .pivot = {0.5f, 1.0f}});
        body(*widgets);
        widgets->end_panel();
        ImGui::Render();
    }
    // Presses and releases the primary button at p; whether `body` saw a click.
    bool click(ImVec2 p, const std::function<bool(app::Ui&)>& body) {
        bool clicked = false;
        ImGui::GetIO().MousePos = p;
        for (bool down : {false, true, false}) {
            ImGui::GetIO().MouseDown[0] = down;
            frame([&](app::Ui& u) { clicked |= body(u); });
        }
        return clicked;
    }
    static ImVec2 last_centre() {
        const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
        return ImVec2((a.x + b.x) / 2, (a.y + b.y) / 2);
    }

    ui::Fonts fonts;
    std::optional<ui::ImGuiUi> widgets;
};

TEST_F(Choices, APanelSitsOnItsPivotAndItsLabelClicksLikeAButton) {
    ImVec2 at;
    auto body = [&](app::Ui& u) {
        const bool clicked = u.text_button("✓ Exported a.png", {.in_row = true}, "/x/a.png");
        at = last_centre();
        return clicked;
    };
    for (int i = 0; i < 2; ++i) frame([&](app::Ui& u) { body(u); });
    ImGuiWindow* w = ImGui::FindWindowByName("###quillmere-notice-test");
    ASSERT_NE(w, nullptr);
    EXPECT_NEAR(w->Pos.y + w->Size.y, 756.0f, 1.0f);
    EXPECT_NEAR(w->Pos.x + w->Size.x / 2.0f, 640.0f, 1.0f);
    EXPECT_TRUE(click(at, body));
    EXPECT_FALSE(click(ImVec2(at.x, at.y - 200.0f), body));
}

TEST_F(Choices, SelectableLabelsInARowAreApart) {
    ImVec2 second;
    int picked = -1;
    auto body = [&](app::Ui& u) {
        for (int n = 2; n <= 5; ++n) {
            if (n > 2) u.same_line();
            if (u.selectable(std::to_string(n), n == 3)) picked = n;
            if (n == 4) second = last_centre();
        }
        return picked >= 0;
    };
    for (int i = 0; i < 2; ++i) frame([&](app::Ui& u) { body(u); });
    EXPECT_TRUE(click(second, body));
    EXPECT_EQ(picked, 4);
}

}  // namespace
