/*
 * Checks how the board's view moves and how the radial menu answers, partly through plain nav
 * functions and partly through whole frames. The table tests call the nav functions directly with
 * worked numbers. The Canvas tests push pointer and key events through the fixture, where each
 * event helper runs one frame, and then read the view, toast, selection or menu left behind. Order
 * matters there: hover has to place the pointer before a key that acts at the pointer, and the
 * radial menu measures from the point where it was opened, not from where the pointer went later.
 */
#include "script.hpp"

#include "app/canvas/navigation.hpp"

#include <cmath>
#include <set>
#include <string_view>

using namespace interaction;
namespace nav = app::navigation;

namespace {

// Bounds are edges, not a position with a size, so {10, 0, 10, 60} is zero wide and 60 tall. An
// empty optional stands for a board with nothing to fit.
struct FitRow {
    const char* name;
    std::optional<app::Rect> bounds;
    float w, h;
    board::View expected;
    // GoogleTest finds PrintTo through the argument's type and shows the row's name in a failure.
    friend void PrintTo(const FitRow& r, std::ostream* os) { *os << r.name; }
};

}  // namespace

class FitTable : public ::testing::TestWithParam<FitRow> {};

// The expected numbers follow from zoom = 0.9 * min(w / width, h / height), held within 0.02 and
// 50, and offset = canvas centre - bounds centre * zoom. For the 100x50 card that is 0.9 * min(8,
// 12) = 7.2, then 400 - 50 * 7.2 = 40 and 300 - 25 * 7.2 = 120.
TEST_P(FitTable, CentresTheBounds) {
    const auto& row = GetParam();
    const auto v = nav::fit_view(row.bounds, row.w, row.h);
    // Rows with a zero extent or a 0x0 canvas are where a division could leave infinity or NaN in
    // the view.
    EXPECT_TRUE(std::isfinite(v.zoom) && std::isfinite(v.offset.x) && std::isfinite(v.offset.y));
    EXPECT_NEAR(v.zoom, row.expected.zoom, 1e-4);
    EXPECT_NEAR(v.offset.x, row.expected.offset.x, 1e-3);
    EXPECT_NEAR(v.offset.y, row.expected.offset.y, 1e-3);
}

// With no width to go by, the zero-wide card takes 0.9 * 600 / 60 = 9. The 0x0 canvas would give
// zoom 0, which is raised to 0.02; its centre is (0, 0), so the offset is -50 * 0.02 = -1.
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
    // Card 2 lies far away, so fitting both cards would give a zoom near 0.1 instead of the 7.2
    // that card 1 gives alone.
    board_with({support::picture(1).size({100, 50}), support::picture(2).at({5000, 5000}).size({100, 100})});
    selection() = {1};
    app->fit({0, 0, 800, 600});
    EXPECT_NEAR(board().view.zoom, 7.2f, 1e-4);
    EXPECT_NEAR(board().view.offset.x, 40.0f, 1e-3);
    // Fitting marks the board dirty but adds no undo step.
    EXPECT_TRUE(dirty_since());
    EXPECT_TRUE(undo_stack().empty());

    selection() = {77};  // an id with no card: nothing to fit
    app->fit({0, 0, 800, 600});
    EXPECT_EQ(board().view, (board::View{{0, 0}, 1.0f}));
}

TEST_F(Canvas, ViewGlidesToItsTargetWithAnimationsOn) {
    settings().animations = true;
    board().view = {{0, 0}, 1.0f};
    const board::View target{{100, -50}, 4.0f};
    app->fly_view(target);
    EXPECT_EQ(board().view, (board::View{{0, 0}, 1.0f}));  // the view changes over the next frames
    // One 16 ms frame has to land strictly between start and target. The 300 ms wait then outlasts
    // the glide, which ends on the exact target and removes itself.
    step();
    EXPECT_GT(board().view.offset.x, 0.0f);
    EXPECT_LT(board().view.offset.x, 100.0f);
    wait(300ms);
    EXPECT_EQ(board().view, target);
    EXPECT_FALSE(motion().glide);
}

// A linear blend of zoom 1 and 100 would be 50.5 halfway; blending the logarithms gives sqrt(1 *
// 100) = 10.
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
    board().view = {{100, 50}, 4.0f};
    hover({500, 450});
    key(Key::Num1);
    // board point (100, 100) was under the pointer and stays there at zoom 1
    EXPECT_EQ(board().view, (board::View{{400, 350}, 1.0f}));
    // outside the canvas the anchor is the canvas centre
    board().view = {{0, 0}, 2.0f};
    // The centre (640, 400) shows board point (320, 200) at zoom 2, so at zoom 1 the offset
    // becomes (640 - 320, 400 - 200).
    hover({-5, 10});
    key(Key::Num1, alt_shift);
    EXPECT_EQ(board().view, (board::View{{320, 200}, 1.0f}));
}

// The comparisons are exact, so each step has to land on the same float as the literal, without
// rounding error piling up over nine steps. The ends 0.1 and 1.0 hold, and NaN steps down as if it
// were 1.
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
    board().view = {{7, 8}, 3.0f};
    // Ctrl+Shift+4 stores the view and Ctrl+4 brings it back, within one frame because the fixture
    // turns animations off.
    key(Key::Num4, cmd_shift, Key::Num4);
    board().view = {{0, 0}, 1.0f};
    key(Key::Num4, cmd, Key::Num4);
    EXPECT_EQ(board().view, (board::View{{7, 8}, 3.0f}));
    EXPECT_EQ(toast(), "View 4");
    board().view = {{1, 1}, 1.0f};
    key(Key::Num5, cmd, Key::Num5);
    EXPECT_EQ(toast(), "No view 5 yet: Ctrl+Shift+5 saves one");
    EXPECT_EQ(board().view, (board::View{{1, 1}, 1.0f}));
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
    // Screen y grows downwards, so (100, 60) is straight up. Each of the eight sectors spans 45
    // degrees around its own direction, which puts the border between 0 and 1 at 22.5 degrees and
    // the one between 7 and 0 at 337.5.
    const Vec2 c{100, 100};
    constexpr float deg = 3.14159265f / 180.0f;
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
        {{100, 80}, std::nullopt},  // 20 points away: the dead centre
        {{200, 100}, 2},
        // 340 degrees is still sector 0, 336 degrees sector 7
        {{100 + 60 * std::sin(340 * deg), 100 - 60 * std::cos(340 * deg)}, 0},
        {{100 + 60 * std::sin(336 * deg), 100 - 60 * std::cos(336 * deg)}, 7},
    };
    for (const auto& r : rows) EXPECT_EQ(nav::radial_sector(c, r.p), r.sector) << r.p.x << "," << r.p.y;
}

TEST_F(Canvas, RadialRingFollowsTheCardUnderThePointer) {
    board_with({support::picture(1).size({100, 100}), support::note(2, "text").at({300, 0}).size({100, 100}),
                support::picture(3).at({600, 0}).size({100, 100})});
    selection() = {1};
    hover({350, 50});  // over the note
    key(Key::Q);
    EXPECT_TRUE(radial().open);
    EXPECT_EQ(radial().slots, app::board_ring);  // selection left alone
    EXPECT_EQ(selection(), (Ids{1}));
    EXPECT_EQ(radial().centre, (Vec2{350, 50}));
    key(Key::Q, none, Key::Unknown, /*repeat=*/true);
    key_up(Key::Q);  // released in the dead centre: nothing runs
    EXPECT_FALSE(radial().open);

    // A picture under the pointer becomes the selection as the menu opens, and Escape does not
    // bring the old selection back.
    hover({650, 50});  // an unselected picture
    key(Key::Q);
    EXPECT_EQ(radial().slots, app::picture_ring);
    EXPECT_EQ(selection(), (Ids{3}));
    key(Key::Escape);
    EXPECT_FALSE(radial().open);
    EXPECT_EQ(selection(), (Ids{3}));

    hover({900, 500});  // empty canvas with a picture selected: picture ring
    key(Key::Q);
    EXPECT_EQ(radial().slots, app::picture_ring);
    key(Key::Q, cmd);  // Q with Command does nothing
    EXPECT_TRUE(radial().open);
}

TEST_F(Canvas, RadialPickRunsTheSectorsSlot) {
    board_with({support::picture(1).size({100, 50})});
    help() = false;
    hover({640, 400});
    key(Key::Q);
    ASSERT_EQ(radial().slots[4], app::RadialSlot::FitView);  // straight down on the board ring
    // 60 points straight down is sector 4. Fitting the 100x50 card on the 1280x800 canvas gives
    // 0.9 * min(12.8, 16) = 11.52.
    hover({640, 460});
    key_up(Key::Q);
    EXPECT_FALSE(radial().open);
    EXPECT_NEAR(board().view.zoom, 11.52f, 1e-3);

    // a press 20 points from the centre only closes the menu; one 40 points away picks
    board().view = {};
    hover({640, 400});
    key(Key::Q);
    press({660, 400});
    release();
    EXPECT_FALSE(radial().open);
    EXPECT_FALSE(help());
    // The press above left the pointer at (660, 400), so this menu opens there. The next press is
    // then 48.3 left and 28.3 up of its centre, about 300 degrees clockwise from the top, inside
    // sector 7's range of 292.5 to 337.5.
    key(Key::Q);
    press({640 - 28.3f, 400 - 28.3f});  // up-left: sector 7, "Help"
    release();
    EXPECT_TRUE(help());
    EXPECT_TRUE(selection().empty());  // the press did nothing else
    app->run_radial(base(), app::RadialSlot::Help);
    EXPECT_TRUE(help());  // it shows the help, it never hides it
}

TEST(RadialLabels, EverySlotOfBothRingsHasItsOwn) {
    // Equal labels collapse in the set, so a count of 16 means that no two slots share a text.
    std::set<std::string_view> labels;
    for (const auto& ring : {app::picture_ring, app::board_ring})
        for (const auto slot : ring) labels.insert(nav::radial_label(slot));
    EXPECT_EQ(labels.size(), 16u);
    EXPECT_FALSE(labels.contains(""));
    EXPECT_EQ(nav::radial_label(app::RadialSlot::ImageSlot), "Image\nslot");
    EXPECT_EQ(nav::radial_label(app::board_ring[2]), "Image\nslot");  // sector 2: right of the centre
}

TEST_F(Canvas, QReleasedRightOfTheCentreMakesAnImageSlotThere) {
    hover({400, 300});
    key(Key::Q);
    // 60 points to the right is sector 2, the image slot on the board ring.
    hover({460, 300});
    key_up(Key::Q);
    ASSERT_EQ(board().items.size(), 1u);
    EXPECT_TRUE(board().items[0].kind.is<board::Kind::Placeholder>());
    EXPECT_TRUE(selection().contains(board().items[0].id));
}
