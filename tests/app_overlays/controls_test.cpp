// The help button's place and the zoom row's labels and maths, without a window.
#include "app/overlays/controls.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace app::controls {
namespace {

// The label is rounded to a whole percent: 0.333 gives 33%.
TEST(ZoomRow, PercentLabelHasNoDecimals) {
    const struct {
        float zoom;
        const char* label;
    } cases[] = {{1.0f, "100%"}, {0.5f, "50%"}, {0.02f, "2%"}, {50.0f, "5000%"}, {1.25f, "125%"}, {0.333f, "33%"}};
    for (const auto& c : cases) EXPECT_EQ(zoom_percent(c.zoom), c.label) << c.zoom;
}

TEST(ZoomRow, ButtonsLeftToRight) {
    const auto b = zoom_buttons(0.5f);
    EXPECT_EQ(b[0].label, "\u2212");
    EXPECT_EQ(b[0].request, ZoomRequest::Out);
    EXPECT_EQ(b[1].label, "50%");
    EXPECT_EQ(b[1].hover, "Back to 100%");
    EXPECT_FALSE(b[1].frame);
    EXPECT_EQ(b[1].min_size.x, 52.0f);
    EXPECT_EQ(b[2].label, "+");
    EXPECT_EQ(b[2].request, ZoomRequest::In);
    EXPECT_EQ(b[3].label, "\u2922");
    EXPECT_EQ(b[3].hover, "Fit everything (F)");
    EXPECT_EQ(b[3].request, ZoomRequest::Fit);
}

// One step multiplies or divides by 1.25, so 1 goes to 1.25 or 0.8. From 45 the step would reach
// 56.25 and stops at the limit of 50.
TEST(ZoomRow, StepsAreClampedToTheViewLimits) {
    const board::Vec2 size{1000, 600};
    const struct {
        float from;
        ZoomRequest request;
        float to;
    } cases[] = {
        {1.0f, ZoomRequest::In, 1.25f},    {1.0f, ZoomRequest::Out, 0.8f},  {0.02f, ZoomRequest::Out, 0.02f},
        {45.0f, ZoomRequest::In, 50.0f},   {50.0f, ZoomRequest::In, 50.0f}, {3.0f, ZoomRequest::Hundred, 1.0f},
        {0.0f, ZoomRequest::In, 1.25f},  // a broken zoom counts as 1
    };
    for (const auto& c : cases) {
        const board::View v = zoom_view({{10.0f, -20.0f}, c.from}, size, c.request);
        EXPECT_FLOAT_EQ(v.zoom, c.to) << c.from;
        EXPECT_TRUE(std::isfinite(v.offset.x) && std::isfinite(v.offset.y)) << c.from;
    }
}

TEST(ZoomRow, TheBoardPointUnderTheCentreStaysThere) {
    const board::Vec2 size{1000, 600};
    const board::View before{{-340.0f, 125.0f}, 2.0f};
    // Turns a screen point back into a board point, since screen = board * zoom + offset. For the
    // view before, the centre (500, 300) shows ((500 + 340) / 2, (300 - 125) / 2) = (420, 87.5).
    auto under_centre = [&](const board::View& v) {
        return board::Vec2{(size.x / 2 - v.offset.x) / v.zoom, (size.y / 2 - v.offset.y) / v.zoom};
    };
    // At 100% the same board point needs the offset (500 - 420, 300 - 87.5) = (80, 212.5).
    for (const auto request : {ZoomRequest::Hundred, ZoomRequest::In, ZoomRequest::Out}) {
        const board::View after = zoom_view(before, size, request);
        EXPECT_NEAR(under_centre(after).x, under_centre(before).x, 1e-3f);
        EXPECT_NEAR(under_centre(after).y, under_centre(before).y, 1e-3f);
    }
    EXPECT_EQ(zoom_view(before, size, ZoomRequest::Hundred).zoom, 1.0f);
}

// The button is 28 points square. On the canvas it sits 18 in from the right edge and 12 below the
// top: 1020 - 18 = 1002 and 30 + 12 = 42. On the panel both margins are 6: 1006 - 6 = 1000 and 32
// + 6 = 38.
TEST(HelpButton, CornerOfTheCanvasOrOfTheShownPanel) {
    const Rect canvas{20, 30, 1020, 730};
    const Rect panel{400, 32, 1006, 600};

    const auto closed = help_button(canvas, false, std::nullopt);
    EXPECT_EQ(closed.rect, (Rect{974, 42, 1002, 70}));
    EXPECT_EQ(closed.label, "?");
    EXPECT_EQ(closed.hover, "Shortcuts and help (H)");

    const auto open = help_button(canvas, true, panel);
    EXPECT_EQ(open.rect, (Rect{972, 38, 1000, 66}));
    EXPECT_EQ(open.label, "\u2715");
    EXPECT_EQ(open.hover, "Close the help (H)");

    // shown but not drawn yet: still the "?" in the corner; a panel kept from before does not count
    EXPECT_EQ(help_button(canvas, true, std::nullopt).rect, closed.rect);
    // The shown flag decides first; the panel's rectangle matters only while the help is shown.
    EXPECT_EQ(help_button(canvas, false, panel).label, "?");
}

}  // namespace
}  // namespace app::controls
