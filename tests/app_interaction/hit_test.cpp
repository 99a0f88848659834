/*
 * Checks which card lies under a point and what selection follows from it. The table and the plain
 * tests call the organize functions on item lists built by hand, with no app around them. The
 * Canvas tests go through app, either by asking it about a prepared selection and gesture or by
 * playing clicks and drags. Throughout, groups act as a unit, and frames are taken by their title
 * bar or by being wholly enclosed, not by their body.
 */
#include "script.hpp"

#include "app/canvas/organize.hpp"

using namespace interaction;
namespace org = app::organize;

namespace {

// a horizontal pen stroke across the middle of a drawing card
const board::Mark across{board::MarkShape::Pen, {{0.0f, 0.5f}, {1.0f, 0.5f}}, 0};

// One case of the table: a zoom, a screen point and the id expected there, where an empty value
// means that no card is hit.
struct HitRow {
    const char* name;
    float zoom;
    Vec2 point;  // screen
    std::optional<std::uint64_t> expected;
    friend void PrintTo(const HitRow& r, std::ostream* os) { *os << r.name; }
};

}  // namespace

// Board: two overlapping pictures (1 under 2), a pinned note (3) listed first but drawn over
// everything, a frame (4) with a picture inside, a drawing (6) with its stroke at y = 550.
class HitTable : public ::testing::TestWithParam<HitRow> {};

TEST_P(HitTable, FindsTheCardUnderThePoint) {
    // List order is stacking order, so a later card covers an earlier one. The pinned note stands
    // first on purpose: it can win only because pinned cards are tried before the rest.
    std::vector<board::Item> items{
        support::note(3, "text").size({100, 100}),           support::picture(1).size({200, 200}),
        support::picture(2).at({100, 100}).size({200, 200}), support::frame(4, "F").at({400, 0}).size({300, 300}),
        support::picture(5).at({450, 150}).size({50, 50}),   support::drawing(6, across).at({0, 500}).size({200, 100})};
    // Once pinned, the note is found at this screen rectangle and not at its board place.
    items[0].pinned = board::Rect4{150, 150, 20, 20};
    const board::View v{{0, 0}, GetParam().zoom};
    EXPECT_EQ(org::hit(items, v, {0, 0}, GetParam().point), GetParam().expected) << GetParam().name;
}

// The title bar is 34 board units high, so at zoom 0.5 it ends at 17 points. The reach around a
// stroke works differently: at zoom 1 it is at least 8.5 points but under 9, at zoom 10 at least
// 18 but under 19. It grows with the zoom, yet far less than tenfold.
INSTANTIATE_TEST_SUITE_P(
    Hit, HitTable,
    ::testing::Values(HitRow{"later card wins", 1, {150, 120}, 2}, HitRow{"lower card alone", 1, {50, 50}, 1},
                      HitRow{"right edge counts", 1, {200, 50}, 1}, HitRow{"pinned first", 1, {160, 160}, 3},
                      HitRow{"frame title bar", 1, {500, 34}, 4}, HitRow{"frame body", 1, {500, 35}, std::nullopt},
                      HitRow{"card inside frame", 1, {460, 160}, 5},
                      HitRow{"title bar at half zoom", 0.5f, {250, 17}, 4},
                      HitRow{"below it at half zoom", 0.5f, {250, 18}, std::nullopt},
                      HitRow{"drawing stroke", 1, {100, 550}, 6}, HitRow{"near the stroke", 1, {100, 558.5f}, 6},
                      HitRow{"away from the stroke", 1, {100, 559}, std::nullopt},
                      HitRow{"thick stroke at zoom 10", 10, {1000, 5518}, 6},
                      HitRow{"past it at zoom 10", 10, {1000, 5519}, std::nullopt},
                      HitRow{"empty canvas", 1, {1000, 1000}, std::nullopt}),
    row_name<HitRow>);

TEST(FrameTitleBar, NeverTallerThanTheFrame) {
    std::vector<board::Item> items{support::frame(1, "F").size({300, 20})};
    // The frame is 20 high, less than the usual 34 of the bar, so the bar stops at 20. The edge
    // itself still counts.
    EXPECT_EQ(org::hit(items, {}, {0, 0}, {10, 20}), 1u);
    EXPECT_EQ(org::hit(items, {}, {0, 0}, {10, 21}), std::nullopt);
}

TEST(GroupOf, GroupOrCardAlone) {
    std::vector<board::Item> items{support::picture(1).size({100, 100}), support::picture(2).size({100, 100}),
                                   support::picture(3).size({100, 100})};
    items[0].group = 9;
    items[2].group = 9;
    EXPECT_EQ(org::group_of(items, 3), (std::vector<std::uint64_t>{1, 3}));
    EXPECT_EQ(org::group_of(items, 2), (std::vector<std::uint64_t>{2}));
    // An id that is not in the list comes back alone instead of giving an empty result, so a
    // returned id is no proof that the card exists.
    EXPECT_EQ(org::group_of(items, 42), (std::vector<std::uint64_t>{42}));
}

TEST_F(Canvas, SelectedFramesCarryWhatLiesWhollyInside) {
    board_with({support::frame(1, "F").size({500, 500}), support::picture(2).at({10, 10}).size({100, 100}),
                support::picture(3).at({450, 10}).size({100, 100}), support::picture(4).at({20, 200}).size({100, 100}),
                support::picture(5).at({30, 300}).size({100, 100}),
                support::frame(6, "F").at({100, 100}).size({50, 50}), support::picture(7).size({500, 500})});
    item(4).locked = true;
    item(5).pinned = board::Rect4{0, 0, 1, 1};
    // Card 3 reaches from 450 to 550, past the frame's edge at 500. The selected frame is not part
    // of the result itself, which holds only what it carries.
    selection() = {1};
    // 3 straddles the edge, 4 is locked, 5 pinned; the unselected frame and the exact fit ride along
    EXPECT_EQ(app->carried_by_selected_frames(), (std::set<std::uint64_t>{2, 6, 7}));
}

TEST_F(Canvas, MovableSelectionSkipsLockedAndPinned) {
    board_with({support::picture(1).size({100, 100}), support::picture(2).size({100, 100}),
                support::picture(3).size({100, 100}), support::picture(4).size({100, 100})});
    item(2).locked = true;
    item(3).pinned = board::Rect4{0, 0, 1, 1};
    selection() = {1, 2, 3, 4, 99};
    // The result holds positions in the item list, not ids: cards 1 and 4 stand at 0 and 3. The
    // unknown 99 is passed over.
    EXPECT_EQ(app->movable_selection(), (std::vector<std::size_t>{0, 3}));
}

TEST_F(Canvas, SlotDropTargetOnlyForOneFreePictureOverAFreeSlot) {
    board_with({support::placeholder(1, "sky").size({200, 200}),
                support::placeholder(2, "sea").at({300, 0}).size({200, 200}),
                support::picture(3).at({600, 0}).size({100, 100})});
    item(2).locked = true;
    selection() = {3};
    auto in = base();
    in.pointer = Vec2{100, 100};
    EXPECT_EQ(app->slot_drop_target(in), std::nullopt);  // no move under way
    // The gesture is set by hand, so the pointer in the input alone decides the slot and no card
    // really moves.
    gesture() = app::drag::Move{.moved = true};
    EXPECT_EQ(app->slot_drop_target(in), 1u);
    in.pointer = Vec2{400, 100};
    EXPECT_EQ(app->slot_drop_target(in), std::nullopt);  // locked slot
    in.pointer = Vec2{100, 100};
    item(3).pinned = board::Rect4{600, 0, 100, 100};
    EXPECT_EQ(app->slot_drop_target(in), std::nullopt);
    // Freed again, so that the next check fails only because two cards are selected.
    item(3).pinned.reset();
    selection() = {3, 1};
    EXPECT_EQ(app->slot_drop_target(in), std::nullopt);
    // Without a move under way, only the hovering files can make a slot a target from here on.
    gesture() = {};
    selection() = {1};
    in.files_hovering = true;  // files from outside: any free slot not in the selection
    EXPECT_EQ(app->slot_drop_target(in), std::nullopt);
    selection().clear();
    EXPECT_EQ(app->slot_drop_target(in), 1u);
}

// ---- selection by pointer ----

TEST_F(Canvas, ClicksSelectCardsAndTheirGroups) {
    board_with({support::picture(1).size({100, 100}), support::picture(2).at({200, 0}).size({100, 100}),
                support::picture(3).at({400, 0}).size({100, 100}), support::picture(4).at({600, 0}).size({100, 100})});
    item(2).group = 9;
    item(3).group = 9;
    click({50, 50});
    EXPECT_EQ(selection(), (Ids{1}));
    click({250, 50});
    EXPECT_EQ(selection(), (Ids{2, 3}));
    mods = shift;
    // Shift adds to the selection and leaves the group chosen before in place.
    click({50, 50});
    EXPECT_EQ(selection(), (Ids{1, 2, 3}));
    click({450, 50});  // a selected member: the whole group leaves
    EXPECT_EQ(selection(), (Ids{1}));
    mods = cmd;
    // Command behaves like Shift here: clicking one unselected member brings its whole group back
    // in.
    click({250, 50});
    EXPECT_EQ(selection(), (Ids{1, 2, 3}));
    mods = none;
    // pressing a member of a larger selection and releasing in place keeps only its group
    click({450, 50});
    // The press alone must keep all three, since it could begin a drag of the whole selection;
    // only the release in place narrows it.
    EXPECT_EQ(selection(), (Ids{2, 3}));
    click({1000, 700});
    EXPECT_TRUE(selection().empty());
    EXPECT_TRUE(undo_stack().empty());  // clicks leave no undo step
}

TEST_F(Canvas, MarqueeTakesOverlappingCardsAndWholeFrames) {
    board_with(
        {support::picture(1).at({50, 50}).size({100, 100}), support::frame(2, "F").at({350, 50}).size({200, 200}),
         support::frame(3, "F").at({650, 50}).size({100, 100}), support::picture(4).at({50, 450}).size({100, 100}),
         support::picture(5).at({950, 450}).size({100, 100})});
    item(4).group = 7;
    item(5).group = 7;
    // The drag starts on empty canvas and covers y 40 to 160. Frame 2 reaches down to 250 and so
    // sticks out, while frame 3 ends at 150.
    drag({40, 40}, {770, 160});
    // 1 overlaps; frame 2 only partly inside; frame 3 wholly; 4 not touched
    EXPECT_EQ(selection(), (Ids{1, 3}));
    mods = shift;
    // The press at y = 440 is just above card 4, which starts at 450; on the card it would begin a
    // move instead.
    drag({100, 440}, {110, 460});
    EXPECT_EQ(selection(), (Ids{1, 3, 4, 5}));  // additive, completed to the group
    mods = none;
    // Drawn from the lower right to the upper left and touching nothing: without a modifier, the
    // empty result replaces the old selection.
    drag({1270, 790}, {1200, 700});
    EXPECT_TRUE(selection().empty());
}

TEST_F(Canvas, PressOffADrawingsStrokeSelectsItByTheRectangle) {
    board::Mark m{board::MarkShape::Pen, {{0.0f, 0.5f}, {1.0f, 0.5f}}, 0};
    board_with({support::drawing(1, m).size({200, 100}), support::picture(2).at({300, 0}).size({100, 100})});
    selection() = {2};
    // The stroke runs at y = 50, so this point is 40 away, too far to hit the stroke itself. The
    // card's rectangle still counts for selecting once nothing else lies under the pointer.
    click({100, 10});
    EXPECT_EQ(selection(), (Ids{1}));
    EXPECT_EQ(item(1).pos, (Vec2{0, 0}));
}

TEST_F(Canvas, FrameBodyClickClearsTheSelection) {
    board_with({support::frame(1, "F").size({400, 400}), support::picture(2).at({500, 0}).size({100, 100})});
    selection() = {2};
    press({200, 200});
    // Checked before the release: the press alone clears the selection, and the release must not
    // bring the frame in.
    EXPECT_TRUE(selection().empty());
    release();
    EXPECT_TRUE(selection().empty());
}

TEST_F(Canvas, CommandClickOnEmptyCanvasKeepsTheSelection) {
    board_with({support::picture(1).size({100, 100}), support::picture(2).at({500, 0}).size({100, 100})});
    selection() = {1};
    mods = cmd;
    press({300, 300});
    // So small a movement still counts as a click, not as a marquee that would select by area.
    move_by({2, 1});
    release();
    EXPECT_EQ(selection(), (Ids{1}));
    // Starts left of card 2 on empty canvas and crosses it from x = 500, so card 2 joins card 1.
    drag({450, 5}, {700, 50});  // a Command drag selects additively
    EXPECT_EQ(selection(), (Ids{1, 2}));
}
