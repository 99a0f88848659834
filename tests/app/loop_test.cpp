/*
 * Checks the application's frame loop against real files: loading at start, settings, toasts, the
 * autosave clock, closing, window level and pinned items. Files written before open() are what
 * construction reads. After that a test changes the live board and calls frame() with a time
 * counted from t0, so the delays are chosen numbers. A save finishes apart from the frame that
 * starts it, so settle_board_io() must run before a test looks at the outcome.
 */
#include "fixture.hpp"

#include "board/document.hpp"
#include "boards/boards.hpp"

using namespace apptest;

TEST_F(AppTest, ConstructionLoadsBoardHelpAndSettings) {
    // The values are animations, minimap, check_updates and language, in that order. Neighbouring
    // flags differ, so a shift by one field on the way through the file would show.
    boards::save_settings({false, true, false, "ca"});
    board::Board b;
    b.items.push_back(support::note(1, "hello").at({10, 0}));
    b.next_id = 2;
    write(root / "board.json", board::write_document(b).value());
    open();
    EXPECT_EQ(board().items.size(), 1u);
    EXPECT_FALSE(help());  // a board with items
    EXPECT_FALSE(settings().animations);
    EXPECT_TRUE(settings().minimap);
    EXPECT_FALSE(settings().check_updates);
    EXPECT_EQ(settings().language, "ca");
    EXPECT_EQ(generation(), 0u);
    EXPECT_FALSE(dirty_since());
}

TEST_F(AppTest, HelpOnlyForAnEmptyReadableBoard) {
    open();
    EXPECT_TRUE(help());
    // The first application has to be gone before the file is replaced, because a board is read
    // only when open() constructs a new one.
    app.reset();
    write(root / "board.json", "{ not json");
    open();
    EXPECT_TRUE(store().load_error);
    // A board that failed to load also shows no items, but it must not be mistaken for a new,
    // empty one.
    EXPECT_FALSE(help());
}

TEST_F(AppTest, SaveSettingsWritesTheSettings) {
    boards::save_settings({true, true, true, "es"});
    open();
    settings().minimap = false;
    app->save_settings();
    EXPECT_EQ(boards::settings(), (boards::Settings{true, false, true, "es"}));
}

// The second toast is shown at 1 s, so it lives until 4 s. At 3.5 s it is 2.5 s old and must still
// be there, whereas the first toast's time would already have expired it. An age of exactly 3 s
// counts as expired.
TEST_F(AppTest, ToastReplacesAndExpiresAfterThreeSeconds) {
    open();
    frame(0s);
    app->toast("first");
    frame(1s);
    app->toast("second");
    EXPECT_EQ(toast_slot()->text, "second");
    EXPECT_EQ(toast_slot()->shown, t0 + 1s);  // its own time, not the first one's
    auto fx = frame(3500ms);
    ASSERT_TRUE(toast_slot());
    EXPECT_EQ(fx.repaint_after, app::Millis(250));  // painted while fresh, and so taken away in time
    frame(4s);
    EXPECT_FALSE(toast_slot());
}

// The mark takes the time of the latest frame, here 100 ms, and a later mark leaves it alone. If
// each change moved it, steady editing would put the save off for as long as it lasted.
TEST_F(AppTest, MarkDirtyKeepsTheFirstInstant) {
    open();
    frame(100ms);
    app->mark_dirty();
    frame(500ms);
    app->mark_dirty();
    EXPECT_EQ(dirty_since(), t0 + 100ms);
}

TEST_F(AppTest, AutosaveWakesAndSavesEightTenthsAfterTheFirstChange) {
    open();
    EXPECT_FALSE(frame(0s).repaint_after);  // a quiet clean board asks for nothing
    board().view.zoom = 2.0f;
    app->mark_dirty();
    auto fx = frame(300ms);
    EXPECT_FALSE(saved());
    EXPECT_EQ(fx.repaint_after, app::Millis(500));  // the rest of the 0.8 s
    // This frame starts the save and already asks for no further wake; the dirty mark is checked
    // only after the write has settled.
    fx = frame(800ms);
    settle_board_io(800ms);
    EXPECT_TRUE(saved());
    EXPECT_FALSE(dirty_since());
    EXPECT_FALSE(fx.repaint_after);
    EXPECT_EQ(board::read_document(read(root / "board.json"))->view.zoom, 2.0f);
}

// The first mark is at 0 ms, so saves fall due at 800, 1600 and 2400 ms, each followed by a new
// mark in the same pass. The next would be due at 3200 ms, after the loop ends.
TEST_F(AppTest, ContinuousChangesAreSavedAboutEveryEightTenths) {
    open();
    int saves = 0;
    std::string last;
    // a change every 100 ms for 3 s
    for (int ms = 0; ms <= 3000; ms += 100) {
        frame(std::chrono::milliseconds(ms));
        settle_board_io(std::chrono::milliseconds(ms));
        // A different offset each pass makes every saved file differ from the one before, so
        // comparing the text counts the saves. The change comes after the frame, so the save at
        // 800 ms holds offset 700.
        board().view.offset.x = float(ms);
        app->mark_dirty();
        auto now = read(root / "board.json");
        if (now != last) {
            ++saves;
            last = now;
        }
    }
    EXPECT_GE(saves, 3);
    EXPECT_LE(saves, 4);
}

// The mark is at 1 s and the next frame at 0.9 s, so the age is -100 ms and the wait is 800 + 100
// = 900 ms. The age has to stay signed: read as unsigned it would look huge and save at once.
TEST_F(AppTest, ClockReadingEarlierThanTheMarkDoesNotSaveAtOnce) {
    open();
    frame(1s);
    app->mark_dirty();
    auto fx = frame(900ms);
    EXPECT_FALSE(saved());
    EXPECT_EQ(fx.repaint_after, app::Millis(900));
}

TEST_F(AppTest, FailedSaveStaysDirtyAndRetriesAtMostEveryEightTenths) {
    open();
    frame(0s);
    break_saves();
    app->mark_dirty();
    frame(800ms);
    auto fx = settle_board_io(800ms);  // the failed write is taken in
    ASSERT_TRUE(dirty_since());
    ASSERT_TRUE(toast_slot());
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The rest of the message is the error's own text.
    EXPECT_EQ(toast_slot()->text.rfind("Save failed: ", 0), 0u) << toast_slot()->text;
    EXPECT_EQ(toast_slot()->shown, t0 + 800ms);
    EXPECT_TRUE(fx.repaint_after);  // it will wake to try again

    // Each failed attempt raises a fresh toast, so the toast's time tells when the last attempt
    // was made. The retry is due 800 ms after the failure at 800 ms, which neither of these frames
    // reaches.
    frame(900ms);
    frame(1500ms);
    settle_board_io(1500ms);
    EXPECT_EQ(toast_slot()->shown, t0 + 800ms);  // no attempt in between
    frame(1600ms);
    settle_board_io(1600ms);
    EXPECT_EQ(toast_slot()->shown, t0 + 1600ms);  // the retry failed again

    mend_saves();
    toast_slot().reset();  // a toast showing would wake the frame sooner
    // The last attempt was at 1600 ms, so the next is due at 2400 ms and 400 ms remain. Mending
    // the folder does not bring it forward.
    auto early = frame(2000ms);
    EXPECT_FALSE(saved());
    EXPECT_EQ(early.repaint_after, app::Millis(400));
    frame(2400ms);
    settle_board_io(2400ms);
    EXPECT_TRUE(saved());
    EXPECT_FALSE(dirty_since());
}

TEST_F(AppTest, CloseSavesAndCollectsGarbage) {
    const std::string orphan = "00000000000000aa.png";
    write(root / "images" / orphan, "x");
    // left from an earlier session: a picture newer than the load might be another window's
    fs::last_write_time(root / "images" / orphan, fs::file_time_type::clock::now() - std::chrono::hours(1));
    open();
    frame(0s);
    auto fx = close_finished(200ms);  // clean or dirty, the close saves
    EXPECT_TRUE(fx.close);
    EXPECT_TRUE(saved());
    EXPECT_FALSE(fs::exists(root / "images" / orphan));
}

TEST_F(AppTest, CloseAfterAFailedSaveKeepsEveryPicture) {
    open();
    frame(0s);
    app->mark_dirty();
    frame(800ms);  // a good save: board.json now exists
    settle_board_io(800ms);
    ASSERT_TRUE(saved());
    const std::string orphan = "00000000000000bb.png";
    write(root / "images" / orphan, "x");
    break_saves();
    app->mark_dirty();
    auto fx = close_finished(1s);
    // A failed save does not keep the window open.
    EXPECT_TRUE(fx.close);
    EXPECT_TRUE(fs::exists(root / "images" / orphan));
}

// The change in memory is given up on purpose: saving it would overwrite the text that could not
// be read, which may be the user's only copy.
TEST_F(AppTest, CloseOnAnUnreadableBoardWritesNothing) {
    write(root / "board.json", "{ broken");
    open();
    board().items.push_back(support::note(1, "x").at({10, 0}));
    app->mark_dirty();
    EXPECT_TRUE(close_at(0s).close);
    EXPECT_EQ(read(root / "board.json"), "{ broken");
}

TEST_F(AppTest, WindowLevelIsSentOnTheFirstFrameAndAfterEachClear) {
    board::Board b;
    b.window.always_on_top = true;
    b.window.opacity = 0.5f;
    write(root / "board.json", board::write_document(b).value());
    open();
    auto fx = opening;  // the frame that took in the board
    EXPECT_EQ(fx.always_on_top, true);
    EXPECT_EQ(fx.opacity, 0.5f);
    fx = frame(10ms);
    // Both values are optional, and here they must be empty, meaning nothing is sent. Further
    // down, comparing with false asks for a value that is present and false.
    EXPECT_FALSE(fx.always_on_top);
    EXPECT_FALSE(fx.opacity);
    board().window.always_on_top = false;
    // Clearing this flag is what makes the next frame send the level again.
    level_sent() = false;
    board().window.opacity = 7.0f;  // out of range is applied clamped
    fx = frame(20ms);
    EXPECT_EQ(fx.always_on_top, false);
    EXPECT_EQ(fx.opacity, 1.0f);
}

// The pinned rectangle is position and size on the screen. With offset (20, 10) and zoom 2 the
// board position is ((100 - 20) / 2, (50 - 10) / 2) = (40, 20) and the size (200 / 2, 80 / 2) =
// (100, 40).
TEST_F(AppTest, PinnedItemsFollowTheView) {
    open();
    board::Item item = support::note(1, "pinned").at({10, 0});
    item.pinned = board::Rect4{100, 50, 200, 80};
    board().items.push_back(item);
    board().view = {{20, 10}, 2.0f};
    frame(0s);
    EXPECT_EQ(board().items[0].pos, (board::Vec2{40, 20}));
    EXPECT_EQ(board().items[0].size, (board::Vec2{100, 40}));
}
