#include "script.hpp"

#include "app/canvas/organize.hpp"

using namespace interaction;
namespace org = app::organize;

namespace {

board::Item drawing(std::uint64_t id, Vec2 pos, Vec2 size) {
    // a horizontal pen stroke across the middle of the card
    board::Mark m{board::MarkShape::Pen, {{0.0f, 0.5f}, {1.0f, 0.5f}}, 0};
    return card(id, board::Kind::Drawing{m}, pos, size);
}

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
    std::vector<board::Item> items{text_note(3, {0, 0}), picture(1, {0, 0}, {200, 200}),
                                   picture(2, {100, 100}, {200, 200}), frame_card(4, {400, 0}, {300, 300}),
                                   picture(5, {450, 150}, {50, 50}), drawing(6, {0, 500}, {200, 100})};
    items[0].pinned = board::Rect4{150, 150, 20, 20};
    const board::View v{{0, 0}, GetParam().zoom};
    EXPECT_EQ(org::hit(items, v, {0, 0}, GetParam().point), GetParam().expected) << GetParam().name;
}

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
    std::vector<board::Item> items{frame_card(1, {0, 0}, {300, 20})};
    EXPECT_EQ(org::hit(items, {}, {0, 0}, {10, 20}), 1u);
    EXPECT_EQ(org::hit(items, {}, {0, 0}, {10, 21}), std::nullopt);
}

TEST(GroupOf, GroupOrCardAlone) {
    std::vector<board::Item> items{picture(1, {0, 0}), picture(2, {0, 0}), picture(3, {0, 0})};
    items[0].group = 9;
    items[2].group = 9;
    EXPECT_EQ(org::group_of(items, 3), (std::vector<std::uint64_t>{1, 3}));
    EXPECT_EQ(org::group_of(items, 2), (std::vector<std::uint64_t>{2}));
    EXPECT_EQ(org::group_of(items, 42), (std::vector<std::uint64_t>{42}));
}

TEST_F(Canvas, SelectedFramesCarryWhatLiesWhollyInside) {
    board_with({frame_card(1, {0, 0}, {500, 500}), picture(2, {10, 10}), picture(3, {450, 10}),
                picture(4, {20, 200}), picture(5, {30, 300}), frame_card(6, {100, 100}, {50, 50}),
                picture(7, {0, 0}, {500, 500})});
    item(4).locked = true;
    item(5).pinned = board::Rect4{0, 0, 1, 1};
    app->selection = {1};
    // 3 straddles the edge, 4 is locked, 5 pinned; the unselected frame and the exact fit ride along
    EXPECT_EQ(app->carried_by_selected_frames(), (std::set<std::uint64_t>{2, 6, 7}));
}

TEST_F(Canvas, MovableSelectionSkipsLockedAndPinned) {
    board_with({picture(1, {0, 0}), picture(2, {0, 0}), picture(3, {0, 0}), picture(4, {0, 0})});
    item(2).locked = true;
    item(3).pinned = board::Rect4{0, 0, 1, 1};
    app->selection = {1, 2, 3, 4, 99};
    EXPECT_EQ(app->movable_selection(), (std::vector<std::size_t>{0, 3}));
}

TEST_F(Canvas, SlotDropTargetOnlyForOneFreePictureOverAFreeSlot) {
    board_with({card(1, board::Kind::Placeholder{"sky"}, {0, 0}, {200, 200}),
                card(2, board::Kind::Placeholder{"sea"}, {300, 0}, {200, 200}), picture(3, {600, 0})});
    item(2).locked = true;
    app->selection = {3};
    auto in = base();
    in.pointer = Vec2{100, 100};
    EXPECT_EQ(app->slot_drop_target(in), std::nullopt);  // no move under way
    app->drag = app::drag::Move{.moved = true};
    EXPECT_EQ(app->slot_drop_target(in), 1u);
    in.pointer = Vec2{400, 100};
    EXPECT_EQ(app->slot_drop_target(in), std::nullopt);  // locked slot
    in.pointer = Vec2{100, 100};
    item(3).pinned = board::Rect4{600, 0, 100, 100};
    EXPECT_EQ(app->slot_drop_target(in), std::nullopt);
    item(3).pinned.reset();
    app->selection = {3, 1};
    EXPECT_EQ(app->slot_drop_target(in), std::nullopt);
    app->drag = {};
    app->selection = {1};
    in.files_hovering = true;  // files from outside: any free slot not in the selection
    EXPECT_EQ(app->slot_drop_target(in), std::nullopt);
    app->selection.clear();
    EXPECT_EQ(app->slot_drop_target(in), 1u);
}

// ---- selection by pointer ----

TEST_F(Canvas, ClicksSelectCardsAndTheirGroups) {
    board_with({picture(1, {0, 0}), picture(2, {200, 0}), picture(3, {400, 0}), picture(4, {600, 0})});
    item(2).group = 9;
    item(3).group = 9;
    click({50, 50});
    EXPECT_EQ(app->selection, (Ids{1}));
    click({250, 50});
    EXPECT_EQ(app->selection, (Ids{2, 3}));
    mods = shift;
    click({50, 50});
    EXPECT_EQ(app->selection, (Ids{1, 2, 3}));
    click({450, 50});  // a selected member: the whole group leaves
    EXPECT_EQ(app->selection, (Ids{1}));
    mods = cmd;
    click({250, 50});
    EXPECT_EQ(app->selection, (Ids{1, 2, 3}));
    mods = none;
    // pressing a member of a larger selection and releasing in place keeps only its group
    click({450, 50});
    EXPECT_EQ(app->selection, (Ids{2, 3}));
    click({1000, 700});
    EXPECT_TRUE(app->selection.empty());
    EXPECT_TRUE(app->undo_stack.empty());  // clicks leave no undo step
}

TEST_F(Canvas, MarqueeTakesOverlappingCardsAndWholeFrames) {
    board_with({picture(1, {50, 50}), frame_card(2, {350, 50}, {200, 200}), frame_card(3, {650, 50}, {100, 100}),
                picture(4, {50, 450}), picture(5, {950, 450})});
    item(4).group = 7;
    item(5).group = 7;
    drag({40, 40}, {770, 160});
    // 1 overlaps; frame 2 only partly inside; frame 3 wholly; 4 not touched
    EXPECT_EQ(app->selection, (Ids{1, 3}));
    mods = shift;
    drag({100, 440}, {110, 460});
    EXPECT_EQ(app->selection, (Ids{1, 3, 4, 5}));  // additive, completed to the group
    mods = none;
    drag({1270, 790}, {1200, 700});
    EXPECT_TRUE(app->selection.empty());
}

TEST_F(Canvas, PressOffADrawingsStrokeSelectsItByTheRectangle) {
    board::Mark m{board::MarkShape::Pen, {{0.0f, 0.5f}, {1.0f, 0.5f}}, 0};
    board_with({card(1, board::Kind::Drawing{m}, {0, 0}, {200, 100}), picture(2, {300, 0})});
    app->selection = {2};
    click({100, 10});
    EXPECT_EQ(app->selection, (Ids{1}));
    EXPECT_EQ(item(1).pos, (Vec2{0, 0}));
}

TEST_F(Canvas, FrameBodyClickClearsTheSelection) {
    board_with({frame_card(1, {0, 0}, {400, 400}), picture(2, {500, 0})});
    app->selection = {2};
    press({200, 200});
    EXPECT_TRUE(app->selection.empty());
    release();
    EXPECT_TRUE(app->selection.empty());
}

TEST_F(Canvas, CommandClickOnEmptyCanvasKeepsTheSelection) {
    board_with({picture(1, {0, 0}), picture(2, {500, 0})});
    app->selection = {1};
    mods = cmd;
    press({300, 300});
    move_by({2, 1});
    release();
    EXPECT_EQ(app->selection, (Ids{1}));
    drag({450, 5}, {700, 50});  // a Command drag selects additively
    EXPECT_EQ(app->selection, (Ids{1, 2}));
}
