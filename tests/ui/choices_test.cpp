// The choosing widgets, headless: a panel placed by its bottom edge, a label that clicks like
// a button, selectable labels in a row that stay apart, colour swatches in a row of buttons,
// a row of chips wrapping within a width.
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

// Each test hands in a body that draws the widgets and returns whether one was clicked, and the
// same body runs again in each frame. Positions are read from ImGui while the body runs, so a test
// draws a couple of frames before it aims the pointer: the panel's size, and with it its place,
// comes from what it held the frame before.
class Choices : public ui_test::HeadlessUi {
protected:
    // One frame of a panel whose bottom edge's middle sits at (640, 756).
    void frame(const std::function<void(app::Ui&)>& body) {
        // No platform layer runs here to supply the time step, so it is set by hand.
        ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        widgets->begin_frame(true);
        // A pivot of {0.5, 1.0} puts the middle of the panel's bottom edge on the given point, so
        // the panel grows upwards and to both sides as its content grows.
        widgets->begin_panel({.id = "quillmere-notice-test", .centre = {640, 756}, .pivot = {0.5f, 1.0f}});
        body(*widgets);
        widgets->end_panel();
        ImGui::Render();
    }
    // Presses and releases the primary button at p; whether `body` saw a click.
    bool click(ImVec2 p, const std::function<bool(app::Ui&)>& body) {
        bool clicked = false;
        ImGui::GetIO().MousePos = p;
        // The first frame only moves the pointer there with the button up, so the widget is
        // hovered before the press. The click may be reported on the press or on the release, so
        // the result is gathered over all three frames.
        for (bool down : {false, true, false}) {
            ImGui::GetIO().MouseDown[0] = down;
            frame([&](app::Ui& u) { clicked |= body(u); });
        }
        return clicked;
    }
    // ImGui keeps the rectangle of the last item only, so this must be called right after the
    // widget it is meant to measure.
    static ImVec2 last_centre() {
        const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
        return ImVec2((a.x + b.x) / 2, (a.y + b.y) / 2);
    }

};

TEST_F(Choices, APanelSitsOnItsPivotAndItsLabelClicksLikeAButton) {
    ImVec2 at;
    auto body = [&](app::Ui& u) {
        const bool clicked = u.text_button("✓ Exported a.png", {.in_row = true}, "/x/a.png");
        at = last_centre();
        return clicked;
    };
    // The second frame leaves in `at` the label's place in the settled panel.
    for (int i = 0; i < 2; ++i) frame([&](app::Ui& u) { body(u); });
    // The panel has no title, so its window name is just the "###" part.
    ImGuiWindow* w = ImGui::FindWindowByName("###quillmere-notice-test");
    ASSERT_NE(w, nullptr);
    EXPECT_NEAR(w->Pos.y + w->Size.y, 756.0f, 1.0f);
    EXPECT_NEAR(w->Pos.x + w->Size.x / 2.0f, 640.0f, 1.0f);
    // `at` is passed by value, so the body's writing to it during these frames does not move the
    // pointer.
    EXPECT_TRUE(click(at, body));
    // Same body, 200 points higher: off the label, so no click may be reported.
    EXPECT_FALSE(click(ImVec2(at.x, at.y - 200.0f), body));
}

TEST_F(Choices, SelectableLabelsInARowAreApart) {
    ImVec2 second;
    int picked = -1;
    auto body = [&](app::Ui& u) {
        for (int n = 2; n <= 5; ++n) {
            if (n > 2) u.same_line();
            // `picked` outlives the frame, so once a label is clicked the body goes on returning
            // true. Label 3 is drawn as the selected one, and the click goes to label 4, its
            // neighbour.
            if (u.selectable(std::to_string(n), n == 3)) picked = n;
            if (n == 4) second = last_centre();
        }
        return picked >= 0;
    };
    for (int i = 0; i < 2; ++i) frame([&](app::Ui& u) { body(u); });
    EXPECT_TRUE(click(second, body));
    EXPECT_EQ(picked, 4);
}

// Whether this frame drew a vertex of colour c.
bool drew_color(ImU32 c) {
    // The draw data is that of the last rendered frame and holds until the next one begins, so
    // this is asked after frame() returns. The match is exact, alpha included, so faded edge
    // vertices do not count.
    const ImDrawData* d = ImGui::GetDrawData();
    for (int l = 0; l < d->CmdListsCount; ++l)
        for (const ImDrawVert& v : d->CmdLists[l]->VtxBuffer)
            if (v.col == c) return true;
    return false;
}

TEST_F(Choices, SwatchesAreCellsCentredOnTheRowAndClickable) {
    ImVec2 button_min, button_max, after_min;
    std::vector<std::pair<ImVec2, ImVec2>> cells;
    int picked = -1;
    auto body = [&](app::Ui& u) {
        // Cleared in each frame, so the list holds the three cells of the latest one however many
        // frames have run.
        cells.clear();
        u.button("Clear");
        button_min = ImGui::GetItemRectMin();
        button_max = ImGui::GetItemRectMax();
        for (int i = 0; i < 3; ++i) {
            u.same_line();
            const app::Swatch s{.fill = app::opaque(0xFF4040), .ring = app::pack(90, 90, 90, 255)};
            if (u.swatch(s)) picked = i;
            cells.emplace_back(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
        }
        u.same_line();
        u.button("Done");
        after_min = ImGui::GetItemRectMin();
        return picked >= 0;
    };
    for (int i = 0; i < 2; ++i) frame([&](app::Ui& u) { body(u); });
    ASSERT_EQ(cells.size(), 3u);
    const float row_middle = (button_min.y + button_max.y) / 2.0f;
    // A swatch's item starts at the row's top but ends at the bottom of its cell. With a button
    // from 0 to 26, say, the middle is 13, the cell runs from 3 to 23, and 23 - 10 gives 13 again.
    for (const auto& [a, b] : cells) {
        EXPECT_FLOAT_EQ(b.x - a.x, 20.0f);
        EXPECT_FLOAT_EQ(a.y, button_min.y);             // the row's top stays
        EXPECT_NEAR(b.y - 10.0f, row_middle, 1.0f);     // the 20-point cell sits mid-row
        EXPECT_GT(a.x, button_max.x);
    }
    EXPECT_FLOAT_EQ(after_min.y, button_min.y);
    EXPECT_TRUE(drew_color(IM_COL32(255, 64, 64, 255)));
    EXPECT_TRUE(drew_color(IM_COL32(90, 90, 90, 255)));
    const float middle_x = (cells[1].first.x + cells[1].second.x) / 2;
    // The cell reaches 10 points above its middle, and the check above allows that middle to be 1
    // point off, so 11.5 is just outside it.
    EXPECT_FALSE(click(ImVec2(middle_x, row_middle - 11.5f), body));  // above the cell
    EXPECT_EQ(picked, -1);
    EXPECT_TRUE(click(ImVec2(middle_x, row_middle), body));
    EXPECT_EQ(picked, 1);
}

TEST_F(Choices, ChipsWrapWithinTheGivenWidth) {
    std::vector<ImVec2> mins, maxs;
    auto body = [&](app::Ui& u) {
        mins.clear();
        maxs.clear();
        u.label(std::string(60, 'x'));  // a first row wider than the chips may go
        const app::ButtonLook small{.small = true};
        for (int i = 0; i < 12; ++i) {
            const std::string text = "tag" + std::to_string(i) + " 3";
            // Called before each chip but the first, with the text and look of the chip about to
            // be drawn, since its width decides whether it still fits in the row.
            if (i > 0) u.wrap_row(text, small, 200.0f);
            u.button(text, small);
            mins.push_back(ImGui::GetItemRectMin());
            maxs.push_back(ImGui::GetItemRectMax());
        }
        return false;
    };
    for (int i = 0; i < 2; ++i) frame([&](app::Ui& u) { body(u); });
    // The limit is counted from the first chip's left edge, not from the panel's, and the wide
    // label above must not stretch it.
    const float left = mins[0].x;
    int rows = 1;
    for (std::size_t i = 0; i < maxs.size(); ++i) {
        EXPECT_LE(maxs[i].x, left + 200.0f + 0.5f) << i;
        // A chip whose top is lower than that of the chip before it has begun a new row.
        if (i > 0 && mins[i].y > mins[i - 1].y) ++rows;
    }
    EXPECT_GT(rows, 2);
}

}  // namespace
