/*
 * Checks how the view and the cards move by themselves: flicks after a fast release, glides,
 * slides, pop-ins and the lift of dragged cards. Some tests reach these through scripted pointer
 * input and commands, others place a flick or a glide in motion() directly and step from there.
 * Time advances with the scripted frames, so distances and frame counts can be worked out exactly.
 * The Motion fixture turns animations on, while the test for animations switched off uses the
 * plain Canvas.
 */
#include "script.hpp"

#include <cmath>

using namespace interaction;
namespace motion = app::motion;

namespace {

// The cast is needed because seconds held as a double do not convert to the clock's whole ticks by
// themselves; the remainder is cut off.
const app::Clock::duration sixtieth =
    std::chrono::duration_cast<app::Clock::duration>(std::chrono::duration<double>(1.0 / 60.0));

}  // namespace

class Motion : public Canvas {
protected:
    // The base set-up runs first, so nothing it does can switch the animations off again.
    void SetUp() override {
        Canvas::SetUp();
        settings().animations = true;
    }
    // A pan released at this velocity.
    void fling(Vec2 v) {
        press({600, 400}, Button::Secondary);
        move_by({10, 0});
        // Set only for the release, since that is the speed a flick is judged by, and cleared
        // afterwards so that later frames do not see it.
        velocity = v;
        release(Button::Secondary);
        velocity = {};
    }
};

// The limit itself does not count, and direction does not matter: 1600 to the right stays still,
// 1600.5 upwards flicks. No ids means that the view moves and not cards, and a repaint time of
// zero asks for the next frame at once.
TEST_F(Motion, OnlyAReleaseFasterThan1600Flicks) {
    fling({1600, 0});
    EXPECT_FALSE(motion().flick);
    fling({0, -1600.5f});
    ASSERT_TRUE(motion().flick);
    EXPECT_TRUE(motion().flick->ids.empty());
    EXPECT_EQ(last.repaint_after, std::optional<app::Millis>(app::Millis(0)));

    motion() = {};
    settings().animations = false;
    fling({5000, 0});
    EXPECT_FALSE(motion().flick);
}

TEST_F(Motion, FlickOf2000RunsTwentyOneFramesAndCoversAbout169Points) {
    frame_time = sixtieth;
    step();
    press({600, 400}, Button::Secondary);
    move_by({10, 0});
    // Read after the drag, so its 10 points are not part of the distance.
    const float before = board().view.offset.x;
    velocity = {2000, 0};
    release(Button::Secondary);
    velocity = {};
    int frames = 1;  // the release frame already moved it
    // The limit of 100 keeps the test from running forever if the flick never ends.
    while (motion().flick && frames < 100) {
        step();
        ++frames;
    }
    EXPECT_EQ(frames, 21);
    // Each frame moves the view by speed times 1/60 s and then slows it by exp(-13/60), about
    // 0.805. The first frame covers 33.3 points, and 21 such shrinking frames add up to about
    // 169.3.
    EXPECT_NEAR(board().view.offset.x - before, 169.3f, 0.5f);
    EXPECT_TRUE(dirty_since());
}

TEST_F(Motion, ASlowFrameAdvancesOnlyFiftyMilliseconds) {
    step();
    motion().flick = motion::Flick{{}, {2000, 0}};
    const float before = board().view.offset.x;
    // One long frame counts as 50 ms: 2000 * 0.05 is 100 points, and the speed falls by exp(-13 *
    // 0.05), which is exp(-0.65).
    wait(1s);
    EXPECT_NEAR(board().view.offset.x - before, 100.0f, 1e-3);
    EXPECT_NEAR(motion().flick->velocity.x, 2000.0f * std::exp(-0.65f), 0.01f);
}

TEST_F(Motion, MovedCardsGlideOnAfterAFastRelease) {
    board_with({support::picture(1).size({100, 100}), support::picture(2).at({300, 0}).size({100, 100})});
    press({50, 50});
    move_by({100, 0});
    velocity = {3000, 0};
    release();
    velocity = {};
    ASSERT_TRUE(motion().flick);
    // The flick carries the dragged card's id, so picture 2 and the view are not meant to move
    // with it.
    EXPECT_EQ(motion().flick->ids, (std::vector<std::uint64_t>{1}));
    const float x = item(1).pos.x;
    step();
    EXPECT_GT(item(1).pos.x, x);
    EXPECT_EQ(item(2).pos.x, 300.0f);
    EXPECT_FALSE(motion().slides.contains(1));  // flicked cards do not slide
    board().items.clear();                      // ids of deleted cards are skipped
    step();
}

TEST_F(Motion, PressStopsFlicksAndGlides) {
    step();
    motion().flick = motion::Flick{{}, {3000, 0}};
    // A glide to another view, placed by hand beside the flick, so that one press has to stop
    // both.
    motion().glide = motion::Glide{{}, {{500, 0}, 2}, app->now()};
    press({10, 10});
    EXPECT_FALSE(motion().flick);
    EXPECT_FALSE(motion().glide);
    release();
}

TEST_F(Motion, CommandsSlideCardsButDraggedPinnedAndReshapedOnesJump) {
    board_with({support::picture(1).size({100, 100}), support::picture(2).at({300, 50}).size({100, 100}),
                support::picture(3).at({0, 300}).size({100, 100}),
                support::picture(4).at({600, 600}).size({100, 100})});
    item(4).pinned = board::Rect4{600, 600, 100, 100};
    // Lets the app see the cards where they are; slides come from comparing a frame with the one
    // before.
    step();
    selection() = {1, 2};
    app->align_selection(app::Align::Top);
    step();
    EXPECT_TRUE(motion().slides.contains(2));
    // Aligning the tops moves picture 2 from 50 to 0, and the slide starts from its old edges:
    // left, top, right, bottom.
    EXPECT_EQ(motion().slides.at(2).from, (app::Rect{300, 50, 400, 150}));
    EXPECT_FALSE(motion().slides.contains(1));  // did not move

    item(3).size = {200, 120};  // out of proportion
    item(4).pinned = board::Rect4{0, 0, 100, 100};
    step();
    EXPECT_FALSE(motion().slides.contains(3));
    EXPECT_FALSE(motion().slides.contains(4));
    // From 200 to 201 the width grows by 0.5 % and the height stays, close enough to the same
    // proportions to slide.
    item(3).size = {201, 120};  // within 1 % of the last step
    step();
    EXPECT_TRUE(motion().slides.contains(3));

    selection().clear();
    press({50, 10});
    move_by({40, 0});
    EXPECT_FALSE(motion().slides.contains(1));  // dragged by the pointer
    release();

    wait(250ms);
    EXPECT_TRUE(motion().slides.empty());
}

TEST_F(Motion, NewCardsPopInButNotOnTheFirstFrame) {
    board_with({support::picture(1).size({100, 100})});
    // Forgets what was seen, so the next step counts as a first frame and the card there is not
    // new.
    motion() = {};
    step();
    EXPECT_TRUE(motion().pop_ins.empty());
    selection() = {1};
    app->delete_selection();
    step();
    // Undo brings the card back after a frame without it, so it counts as new and pops in.
    app->undo();
    step();
    EXPECT_TRUE(motion().pop_ins.contains(1));
    wait(330ms);
    EXPECT_TRUE(motion().pop_ins.empty());
}

TEST_F(Motion, DraggedCardsLiftAndTiltThenSettle) {
    board_with({support::picture(1).size({100, 100})});
    press({50, 50});
    velocity = {1000, 0};
    for (int i = 0; i < 10; ++i) move_by({5, 0});
    ASSERT_TRUE(motion().lifts.contains(1));
    EXPECT_GT(motion().lifts.at(1).lift, 0.5f);
    EXPECT_GT(motion().lifts.at(1).tilt, 0.05f);
    // The tilt is capped, however long the fast drag goes on.
    EXPECT_LE(motion().lifts.at(1).tilt, 0.11f);
    velocity = {};
    release();
    for (int i = 0; i < 60 && !motion().lifts.empty(); ++i) step();
    EXPECT_TRUE(motion().lifts.empty());
}

TEST_F(Canvas, NothingAnimatesWithAnimationsOff) {
    board_with({support::picture(1).size({100, 100}), support::picture(2).at({300, 50}).size({100, 100})});
    step();
    selection() = {1, 2};
    app->align_selection(app::Align::Top);
    app->duplicate_selection();
    press({350, 10});
    move_by({40, 0});
    velocity = {5000, 0};
    release();
    // With animations on, this change of view could glide; here it must happen at once.
    app->fit({0, 0, 1280, 800});
    step();
    EXPECT_TRUE(motion().slides.empty());
    EXPECT_TRUE(motion().pop_ins.empty());
    EXPECT_TRUE(motion().lifts.empty());
    EXPECT_FALSE(motion().flick);
    EXPECT_FALSE(motion().glide);
    // A later repaint may still be asked for. Only zero, the request for a next frame straight
    // away, would mean that something is moving.
    EXPECT_FALSE(last.repaint_after && *last.repaint_after == app::Millis(0));
}

TEST(MotionMaths, Proportions) {
    // Rectangles are given by their edges, so this compares 100 by 50 with 200 by 100, both two to
    // one.
    EXPECT_TRUE(motion::same_proportions({0, 0, 100, 50}, {10, 10, 210, 110}));
    EXPECT_FALSE(motion::same_proportions({0, 0, 100, 50}, {0, 0, 100, 60}));
    EXPECT_FALSE(motion::same_proportions({0, 0, 100, 0}, {0, 0, 100, 50}));
    EXPECT_FALSE(motion::same_proportions({0, 0, 0, 0}, {5, 5, 5, 5}));  // no proportions to keep
}
