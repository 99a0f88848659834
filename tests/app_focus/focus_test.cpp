// The focus view without a window: reading order, panes, opening priorities, stepping,
// closing, and the pointer rules (zoom about the pointer, pan clamp, clicks, overlay lining up).
#include "focus_fixture.hpp"

#include "app/focus/focus.hpp"

#include <chrono>
#include <thread>
#include <limits>

namespace {

using namespace focustest;
using namespace std::chrono_literals;
namespace focus = app::focus;

// ---- Reading order ----------------------------------------------------------------------------

struct OrderCase {
    const char* name;
    std::vector<board::Item> items;
    std::vector<std::uint64_t> expected;
};

TEST(ReadingOrder, RowsAndColumns) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<OrderCase> cases{
        // centres 50, 90, 100 all at or above the first picture's bottom (100): one row, even
        // though the third lies wholly below the second
        {"one row led by the highest centre",
         {support::picture(1).file("missing-1.png").at({300, 0}).size({100, 100}),
          support::picture(2).file("missing-2.png").at({200, 40}).size({100, 100}),
          support::picture(3).file("missing-3.png").at({0, 80}).size({100, 40})},
         {3, 2, 1}},
        {"a centre below the row leader's bottom starts a new row",
         {support::picture(1).file("missing-1.png").at({500, 0}).size({100, 100}),
          support::picture(2).file("missing-2.png").at({0, 200}).size({100, 100}),
          support::picture(3).file("missing-3.png").at({100, 10}).size({100, 100})},
         {3, 1, 2}},
        {"only Image items take part",
         {support::note(1, "n").size({10, 10}), support::picture(2).file("missing-2.png").at({50, 0}).size({10, 10}),
          support::note(3, "n").at({100, 0}).size({10, 10})},
         {2}},
        {"a NaN centre sorts last and stands alone",
         {support::picture(1).file("missing-1.png").at({0, nan}).size({10, 10}),
          support::picture(2).file("missing-2.png").at({20, 0}).size({10, 10}),
          support::picture(3).file("missing-3.png").at({10, 0}).size({10, 10})},
         {3, 2, 1}},
        {"empty board", {}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(focus::reading_order(c.items), c.expected) << c.name;
}

// ---- Panes and fitting ------------------------------------------------------------------------

TEST(Panes, StackedOnlyWhenClearlyBetter) {
    // two wide pictures in a 920 x 496 area: stacked gives 211,600 square points each, side by
    // side 50,176
    const Rect area{0, 0, 920, 496};
    const auto wide = focus::panes(area, {{400, 100}, {400, 100}});
    ASSERT_EQ(wide.size(), 2u);
    EXPECT_TRUE(near_rect(wide[0], {0, 0, 920, 236}));
    EXPECT_TRUE(near_rect(wide[1], {0, 260, 920, 496}));
    EXPECT_TRUE(near_rect(focus::fit(wide[0], {400, 100}), {0, 3, 920, 233}));

    // squares in a square area: a tie, so side by side
    const auto square = focus::panes({0, 0, 600, 600}, {{50, 50}, {80, 80}});
    EXPECT_TRUE(near_rect(square[0], {0, 0, 288, 600}));
    EXPECT_TRUE(near_rect(square[1], {312, 0, 600, 600}));

    // any other count: the whole area
    EXPECT_EQ(focus::panes(area, {{1, 1}}), std::vector<Rect>{area});
    EXPECT_EQ(focus::panes(area, {{1, 1}, {1, 1}, {1, 1}}), std::vector<Rect>{area});
}

TEST(Panes, FitTakesBrokenSizesAsOnePoint) {
    // 0 x 0 and negative sizes fill the smaller side of the pane; the scale never drops below 0.01
    EXPECT_TRUE(near_rect(focus::fit({0, 0, 300, 100}, {0, 0}), {100, 0, 200, 100}));
    EXPECT_TRUE(near_rect(focus::fit({0, 0, 300, 100}, {-5, -5}), {100, 0, 200, 100}));
    const Rect tiny = focus::fit({0, 0, 0, 0}, {100, 100});
    EXPECT_FLOAT_EQ(tiny.x1 - tiny.x0, 1.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Rect odd = focus::fit({0, 0, 200, 100}, {nan, 50});
    EXPECT_TRUE(std::isfinite(odd.x0) && std::isfinite(odd.y1));
}

// ---- Opening ----------------------------------------------------------------------------------

struct OpenCase {
    const char* name;
    std::set<std::uint64_t> selected;
    std::optional<Vec2> point;
    std::uint64_t current;
    std::optional<std::uint64_t> compare;
};

TEST_F(FocusTest, OpeningPriorities) {
    // pictures 1, 2, 3 left to right at zoom 1; note 4 lies over picture 3's left half
    const std::vector<OpenCase> cases{
        {"two selected pictures win over the hovered third", {2, 1}, Vec2{650, 50}, 1, 2},
        {"one selected picture loses to the hovered one", {1}, Vec2{350, 50}, 2, std::nullopt},
        {"a selected picture without hover", {3}, std::nullopt, 3, std::nullopt},
        {"notes only: the hovered picture", {4}, Vec2{350, 50}, 2, std::nullopt},
        {"notes only, nothing hovered: first in reading order", {4}, Vec2{50, 700}, 1, std::nullopt},
        {"a card over the picture hides it", {}, Vec2{610, 50}, 1, std::nullopt},
        {"nothing selected: hovered", {}, Vec2{650, 50}, 3, std::nullopt},
    };
    add(support::picture(1).file("missing-1.png").size({200, 100}));
    add(support::picture(2).file("missing-2.png").at({300, 0}).size({200, 100}));
    add(support::picture(3).file("missing-3.png").at({600, 0}).size({200, 100}));
    add(support::note(4, "n").at({600, 0}).size({30, 100}));
    for (const auto& c : cases) {
        focus().reset();
        selection() = c.selected;
        app->open_focus(c.point, {0, 0});
        ASSERT_TRUE(focus()) << c.name;
        EXPECT_EQ(focus()->current, c.current) << c.name;
        EXPECT_EQ(focus()->compare, c.compare) << c.name;
        std::set<std::uint64_t> shown{c.current};
        if (c.compare) shown.insert(*c.compare);
        EXPECT_EQ(selection(), shown) << c.name;
    }
}

TEST_F(FocusTest, NoPicturesNoView) {
    add(support::note(1, "n").size({100, 100}));
    selection() = {1};
    app->open_focus(Vec2{10, 10}, {0, 0});
    EXPECT_FALSE(focus());
    EXPECT_EQ(toast(), "No images to focus on");
}

TEST_F(FocusTest, OpeningClosesMenusAndSearchAndResetsState) {
    add(support::picture(1).file("missing-1.png").size({100, 100}));
    radial().open = true;
    search() = app::Search{.text = "cat"};
    app->open_focus_on(1);
    ASSERT_TRUE(focus());
    EXPECT_FALSE(radial().open);
    EXPECT_FALSE(search());
    EXPECT_EQ(focus()->zoom, 1.0f);
    EXPECT_EQ(focus::progress(*focus(), app->now()).t, 0.0f);

    // with animations off the view starts fully open and unfaded
    settings().animations = false;
    app->open_focus_on(1);
    const auto pr = focus::progress(*focus(), app->now());
    EXPECT_EQ(pr.p, 1.0f);
    EXPECT_EQ(pr.s, 1.0f);
}

// ---- Stepping ---------------------------------------------------------------------------------

TEST_F(FocusTest, SteppingWrapsAtBothEnds) {
    for (std::uint64_t id = 1; id <= 3; ++id)
        add(support::picture(id)
                .file("missing-" + std::to_string(id) + ".png")
                .at({float(id) * 300, 0})
                .size({200, 100}));
    app->open_focus_on(3);
    focus()->zoom = 3.0f;
    focus()->pan = {1, 1};
    at(5s);
    app->step_focus(app::Direction::Forward);
    EXPECT_EQ(focus()->current, 1u);
    EXPECT_EQ(selection(), (std::set<std::uint64_t>{1}));
    EXPECT_EQ(focus()->zoom, 1.0f);
    EXPECT_EQ(focus()->pan, (Vec2{0, 0}));
    EXPECT_EQ(focus()->stepped, app->now());
    app->step_focus(app::Direction::Back);
    EXPECT_EQ(focus()->current, 3u);
    app->step_focus(app::Direction::Back);
    EXPECT_EQ(focus()->current, 2u);
}

TEST_F(FocusTest, CompareStepsTheSecondPictureOnly) {
    add(support::picture(1).file("missing-1.png").size({200, 100}));
    add(support::picture(2).file("missing-2.png").at({300, 0}).size({200, 100}));
    selection() = {1, 2};
    app->open_focus(std::nullopt, {0, 0});
    ASSERT_TRUE(focus()->compare);
    // two pictures on the board: the list without the first holds one id, so nothing moves
    focus()->zoom = 2.0f;
    app->step_focus(app::Direction::Forward);
    EXPECT_EQ(focus()->compare, 2u);
    EXPECT_EQ(focus()->zoom, 2.0f);

    add(support::picture(3).file("missing-3.png").at({600, 0}).size({200, 100}));
    add(support::picture(4).file("missing-4.png").at({900, 0}).size({200, 100}));
    app->step_focus(app::Direction::Forward);
    EXPECT_EQ(focus()->current, 1u);
    EXPECT_EQ(focus()->compare, 3u);
    EXPECT_EQ(selection(), (std::set<std::uint64_t>{1, 3}));
    app->step_focus(app::Direction::Forward);
    app->step_focus(app::Direction::Forward);
    EXPECT_EQ(focus()->compare, 2u);  // wrapped past 4, skipping the first picture
    app->step_focus(app::Direction::Back);
    EXPECT_EQ(focus()->compare, 4u);
}

// ---- Closing ----------------------------------------------------------------------------------

TEST_F(FocusTest, ClosingHalfwayTakesHalfTheTime) {
    add(support::picture(1).file("missing-1.png").size({200, 100}));
    app->open_focus_on(1);  // opened at t0
    at(130ms);
    app->close_focus();
    ASSERT_TRUE(focus());
    EXPECT_TRUE(focus()->closing);
    // half the opening had passed, so half the closing remains
    const auto start = focus::progress(*focus(), app->now());
    EXPECT_NEAR(start.t, 0.5f, 1e-3);
    EXPECT_NEAR(start.p, 0.125f, 1e-3);

    // a second call changes nothing
    const auto opened = focus()->opened;
    app->close_focus();
    EXPECT_EQ(focus()->opened, opened);

    paint_at(250ms);
    EXPECT_TRUE(focus()) << "still closing 120 ms in";
    paint_at(262ms);
    EXPECT_FALSE(focus()) << "closed 130 ms after the close began";
}

// The board's overlays (zoom controls, help button) are drawn only while no view is open, so the
// frame in which the closing ends shows the board without them: it asks for the next frame.
TEST_F(FocusTest, TheFrameThatEndsTheClosingAsksForTheNext) {
    add(support::picture(1).file("missing-1.png").size({200, 100}));
    app->open_focus_on(1);
    at(1s);
    app->close_focus();
    paint_test::Recorder rec;
    app->frame(input(), t0 + 1100ms, &rec, &quiet_ui);
    ASSERT_TRUE(focus()) << "still closing";
    const auto fx = app->frame(input(), t0 + 2s, &rec, &quiet_ui);
    EXPECT_FALSE(focus());
    ASSERT_TRUE(fx.repaint_after);
    EXPECT_EQ(*fx.repaint_after, app::Millis(0));
}

TEST_F(FocusTest, ClosingWithoutAnimationsIsImmediate) {
    add(support::picture(1).file("missing-1.png").size({200, 100}));
    app->open_focus_on(1);
    settings().animations = false;
    app->close_focus();
    EXPECT_FALSE(focus());
}

TEST_F(FocusTest, LayoutEmptiesWhenAShownPictureIsGone) {
    add(support::picture(1).file("missing-1.png").size({200, 100}));
    add(support::picture(2).file("missing-2.png").at({300, 0}).size({200, 100}));
    selection() = {1, 2};
    app->open_focus(std::nullopt, {0, 0});
    EXPECT_EQ(app->focus_layout(canvas).size(), 2u);
    board().items.pop_back();
    EXPECT_TRUE(app->focus_layout(canvas).empty());
    feed(input());
    EXPECT_FALSE(focus());
}

// ---- Pointer ----------------------------------------------------------------------------------

TEST_F(FocusTest, ZoomKeepsThePointWithThePointer) {
    add(support::picture(1).file("missing-1.png").size({400, 300}));
    app->open_focus_on(1);
    at(1s);
    const auto layout = app->focus_layout(canvas);
    ASSERT_EQ(layout.size(), 1u);
    const Rect fitted = layout[0].image;
    EXPECT_TRUE(near_rect(fitted, {176, 40, 1104, 736}));

    // scrolling to shrink at zoom 1 changes nothing
    auto in = input();
    in.pointer = Vec2{300, 300};
    in.wheel = {0, -3};
    feed(in);
    EXPECT_EQ(focus()->zoom, 1.0f);
    EXPECT_EQ(focus()->pan, (Vec2{0, 0}));

    // zoom to 2 with the pointer on the picture's top-left corner: the corner stays put
    in.pointer = Vec2{fitted.x0, fitted.y0};
    in.wheel = {0, std::log(2.0f) / 0.25f};
    feed(in);
    EXPECT_NEAR(focus()->zoom, 2.0f, 1e-4);
    const Rect shown = app->focus_rects(app->focus_layout(canvas))[0];
    EXPECT_NEAR(shown.x0, fitted.x0, 0.05);
    EXPECT_NEAR(shown.y0, fitted.y0, 0.05);
    EXPECT_NEAR(shown.x1 - shown.x0, 2 * (fitted.x1 - fitted.x0), 0.1);
    EXPECT_EQ(feed(in).cursor, app::Cursor::Grab);
}

TEST_F(FocusTest, PanStopsAtHalfTheZoom) {
    add(support::picture(1).file("missing-1.png").size({400, 300}));
    app->open_focus_on(1);
    at(1s);
    focus()->zoom = 4.0f;
    auto in = input();
    in.pointer = Vec2{640, 400};
    press(in, {640, 380});
    in.down[0] = true;
    in.delta = {5000, -5000};
    feed(in);
    EXPECT_EQ(focus()->pan, (Vec2{2, -2}));
    // the picture's edge has reached the pane centre and no further
    const Rect r = app->focus_rects(app->focus_layout(canvas))[0];
    EXPECT_NEAR(r.x0, app->focus_layout(canvas)[0].image.centre().x, 0.05);
}

TEST_F(FocusTest, ClicksBesideCloseOnPictureDoNothing) {
    add(support::picture(1).file("missing-1.png").size({400, 300}));
    app->open_focus_on(1);
    at(1s);
    focus()->zoom = 2.0f;
    focus()->pan = {0.25f, 0};

    feed(click_at(input(), {640, 400}));  // on the picture
    EXPECT_FALSE(focus()->closing);
    feed(click_at(input(), {640, 400}, 2));  // double click resets zoom and pan
    EXPECT_EQ(focus()->zoom, 1.0f);
    EXPECT_EQ(focus()->pan, (Vec2{0, 0}));

    auto secondary = input();
    secondary.buttons.push_back({app::Button::Secondary, true, 1, {20, 20}, {}});
    secondary.buttons.push_back({app::Button::Secondary, false, 1, {20, 20}, {}});
    feed(secondary);
    EXPECT_FALSE(focus()->closing);

    // a press that drags is no click
    auto drag = input();
    press(drag, {20, 20});
    drag.pointer = Vec2{60, 20};
    drag.down[0] = true;
    feed(drag);
    auto up = input();
    release(up, {60, 20});
    feed(up);
    EXPECT_FALSE(focus()->closing);

    feed(click_at(input(), {20, 20}));  // the dark backdrop
    EXPECT_TRUE(focus()->closing);
    // closing: further input is not handled
    feed(with_key(input(), Key::Right));
    EXPECT_EQ(focus()->current, 1u);
}

TEST_F(FocusTest, OverlayLinesUpTheTopPictureWithShift) {
    add(support::picture(1).file("missing-1.png").size({400, 300}));
    add(support::picture(2).file("missing-2.png").at({500, 0}).size({400, 300}));
    selection() = {1, 2};
    app->open_focus(std::nullopt, {0, 0});
    feed(with_key(input(), Key::O));
    ASSERT_TRUE(focus()->overlay);
    EXPECT_EQ(toast(), "Overlay: [ ] see-through, Shift+drag and Shift+scroll to line them up");
    at(1s);

    // offset (0.5, 0): the top centre on the bottom's right edge, at any zoom
    focus()->overlay->offset = {0.5f, 0};
    for (float z : {1.0f, 3.0f}) {
        focus()->zoom = z;
        const auto R = app->focus_rects(app->focus_layout(canvas));
        EXPECT_NEAR(R[1].centre().x, R[0].x1, 0.05) << z;
    }
    focus()->zoom = 1.0f;
    focus()->overlay->offset = {};

    // Shift+drag moves the top picture only
    auto in = input();
    in.mods.shift = true;
    in.pointer = Vec2{700, 400};
    press(in, {640, 400});
    in.down[0] = true;
    in.delta = {92.8f, 0};
    EXPECT_EQ(feed(in).cursor, app::Cursor::Move);
    EXPECT_NEAR(focus()->overlay->offset.x, 0.1f, 1e-4);
    EXPECT_EQ(focus()->pan, (Vec2{0, 0}));
    // Shift+scroll scales it, within 0.2..5
    auto wheel = input();
    wheel.mods.shift = true;
    wheel.wheel = {100, 0};
    feed(wheel);
    EXPECT_FLOAT_EQ(focus()->overlay->scale, 5.0f);

    // without Shift a drag pans both
    auto pan = input();
    pan.pointer = Vec2{700, 400};
    press(pan, {640, 400});
    pan.down[0] = true;
    pan.delta = {10, 0};
    focus()->zoom = 2.0f;
    feed(pan);
    EXPECT_GT(focus()->pan.x, 0.0f);
    EXPECT_NEAR(focus()->overlay->offset.x, 0.1f, 1e-4);
}

TEST_F(FocusTest, OverlayPanelSliderAndButton) {
    add(support::picture(1).file("missing-1.png").size({400, 300}));
    add(support::picture(2).file("missing-2.png").at({500, 0}).size({400, 300}));
    selection() = {1, 2};
    app->open_focus(std::nullopt, {0, 0});
    focus()->overlay = app::FocusOverlay{{0.3f, 0.1f}, 0.5f, 2.0f};
    at(1s);
    const auto panel = focus::overlay_panel(canvas);
    EXPECT_TRUE(near_rect(panel.frame, {450, 692, 830, 728}));

    auto in = input();
    const Vec2 on_slider{panel.slider.x0 + (panel.slider.x1 - panel.slider.x0) * 0.25f, panel.slider.centre().y};
    in.pointer = on_slider;
    press(in, on_slider);
    in.down[0] = true;
    feed(in);
    EXPECT_NEAR(focus()->overlay->top_opacity, 0.25f, 1e-4);
    EXPECT_FALSE(focus()->closing) << "a press on the panel is no click on the backdrop";

    feed(click_at(input(), panel.button.centre()));
    EXPECT_EQ(focus()->overlay->offset, (Vec2{0, 0}));
    EXPECT_EQ(focus()->overlay->scale, 1.0f);
    EXPECT_FALSE(focus()->closing);
}

// ---- Keys -------------------------------------------------------------------------------------

TEST_F(FocusTest, KeysOfTheView) {
    add(support::picture(1).file("missing-1.png").size({400, 300}));
    add(support::picture(2).file("missing-2.png").at({500, 0}).size({400, 300}));
    add(support::picture(3).file("missing-3.png").at({1000, 0}).size({400, 300}));
    app->open_focus_on(1);
    at(1s);

    feed(with_key(input(), Key::Right));
    EXPECT_EQ(focus()->current, 2u);
    feed(with_key(input(), Key::PageUp));
    EXPECT_EQ(focus()->current, 1u);

    focus()->zoom = 3.0f;
    feed(with_key(input(), Key::F));
    EXPECT_EQ(focus()->zoom, 1.0f);

    // O in the single view and brackets without overlay change nothing
    feed(with_key(with_key(input(), Key::O), Key::LeftBracket));
    EXPECT_FALSE(focus()->overlay);

    // study keys act on the shown picture
    feed(with_key(input(), Key::V, {.shift = true}));
    EXPECT_EQ(board().items[0].analysis, board::Analysis::Squint);
    feed(with_key(input(), Key::M));
    EXPECT_TRUE(board().items[0].flip_x);
    feed(with_key(input(), Key::Z, {.command = true}));
    EXPECT_FALSE(board().items[0].flip_x);

    // Ctrl+C copies the shown picture (here its file is missing, so it says why it could not)
    toast_slot().reset();
    feed(with_key(input(), Key::C, {.command = true}));
    // the picture is made on the pool; its result step says what happened
    for (int i = 0; i < 2000 && app->outputs.copying; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        app->take_exports();
    }
    EXPECT_EQ(toast().rfind("Couldn't copy", 0), 0u) << toast();
    EXPECT_EQ(board().items[0].guide, board::Guide::None) << "Ctrl+C is no guide change";

    // typing into a text field: keys are not the view's
    auto typing = with_key(input(), Key::Escape);
    typing.wants_keyboard = true;
    feed(typing);
    EXPECT_FALSE(focus()->closing);

    feed(with_key(input(), Key::Space));
    EXPECT_TRUE(focus()->closing);
}

TEST_F(FocusTest, OverlayKeys) {
    add(support::picture(1).file("missing-1.png").size({400, 300}));
    add(support::picture(2).file("missing-2.png").at({500, 0}).size({400, 300}));
    selection() = {1, 2};
    app->open_focus(std::nullopt, {0, 0});
    at(1s);
    feed(with_key(input(), Key::O));
    for (int k = 0; k < 7; ++k) feed(with_key(input(), Key::RightBracket));
    EXPECT_FLOAT_EQ(focus()->overlay->top_opacity, 1.0f);
    feed(with_key(input(), Key::LeftBracket));
    EXPECT_NEAR(focus()->overlay->top_opacity, 0.9f, 1e-5);
    focus()->zoom = 2.0f;
    feed(with_key(input(), Key::O));
    EXPECT_FALSE(focus()->overlay);
    EXPECT_EQ(focus()->zoom, 1.0f);
    EXPECT_EQ(toast(), "Side by side");
}

}  // namespace
