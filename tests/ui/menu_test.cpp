// The context menu's rows, headless: every shortcut sits against the menu's right edge, however
// long its label, and a click on the row anywhere reports it.
#include "headless.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <string>
#include <vector>

namespace {

class Menu : public ui_test::HeadlessUi {
protected:
    // One frame of the menu drawing `rows`: the right end of the dimmed text of each row's
    // shortcut, and where the menu's content lies.
    bool frame(const std::vector<std::pair<std::string, std::string>>& rows, bool open_request) {
        ImGuiIO& io = ImGui::GetIO();
        io.DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        widgets->begin_frame(true);
        if (open_request) widgets->open_context_menu({100, 100});
        bool clicked = false;
        shortcut_right.clear();
        if (widgets->begin_context_menu("quillmere-test-menu", 230.0f)) {
            ImDrawList* draw = ImGui::GetWindowDrawList();
            const ImU32 dim = ImGui::GetColorU32(ImGuiCol_TextDisabled);
            for (const auto& [label, keys] : rows) {
                const int before = draw->VtxBuffer.Size;
                clicked |= widgets->menu_row(label, keys);
                float right = 0.0f;
                for (int v = before; v < draw->VtxBuffer.Size; ++v)
                    if (draw->VtxBuffer[v].col == dim) right = std::max(right, draw->VtxBuffer[v].pos.x);
                shortcut_right.push_back(right);
            }
            content_right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
            content_top = ImGui::GetWindowPos().y + ImGui::GetWindowContentRegionMin().y;
            content_width = ImGui::GetWindowContentRegionMax().x - ImGui::GetWindowContentRegionMin().x;
            widgets->end_context_menu();
        }
        ImGui::Render();
        return clicked;
    }

    float content_left() const { return content_right - content_width; }

    std::vector<float> shortcut_right;
    float content_width = 0.0f;
    float content_right = 0.0f, content_top = 0.0f;
};

TEST_F(Menu, ShortcutsLineUpAtTheRightEdge) {
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"Copy", "Ctrl+C"},
        {"A label far longer than the menu's least width, to widen it", "R"},
        {"Delete", "Backspace"},
    };
    for (int i = 0; i < 4; ++i) frame(rows, i == 0);  // the popup settles on its size
    ASSERT_EQ(shortcut_right.size(), rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        EXPECT_NEAR(shortcut_right[r], content_right, 2.0f) << rows[r].first;
    }
    // the long label left room for its shortcut: the menu grew past its least width
    EXPECT_GT(content_right - content_left(), 230.0f);
}

TEST_F(Menu, AClickOnTheRowBetweenLabelAndShortcutCounts) {
    const std::vector<std::pair<std::string, std::string>> rows = {{"Copy", "Ctrl+C"}};
    for (int i = 0; i < 3; ++i) frame(rows, i == 0);
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(content_right - 90.0f, content_top + 6.0f);  // the empty middle of the row
    bool clicked = false;
    for (bool down : {false, true, false}) {
        io.MouseDown[0] = down;
        clicked |= frame(rows, false);
    }
    EXPECT_TRUE(clicked);
}

}  // namespace
