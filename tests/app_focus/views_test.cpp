// Picture view commands: guides, the spiral's turn, study views, the whole-board colour-vision
// and value views, crop mode and the crop reset.
#include "focus_fixture.hpp"

namespace {

using namespace focustest;
using board::Analysis;
using board::Guide;

// Items are reached by their index in the order they were added, not by id: item(0) is usually
// picture 1. The undo depth counts checkpoints, so a test can tell one step for a whole command
// from one per picture.
class ViewsTest : public FocusTest {
protected:
    std::size_t undo_depth() const { return undo_stack().size(); }
    board::Item& item(std::size_t k) { return board().items[k]; }
};

TEST_F(ViewsTest, NothingSelectedSaysSo) {
    add(support::note(1, "n").at({10, 0}));
    // The selection is not empty but holds only a note, so the commands have to look for pictures
    // and not just for a selection.
    selection() = {1};
    using Command = void (*)(app::QuillmereApp&);
    const std::vector<Command> commands{[](app::QuillmereApp& a) { a.cycle_guide(); },
                                        [](app::QuillmereApp& a) { a.turn_spiral(); },
                                        [](app::QuillmereApp& a) { a.cycle_analysis(app::Direction::Forward); }};
    for (auto command : commands) {
        // Without this reset the message of the previous command would satisfy the check for the
        // next.
        toast_slot().reset();
        command(*app);
        EXPECT_EQ(toast(), "Select images first");
    }
    // A refused command must leave neither a checkpoint nor an unsaved change behind.
    EXPECT_EQ(undo_depth(), 0u);
    EXPECT_FALSE(dirty_since());
}

TEST_F(ViewsTest, GuideCycleFollowsTheFirstSelectedPicture) {
    add(support::note(1, "n").at({10, 0}));
    add(support::picture(2).file("missing-2.png").size({10, 10}));
    add(support::picture(3).file("missing-3.png").size({10, 10}));
    item(1).guide = Guide::Diagonals;
    item(2).guide = Guide::Thirds;
    item(2).guide_orientation = 3;
    // The note comes first but is passed over, so picture 2 sets the pace: Diagonals is followed
    // by Center. Picture 3 gets Center too instead of the successor of its own Thirds, which
    // brings a mixed selection into step.
    selection() = {1, 2, 3};
    app->cycle_guide();
    EXPECT_EQ(item(1).guide, Guide::Center);
    EXPECT_EQ(item(2).guide, Guide::Center);
    EXPECT_EQ(item(2).guide_orientation, 3) << "orientations stay";
    EXPECT_EQ(toast(), "Center cross");
    // One checkpoint covers both pictures, so a single undo takes back the whole command.
    EXPECT_EQ(undo_depth(), 1u);
    EXPECT_TRUE(dirty_since());
    app->cycle_guide();
    EXPECT_EQ(item(1).guide, Guide::None);
    EXPECT_EQ(toast(), "No guide");
    // The note was selected all along and must come through unchanged; std::get would throw if it
    // had become another kind of item.
    EXPECT_EQ(std::get<board::Kind::Note>(item(0).kind.value).text, "n");
}

TEST_F(ViewsTest, SpiralTurnSetsTheSpiral) {
    add(support::picture(1).file("missing-1.png").size({10, 10}));
    add(support::picture(2).file("missing-2.png").size({10, 10}));
    item(1).guide = Guide::Thirds;
    item(1).guide_orientation = 3;
    selection() = {1, 2};
    // Unlike the guide cycle, each picture turns from its own orientation: the first goes to 1,
    // the second wraps from 3 to 0. Whatever guide was shown before is replaced by the spiral.
    app->turn_spiral();
    EXPECT_EQ(item(0).guide, Guide::GoldenSpiral);
    EXPECT_EQ(item(0).guide_orientation, 1);
    EXPECT_EQ(item(1).guide, Guide::GoldenSpiral);
    EXPECT_EQ(item(1).guide_orientation, 0);
    EXPECT_EQ(toast(), "Golden spiral turned");
}

TEST_F(ViewsTest, StudyViewCyclesBothWays) {
    add(support::picture(1).file("missing-1.png").size({10, 10}));
    selection() = {1};
    using enum app::Direction;
    // Going back from the normal view wraps to the last entry, and going forward from there wraps
    // to the normal view again, so these steps cross the end in both directions.
    const std::vector<std::pair<app::Direction, const char*>> steps{
        {Back, "Squint (big shapes)"}, {Back, "Noise / detail map"}, {Forward, "Squint (big shapes)"},
        {Forward, "Normal view"},      {Forward, "Values: 3 tones"}, {Forward, "Values: 5 tones"},
        {Forward, "Saturation map"}};
    for (const auto& [direction, text] : steps) {
        app->cycle_analysis(direction);
        EXPECT_EQ(toast(), text);
    }
    EXPECT_EQ(item(0).analysis, Analysis::Saturation);
    // Each step is its own checkpoint, seven in all, including those that return to an earlier
    // view.
    EXPECT_EQ(undo_depth(), steps.size());
}

TEST_F(ViewsTest, WholeBoardViewsCycleWithoutTouchingTheBoard) {
    const std::vector<const char*> visions{
        "Color-blind check: deuteranopia (no green, the most common)", "Color-blind check: protanopia (no red)",
        "Color-blind check: tritanopia (no blue, rare)", "Back to normal color vision"};
    // Nothing is selected and the board is empty, yet the commands work: these views belong to the
    // app's state and not to the items. That is why they leave no checkpoint and no unsaved
    // change.
    for (const char* text : visions) {
        app->cycle_vision();
        EXPECT_EQ(toast(), text);
    }
    EXPECT_FALSE(vision());
    const std::vector<const char*> values{"Values: whole board in grayscale", "Values: whole board in 3 tones",
                                          "Back to color"};
    for (const char* text : values) {
        app->cycle_board_values();
        EXPECT_EQ(toast(), text);
    }
    // 0 is the off state, reached again after the third step.
    EXPECT_EQ(board_values(), 0);
    EXPECT_FALSE(dirty_since());
    EXPECT_EQ(undo_depth(), 0u);
}

TEST_F(ViewsTest, CropModeWantsOneFreePicture) {
    add(support::picture(1).file("missing-1.png").size({10, 10}));
    add(support::picture(2).file("missing-2.png").size({10, 10}));
    add(support::picture(3).file("missing-3.png").size({10, 10}));
    add(support::note(4, "n").at({40, 0}));
    item(1).locked = true;
    item(2).pinned = board::Rect4{0, 0, 10, 10};
    // In order: more than one picture, a locked one, a pinned one, a note, and no selection at
    // all.
    const std::vector<std::set<std::uint64_t>> refused{{1, 2}, {2}, {3}, {4}, {}};
    for (const auto& sel : refused) {
        selection() = sel;
        app->toggle_crop_mode();
        EXPECT_FALSE(crop_item());
        EXPECT_EQ(toast(), "Select one image to crop");
    }
    selection() = {1};
    app->toggle_crop_mode();
    EXPECT_EQ(crop_item(), 1u);
    EXPECT_EQ(toast(), "Drag over the image to crop \xC2\xB7 Enter/Esc when done \xC2\xB7 Shift+X resets");
    selection() = {1, 2};  // leaving works whatever is selected
    app->toggle_crop_mode();
    EXPECT_FALSE(crop_item());
    EXPECT_EQ(toast(), "Crop done");
    // Entering and leaving the mode changes nothing on the board, so neither makes a checkpoint.
    EXPECT_EQ(undo_depth(), 0u);
}

TEST_F(ViewsTest, FullImageRectUndoesTurnsAndCrop) {
    // a quarter turn and the left half kept, shown 200 x 100: the whole picture is 200 x 200
    // with the shown part as its top half
    board::Item pic = support::picture(1).file("missing-1.png").at({50, 20}).size({200, 100});
    pic.rotation = 1;
    pic.crop = {0.0f, 0.0f, 0.5f, 1.0f};
    // The offset {10, 5} moves the corner from (50, 20) to (60, 25). After the quarter turn the
    // crop's x range runs down the screen, so the height grows to 100 / 0.5 = 200 while the width
    // stays 200.
    EXPECT_TRUE(near_rect(app->full_image_rect({10, 5}, pic), {60, 25, 260, 225}));

    // pinned: the stored screen rectangle at the canvas corner; the mirror flips the crop
    board::Item pinned = support::picture(2).file("missing-2.png").size({1, 1});
    // This rectangle is a position and a size, 50 x 50 at (100, 100), whereas crop uses the same
    // type for two corners given as fractions.
    pinned.pinned = board::Rect4{100, 100, 50, 50};
    pinned.flip_x = true;
    pinned.crop = {0.0f, 0.0f, 0.5f, 0.5f};
    // The whole picture is 50 / 0.5 = 100 wide and high. Mirrored, the kept left half appears on
    // the right, so the rest extends to the left: x runs from 50 to 150, y from 100 to 200.
    EXPECT_TRUE(near_rect(app->full_image_rect({0, 0}, pinned), {50, 100, 150, 200}));

    // a crop of no width cannot be scaled back: that axis keeps the card's extent
    board::Item flat = support::picture(3).file("missing-3.png").size({100, 100});
    // Both x edges are 0.5, and scaling back would divide by zero. The y axis is still restored:
    // 100 / 0.5 = 200.
    flat.crop = {0.5f, 0.0f, 0.5f, 0.5f};
    EXPECT_TRUE(near_rect(app->full_image_rect({0, 0}, flat), {0, 0, 100, 200}));
}

TEST_F(ViewsTest, ResetCropRestoresTheWholePicture) {
    // A shifted and doubled view, so a result wrongly left in screen coordinates would not match
    // the board positions expected below.
    board().view = {{100, 50}, 2.0f};
    add(support::picture(1).file("missing-1.png").at({10, 10}).size({100, 50}));
    item(0).crop = {0.5f, 0.0f, 1.0f, 0.5f};
    add(support::picture(2).file("missing-2.png").size({10, 10}));
    // Picture 2 has no crop, so there is nothing to reset and the command stays silent.
    selection() = {2};
    app->reset_crop({0, 0});
    EXPECT_EQ(undo_depth(), 0u) << "nothing cropped: no checkpoint";
    EXPECT_EQ(toast(), "");

    selection() = {1, 2};
    app->reset_crop({0, 0});
    EXPECT_EQ(item(0).crop, board::full_crop);
    // The whole picture is 100 / 0.5 = 200 wide, and the kept part began halfway, 100 from its
    // left edge. The left edge therefore goes to 10 - 100 = -90, so the visible part stays where
    // it was. The crop began at the top, so y stays 10.
    EXPECT_NEAR(item(0).pos.x, -90.0f, 1e-3);
    EXPECT_NEAR(item(0).pos.y, 10.0f, 1e-3);
    EXPECT_NEAR(item(0).size.x, 200.0f, 1e-3);
    EXPECT_NEAR(item(0).size.y, 100.0f, 1e-3);
    EXPECT_EQ(toast(), "Crop reset");
    EXPECT_EQ(undo_depth(), 1u);
    // One undo brings the crop back, which needs the checkpoint to be taken before the item is
    // changed.
    app->undo();
    EXPECT_EQ(item(0).crop, (board::Rect4{0.5f, 0.0f, 1.0f, 0.5f}));
}

}  // namespace
