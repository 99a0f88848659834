// The close, as the window runs it: frames go on painting and taking results in while what the
// user started finishes, a toast says what that is, and only then is the board saved and the
// window let go. Gates and a clipboard that answers when told hold the work still.
#include "fixture.hpp"

#include "boardfile/boardfile.hpp"
#include "boards/boards.hpp"
#include "image/codec.hpp"
#include "library/support.hpp"
#include "support/clipboard.hpp"
#include "support/gate.hpp"
#include "support/held_pool.hpp"
#include "support/other_process.hpp"

#include <deque>
#include <fstream>
#include <thread>

namespace apptest {
namespace {

// Dialogs that answer when the test says.
class HeldDialogs : public app::Dialogs {
public:
    std::deque<app::DialogDone> waiting;
    bool ask(const app::FileDialog&, app::DialogDone done) override {
        waiting.push_back(std::move(done));
        return true;
    }
    void dismiss() override { waiting.clear(); }
};

std::string as_text(const std::vector<std::uint8_t>& b) { return {b.begin(), b.end()}; }

class CloseTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        open_threaded();
        auto c = std::make_unique<support::FakeClipboard>();
        clip = c.get();
        clipboard() = std::move(c);
        auto d = std::make_unique<HeldDialogs>();
        held_dialogs = d.get();
        dialogs() = std::move(d);
    }
    // A picture on the clipboard whose answer waits for clip->answer(), pasted.
    std::vector<std::uint8_t> paste_held_picture() {
        image::Image pic(40, 30);
        for (std::size_t k = 0; k < pic.pixels.size(); ++k) pic.pixels[k] = std::uint8_t(k * 7 + 3);
        clip->held_file = image::encode_png(pic).value();
        clip->answer_later = true;
        app->paste({0, 0, 1280, 800}, std::nullopt, {600, 450});
        return clip->held_file;
    }
    // Work on the board's worker that holds it until the gate opens.
    std::shared_ptr<support::Gate> hold_worker() {
        auto gate = std::make_shared<support::Gate>();
        app->board_io.after_saves([gate](bool) { gate->arrive(); gate->wait_open(); }, true);
        EXPECT_TRUE(gate->wait_arrived(1));
        return gate;
    }

    // Returns once every job queued on the pool so far has ended: one job per worker waits
    // until all of them run at once, which they only do when no other job holds a worker.
    void wait_for_pool() {
        auto gate = std::make_shared<support::Gate>();
        const std::size_t workers = app->pool.size();
        for (std::size_t k = 0; k < workers; ++k)
            app->pool.start([gate, workers] {
                gate->arrive();
                gate->wait_arrived(workers);
            });
        ASSERT_TRUE(gate->wait_arrived(workers));
    }
    app::DialogDone next_dialog() {
        EXPECT_EQ(held_dialogs->waiting.size(), 1u);
        auto done = std::move(held_dialogs->waiting.front());
        held_dialogs->waiting.pop_front();
        return done;
    }
    // A picture stored in the board, on a card.
    board::Item stored_picture(std::uint64_t id, std::uint8_t shade) {
        image::Image pic(8, 6);
        for (std::size_t k = 0; k < pic.pixels.size(); ++k) pic.pixels[k] = k % 4 == 3 ? 255 : shade;
        return support::picture(id).file(store().import(image::encode_png(pic).value(), "png").value()).size({80, 60});
    }

    support::FakeClipboard* clip = nullptr;
    HeldDialogs* held_dialogs = nullptr;
};

// A picture pasted a moment before the close is still on its way: the window goes on, says so,
// takes no new input, and closes once the picture is on the board and saved, whole.
TEST_F(CloseTest, APastedPictureStillOnItsWayLandsBeforeTheClose) {
    const auto png = paste_held_picture();
    frame(0ms);
    auto fx = close_at(100ms);
    EXPECT_FALSE(fx.close);
    EXPECT_TRUE(fx.repaint_after);  // the loop keeps running frames
    EXPECT_EQ(toast(), "Adding pictures…");
    EXPECT_FALSE(app->canvas_takes_input());
    EXPECT_FALSE(close_at(200ms).close);  // asked again: still waits, nothing is lost
    EXPECT_FALSE(frame(300ms).close);
    EXPECT_TRUE(board().items.empty());

    clip->answer();
    close_finished(400ms);
    ASSERT_EQ(board().items.size(), 1u);
    const std::string file = board().items[0].file;
    EXPECT_NE(read(root / "board.json").find(file), std::string::npos);
    EXPECT_EQ(read(root / "images" / file), as_text(png));
}

// What is on the board already is written while the close waits for the rest, so a process
// killed during that wait loses none of it.
TEST_F(CloseTest, WhileTheCloseWaitsTheBoardAsItIsIsWritten) {
    paste_held_picture();
    board().items.push_back(support::note(1, "typed just before the close").at({0, 0}));
    app->mark_dirty();
    EXPECT_FALSE(close_at(100ms).close);
    settle_board_io(200ms);
    EXPECT_NE(read(root / "board.json").find("typed just before the close"), std::string::npos);
    EXPECT_EQ(toast(), "Adding pictures…");

    clip->answer();
    close_finished(400ms);
    EXPECT_EQ(board().items.size(), 2u);
}

// A board file answered in its dialog just before the close, its answer not yet taken by a
// frame and its write not yet done: the file is written before the window goes.
TEST_F(CloseTest, ABoardFileAnsweredJustBeforeTheCloseIsWritten) {
    board().items.push_back(support::note(1, "kept in the file").at({0, 0}));
    app->mark_dirty();
    app->save_board_file();
    ASSERT_EQ(held_dialogs->waiting.size(), 1u);
    frame(0ms);

    const fs::path target = tmp / "out.quillmere";
    const auto gate = hold_worker();
    next_dialog()(target);
    auto fx = close_at(100ms);  // takes the answer; the write waits behind the held work
    EXPECT_FALSE(fx.close);
    EXPECT_TRUE(fx.repaint_after);
    EXPECT_EQ(toast(), "Saving the board file…");
    EXPECT_FALSE(fs::exists(target));

    gate->let_through();
    close_finished(400ms);
    const fs::path opened_root = tmp / "opened";
    auto opened = boardfile::open(target, opened_root);
    ASSERT_TRUE(opened.ok()) << opened.error();
    EXPECT_NE(read(*opened / "board.json").find("kept in the file"), std::string::npos);
}

// A name answered just before the close whose file with the extension put right exists would
// be asked about again: a closing window asks nothing, writes nothing there and goes on.
TEST_F(CloseTest, AnAnswerThatWouldAskAgainAsksNothingWhileClosing) {
    board().items.push_back(support::note(1, "kept on the board").at({0, 0}));
    app->mark_dirty();
    app->save_board_file();
    const fs::path there = tmp / "out.quillmere";
    { std::ofstream(there) << "someone else's"; }
    next_dialog()(tmp / "out");
    close_at(0ms);
    EXPECT_TRUE(held_dialogs->waiting.empty()) << "asked again";
    close_finished(0ms);
    EXPECT_EQ(read(there), "someone else's");
    EXPECT_NE(read(root / "board.json").find("kept on the board"), std::string::npos);
}

// An answer given just before the close that would start other work (here: opening another
// board) is not acted on by the closing window.
TEST_F(CloseTest, WhileClosingAnAnswerThatStartsOtherWorkIsNotActedOn) {
    app->ask({}, app::DialogPurpose::BoardFolder);
    next_dialog()(tmp / "elsewhere");
    close_finished(0ms);
    EXPECT_EQ(store().root, root);
    EXPECT_FALSE(fs::exists(tmp / "elsewhere"));
}

// A board file being unpacked when the close comes stops and takes away what it wrote; the
// window waits for that. What it leaves is nothing, or (done before the stop) a whole board.
TEST_F(CloseTest, AnUnpackStoppedByTheCloseLeavesNoHalfBoard) {
    const fs::path source = tmp / "source";
    board::Board packed;
    {
        auto s = board::Store::open(source);
        ASSERT_TRUE(s);
        for (int k = 0; k < 6; ++k) {
            const std::vector<std::uint8_t> bytes(2 << 20, std::uint8_t(k + 1));
            packed.items.push_back(support::picture(std::uint64_t(k + 1)).file(s->import(bytes, "png").value()).size({10, 10}));
        }
        packed.next_id = 10;
    }
    const fs::path file = tmp / "Big.quillmere";
    ASSERT_TRUE(boardfile::save(source, packed, file).ok());

    app->open_board_file(file);
    close_finished(0ms);
    EXPECT_EQ(app->board_io.files_opening, 0u);  // the close waited for it to end
    EXPECT_EQ(store().root, root);                // and did not open it
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(boards::boards_root(), ec)) {
        const fs::path p = e.path();
        EXPECT_FALSE(p.filename().string().starts_with(".part-")) << p;
        if (fs::is_directory(p) && p.filename() == "images") {
            EXPECT_TRUE(fs::exists(p.parent_path() / "board.json")) << p;
            for (const auto& pic : fs::directory_iterator(p)) EXPECT_EQ(fs::file_size(pic.path()), 2u << 20) << pic.path();
        }
    }
}

// A job that never answers does not keep the window for ever: after a minute the close goes on,
// and the board is still saved.
TEST_F(CloseTest, AJobThatNeverAnswersIsGivenUpAfterAMinute) {
    paste_held_picture();
    board().items.push_back(support::note(1, "saved anyway").at({0, 0}));
    app->mark_dirty();
    EXPECT_FALSE(close_at(1s).close);
    EXPECT_FALSE(frame(50s).close);
    const auto fx = frame(62s);
    EXPECT_TRUE(fx.close);
    app->board_io.wait_for_writes();
    EXPECT_NE(read(root / "board.json").find("saved anyway"), std::string::npos);
}

// An export started just before the close does not keep the window: the close goes on at once,
// and the job, not even started when the application goes, writes its file whole after that.
TEST_F(CloseTest, AnExportStartedBeforeTheCloseIsWrittenWholeAfterTheWindowGoes) {
    board().items.push_back(support::note(1, "exported").at({0, 0}));
    app->mark_dirty();
    testing_support::hold_until_the_pool_goes(app->pool);
    ASSERT_TRUE(app->start_export());
    close_finished(0ms);
    EXPECT_TRUE(app->outputs.export_busy);  // the window goes without its answer
    app.reset();

    std::vector<fs::path> written;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(root / "exports", ec)) written.push_back(e.path());
    ASSERT_EQ(written.size(), 1u);  // nothing half-written beside it
    EXPECT_TRUE(written[0].filename().string().starts_with("quillmere-")) << written[0];
    const auto png = image::decode_file(written[0]);
    ASSERT_TRUE(png) << png.error();
    EXPECT_GT(png->width, 0u);
}

// While the process finishes an export after its window has gone, the board is free: another
// window opened on it meanwhile gets it, instead of a read-only board.
TEST_F(CloseTest, TheBoardIsLetGoWhileAnExportFinishesAfterTheWindow) {
    board().items.push_back(support::note(1, "exported").at({0, 0}));
    app->mark_dirty();
    auto gate = std::make_shared<support::Gate>();
    const std::size_t workers = app->pool.size();
    for (std::size_t k = 0; k < workers; ++k)
        app->pool.start([gate] {
            gate->arrive();
            gate->wait_open();
        });
    ASSERT_TRUE(gate->wait_arrived(workers));
    ASSERT_TRUE(app->start_export());
    close_finished(0ms);
    {
        support::OtherProcess before(root);
        EXPECT_FALSE(before.opened());  // the window's still
    }

    std::thread going([&] { app.reset(); });  // waits for the pool, held at the gate
    bool free = false;
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (!free && std::chrono::steady_clock::now() < until) {
        support::OtherProcess other(root);
        free = other.opened();
        if (!free) std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(free);
    gate->let_through();
    going.join();
    std::error_code ec;
    EXPECT_FALSE(fs::is_empty(root / "exports", ec));
}

// A contact sheet answered in its dialog just before the close, its answer taken by a frame
// before the close or by the close's own, is written whole once the window has gone, though its
// job had not started by then.
TEST_F(CloseTest, AContactSheetAnsweredJustBeforeTheCloseIsWrittenWhole) {
    for (const bool taken_first : {true, false}) {
        SCOPED_TRACE(taken_first ? "taken before the close" : "taken by the close's frame");
        if (!app) SetUp();
        board().items = {stored_picture(1, 90), stored_picture(2, 200)};
        app->mark_dirty();
        app->ask({}, app::DialogPurpose::ContactSheet, {.board = root, .sheet = app->sheet_inputs()});
        auto done = next_dialog();
        testing_support::hold_until_the_pool_goes(app->pool);
        const fs::path target = tmp / "sheet.pdf";
        done(target);
        if (taken_first) frame(0ms);
        close_finished(100ms);
        app.reset();
        const std::string pdf = read(target);
        EXPECT_TRUE(pdf.starts_with("%PDF-"));
        EXPECT_TRUE(pdf.ends_with("%%EOF\n"));
    }
}

// A similar-picture search still on its way at the close stops at its next picture: its answer
// would be dropped, so it reads no more pictures, here none of another board's.
TEST_F(CloseTest, ASearchOnItsWayAtTheCloseReadsNoMorePictures) {
    librarytest::BoardDir other(boards::boards_root() / "Other");
    for (std::uint8_t k = 1; k <= 3; ++k) other.add(librarytest::flat({std::uint8_t(k * 60), 20, 20}));
    board().items = {stored_picture(1, 90)};
    selection() = {1};
    testing_support::HeldPool held(app->pool);
    held.wait_until_held();
    app->open_finder(app::FindMode::SimilarValues);
    close_finished(0ms);
    held.release();
    wait_for_pool();  // the search has run to its end
    app.reset();
    EXPECT_FALSE(fs::exists(other.cache()));
}

}  // namespace
}  // namespace apptest
