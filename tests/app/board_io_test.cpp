// The board's file work off the frame: saves written on the worker (the last one waiting wins,
// the close waits for them), boards read there while the window goes on, board files unpacked
// beside it. A writer and an unpack that block until the test lets them go hold the work still
// where it has to be seen unfinished.
#include "fixture.hpp"

#include "board/document.hpp"
#include "boards/boards.hpp"
#include "support/fifo.hpp"
#include "support/gate.hpp"

#include <atomic>
#include <future>
#include <thread>

namespace apptest {
namespace {

// A writer that holds its first write until open() is called; every write then goes to disk.
struct HeldWriter {
    std::promise<void> entered_promise, gate_promise;
    std::shared_future<void> entered = entered_promise.get_future().share();
    std::shared_future<void> gate = gate_promise.get_future().share();
    std::atomic<int> calls{0};

    app::BoardIo::Writer writer() {
        return [this](const fs::path& root, const board::Clock& clock, std::string_view doc) {
            if (++calls == 1) {
                entered_promise.set_value();
                gate.wait();
            }
            return board::Store::write(root, clock, doc);
        };
    }
    void open() { gate_promise.set_value(); }
};

std::string document(std::vector<board::Item> items) {
    board::Board b;
    b.items = std::move(items);
    board::repair_ids(b);
    return board::write_document(b).value();
}

class BoardIoTest : public AppTest {
protected:
    // The application as the window builds it: the board read and written on the worker.
    void open_in_background() {
        auto store = board::Store::open(root);
        ASSERT_TRUE(store) << store.error();
        app = std::make_unique<app::QuillmereApp>(std::move(store).value(), t0, jobs::Wake{}, true);
    }
    void settle(app::Clock::duration at) {
        app->board_io.wait_idle();
        frame(at);
    }
    void change(std::uint64_t id, const std::string& text) {
        board().items.push_back(support::note(id, text).at({10.0f * float(id), 0.0f}));
        app->mark_dirty();
    }
};

TEST_F(BoardIoTest, ASaveIsWrittenOffTheFrameAndTheNewestWaitingSaveWins) {
    write(root / "board.json", document({support::note(1, "one").at({10, 0})}));
    open_in_background();
    settle(0s);
    ASSERT_FALSE(app->session.loading);
    ASSERT_EQ(board().items.size(), 1u);

    HeldWriter held;
    app->board_io.set_writer(held.writer());
    change(2, "two");
    frame(1s);  // the autosave starts the write and the frame returns while it is held
    held.entered.wait();
    EXPECT_EQ(read(root / "board.json").find("two"), std::string::npos);
    EXPECT_FALSE(dirty_since());

    change(3, "three");
    frame(2s);
    change(4, "four");
    frame(3s);  // replaces the save still waiting
    held.open();
    settle(4s);
    EXPECT_EQ(held.calls, 2);
    const std::string on_disk = read(root / "board.json");
    EXPECT_NE(on_disk.find("four"), std::string::npos);
    EXPECT_NE(on_disk.find("three"), std::string::npos);
    EXPECT_FALSE(dirty_since());
}

TEST_F(BoardIoTest, TheCloseWaitsForTheWritesOnTheirWay) {
    open_in_background();
    settle(0s);
    HeldWriter held;
    app->board_io.set_writer(held.writer());
    change(1, "first");
    frame(1s);
    held.entered.wait();
    change(2, "last");

    // the window goes on while the write is held, and says why it has not gone
    auto fx = close_at(1500ms);
    EXPECT_FALSE(fx.close);
    EXPECT_TRUE(fx.repaint_after);
    EXPECT_EQ(toast(), "Saving the board…");
    held.open();
    close_finished(1600ms);
    const std::string on_disk = read(root / "board.json");
    EXPECT_NE(on_disk.find("first"), std::string::npos);
    EXPECT_NE(on_disk.find("last"), std::string::npos);
}

TEST_F(BoardIoTest, AFailedWriteLeavesTheBoardDirtyAndSaysSo) {
    open_in_background();
    settle(0s);
    break_saves();
    change(1, "x");
    const auto marked = *dirty_since();
    frame(1s);
    settle(1100ms);
    EXPECT_EQ(dirty_since(), marked);
    EXPECT_EQ(toast().rfind("Save failed: ", 0), 0u);
    mend_saves();
    settle(2s);  // tried again one delay after the failure
    settle(3s);
    EXPECT_FALSE(dirty_since());
    EXPECT_NE(read(root / "board.json").find("\"x\""), std::string::npos);
}

// A board whose document the open would refuse is not written: the toast says why, the board
// stays dirty, board.json keeps the last board that opens, and the close does not wait on it.
TEST_F(BoardIoTest, ABoardItsOpenWouldRefuseStaysDirtyAndUnwritten) {
    write(root / "board.json", document({support::note(1, "first")}));
    open_in_background();
    settle(0s);
    const std::string before = read(root / "board.json");
    app->session.store.document_limit = before.size() + 16;
    change(2, std::string(200, 'x'));
    const auto marked = *dirty_since();
    frame(1s);
    settle(1100ms);
    EXPECT_EQ(dirty_since(), marked);
    EXPECT_TRUE(toast().starts_with("Save failed: the board's document would be ")) << toast();
    EXPECT_EQ(read(root / "board.json"), before);

    EXPECT_TRUE(close_finished(2s).close);
    EXPECT_EQ(read(root / "board.json"), before);
}

// The new board's load waits on the worker behind the old board's write, held for as long as
// the test wants, and the window goes on meanwhile.
TEST_F(BoardIoTest, WhileTheBoardLoadsTheWindowPaintsTakesNoEditAndAnswersAClose) {
    const fs::path other = tmp / "other";
    const std::string theirs = document({support::note(7, "late").at({70, 0})});
    write(other / "board.json", theirs);
    open_in_background();
    settle(0s);
    HeldWriter held;
    app->board_io.set_writer(held.writer());
    app->switch_board(other);
    held.entered.wait();
    frame(0s);
    EXPECT_TRUE(app->session.loading);
    EXPECT_FALSE(app->canvas_takes_input());
    EXPECT_FALSE(help());
    change(1, "made while loading");  // what no command can do; even then it is not kept
    EXPECT_FALSE(dirty_since());
    EXPECT_TRUE(app->save_now().ok());

    // the close waits for the old board's write on its way, not for the new board
    std::thread opener([&] { held.open(); });
    EXPECT_TRUE(close_finished(1s).close);
    opener.join();
    EXPECT_EQ(read(other / "board.json"), theirs);  // nothing saved over it
    EXPECT_FALSE(fs::exists(other / "board.json.tmp"));

    // what it read is not wanted by a window that has closed: nothing of it is taken in
    settle(2s);
    EXPECT_TRUE(app->session.loading);
    EXPECT_TRUE(std::none_of(board().items.begin(), board().items.end(), [](const auto& it) { return it.id == 7; }));
}

TEST_F(BoardIoTest, ASwitchReadsTheNewBoardAfterTheOldBoardsWrite) {
    const fs::path other = tmp / "other";
    write(other / "board.json", document({support::note(5, "there").at({50, 0})}));
    open_in_background();
    settle(0s);
    HeldWriter held;
    app->board_io.set_writer(held.writer());
    change(1, "here");
    const auto generation_before = generation();

    app->switch_board(other);  // returns with the old board's write still held
    held.entered.wait();
    EXPECT_TRUE(app->session.loading);
    EXPECT_EQ(store().root, other);
    EXPECT_EQ(generation(), generation_before + 1);
    EXPECT_TRUE(board().items.empty());
    EXPECT_FALSE(app->canvas_takes_input());
    frame(1s);
    EXPECT_TRUE(app->session.loading);

    held.open();
    settle(2s);
    EXPECT_FALSE(app->session.loading);
    ASSERT_EQ(board().items.size(), 1u);
    EXPECT_EQ(board().items[0].id, 5u);
    EXPECT_EQ(toast(), "Opened other");
    EXPECT_NE(read(root / "board.json").find("here"), std::string::npos);
}

// A surprise picked on another board shows its picture once that board has loaded on the
// worker, whenever that is: here the old board's write holds the load back.
TEST_F(BoardIoTest, ASurpriseFromAnotherBoardShowsItsPictureOnceThatBoardHasLoaded) {
    const fs::path other = tmp / "other";
    write(other / "board.json", document({support::picture(11).size({10, 10})}));
    boards::remember(other);
    open_in_background();
    settle(0s);
    HeldWriter held;
    app->board_io.set_writer(held.writer());
    change(1, "here");
    dice().fixed = [](std::uint64_t n) { return n - 1; };  // the last candidate: on the other board

    app->surprise();
    settle_surprise();
    held.entered.wait();
    EXPECT_TRUE(app->session.loading);
    EXPECT_EQ(store().root, other);
    EXPECT_FALSE(focus());

    held.open();
    settle(1s);
    ASSERT_FALSE(app->session.loading);
    ASSERT_TRUE(focus());
    EXPECT_EQ(focus()->current, board().items.at(0).id);
    EXPECT_EQ(toast(), "Surprise! From “other”");
}

// An unpack held until the test lets it go runs on a thread of its own: the frames go on meanwhile.
TEST_F(BoardIoTest, OpeningABoardFileLeavesTheFrameFree) {
    open_in_background();
    settle(0s);
    const fs::path file = tmp / "slow.quillmere";
    write(file, "not an archive");
    auto gate = std::make_shared<support::Gate>();
    app->board_io.opener = [gate, open = app->board_io.opener](const fs::path& f, const fs::path& root,
                                                               const std::function<bool()>& stop) {
        gate->wait_open();
        return open(f, root, stop);
    };
    app->open_board_file(file);
    EXPECT_EQ(toast(), "Opening…");
    frame(10s);  // said for as long as it works
    EXPECT_EQ(toast(), "Opening…");
    EXPECT_EQ(store().root, root);

    gate->let_through();
    settle(10s);  // the unpacking thread has answered
    EXPECT_EQ(toast(), "Couldn't open that board file: this isn't a Quillmere file");
    EXPECT_EQ(store().root, root);
}

// A board file that is a FIFO would hold its unpack, and then the close, until someone wrote to
// it: it is refused at once, as any file that is not a board file.
TEST_F(BoardIoTest, ABoardFileThatIsAFifoIsRefusedAtOnce) {
    open_in_background();
    settle(0s);
    support::Fifos fifos;
    ASSERT_TRUE(fifos.make(tmp / "Pipe.quillmere"));
    app->open_board_file(tmp / "Pipe.quillmere");
    fifos.aside([&] { app->board_io.wait_idle(); });
    settle(1s);
    EXPECT_EQ(toast(), "Couldn't open that board file: this isn't a Quillmere file");
    EXPECT_EQ(app->board_io.files_opening, 0u);
    EXPECT_EQ(store().root, root);
}

}  // namespace
}  // namespace apptest
