/*
 * Checks the commands that act on the selection as a whole, with no pointer gesture involved. The
 * tests fill the board, write card flags and the selection straight into the shared state, call a
 * method on app and read back the cards, along with the undo stack, the toast and the dirty mark
 * where these matter. State lives in the Canvas fixture for the length of one test, so later parts
 * start from the cards and selection that earlier parts left, and the expected undo counts add up
 * from the top of the test.
 */
#include "script.hpp"

using namespace interaction;

TEST_F(Canvas, RotateTurnsUnlockedUnpinnedPicturesAboutTheirCentre) {
    board_with({support::picture(1).size({400, 300}), support::note(2, "text").size({100, 100}),
                support::picture(3).size({400, 300}), support::picture(4).size({400, 300}),
                support::picture(5).size({400, 300})});
    item(3).flip_x = true;
    item(4).locked = true;
    item(5).pinned = board::Rect4{0, 0, 400, 300};
    selection() = {1, 2, 3, 4, 5};
    app->rotate_selection(app::Turn::Clockwise);
    // The centre (200, 150) must not move. A quarter turn swaps the size to 300 x 400, so the
    // corner becomes 200 - 150 = 50 and 150 - 200 = -50.
    EXPECT_EQ(item(1).pos, (Vec2{50, -50}));
    EXPECT_EQ(item(1).size, (Vec2{300, 400}));
    EXPECT_EQ(item(1).rotation, 1);
    EXPECT_EQ(item(3).rotation, 3);  // a mirrored picture turns the other way, modulo 4
    EXPECT_EQ(item(2).size, (Vec2{100, 100}));
    EXPECT_EQ(item(4).rotation, 0);
    EXPECT_EQ(item(5).rotation, 0);
    EXPECT_EQ(undo_stack().size(), 1u);

    // only notes selected: an undo step that changes nothing
    selection() = {2};
    app->rotate_selection(app::Turn::CounterClockwise);
    EXPECT_EQ(undo_stack().size(), 2u);
    EXPECT_EQ(undo_stack().back().items, board().items);
    // a stored rotation past 3 still turns by one quarter
    item(1).rotation = 7;
    selection() = {1};
    app->rotate_selection(app::Turn::Clockwise);
    // The stored 7 counts as 3 modulo 4, and one more quarter brings it round to 0.
    EXPECT_EQ(item(1).rotation, 0);
}

TEST_F(Canvas, LockAndPinToggleTheWholeSelection) {
    board_with({support::picture(1).size({100, 100}), support::picture(2).at({100, 0}).size({100, 100})});
    item(1).locked = true;
    selection() = {1, 2};
    app->toggle_lock();
    // With one card locked and one not, the first toggle locks both. Only a selection that is
    // locked throughout gets unlocked, which the second call shows.
    EXPECT_TRUE(item(1).locked && item(2).locked);
    app->toggle_lock();
    EXPECT_FALSE(item(1).locked || item(2).locked);
    EXPECT_EQ(toast(), "Unlocked");

    board().view = {{10, 20}, 2.0f};
    item(1).pinned = board::Rect4{5, 5, 30, 30};
    app->toggle_pin({0, 0, 1280, 800});
    EXPECT_EQ(*item(1).pinned, (board::Rect4{5, 5, 30, 30}));  // already pinned: kept
    // Pinning turns the board rectangle into a screen rectangle: 100 * 2 + 10 = 210 across, 0 * 2
    // + 20 = 20 down, and the side of 100 becomes 200.
    EXPECT_EQ(*item(2).pinned, (board::Rect4{210, 20, 200, 200}));
    EXPECT_EQ(toast(), "Pinned to the screen");
    app->toggle_pin({0, 0, 1280, 800});
    EXPECT_FALSE(item(1).pinned || item(2).pinned);
    EXPECT_EQ(toast(), "Unpinned");
}

TEST_F(Canvas, GroupAndUngroup) {
    board_with({support::picture(1).size({100, 100}), support::picture(2).at({100, 0}).size({100, 100}),
                support::picture(3).at({200, 0}).size({100, 100})});
    selection() = {1};
    app->toggle_group();
    // A refused command leaves a toast but no undo step.
    EXPECT_EQ(toast(), "Select 2 or more items to group");
    EXPECT_TRUE(undo_stack().empty());

    selection() = {1, 2};
    app->toggle_group();
    EXPECT_EQ(toast(), "Grouped 2 items");
    const auto g = item(1).group;
    ASSERT_TRUE(g);
    EXPECT_EQ(item(2).group, g);
    // Groups draw their number from the same counter as cards. With cards 1 to 3 on the board, the
    // new group uses one number and the counter ends at 5.
    EXPECT_EQ(board().next_id, 5u);

    // a grouped and an ungrouped card: ungroups
    selection() = {2, 3};
    app->toggle_group();
    EXPECT_EQ(toast(), "Ungrouped");
    EXPECT_FALSE(item(2).group || item(3).group);
    EXPECT_EQ(item(1).group, g);  // unselected members keep theirs
}

TEST_F(Canvas, NoteColourCyclesThroughFive) {
    board_with({support::note(1, "text").size({100, 100}), support::picture(2).size({100, 100})});
    selection() = {2};
    app->cycle_note_color();
    // Unlike rotating, which records a step even when only notes are selected, colouring a
    // selection without notes records nothing.
    EXPECT_TRUE(undo_stack().empty());
    selection() = {1, 2};
    std::vector<int> seen;
    for (int i = 0; i < 5; ++i) {
        app->cycle_note_color();
        seen.push_back(item(1).kind.get<board::Kind::Note>()->color);
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 0}));
    item(1).kind.get<board::Kind::Note>()->color = 255;
    app->cycle_note_color();
    // A stored colour outside the five starts again at 0; a plain (255 + 1) % 5 would give 1 here.
    EXPECT_EQ(item(1).kind.get<board::Kind::Note>()->color, 0);
}

TEST_F(Canvas, DuplicatePlacesCopiesRightOfTheSelectionInNewGroups) {
    board_with({support::picture(1).size({100, 100}), support::picture(2).at({300, 0}).size({50, 50}),
                support::picture(3).at({0, 500}).size({100, 100})});
    item(1).group = 7;
    item(2).group = 7;
    item(3).pinned = board::Rect4{0, 0, 10, 10};
    board().next_id = 10;
    board().view.zoom = 2.0f;
    selection() = {1, 2};
    app->duplicate_selection();
    EXPECT_EQ(order(), (std::vector<std::uint64_t>{1, 2, 3, 10, 12}));
    // The shift is the width of the selection's bounds plus a gap of 24: the cards span 0 to 350,
    // so each copy moves by 374 and the second lands at 300 + 374 = 674. The zoom of 2 has no part
    // in this, as these are board units.
    EXPECT_EQ(item(10).pos.x, 374.0f);
    EXPECT_EQ(item(12).pos.x, 674.0f);
    EXPECT_EQ(item(10).group, 11u);  // a new pair group, allocated with the first copy
    EXPECT_EQ(item(12).group, 11u);
    EXPECT_EQ(selection(), (Ids{10, 12}));
    EXPECT_EQ(toast(), "Duplicated 2 items");

    selection() = {3};
    app->duplicate_selection();
    // A pinned rectangle is in screen points, so the same shift of board width plus gap is
    // multiplied by the zoom: 0 + 124 * 2 = 248. The card has no group, so the copy takes just one
    // number, 13.
    EXPECT_EQ((*item(13).pinned)[0], (100.0f + 24.0f) * 2.0f);
    EXPECT_EQ(toast(), "Duplicated");
}

TEST_F(Canvas, DeleteKeepsLockedCardsAndCountsOnlyCardsThatExist) {
    board_with({support::picture(1).size({100, 100}), support::picture(2).size({100, 100}),
                support::picture(3).size({100, 100}), support::picture(4).size({100, 100})});
    item(3).locked = true;
    selection() = {1, 2, 3, 99};  // 99 was deleted elsewhere: not a kept card
    app->delete_selection();
    EXPECT_EQ(order(), (std::vector<std::uint64_t>{3, 4}));
    EXPECT_EQ(toast(), "1 locked item(s) kept · unlock with L");
    // The kept card stays selected, while deleted ids and the stale 99 drop out.
    EXPECT_EQ(selection(), (Ids{3}));
    EXPECT_EQ(undo_stack().size(), 1u);

    // Emptied so that the next check proves a fresh toast and not the one left from the first
    // call.
    toast_slot().reset();
    app->delete_selection();  // only locked cards left
    EXPECT_EQ(toast(), "1 locked item(s) kept · unlock with L");
    // Nothing was removed this time, so no second undo step appears.
    EXPECT_EQ(undo_stack().size(), 1u);

    toast_slot().reset();
    selection() = {4, 98};
    app->delete_selection();
    EXPECT_EQ(toast(), "");
    EXPECT_FALSE(has(4));
    EXPECT_TRUE(selection().empty());
}

TEST_F(Canvas, MirrorAndGreyActOnPicturesOnly) {
    board_with({support::picture(1).size({100, 100}), support::picture(2).size({100, 100}),
                support::note(3, "text").size({100, 100})});
    item(1).locked = true;
    item(2).flip_x = true;
    selection() = {1, 2, 3};
    app->toggle_selection(&board::Item::flip_x);
    EXPECT_TRUE(item(1).flip_x && item(2).flip_x);  // not all were set: set on all, locked too
    app->toggle_selection(&board::Item::flip_x);
    EXPECT_FALSE(item(1).flip_x || item(2).flip_x);

    // Cleared here because the toggles above changed pictures; from now on only the note's toggle
    // could set the mark.
    dirty_since().reset();
    selection() = {3};
    const auto steps = undo_stack().size();
    app->toggle_selection(&board::Item::grayscale);
    // The undo step is recorded before it is known whether a picture changes, so the stack grows
    // although the board stays clean.
    EXPECT_EQ(undo_stack().size(), steps + 1);
    EXPECT_FALSE(dirty_since());
}

TEST_F(Canvas, RaiseKeepsOrderWithinEachPart) {
    board_with({support::picture(1).size({100, 100}), support::picture(2).size({100, 100}),
                support::picture(3).size({100, 100}), support::picture(4).size({100, 100})});
    selection() = {1, 3};
    app->raise_selection();
    // Raised cards go to the end of the list, which is drawn last, and 1 still comes before 3.
    EXPECT_EQ(order(), (std::vector<std::uint64_t>{2, 4, 1, 3}));
    EXPECT_TRUE(undo_stack().empty());
}

TEST_F(Canvas, FrameAroundTheSelectionOrUnderThePointer) {
    board_with({support::picture(1).size({100, 50}), support::picture(2).at({200, 100}).size({50, 50})});
    board().view = {{10, 10}, 2.0f};
    app->add_frame({0, 0}, {110, 60});
    const auto& free = board().items.back();
    // With nothing selected, the frame's corner goes to the pointer in board units: (110 - 10) / 2
    // = 50 and (60 - 10) / 2 = 25. The size is then a fixed default.
    EXPECT_EQ(free.pos, (Vec2{50, 25}));
    EXPECT_EQ(free.size, (Vec2{640, 420}));
    EXPECT_EQ(free.kind.get<board::Kind::Frame>()->title, "Untitled");
    EXPECT_EQ(editing(), free.id);
    EXPECT_FALSE(edit_snapshot());
    EXPECT_EQ(selection(), (Ids{free.id}));
    EXPECT_FALSE(dirty_since());  // the end of the title edit marks it

    selection() = {1, 2};
    app->add_frame({0, 0}, {0, 0});
    // Fetched anew, and free is not read again, because adding a card can move the others in
    // memory.
    const auto& around = board().items.back();
    // The cards span (0, 0) to (250, 150). A margin of 24 goes on each side and a title bar of 34
    // on top, giving y = -24 - 34 = -58, width 250 + 48 = 298 and height 150 + 24 + 58 = 232.
    EXPECT_EQ(around.pos, (Vec2{-24, -58}));
    EXPECT_EQ(around.size, (Vec2{298, 232}));
}
