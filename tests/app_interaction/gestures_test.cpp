/*
 * Feeds the canvas scripted pointer, wheel and key input frame by frame and checks what each
 * gesture does to the view, the cards, the snap guides and the undo stack. A press starts a
 * gesture, moves update it and the release ends it, so state that exists only during a gesture is
 * read before the release and undo counts mostly after it. The held keys, the modifiers and the
 * pointer stay as set until a test changes them. Pointer positions are screen points while card
 * positions are board units; the two agree only at zoom 1 with no offset.
 */
#include "script.hpp"

#include <cmath>

using namespace interaction;

// ---- wheel, pinch, pan ----

TEST_F(Canvas, WheelZoomsAboutThePointerWithinLimits) {
    // A screen point is offset + board point * zoom, so the pointer at (300, 200) lies over board
    // point (100 * 2, 100).
    board().view = {{100, 100}, 1.0f};
    hover({300, 200});
    // The factor is exp(0.25), about 1.284. To hold the board point still, the offset has to fall
    // from 100 to about 300 - 256.8 = 43.2 across.
    wheel(1.0f);  // one notch of 100 points
    EXPECT_NEAR(board().view.zoom, std::exp(0.25f), 1e-5);
    // board point (200, 100) stays under the pointer
    EXPECT_NEAR(board().view.offset.x + 200 * board().view.zoom, 300.0f, 1e-3);
    EXPECT_NEAR(board().view.offset.y + 100 * board().view.zoom, 200.0f, 1e-3);
    EXPECT_TRUE(dirty_since());
    EXPECT_TRUE(undo_stack().empty());
    // Forty notches would multiply the zoom by exp(10), far past the upper limit of 50. Getting
    // from there down to 0.02 takes about 32 notches, so 80 surely reach the lower limit.
    for (int i = 0; i < 40; ++i) wheel(1.0f);
    EXPECT_EQ(board().view.zoom, 50.0f);
    for (int i = 0; i < 80; ++i) wheel(-1.0f);
    EXPECT_EQ(board().view.zoom, 0.02f);

    auto in = base();
    // The pinch value is a factor on the current zoom, not a new zoom: 0.02 * 2 = 0.04.
    in.pinch = 2.0f;
    step(in);
    EXPECT_FLOAT_EQ(board().view.zoom, 0.04f);
}

TEST_F(Canvas, WheelWithZHeldZoomsTheLoupeOnly) {
    held = {Key::Z};
    hover({300, 200});
    wheel(1.0f);
    EXPECT_EQ(board().view.zoom, 1.0f);
    // The loupe starts at 3 and has a steeper step than the board, exp(0.4) a notch. Its own
    // limits of 2 and 8 are checked next.
    EXPECT_NEAR(loupe_zoom(), 3.0f * std::exp(0.4f), 1e-5);
    for (int i = 0; i < 10; ++i) wheel(2.0f);
    EXPECT_EQ(loupe_zoom(), 8.0f);
    for (int i = 0; i < 10; ++i) wheel(-2.0f);
    EXPECT_EQ(loupe_zoom(), 2.0f);
    mods = cmd;  // Z with Command is undo, not the loupe
    wheel(1.0f);
    // The board was still at zoom 1 until here, so any rise shows that the wheel went to the board
    // again.
    EXPECT_GT(board().view.zoom, 1.0f);
}

TEST_F(Canvas, PanelsAndTheEditorKeepThePointerFromTheCanvas) {
    board_with({support::picture(1).size({100, 100})});
    auto over = base();
    over.pointer = Vec2{50, 50};
    over.over_panel = true;
    over.wheel.y = 1.0f;
    over.down[0] = true;
    // The wheel turn and the press arrive in the same frame, so one step shows that a panel holds
    // back both.
    over.buttons.push_back({Button::Primary, true, 1, {50, 50}, none});
    step(over);
    EXPECT_EQ(board().view.zoom, 1.0f);
    EXPECT_TRUE(selection().empty());
    EXPECT_TRUE(std::holds_alternative<std::monostate>(gesture()));

    pointer = Vec2{50, 50};
    step();  // the button goes up
    // The editor's rectangle covers the whole card, so the click below lands in the editor and
    // must not reach the card beneath it.
    edit() = app::Edit{.id = 1, .rect = app::Rect{0, 0, 100, 100}};
    click({50, 50});
    EXPECT_TRUE(selection().empty());
}

TEST_F(Canvas, SecondaryMiddleAndSpaceDragsPan) {
    board_with({support::picture(1).size({400, 400})});
    for (Button b : {Button::Secondary, Button::Middle}) {
        // Each button needs a fresh view: after the first pan the offset would be (30, 10)
        // already, and the second would add to it.
        board().view = {};
        press({50, 50}, b);
        move_to({80, 60});
        release(b);
        EXPECT_EQ(board().view.offset, (Vec2{30, 10}));
        EXPECT_EQ(item(1).pos, (Vec2{0, 0}));
        // a drag that started on the picture neither selects it nor opens its menu
        EXPECT_TRUE(selection().empty());
        EXPECT_FALSE(app->overlays.context.target);
    }
    board().view = {};
    held = {Key::Space};
    // This is a primary drag that starts on the picture; the held Space alone turns it from a move
    // into a pan.
    drag({50, 50}, {40, 70});
    EXPECT_EQ(board().view.offset, (Vec2{-10, 20}));
    EXPECT_TRUE(undo_stack().empty());
}

// ---- move and snapping ----

TEST_F(Canvas, MoveWithoutMovingLeavesNoUndoStepButRaisesTheCard) {
    board_with({support::picture(1).size({100, 100}), support::picture(2).at({300, 0}).size({100, 100})});
    // A checkpoint that is undone at once leaves an entry on the redo stack, so the check for an
    // empty redo stack below can fail.
    app->checkpoint();
    app->undo();  // something to redo
    click({50, 50});
    // The press brings card 1 to the end of the list, the top, even though it does not move.
    EXPECT_EQ(order(), (std::vector<std::uint64_t>{2, 1}));
    EXPECT_TRUE(undo_stack().empty());
    EXPECT_TRUE(redo_stack().empty());
}

TEST_F(Canvas, DraggedCardsMoveInBoardUnitsAsOneUndoStep) {
    board_with({support::picture(1).size({100, 100}), support::picture(2).at({300, 0}).size({100, 100}),
                support::picture(3).at({600, 0}).size({100, 100})});
    board().view.zoom = 2.0f;
    item(3).locked = true;
    selection() = {1, 3};
    press({20, 20});
    move_by({10, 0});
    move_by({30, 40});
    release();
    // The pointer travels (40, 40) points in total, which at zoom 2 is (20, 20) board units.
    EXPECT_EQ(item(1).pos, (Vec2{20, 20}));
    EXPECT_EQ(item(3).pos, (Vec2{600, 0}));  // locked: stays
    EXPECT_EQ(undo_stack().size(), 1u);
    app->undo();
    EXPECT_EQ(item(1).pos, (Vec2{0, 0}));
}

// Undo pressed in the middle of a drag waits: the drag stays one step that one undo takes back,
// and the step before it is left alone.
TEST_F(Canvas, UndoDuringADragLeavesTheDragOneStep) {
    board_with({support::picture(1).size({100, 100}), support::picture(2).at({300, 0}).size({100, 100})});
    // Puts a finished step on the stack first, the one an undo in mid-drag might wrongly take
    // back.
    drag({350, 50}, {350, 250});
    ASSERT_EQ(item(2).pos, (Vec2{300, 200}));
    press({50, 50});
    move_by({100, 0});
    key(Key::Z, cmd);
    move_by({100, 0});
    release();
    // Both moves count, 100 before the key and 100 after it, so the shortcut neither ends the drag
    // nor resets its start.
    EXPECT_EQ(item(1).pos, (Vec2{200, 0}));
    EXPECT_EQ(item(2).pos, (Vec2{300, 200}));
    // One step for each drag; the key press added none and removed none.
    EXPECT_EQ(undo_stack().size(), 2u);
    app->undo();
    EXPECT_EQ(item(1).pos, (Vec2{0, 0}));
    EXPECT_EQ(item(2).pos, (Vec2{300, 200}));
    app->undo();
    EXPECT_EQ(item(2).pos, (Vec2{300, 0}));
}

TEST_F(Canvas, MovedCardSnapsToAVisibleNeighbourAndShowsAGuide) {
    board_with({support::picture(1).size({100, 100}), support::picture(2).at({300, 200}).size({100, 100}),
                support::picture(3).at({5000, 5000}).size({100, 100}),
                support::picture(4).at({0, 400}).size({100, 100})});
    item(4).pinned = board::Rect4{0, 400, 100, 100};
    press({50, 50});
    move_by({295, 0});  // left edge at 295: 5 points from 2's left edge (300)
    EXPECT_EQ(item(1).pos, (Vec2{300, 0}));
    ASSERT_FALSE(snap_guides().empty());
    // The guide runs along the shared edge x = 300, from the top of the moved card at 0 to the
    // bottom of its neighbour at 200 + 100 = 300.
    const auto& [a, b] = snap_guides().front();
    EXPECT_EQ(a.x, 300.0f);
    EXPECT_EQ(b.x, 300.0f);
    EXPECT_EQ(a.y, 0.0f);
    EXPECT_EQ(b.y, 300.0f);
    // Pointer moves add to the raw total of 295 and not to the snapped place. Added to the snapped
    // 300 they would give 310 and then 320, and the card would drift away from the pointer with
    // every snap.
    move_by({10, 0});  // 305: 5 points the other way, still snapped
    EXPECT_EQ(item(1).pos.x, 300.0f);
    move_by({10, 0});  // 315: free again, from the unsnapped total
    EXPECT_EQ(item(1).pos.x, 315.0f);
    EXPECT_TRUE(snap_guides().empty() || snap_guides().front().first.x != 300.0f);
    release();
    // Guides belong to the drag and have to vanish with it.
    EXPECT_TRUE(snap_guides().empty());
}

TEST_F(Canvas, AltHeldAndUnseenCardsGiveNoSnap) {
    board_with({support::picture(1).size({100, 100}), support::picture(2).at({1500, 0}).size({100, 100}),
                support::picture(4).at({0, 400}).size({100, 100})});
    item(4).pinned = board::Rect4{203, 400, 100, 100};  // pinned: never a target
    press({50, 50});
    move_by({1497, 0});  // 3 points from 2, which lies off screen
    // Card 2 starts at 1500, beyond the visible width. The 3 points between them would be close
    // enough to snap if it could be seen.
    EXPECT_EQ(item(1).pos.x, 1497.0f);
    move_to({50 + 205, 50});  // 2 from the pinned card's left edge
    EXPECT_EQ(item(1).pos.x, 205.0f);
    release();

    board_with({support::picture(1).size({100, 100}), support::picture(2).at({300, 0}).size({100, 100})});
    // The same 295 that snaps to 300 in the test above now stays where the pointer puts it.
    mods = alt;
    press({50, 50});
    move_by({295, 0});
    EXPECT_EQ(item(1).pos.x, 295.0f);
    EXPECT_TRUE(snap_guides().empty());
    release();
}

TEST_F(Canvas, SelectedFrameCarriesItsContents) {
    board_with({support::frame(1, "F").size({400, 400}), support::picture(2).at({50, 100}).size({100, 100}),
                support::picture(3).at({200, 100}).size({100, 100}),
                support::picture(4).at({350, 100}).size({100, 100})});
    item(3).locked = true;
    // The press has to hit the title bar, the top 34 units of the frame; a press on the body would
    // not take hold of the frame.
    press({100, 10});  // title bar
    move_by({0, 500});
    release();
    EXPECT_EQ(item(1).pos, (Vec2{0, 500}));
    EXPECT_EQ(item(2).pos, (Vec2{50, 600}));
    // Lies wholly inside the frame but is locked, and the lock wins over being carried.
    EXPECT_EQ(item(3).pos, (Vec2{200, 100}));
    EXPECT_EQ(item(4).pos, (Vec2{350, 100}));  // sticks out of the frame
}

TEST_F(Canvas, PinnedSelectedCardsMoveOnScreenUnsnapped) {
    board_with({support::picture(1).size({100, 100}), support::picture(2).size({100, 100})});
    item(2).pinned = board::Rect4{600, 600, 50, 50};
    selection() = {1, 2};
    press({50, 50});
    move_by({13, 7});
    release();
    // The pinned rectangle shifts by the pointer's screen distance, 600 + 13 and 600 + 7, and
    // keeps its size.
    EXPECT_EQ(*item(2).pinned, (board::Rect4{613, 607, 50, 50}));
}

// ---- slot fill ----

TEST_F(Canvas, DroppingOnePictureOnASlotFillsIt) {
    board_with({support::placeholder(1, "  Sky Study ").at({400, 0}).size({200, 100}),
                support::picture(2).size({100, 100}), support::picture(3).at({0, 300}).size({100, 100})});
    // The slot shares "blue" with the picture, and its label in lower case is already one of its
    // tags, so a merge that failed to drop repeats would show up below.
    item(1).tags = {"blue", "sky study"};
    item(2).tags = {"blue"};
    press({50, 50});
    move_to({450, 50});
    release();
    // The filled slot disappears; the picture takes over its place and size.
    EXPECT_EQ(order(), (std::vector<std::uint64_t>{2, 3}));
    EXPECT_EQ(item(2).pos, (Vec2{400, 0}));
    EXPECT_EQ(item(2).size, (Vec2{200, 100}));
    // The slot is twice as wide as high and the picture is square. Full width needs only half of
    // the picture's height, taken from the middle: 0.25 to 0.75.
    EXPECT_EQ(item(2).crop, (board::Rect4{0, 0.25f, 1, 0.75f}));  // covers the slot
    EXPECT_EQ(item(2).tags, (std::vector<std::string>{"blue", "sky study"}));
    EXPECT_EQ(selection(), (Ids{2}));
    EXPECT_EQ(toast(), "Filled “Sky Study”");
    EXPECT_EQ(undo_stack().size(), 1u);
    app->undo();
    EXPECT_EQ(order(), (std::vector<std::uint64_t>{1, 2, 3}));
    // Move and fill are one step, so a single undo brings back the slot and also returns the
    // picture to where the drag began.
    EXPECT_EQ(item(2).pos, (Vec2{0, 0}));
}

TEST_F(Canvas, SlotLabelsAreTrimmedByWholeCharacters) {
    // the last byte of "à" (C3 A0) is also the code of a no-break space; only the real spaces go
    board_with({support::placeholder(1, "\u00a0Voil\u00e0\u00a0").at({400, 0}).size({200, 100}),
                support::picture(2).size({100, 100})});
    drag({50, 50}, {450, 50});
    EXPECT_EQ(toast(), "Filled “Voil\u00e0”");
    // The tag is the trimmed label in lower case, while the toast keeps the label's own capitals.
    EXPECT_EQ(item(2).tags, (std::vector<std::string>{"voil\u00e0"}));
}

TEST_F(Canvas, NoSlotFillForLockedSlotsOrTwoPictures) {
    board_with({support::placeholder(1, "").at({400, 0}).size({200, 100}), support::picture(2).size({100, 100}),
                support::picture(3).at({0, 200}).size({100, 100})});
    selection() = {2, 3};
    drag({50, 50}, {450, 50});
    EXPECT_TRUE(has(1));
    // The drop still moved both pictures, so they go back before the next attempt.
    app->undo();
    item(1).locked = true;
    // Otherwise the press on picture 3 would again drag both selected pictures, and the locked
    // slot would not be what stops the fill.
    selection().clear();
    drag({50, 250}, {450, 60});
    EXPECT_TRUE(has(1));
    app->undo();
    item(1).locked = false;
    drag({50, 250}, {450, 60});
    EXPECT_FALSE(has(1));
    EXPECT_EQ(item(3).pos, (Vec2{400, 0}));
    EXPECT_EQ(toast(), "Slot filled");
}

// ---- resize ----

namespace {

// One case of the resize table: the card's kind, board size and zoom, the screen point the corner
// is dragged to, and the board size that must result.
struct ResizeRow {
    const char* name;
    board::Kind kind;
    Vec2 size;
    float zoom;
    Vec2 to;  // pointer target, screen
    Vec2 expected;
    // GoogleTest looks this function up by argument type and then prints the row's name instead of
    // its raw bytes.
    friend void PrintTo(const ResizeRow& r, std::ostream* os) { *os << r.name; }
};

}  // namespace

// Canvas is already a test fixture, so only the parameter interface is added; TestWithParam would
// bring in a second Test base.
class ResizeTable : public Canvas, public ::testing::WithParamInterface<ResizeRow> {};

TEST_P(ResizeTable, CornerFollowsThePointerWithinLimits) {
    const auto& row = GetParam();
    board_with({support::card(1, row.kind).size(row.size)});
    board().view.zoom = row.zoom;
    selection() = {1};
    // The handle sits at the card's corner on screen; the view has no offset, so size times zoom
    // is enough.
    const Vec2 corner{row.size.x * row.zoom, row.size.y * row.zoom};
    // The press is 5 points off the corner both ways and must still grab the handle. That distance
    // is not kept: in the first row the width becomes the pointer's 300, not 300 - 5.
    press({corner.x + 5, corner.y - 5});
    move_to(row.to);
    release();
    EXPECT_NEAR(item(1).size.x, row.expected.x, 1e-3);
    EXPECT_NEAR(item(1).size.y, row.expected.y, 1e-3);
    EXPECT_EQ(undo_stack().size(), 1u);
}

// Pictures scale by the larger of the two ratios. For (300, 120) these are 1.5 and 1.2, giving 300
// x 150; for (100, 300) they are 0.5 and 3, giving 600 x 300. The minimum width for a picture is
// in screen points, so at zoom 2 the 16 points make 8 units, and the height follows as 4.
INSTANTIATE_TEST_SUITE_P(
    Resize, ResizeTable,
    ::testing::Values(ResizeRow{"picture keeps proportions", board::Kind::Image{}, {200, 100}, 1, {300, 120}, {300, 150}},
                      ResizeRow{"picture wider by height", board::Kind::Image{}, {200, 100}, 1, {100, 300}, {600, 300}},
                      ResizeRow{"picture at least 16 points", board::Kind::Image{}, {200, 100}, 2, {1, 1}, {8, 4}},
                      ResizeRow{"note keeps height, 80 wide", board::Kind::Note{"n", 0}, {200, 100}, 1, {10, 500}, {80, 100}},
                      ResizeRow{"frame at least 160 x 74", board::Kind::Frame{"f"}, {400, 300}, 1, {20, 20}, {160, 74}},
                      ResizeRow{"slot follows freely", board::Kind::Placeholder{""}, {400, 300}, 1, {500, 90}, {500, 90}}),
    row_name<ResizeRow>);

TEST_F(Canvas, ResizeHandleBeatsTheCardAboveButNotWhenLocked) {
    board_with({support::picture(1).size({100, 100}), support::picture(2).at({90, 90}).size({100, 100})});
    selection() = {1};
    // The corner (100, 100) also lies inside card 2, which starts at 90 and is on top; the
    // selected card's handle is tried first.
    drag({100, 100}, {150, 150});
    EXPECT_EQ(item(1).size, (Vec2{150, 150}));
    item(1).locked = true;
    selection() = {1};
    press({150, 150});
    EXPECT_TRUE(std::holds_alternative<app::drag::Move>(gesture()));  // the card on top moves instead
    release();
}

// ---- crop ----

TEST_F(Canvas, CropDragSetsTheCropWithinThePicture) {
    board_with({support::picture(1).at({100, 100}).size({200, 100})});
    crop_item() = 1;
    drag({50, 120}, {200, 250});  // starts left of the picture and ends below it
    const auto& p = item(1);
    // The drag is clipped to the picture, leaving x 100 to 200 and y 120 to 200. As fractions of
    // 200 x 100 that is 0 to 0.5 across and 0.2 to 1 down.
    EXPECT_EQ(p.crop, (board::Rect4{0, 0.2f, 0.5f, 1}));
    // The card shrinks to the kept part at its old place, so what remains visible does not jump.
    EXPECT_EQ(p.pos, (Vec2{100, 120}));
    EXPECT_EQ(p.size, (Vec2{100, 80}));
    EXPECT_EQ(crop_item(), 1u);  // crop mode stays on
    EXPECT_EQ(undo_stack().size(), 1u);

    drag({0, 0}, {3, 3});  // a click leaves crop mode
    EXPECT_FALSE(crop_item());
    EXPECT_EQ(undo_stack().size(), 1u);
}

TEST_F(Canvas, CropOfATurnedMirroredPictureMapsBackToPictureFractions) {
    board_with({support::picture(1).size({100, 200})});
    item(1).rotation = 1;
    item(1).flip_x = true;
    crop_item() = 1;
    drag({0, 0}, {50, 100});  // top-left quarter of what is shown
    const auto c = item(1).crop;
    // shown (x, y) comes from picture (y, x) for a quarter turn mirrored
    EXPECT_NEAR(c[0], 0.0f, 1e-6);
    EXPECT_NEAR(c[1], 0.0f, 1e-6);
    EXPECT_NEAR(c[2], 0.5f, 1e-6);
    EXPECT_NEAR(c[3], 0.5f, 1e-6);
    // Marks are stored as fractions of the whole picture. With the crop ending at 0.5, a mark at
    // 0.25 sits halfway into what is shown.
    EXPECT_EQ(item(1).mark_to_local({0.25f, 0.25f}), (Vec2{0.5f, 0.5f}));

    // The crop above left a card of 50 x 100, so this drag is cut down to 50 x 3.
    drag({0, 0}, {200, 3});  // only 3 points high after clipping: ignored
    EXPECT_EQ(undo_stack().size(), 1u);
}

// ---- draw ----

TEST_F(Canvas, StrokesBecomeMarksOrDrawingCards) {
    board_with({support::picture(1).size({200, 200})});
    draw_mode() = true;
    draw_shape() = board::MarkShape::Arrow;
    draw_color() = 2;
    press({20, 20});
    move_to({60, 40});
    move_to({100, 100});
    release();
    ASSERT_EQ(item(1).marks.size(), 1u);
    // An arrow keeps only its ends, so the middle point (60, 40) is gone. Points are fractions of
    // the card: 20 / 200 = 0.1 and 100 / 200 = 0.5.
    EXPECT_EQ(item(1).marks[0].points, (std::vector<Vec2>{{0.1f, 0.1f}, {0.5f, 0.5f}}));
    EXPECT_EQ(item(1).marks[0].color, 2);

    drag({150, 150}, {152, 153});  // under 4 points both ways: dropped
    EXPECT_EQ(item(1).marks.size(), 1u);
    EXPECT_EQ(undo_stack().size(), 1u);

    // The pen keeps the points in between, and a stroke that starts on empty canvas becomes a card
    // of its own.
    draw_shape() = board::MarkShape::Pen;
    press({400, 100});
    move_to({420, 100});
    move_to({440, 140});
    release();
    const auto& d = board().items.back();
    ASSERT_TRUE(d.kind.is<board::Kind::Drawing>());
    // The stroke spans (400, 100) to (440, 140); a margin of 20 on each side gives the corner
    // (380, 80) and a side of 80.
    EXPECT_EQ(d.pos, (Vec2{380, 80}));
    EXPECT_EQ(d.size, (Vec2{80, 80}));
    EXPECT_EQ(d.kind.get<board::Kind::Drawing>()->mark.points.size(), 3u);
    EXPECT_FALSE(selection().contains(d.id));
    EXPECT_EQ(undo_stack().size(), 2u);
}

TEST_F(Canvas, StrokeGainsAPointEveryTwoAndAHalfPoints) {
    draw_mode() = true;
    press({100, 100});
    move_to({101, 101});
    move_to({102, 102});
    move_to({110, 100});
    // Distance is measured from the last kept point. (101, 101) is 1.4 away and dropped; (102,
    // 102) is 2.8 from the start and kept, though only 1.4 from the dropped one; (110, 100) is
    // kept too. The gesture holds these points, so they are read before the release.
    EXPECT_EQ(std::get<app::drag::Draw>(gesture()).points.size(), 3u);
    release();
}

// ---- tools ----

TEST_F(Canvas, PerspectivePointsAreAddedGrabbedAndCappedAtThree) {
    board_with({support::picture(1).size({400, 400})});
    tool() = app::tools::Perspective{1, std::nullopt};
    click({100, 100});
    click({300, 100});
    EXPECT_EQ(item(1).vanishing, (std::vector<Vec2>{{0.25f, 0.25f}, {0.75f, 0.25f}}));
    EXPECT_EQ(undo_stack().size(), 2u);
    // 8 points off both ways is a distance of 11.3. The point takes the pointer's place at once:
    // 308 / 400 = 0.77.
    press({308, 108});  // within 12 points of the second: grabbed, jumps to the press
    EXPECT_EQ(item(1).vanishing[1], (Vec2{0.77f, 0.27f}));
    move_to({200, 200});
    EXPECT_EQ(item(1).vanishing[1], (Vec2{0.5f, 0.5f}));
    release();
    EXPECT_FALSE(std::get<app::tools::Perspective>(tool()).held);
    EXPECT_EQ(undo_stack().size(), 3u);
    click({100, 300});
    click({380, 380});
    EXPECT_EQ(item(1).vanishing.size(), 3u);
    EXPECT_EQ(toast(), "Three points at most: drag one to move it, Backspace removes");
    // Two added points, one drag and the third point make four; the refused fourth click adds
    // none.
    EXPECT_EQ(undo_stack().size(), 4u);
    EXPECT_TRUE(selection().empty());  // tool presses select nothing
}

TEST_F(Canvas, PerspectiveToolOfADeletedPictureTurnsOff) {
    // No card has the id 42, so the tool holds a stale id when the drag arrives.
    tool() = app::tools::Perspective{42, std::nullopt};
    drag({100, 100}, {200, 200});
    EXPECT_TRUE(std::holds_alternative<std::monostate>(tool()));
}

TEST_F(Canvas, MeasuringSetsAUnitThenAddsLines) {
    tool() = app::tools::Measure{};
    drag({100, 100}, {105, 100});  // 5 points: dropped
    // This reference stays valid only while the tool remains Measure, so nothing below may assign
    // a new tool.
    auto& m = std::get<app::tools::Measure>(tool());
    EXPECT_FALSE(m.unit);
    // Six points is just enough. The first accepted line becomes the unit and is not added to the
    // lines.
    drag({100, 100}, {106, 100});
    ASSERT_TRUE(m.unit);
    EXPECT_EQ(toast(), "Unit set: now drag across anything to compare");
    mods = shift;
    drag({100, 100}, {150, 150});  // equal sides: straightened to horizontal
    ASSERT_EQ(m.lines.size(), 1u);
    EXPECT_EQ(m.lines[0].second, (Vec2{150, 100}));
    drag({100, 100}, {110, 160});
    // Shift keeps the longer side: 60 down beats 10 across, so x goes back to 100.
    EXPECT_EQ(m.lines[1].second, (Vec2{100, 160}));
    EXPECT_TRUE(undo_stack().empty());
    EXPECT_EQ(last.cursor, app::Cursor::Crosshair);
}

// ---- double-click ----

TEST_F(Canvas, DoubleClickEditsTextButNeverInDrawOrCropMode) {
    board_with({support::note(1, "text").size({100, 100}), support::palette(2, {}).at({300, 0}).size({100, 100})});
    // A plain click comes first and the press with a count of 2 after it, the order in which a
    // real double-click arrives.
    click({50, 50});
    press({50, 50}, Button::Primary, 2);
    release(Button::Primary, 2);
    EXPECT_EQ(editing(), 1u);
    // An open editor would keep the next press from the canvas, and the palette check would then
    // prove nothing.
    app->finish_edit();

    press({350, 50}, Button::Primary, 2);
    release(Button::Primary, 2);
    EXPECT_FALSE(editing());  // palettes have no text

    draw_mode() = true;
    press({50, 50}, Button::Primary, 2);
    release(Button::Primary, 2);
    EXPECT_FALSE(editing());
}

TEST_F(Canvas, WheelZoomStopsAGlide) {
    // With animations on, flying to a view leaves a glide for later frames to carry out, which is
    // what the wheel has to cancel.
    settings().animations = true;
    app->fly_view({{300, 300}, 3.0f});
    pointer = Vec2{100, 100};
    wheel(1.0f);  // the same frame's motion step finds no glide left
    EXPECT_FALSE(motion().glide);
    step();
    // One more frame leaves the zoom at exp(0.25); a glide still running would have pulled it
    // towards 3.
    EXPECT_NEAR(board().view.zoom, std::exp(0.25f), 1e-5);
}
