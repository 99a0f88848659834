// The watched folder with the frame clock in the test's hands: what is listed, the wait for a
// settled size, the rows inside the frame, the frame made again, and what is never read. The
// files are stored on the job pool; a poll's pictures are taken in before the test looks.
#include "support.hpp"

#include "app/import/watch.hpp"
#include "board/document.hpp"
#include "support/held_pool.hpp"

#include <sys/stat.h>
#include <thread>

using namespace importtest;
using testing_support::HeldPool;

namespace {

class WatchTest : public ImportTest {
protected:
    void SetUp() override {
        ImportTest::SetUp();
        folder = tmp / "Renders";
        fs::create_directories(folder);
    }

    // A picture file of w x h; `age` seconds old, so listings have a known order.
    void drop_in(const std::string& name, std::uint16_t w = 1000, std::uint16_t h = 1000, int age = 0,
                 std::uint8_t salt = 0) {
        write(folder / name, as_text(gif(w, h, salt)));
        fs::last_write_time(folder / name, fs::file_time_type::clock::now() - std::chrono::seconds(age));
    }
    void poll_at(app::Clock::duration at) {
        frame(at);
        settle_imports();
    }

    std::vector<const board::Item*> pictures() const {
        std::vector<const board::Item*> out;
        for (const auto& i : board().items)
            if (i.kind.is<board::Kind::Image>()) out.push_back(&i);
        return out;
    }
    const board::Item* frame_item() const {
        for (const auto& i : board().items)
            if (i.kind.is<board::Kind::Frame>()) return &i;
        return nullptr;
    }

    fs::path folder;
};

std::vector<std::string> names_of(const std::vector<app::watch::Listed>& l) {
    std::vector<std::string> out;
    for (const auto& f : l) out.push_back(f.name);
    return out;
}

}  // namespace

TEST_F(WatchTest, ListingKeepsRegularPicturesOldestFirst) {
    drop_in("new.png", 10, 10, 1);
    drop_in("old.JPG", 10, 10, 100);
    drop_in("mid.webp", 10, 10, 50);
    drop_in(".hidden.png", 10, 10, 200);
    write(folder / "notes.txt", "words");
    fs::create_directories(folder / "folder.png");
    fs::create_symlink(folder / "old.JPG", folder / "link.png");
    ASSERT_EQ(::mkfifo((folder / "pipe.png").c_str(), 0600), 0);
    auto listed = app::watch::image_files(folder);
    ASSERT_TRUE(listed) << listed.error();
    EXPECT_EQ(names_of(*listed), (std::vector<std::string>{"old.JPG", "mid.webp", "new.png"}));
    EXPECT_EQ(listed->front().size, gif(10, 10).size());

    EXPECT_FALSE(app::watch::image_files(tmp / "missing"));
}

TEST_F(WatchTest, FilesPresentAtStartAreSkipped) {
    for (int k = 0; k < 10; ++k) drop_in("old" + std::to_string(k) + ".png", 10, 10, 100 - k, std::uint8_t(k));
    app->start_watching(folder);
    ASSERT_TRUE(board().watch);
    EXPECT_EQ(board().watch->seen.size(), 10u);
    EXPECT_EQ(board().watch->skipped, board().watch->seen);
    EXPECT_EQ(toast(), "Watching Renders · new images will appear here");
    EXPECT_TRUE(dirty_since());
    EXPECT_TRUE(undo_stack().empty());  // watching is bookkeeping, not an edit

    poll_at(2s);
    poll_at(4s);
    EXPECT_TRUE(board().items.empty());

    app->start_watching(tmp / "missing");
    EXPECT_TRUE(toast().starts_with("Can't watch " + (tmp / "missing").string() + ": ")) << toast();
    EXPECT_EQ(board().watch->path, folder);  // the earlier watch stays
}

TEST_F(WatchTest, ANewFileWaitsForTwoPollsWithTheSameSize) {
    app->start_watching(folder);
    drop_in("shot.png");
    poll_at(1s);  // before the first 1.5 s: no listing yet
    EXPECT_TRUE(watching().pending.empty());
    poll_at(1500ms);
    EXPECT_TRUE(watching().pending.contains("shot.png"));
    EXPECT_TRUE(board().items.empty());
    // it grew: the wait starts again
    write(folder / "shot.png", as_text(gif(1000, 1000, 7)) + "more");
    poll_at(3000ms);
    EXPECT_TRUE(board().items.empty());
    poll_at(4000ms);  // under 1.5 s since the last listing: nothing is listed
    EXPECT_TRUE(board().items.empty());
    poll_at(4500ms);
    ASSERT_EQ(pictures().size(), 1u);
    EXPECT_EQ(toast(), "Added shot.png from Renders");
    EXPECT_FALSE(watching().pending.contains("shot.png"));
    EXPECT_EQ(board().watch->seen, std::vector<std::string>{"shot.png"});
    // a watched board wakes every 1.5 s by itself
    const auto fx = frame(4600ms);
    ASSERT_TRUE(fx.repaint_after);
    EXPECT_LE(*fx.repaint_after, 1500ms);
}

TEST_F(WatchTest, AnEmptyFileIsNeverImportedNorSeen) {
    app->start_watching(folder);
    write(folder / "empty.png", "");
    for (int k = 1; k <= 4; ++k) poll_at(k * 1500ms);
    EXPECT_TRUE(board().items.empty());
    EXPECT_TRUE(board().watch->seen.empty());
}

TEST_F(WatchTest, FivePicturesMakeAFrameWithARowBreak) {
    app->start_watching(folder);
    for (int k = 0; k < 5; ++k) drop_in("p" + std::to_string(k) + ".png", 1000, 1000, 10 - k, std::uint8_t(k));
    poll_at(1500ms);
    poll_at(3000ms);
    const auto pics = pictures();
    ASSERT_EQ(pics.size(), 5u);
    const auto* f = frame_item();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->kind.get<board::Kind::Frame>()->title, "Watching: Renders");
    EXPECT_EQ(f->pos, (board::Vec2{0, 0}));  // an empty board
    const board::Vec2 inner{24, 58};
    const board::Vec2 expected[] = {{0, 0}, {340, 0}, {680, 0}, {1020, 0}, {0, 340}};
    for (int k = 0; k < 5; ++k) {
        EXPECT_VEC_NEAR(pics[k]->pos, (board::Vec2{inner.x + expected[k].x, inner.y + expected[k].y}));
        EXPECT_EQ(pics[k]->size, (board::Vec2{320, 320}));
    }
    // the frame grew round them, 24 to spare
    EXPECT_VEC_NEAR(f->size, (board::Vec2{24 + 1340 + 24, 58 + 660 + 24}));
    EXPECT_EQ(board().watch->frame, f->id);
    EXPECT_EQ(toast(), "Added 5 images from Renders");
    EXPECT_TRUE(selection().empty());

    // one undo step takes pictures and frame away; the names stay handled
    ASSERT_EQ(undo_stack().size(), 1u);
    app->undo();
    EXPECT_TRUE(board().items.empty());
    EXPECT_EQ(board().watch->seen.size(), 5u);
}

TEST_F(WatchTest, TheFrameGoesBesideTheBoardAndIsMadeAgainWhenDeleted) {
    board::Item a = support::note(1, "a").at({10, 0});
    a.pos = {-100, -40};
    a.size = {600, 50};
    board().items.push_back(a);
    board().next_id = 2;
    app->start_watching(folder);
    drop_in("wide.png", 3000, 300, 5, 1);  // 3200 wide at height 320: no break on an empty row
    poll_at(1500ms);
    poll_at(3000ms);
    const auto* f = frame_item();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->pos, (board::Vec2{580, -40}));
    ASSERT_EQ(pictures().size(), 1u);
    EXPECT_VEC_NEAR(pictures()[0]->pos, (board::Vec2{604, 18}));
    EXPECT_VEC_NEAR(pictures()[0]->size, (board::Vec2{3200, 320}));

    // the user deletes the frame; the next picture gets a new one, placed from its corner
    const std::uint64_t old_frame = f->id;
    std::erase_if(board().items, [&](const board::Item& i) { return i.id == old_frame; });
    drop_in("next.png", 1000, 1000, 0, 2);
    poll_at(4500ms);
    poll_at(6000ms);
    f = frame_item();
    ASSERT_NE(f, nullptr);
    EXPECT_NE(f->id, old_frame);
    const auto pics = pictures();
    ASSERT_EQ(pics.size(), 2u);
    EXPECT_VEC_NEAR(pics[1]->pos, (board::Vec2{f->pos.x + 24, f->pos.y + 58}));
}

TEST_F(WatchTest, LinksPipesHugeFilesAndStrayNamesAreNeverRead) {
    app->start_watching(folder);
    write(tmp / "outside.png", as_text(gif(50, 50)));
    fs::create_symlink(tmp / "outside.png", folder / "link.png");
    ASSERT_EQ(::mkfifo((folder / "pipe.png").c_str(), 0600), 0);
    {
        std::ofstream(folder / "huge.png") << as_text(gif(50, 50, 9));
        fs::resize_file(folder / "huge.png", app::watch::max_bytes + 1);  // sparse: costs no disk
    }
    testing::internal::CaptureStderr();
    for (int k = 1; k <= 3; ++k) poll_at(k * 1500ms);  // a FIFO would hang here if it were opened
    app->import_watched({"../outside.png"});
    settle_imports();
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(pictures().empty());
    EXPECT_NE(printed.find("huge.png"), std::string::npos) << printed;
    // the huge one is handled once and never listed again
    const auto& seen = board().watch->seen;
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "huge.png"), 1);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "link.png"), 0);
}

TEST_F(WatchTest, SkippedNamesImportOnRequestAndTheCursorIsSaved) {
    drop_in("a.png", 1000, 500, 10, 1);
    drop_in("b.png", 1000, 500, 5, 2);
    app->start_watching(folder);
    app->import_watched(board().watch->skipped);
    // still skipped while on their way, so a crash now would still offer them; asked again meanwhile,
    // none goes twice
    EXPECT_EQ(board().watch->skipped.size(), 2u);
    app->import_watched(board().watch->skipped);
    EXPECT_EQ(app->imports.importing.pending.size(), 1u);
    settle_imports();
    ASSERT_EQ(pictures().size(), 2u);
    EXPECT_TRUE(board().watch->skipped.empty());
    EXPECT_EQ(toast(), "Added 2 images from Renders");
    const auto cursor = board().watch->cursor;
    EXPECT_EQ(cursor, (std::array<float, 3>{1320, 0, 320}));

    ASSERT_TRUE(app->save_now());
    settle_board_io();
    auto reopened = board::Store::open(root);
    ASSERT_TRUE(reopened);
    const auto again = reopened->load();
    ASSERT_TRUE(again.watch);
    EXPECT_EQ(again.watch->cursor, cursor);
    EXPECT_EQ(again.watch->frame, board().watch->frame);
}

TEST_F(WatchTest, AListingErrorIsKeptUntilTheFolderIsBack) {
    app->start_watching(folder);
    fs::rename(folder, tmp / "away");
    poll_at(1500ms);
    EXPECT_TRUE(watching().error);
    fs::rename(tmp / "away", folder);
    poll_at(3000ms);
    EXPECT_FALSE(watching().error);
}

// A file is marked seen only in the step that puts its picture on the board: a save written while
// it is stored does not list it, so a crash then leaves it to be found again after a restart.
// A file that is no picture is seen once that is known.
TEST_F(WatchTest, FilesAreSeenOnlyWithTheirPicturesOnTheBoard) {
    app->start_watching(folder);
    drop_in("a.png", 1000, 500, 10, 1);
    drop_in("b.png", 1000, 500, 5, 2);
    write(folder / "c.png", "no picture");
    poll_at(1500ms);
    {
        HeldPool held(app->pool);
        toast_slot().reset();
        frame(3000ms);
        ASSERT_EQ(app->imports.importing.pending.size(), 1u);
        EXPECT_TRUE(board().watch->seen.empty());
        frame(4500ms);  // a poll while they are on their way hands none of them on again
        EXPECT_EQ(app->imports.importing.pending.size(), 1u);
        EXPECT_TRUE(watching().pending.empty());
        ASSERT_TRUE(app->save_now());
        settle_board_io(4500ms);
        const auto doc = board::read_document(read(root / "board.json"));
        ASSERT_TRUE(doc) << doc.error();
        ASSERT_TRUE(doc->watch);
        EXPECT_TRUE(doc->watch->seen.empty());
        EXPECT_TRUE(doc->items.empty());
        EXPECT_TRUE(board().items.empty());
        EXPECT_EQ(toast(), "");  // no word about pictures being added: nobody asked for them
    }
    settle_imports();
    const auto pics = pictures();
    ASSERT_EQ(pics.size(), 2u);
    EXPECT_EQ(board().watch->seen, (std::vector<std::string>{"a.png", "b.png", "c.png"}));
    EXPECT_EQ(toast(), "Added 2 images from Renders");
    EXPECT_EQ(undo_stack().size(), 1u);

    // the next save holds the names together with their pictures
    ASSERT_TRUE(app->save_now());
    settle_board_io(4600ms);
    const auto doc = board::read_document(read(root / "board.json"));
    ASSERT_TRUE(doc) << doc.error();
    ASSERT_TRUE(doc->watch);
    EXPECT_EQ(doc->watch->seen, board().watch->seen);
    std::vector<std::string> files;
    for (const auto& i : doc->items)
        if (i.kind.is<board::Kind::Image>()) files.push_back(i.file);
    EXPECT_EQ(files, (std::vector<std::string>{pics[0]->file, pics[1]->file}));
    for (const auto& f : files) EXPECT_TRUE(stored(f)) << f;
}

// Two calls whose files are stored in the other order still fill the rows in the order the
// files came.
TEST_F(WatchTest, CallsLandInTheOrderTheyWereMade) {
    drop_in("a.png", 1000, 500, 10, 1);
    drop_in("b.png", 1000, 1000, 5, 2);
    app->start_watching(folder);
    HeldPool held(app->pool);
    app->import_watched({"a.png"});
    app->import_watched({"b.png"});
    // the stores answer for the second call first
    auto& pending = app->imports.importing.pending;
    ASSERT_EQ(pending.size(), 2u);
    auto first = std::move(pending.begin()->second);
    auto second = std::move(std::next(pending.begin())->second);
    pending.clear();
    const auto stored = [](std::string name, std::uint32_t w, std::uint32_t h) {
        app::importing::Stored s;
        s.outcome = app::importing::Stored::Outcome::Stored;
        s.name = std::move(name);
        s.size = {w, h};
        return std::vector<app::importing::Stored>{s};
    };
    second.done(stored("b.gif", 1000, 1000));
    EXPECT_TRUE(pictures().empty());
    first.done(stored("a.gif", 1000, 500));
    const auto pics = pictures();
    ASSERT_EQ(pics.size(), 2u);
    EXPECT_EQ(pics[0]->file, "a.gif");
    EXPECT_VEC_NEAR(pics[0]->pos, (board::Vec2{24, 58}));
    EXPECT_VEC_NEAR(pics[1]->pos, (board::Vec2{24 + 640 + 20, 58}));
    EXPECT_EQ(toast(), "Added b.png from Renders");
    EXPECT_EQ(undo_stack().size(), 2u);  // one step per call, as the calls were made
}

// A file being stored when another board is asked for lands on its own board first, and that
// board is saved with it and its name marked seen; then the switch goes.
TEST_F(WatchTest, AFileStoredWhileTheBoardSwitchesLandsOnItsOwnBoardFirst) {
    app->start_watching(folder);
    drop_in("shot.png", 1000, 500);
    poll_at(1500ms);
    {
        HeldPool held(app->pool);
        frame(3000ms);
        ASSERT_EQ(app->imports.importing.pending.size(), 1u);
        app->switch_board(tmp / "other");
        frame(3000ms);
        EXPECT_EQ(app->session.store.root, root);
    }
    switch_finished(3100ms);
    EXPECT_TRUE(board().items.empty());
    EXPECT_FALSE(board().watch);
    EXPECT_TRUE(fs::is_empty(tmp / "other" / "images"));

    auto left = board::Store::open(root);
    ASSERT_TRUE(left);
    const auto doc = left->load();
    ASSERT_TRUE(doc.watch);
    std::vector<std::string> files;
    for (const auto& i : doc.items)
        if (i.kind.is<board::Kind::Image>()) files.push_back(i.file);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(fs::is_regular_file(root / "images" / files[0]));
    EXPECT_EQ(doc.watch->seen, std::vector<std::string>{"shot.png"});
}

// A window closed while a watched file is stored keeps the picture: it lands before the closing
// save, which names it.
TEST_F(WatchTest, ClosingWhileAFileIsStoredKeepsIt) {
    app->start_watching(folder);
    drop_in("shot.png", 1000, 500);
    poll_at(1500ms);
    {
        HeldPool held(app->pool);
        frame(3000ms);
        ASSERT_TRUE(pictures().empty());
        EXPECT_FALSE(close_at(3100ms).close);
    }
    close_finished(3100ms);
    ASSERT_EQ(pictures().size(), 1u);
    const std::string file = pictures()[0]->file;
    EXPECT_TRUE(stored(file));
    auto reopened = board::Store::open(root);
    ASSERT_TRUE(reopened);
    const auto doc = reopened->load();
    ASSERT_EQ(doc.items.size(), 2u);  // the frame and the picture
    EXPECT_EQ(doc.items[1].file, file);
    ASSERT_TRUE(doc.watch);
    EXPECT_EQ(doc.watch->seen, std::vector<std::string>{"shot.png"});
}
