// The Find more window drawn by the toolkit, headless: the outline it gets is as wide as the
// window is meant to be, whichever mode and state it shows.
#include "app/fixture.hpp"
#include "app/finder/finder.hpp"
#include "headless.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using app::FindMode;
using app::Finder;

class FinderWindow : public apptest::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        open();
        board::Item source;
        source.id = 7;
        source.file = "source.png";
        source.size = {50, 40};
        source.kind = board::Kind::Image{};
        board().items.push_back(source);
        fonts = ui_test::start_headless();
        widgets.emplace(fonts);
    }
    void TearDown() override {
        widgets.reset();
        ImGui::DestroyContext();
        AppTest::TearDown();
    }

    // The window's outline once it has taken the size of what it holds (an auto-sized window
    // is measured unseen in its first frame).
    app::Rect drawn(Finder f) {
        f.picture = 7;
        app->windows.finder = std::move(f);
        for (int i = 0; i < 3; ++i) {
            ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
            ImGui::NewFrame();
            widgets->begin_frame(true);
            app::Input in;
            in.canvas = {0, 0, 1280, 800};
            app::Effects fx;
            app->finder_window(in, *widgets, fx);
            ImGui::Render();
        }
        return widgets->last_panel();
    }

    ui::Fonts fonts;
    std::optional<ui::ImGuiUi> widgets;
};

TEST_F(FinderWindow, Is372PointsWideInEveryMode) {
    const Finder::Matches four = {{tmp / "b1", tmp / "b1/images/a.png", 0.9f, 0.2f},
                                  {tmp / "b2", tmp / "b2/images/b.png", 0.1f, 0.75f},
                                  {tmp / "b3", tmp / "b3/images/c.png", 0.5f, 0.75f},
                                  {tmp / "b4", tmp / "b4/images/d.png", 0.4f, 0.5f}};
    Finder::Matches many;  // more than the grid shows: it scrolls
    for (int i = 0; i < 31; ++i)
        many.push_back({tmp / "b", tmp / "b/images" / (std::to_string(i) + ".png"), 0.5f, 0.5f});
    struct Case {
        const char* what;
        FindMode mode;
        decltype(Finder::status) status;
    };
    const std::vector<Case> cases = {
        {"scanning", FindMode::SimilarValues, Finder::Pending{}},
        {"values", FindMode::SimilarValues, four},
        {"palette", FindMode::SimilarPalette, four},
        {"thirty tiles", FindMode::SimilarValues, many},
        {"no other boards", FindMode::SimilarPalette, Finder::Matches{}},
        {"unreadable", FindMode::SimilarValues, Finder::Failed{"bad header"}},
        {"web", FindMode::SearchWeb, Finder::Matches{}},
    };
    for (const Case& c : cases) {
        Finder f;
        f.mode = c.mode;
        f.status = c.status;
        const app::Rect r = drawn(std::move(f));
        EXPECT_NEAR(r.width(), 372.0f, 0.5f) << c.what;
        EXPECT_NEAR(r.x1, 1280.0f - 12.0f, 0.5f) << c.what;  // still anchored to the corner
    }
}

}  // namespace
