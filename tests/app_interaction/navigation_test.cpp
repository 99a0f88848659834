#include "script.hpp"

#include "app/canvas/navigation.hpp"

#include <cmath>

using namespace interaction;
namespace nav = app::navigation;

namespace {

struct FitRow {
    const char* name;
    std::optional<app::Rect> bounds;
    float w, h;
    board::View expected;
    friend void PrintTo(const FitRow& r, std::ostream* os) { *os << r.name; }
};

}  // namespace

class FitTable : public ::testing::TestWithParam<FitRow> {};

TEST_P(FitTable, CentresTheBounds) {
    const auto& row = GetParam();
    const auto v = nav::fit_view(row.bounds, row.w, row.h);
    EXPECT_TRUE(std::isfinite(v.zoom) && std::isfinite(v.offset.x) && std::isfinite(v.offset.y));
    EXPECT_NEAR(v.zoom, row.expected.zoom, 1e-4);
    EXPECT_NEAR(v.offset.x, row.expected.offset.x, 1e-3);
    EXPECT_NEAR(v.offset.y, row.expected.offset.y, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(
    Fit, FitTable,
    ::testing::Values(FitRow{"nothing", std::nullopt, 800, 600, {{0, 0}, 1.0f}},
                      FitRow{"card 100x50", app::Rect{0, 0, 100, 50}, 800, 600, {{40, 120}, 7.2f}},
                      FitRow{"tiny card clamps to 50", app::Rect{0, 0, 1, 1}, 800, 600, {{375, 275}, 50.0f}},
                      FitRow{"zero-wide card: height decides", app::Rect{10, 0, 10, 60}, 800, 600, {{310, 30}, 9.0f}},
                      FitRow{"zero-size card", app::Rect{2, 2, 2, 2}, 800, 600, {{300, 200}, 50.0f}},
                      FitRow{"huge bounds clamp to 0.02", app::Rect{0, 0, 1e6f, 1e6f}, 800, 600, {{-9600, -9700}, 0.02f}},
                      FitRow{"0x0 canvas", app::Rect{0, 0, 100, 100}, 0, 0, {{-1, -1}, 0.02f}}));

TEST_F(Canvas, FitUsesTheSelectionAndJumpsWithAnimationsOff) {
    board_with({picture(1, {0, 0}, {100, 50}), picture(2, {5000, 5000})});
    app->selection = {1};
    app->fit({0, 0, 800, 600});
    EXPECT_NEAR(app->board.view.zoom, 7.2f, 1e-4);
    EXPECT_NEAR(app->board.view.offset.x, 40.0f, 1e-3);
    EXPECT_TRUE(app->dirty_since);
    EXPECT_TRUE(app->undo_stack.empty());

    app->selection = {77};  // an id with no card: nothing to fit
    app->fit({0, 0, 800, 600});
    EXPECT_EQ(app->board.view, (board::View{{0, 0}, 1.0f}));
}

TEST_F(Canvas, ViewGlidesToItsTargetWithAnimationsOn) {
    app->animations = true;
    app->board.view = {{0, 0}, 1.0f};
    const board::View target{{100, -50}, 4.0f};
    app->fly_view(target);
    EXPECT_EQ(app->board.view, (board::View{{0, 0}, 1.0f}));  // the view changes over the next frames
    step();
    EXPECT_GT(app->board.view.offset.x, 0.0f);
    EXPECT_LT(app->board.view.offset.x, 100.0f);
    wait(300ms);
    EXPECT_EQ(app->board.view, target);
    EXPECT_FALSE(app->motion.glide);
}

TEST_F(Canvas, GlideZoomMovesEvenlyInLogSpace) {
    app::motion::Glide g{{{0, 0}, 1.0f}, {{0, 0}, 100.0f}, app::Instant{}};
    bool done = false;
    // halfway through the eased curve the zoom is the geometric mean
    const double half = 1.0 - std::cbrt(0.5);  // t where 1 - (1 - t)^3 = 0.5
    const auto at = app::Instant{} + std::chrono::duration_cast<app::Clock::duration>(
                                         std::chrono::duration<double>(half * app::motion::glide_seconds));
    EXPECT_NEAR(app::motion::glide_view(g, at, done).zoom, 10.0f, 0.01f);
    EXPECT_FALSE(done);
    EXPECT_EQ(app::motion::glide_view(g, app::Instant{} - 1s, done).zoom, 1.0f);  // start in the future
}

TEST_F(Canvas, ZoomHundredKeepsTheBoardPointUnderTheAnchor) {
    app->board.view = {{100, 50}, 4.0f};
    hover({500, 450});
    key(Key::Num1);
    // board point (100, 100) was under the pointer and stays there at zoom 1
    EXPECT_EQ(app->board.view, (board::View{{400, 350}, 1.0f}));
    // outside the canvas the anchor is the canvas centre
    app->board.view = {{0, 0}, 2.0f};
    hover({-5, 10});
    key(Key::Num1, alt_shift);
    EXPECT_EQ(app->board.view, (board::View{{320, 200}, 1.0f}));
}

TEST(OpacitySteps, StayOnTheTenths) {
    EXPECT_EQ(nav::step_opacity(0.1f, -1), 0.1f);
    EXPECT_EQ(nav::step_opacity(1.0f, +1), 1.0f);
    EXPECT_EQ(nav::step_opacity(0.3f, +1), 0.4f);
    float o = 1.0f;
    for (int i = 0; i < 9; ++i) o = nav::step_opacity(o, -1);
    EXPECT_EQ(o, 0.1f);
    for (int i = 0; i < 9; ++i) o = nav::step_opacity(o, +1);
    EXPECT_EQ(o, 1.0f);
    EXPECT_EQ(nav::step_opacity(NAN, -1), 0.9f);
}

TEST_F(Canvas, SavedViewComesBackAndAMissingOneOnlySaysSo) {
    app->board.view = {{7, 8}, 3.0f};
    key(Key::Num4, cmd_shift, Key::Num4);
    app->board.view = {{0, 0}, 1.0f};
    key(Key::Num4, cmd, Key::Num4);
    EXPECT_EQ(app->board.view, (board::View{{7, 8}, 3.0f}));
    EXPECT_EQ(toast(), "View 4");
    app->board.view = {{1, 1}, 1.0f};
    key(Key::Num5, cmd, Key::Num5);
    EXPECT_EQ(toast(), "No view 5 yet: Ctrl+Shift+5 saves one");
    EXPECT_EQ(app->board.view, (board::View{{1, 1}, 1.0f}));
}

TEST_F(Canvas, AlwaysOnTopIsSentOnTheNextFrame) {
    key(Key::T);
    EXPECT_EQ(toast(), "Always on top: on");
    EXPECT_EQ(last.always_on_top, std::optional<bool>(true));  // the same frame's level step sends it
    key(Key::T, shift);
    EXPECT_EQ(toast(), "Always on top: off");
    EXPECT_EQ(last.always_on_top, std::optional<bool>(false));
}

// ---- radial menu ----

TEST(RadialSectors, ClockwiseFromTheTop) {
    const Vec2 c{100, 100};
    const struct {
        Vec2 p;
        std::optional<int> sector;
    } rows[] = {
        {{100, 60}, 0},  {{140, 100}, 2}, {{100, 140}, 4}, {{60, 100}, 6},  {{130, 70}, 1},
        {{70, 70}, 7},   {{120, 100}, std::nullopt},       {{100, 100}, std::nullopt},
        {{100, 66}, 0},  // exactly 34 points away counts
        // 22.4 degrees right of up is still sector 0, 22.6 is sector 1
        {{100 + 40 * std::sin(0.3910f), 100 - 40 * std::cos(0.3910f)}, 0},
        {{100 + 40 * std::sin(0.3944f), 100 - 40 * std::cos(0.3944f)}, 1},
        {{100 - 40 * std::sin(0.3910f), 100 - 40 * std::cos(0.3910f)}, 0},
    };
    for (const auto& r : rows) EXPECT_EQ(nav::radial_sector(c, r.p), r.sector) << r.p.x << "," << r.p.y;
}

TEST_F(Canvas, RadialRingFollowsTheCardUnderThePointer) {
    board_with({picture(1, {0, 0}), text_note(2, {300, 0}), picture(3, {600, 0})});
    app->selection = {1};
    hover({350, 50});  // over the note
    key(Key::Q);
    EXPECT_TRUE(app->radial.open);
    EXPECT_EQ(app->radial.slots[0], 8);  // board ring, selection left alone
    EXPECT_EQ(app->selection, (Ids{1}));
    EXPECT_EQ(app->radial.centre, (Vec2{350, 50}));
    key(Key::Q, none, Key::Unknown, /*repeat=*/true);
    key_up(Key::Q);  // released in the dead centre: nothing runs
    EXPECT_FALSE(app->radial.open);

    hover({650, 50});  // an unselected picture
    key(Key::Q);
    EXPECT_EQ(app->radial.slots[0], 0);
    EXPECT_EQ(app->selection, (Ids{3}));
    key(Key::Escape);
    EXPECT_FALSE(app->radial.open);
    EXPECT_EQ(app->selection, (Ids{3}));

    hover({900, 500});  // empty canvas with a picture selected: picture ring
    key(Key::Q);
    EXPECT_EQ(app->radial.slots[0], 0);
    key(Key::Q, cmd);  // Q with Command does nothing
    EXPECT_TRUE(app->radial.open);
}

TEST_F(Canvas, RadialPickRunsTheSectorsSlot) {
    board_with({picture(1, {0, 0}, {100, 50})});
    app->help = false;
    hover({640, 400});
    key(Key::Q);
    ASSERT_EQ(app->radial.slots[4], 12);  // straight down on the board ring: "Fit\nview"
    hover({640, 460});
    key_up(Key::Q);
    EXPECT_FALSE(app->radial.open);
    EXPECT_NEAR(app->board.view.zoom, 11.52f, 1e-3);

    // a press 20 points from the centre only closes the menu; one 40 points away picks
    app->board.view = {};
    hover({640, 400});
    key(Key::Q);
    press({660, 400});
    release();
    EXPECT_FALSE(app->radial.open);
    EXPECT_FALSE(app->help);
    key(Key::Q);
    press({640 - 28.3f, 400 - 28.3f});  // up-left: sector 7, "Help"
    release();
    EXPECT_TRUE(app->help);
    EXPECT_TRUE(app->selection.empty());  // the press did nothing else
    app->run_radial(base(), 15);
    EXPECT_TRUE(app->help);  // it shows the help, it never hides it
}

TEST(RadialLabels, EverySlotHasOne) {
    for (std::uint8_t s = 0; s < 16; ++s) EXPECT_FALSE(nav::radial_label(s).empty());
    EXPECT_EQ(nav::radial_label(10), "Image\nslot");
    EXPECT_TRUE(nav::radial_label(16).empty());
}

TEST_F(Canvas, QReleasedRightOfTheCentreMakesAnImageSlotThere) {
    hover({400, 300});
    key(Key::Q);
    hover({460, 300});
    key_up(Key::Q);
    ASSERT_EQ(app->board.items.size(), 1u);
    EXPECT_TRUE(app->board.items[0].kind.is<board::Kind::Placeholder>());
    EXPECT_TRUE(app->selection.contains(app->board.items[0].id));
}
