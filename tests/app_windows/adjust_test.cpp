// The Adjust window: which pictures it takes, when its sliders apply, its one undo step per
// opening and the adjusted textures it drops.
#include "windows_fixture.hpp"
#include "support/items.hpp"

#include "app/windows/adjust.hpp"
#include "filters/filters.hpp"

namespace windows_test {
namespace {

// Checks first, with no window, the rule that decides when a slider's value is taken, then the
// Adjust window itself over a small board. A test sets the selection, opens the window with the A
// key or open_adjust(), leaves slider answers or button clicks in the scripted Ui, and calls
// step() to run a frame that reads them. Results are read back from the board's items, the undo
// stack and the texture cache, so script entries must be in place before the step that should see
// them.
TEST(Adjust, SliderAppliesOnReleaseOrAMoveWithoutADrag) {
    using R = app::SliderResult;
    struct Case {
        R r;
        bool applies;
    };
    // A value applies when released is set, or when changed is set without dragging. The first row
    // has changed set too, but its drag is still going on, so it waits; the fourth differs from it
    // only in dragging and applies.
    const Case cases[] = {
        {{.changed = true, .dragging = true, .released = false}, false},   // dragging
        {{.changed = false, .dragging = true, .released = false}, false},  // held still
        {{.changed = false, .dragging = false, .released = true}, true},   // let go after a drag
        {{.changed = true, .dragging = false, .released = false}, true},   // a key
        {{.changed = false, .dragging = false, .released = false}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(app::adjust::applies(c.r), c.applies);
}

class AdjustWindowTest : public WindowsTest {
protected:
    void SetUp() override {
        WindowsTest::SetUp();
        // Picture 1 starts at {10, 20, 30} while pictures 3 and 4 keep the default, so a test can
        // tell whose values the sliders took. Note 2 is there to be filtered out of a mixed
        // selection.
        make_board(root,
                   {support::picture(1).file("a.png").at({10, 0}).size({100, 100}).adjust({10, 20, 30}),
                    support::note(2, "n").at({20, 0}), support::picture(3).file("b.png").at({30, 0}).size({100, 100}),
                    support::picture(4).file("c.png").at({40, 0}).size({100, 100})});
        open_app();
        step();
    }
    // The result of find_item is dereferenced unchecked, so the id must be on the board.
    board::Adjust adjust_of(std::uint64_t id) { return board::find_item(board().items, id)->adjust; }
    // A second call for the same slider replaces its earlier answer; the drag tests rely on this
    // to move one slider from frame to frame.
    void slide(std::string id, int to, app::SliderResult r) { script.slides[std::move(id)] = {to, r}; }
};

TEST_F(AdjustWindowTest, OnlyPicturesAndTheirFirstValues) {
    // With only a note selected there is nothing to adjust: the key brings a toast and no window.
    selection() = {2};
    step(key(app::Key::A));
    EXPECT_FALSE(adjust_window());
    EXPECT_EQ(toast(), "Select a picture to adjust");

    selection() = {1, 2, 3};
    step(key(app::Key::A));
    ASSERT_TRUE(adjust_window());
    // Note 2 is left out and the pictures keep their order, which matters because the sliders
    // start from the first one.
    EXPECT_EQ(adjust_window()->ids, (std::vector<std::uint64_t>{1, 3}));
    step();
    // the three selected items also bring the align toolbar
    EXPECT_EQ(script.panels, (std::vector<std::string>{"quillmere-align", "quillmere-adjust"}));
    EXPECT_TRUE(script.has("2 pictures"));
    // These are picture 1's values; picture 3 would have given 0 for both.
    EXPECT_EQ(script.slider_values["brightness"], 10);
    EXPECT_EQ(script.slider_values["saturation"], 30);
    // the canvas has no keys meanwhile: N makes no note
    step(key(app::Key::N));
    EXPECT_EQ(board().items.size(), 4u);
}

TEST_F(AdjustWindowTest, DragAppliesOnceOnReleaseWithOneUndoStepPerOpening) {
    selection() = {1, 3};
    app->open_adjust();
    // Counted after opening and before any slider moves, so the difference later is what the
    // changes alone cost.
    const auto undo_before = undo_stack().size();
    slide("contrast", 25, {.dragging = true});
    step();
    slide("contrast", 40, {.dragging = true});
    step();
    EXPECT_EQ(adjust_of(1), (board::Adjust{10, 20, 30}));  // nothing while dragging
    EXPECT_EQ(undo_stack().size(), undo_before);
    slide("contrast", 40, {.released = true});
    step();
    EXPECT_EQ(adjust_of(1), (board::Adjust{10, 40, 30}));
    EXPECT_EQ(adjust_of(3), (board::Adjust{10, 40, 30}));  // the first picture's values for all
    // No drag and no release is passed here, and the value still has to land within this one step.
    slide("brightness", -5, {});
    step();
    EXPECT_EQ(adjust_of(3), (board::Adjust{-5, 40, 30}));
    // Contrast 40 and brightness -5 were applied in separate frames but share one undo step, so
    // the single undo below takes both back, each picture to its own values from before.
    EXPECT_EQ(undo_stack().size(), undo_before + 1);
    step(key(app::Key::Enter));
    EXPECT_FALSE(adjust_window());
    app->undo();
    EXPECT_EQ(adjust_of(1), (board::Adjust{10, 20, 30}));
    EXPECT_EQ(adjust_of(3), board::Adjust{});
}

TEST_F(AdjustWindowTest, EscapeInADragAppliesWhereItWasLeft) {
    selection() = {3};
    app->open_adjust();
    slide("brightness", 40, {.dragging = true});
    step();
    EXPECT_EQ(adjust_of(3), board::Adjust{});
    // No release was ever reported for this drag. Closing has to take the pending 40 itself, or
    // the picture would stay at its default.
    step(key(app::Key::Escape));
    EXPECT_FALSE(adjust_window());
    EXPECT_EQ(adjust_of(3), (board::Adjust{40, 0, 0}));
}

TEST_F(AdjustWindowTest, ResetThenDoneAndOpeningWithoutAChange) {
    selection() = {1};
    // Taken before the window opens, so the first half also shows that opening and pressing Done
    // add no undo step.
    const auto undo_before = undo_stack().size();
    app->open_adjust();
    step();
    script.clicks.insert("Done");
    step();
    EXPECT_FALSE(adjust_window());
    EXPECT_EQ(undo_stack().size(), undo_before);

    // The second opening does make a change: Reset brings picture 1 from {10, 20, 30} to the
    // default, for one undo step.
    app->open_adjust();
    script.clicks.insert("Reset");
    step();
    script.clicks.insert("Done");
    step();
    EXPECT_EQ(adjust_of(1), board::Adjust{});
    EXPECT_EQ(undo_stack().size(), undo_before + 1);
    app->undo();
    EXPECT_EQ(adjust_of(1), (board::Adjust{10, 20, 30}));
}

TEST_F(AdjustWindowTest, ApplyingDropsAdjustedTexturesExceptTheOnesShown) {
    auto& cache = textures();
    const auto with = [](board::Adjust a) { return filters::Filter::adjusted(filters::Filter::None{}, a); };
    const auto old_a = with({10, 20, 30}), other_a = with({5, 0, 0}), old_c = with({1, 0, 0});
    for (const auto& [file, f] : {std::pair{"a.png", old_a}, {"a.png", other_a}, {"c.png", old_c}})
        cache.request(file, f, root, 200.0f);
    cache.request("a.png", filters::Filter::none(), root, 200.0f);
    // Marks the {10, 20, 30} variant as the one item 1 is drawn with, which is what spares it
    // below.
    cache.shown[1] = old_a.key("a.png");

    selection() = {1};
    app->open_adjust();
    // Saturation goes from 30 to 0, so the picture now wants {10, 20, 0}, which matches none of
    // the cached variants.
    slide("saturation", 0, {});
    step();
    EXPECT_NE(cache.find(old_a.key("a.png")), nullptr);    // still shown while the new one decodes
    EXPECT_EQ(cache.find(other_a.key("a.png")), nullptr);  // an old variant goes
    EXPECT_NE(cache.find("a.png"), nullptr);                // the plain picture stays
    EXPECT_NE(cache.find(old_c.key("c.png")), nullptr);    // another picture's stay
}

}  // namespace
}  // namespace windows_test
