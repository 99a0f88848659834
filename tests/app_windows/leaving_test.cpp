// Leaving a board while something started on it is still on its way: a close and a switch that
// meet, answers that arrive meanwhile, drops held for the board the window ends on, and jobs of a
// board that was left. Each runs the real close and switch over frames; a picture pasted from a
// clipboard that answers when the test says keeps the board's work in flight.
#include "windows_fixture.hpp"

#include "board/document.hpp"
#include "boardfile/boardfile.hpp"
#include "boards/boards.hpp"
#include "image/codec.hpp"
#include "support/clipboard.hpp"
#include "support/gate.hpp"
#include "support/held_pool.hpp"
#include "support/items.hpp"
#include "support/wakes.hpp"

namespace windows_test {
namespace {

using testing_support::HeldPool;

// A small PNG, its pixels told apart by `shade`.
std::vector<std::uint8_t> png(std::uint8_t shade) {
    image::Image img(4, 3);
    for (auto& b : img.pixels) b = shade;
    return *image::encode_png(img);
}

class LeavingTest : public WindowsTest {
protected:
    void SetUp() override {
        WindowsTest::SetUp();
        other = tmp / "other";
        make_board(other, {support::picture(11).size({10, 10})});
        start();
    }
    // The window, opened on the board at `root` as a start would.
    void start() {
        app.reset();
        boards::remember(other);
        boards::remember(root);  // the board the window opens on heads the list
        open_app();
        step();
        wakes = support::Wakes::connect(app->services.wake);
        auto c = std::make_unique<support::FakeClipboard>();
        clip = c.get();
        clipboard() = std::move(c);
    }

    // A picture pasted on the open board whose clipboard answers only when the test says: the
    // board has pictures on their way until then.
    void paste_on_its_way() {
        clip->held_file = png(40);
        clip->answer_later = true;
        app->paste(canvas, std::nullopt, {600, 450});
    }

    // Frames until `done` holds; between them it waits for the board's worker and then for the
    // next message of a job.
    app::Effects run_until(const std::function<bool(const app::Effects&)>& done) {
        for (;;) {
            const auto seen = wakes->count();
            app->board_io.wait_idle();
            const app::Effects fx = step();
            if (done(fx)) return fx;
            if (app->board_io.idle()) wakes->wait_past(seen);
        }
    }
    app::Effects close_window() {
        app::Input in;
        in.close_requested = true;
        step(in);
        return run_until([](const app::Effects& fx) { return fx.close; });
    }
    void switch_done() {
        run_until([&](const app::Effects&) { return !app->leaving && !app->session.loading; });
    }

    // Dropped.quillmere in tmp: a board file of a board with one note.
    void pack_board_file() {
        const fs::path packed = tmp / "packed";
        make_board(packed, {support::note(1, "inside").at({10, 0})});
        auto s = board::Store::open(packed);
        ASSERT_TRUE(boardfile::save(packed, s->load(), tmp / "Dropped.quillmere"));
    }
    // The items board.json in `dir` holds.
    static std::vector<board::Item> saved_items(const fs::path& dir) {
        auto doc = board::read_document(read(dir / "board.json"));
        EXPECT_TRUE(doc) << doc.error();
        return doc ? doc->items : std::vector<board::Item>{};
    }
    static fs::path first_recent() { return boards::recent().empty() ? fs::path() : boards::recent().front(); }

    const app::Rect canvas{0, 0, 1280, 800};
    fs::path other;
    support::FakeClipboard* clip = nullptr;
    std::shared_ptr<support::Wakes> wakes;
};

// S picks a picture on the other board while the close waits for a paste to land: the window
// still closes on the board the user left, with the paste saved there, and the next start opens
// that board.
TEST_F(LeavingTest, ASurprisePickedWhileTheWindowClosesMovesNothing) {
    dice().fixed = [](std::uint64_t) { return 0; };  // the one candidate: on the other board
    paste_on_its_way();
    {
        HeldPool held(app->pool);
        held.wait_until_held();
        app->surprise();
        app::Input in;
        in.close_requested = true;
        step(in);
    }
    run_until([&](const app::Effects&) { return !app->surprising.asked; });
    EXPECT_EQ(toast(), "The surprise was not shown: this board is being left");

    clip->answer();
    close_window();
    EXPECT_EQ(store().root, root);
    EXPECT_EQ(first_recent(), fs::canonical(root));
    EXPECT_EQ(saved_items(root).size(), 1u);
    EXPECT_FALSE(focus());
}

// S picks a picture on the other board while a paste is still landing here: the switch waits for
// it, then the other board opens on the picked picture.
TEST_F(LeavingTest, ASurpriseFromAnotherBoardOpensItsPictureAfterTheSwitchWaited) {
    dice().fixed = [](std::uint64_t) { return 0; };
    paste_on_its_way();
    app->surprise();
    run_until([&](const app::Effects&) { return !app->surprising.asked; });
    EXPECT_EQ(store().root, root);
    EXPECT_EQ(toast(), "Adding pictures…");

    clip->answer();
    switch_done();
    EXPECT_EQ(store().root, other);
    ASSERT_TRUE(focus());
    EXPECT_EQ(focus()->current, 11u);
    EXPECT_EQ(toast(), "Surprise! From “other”");
    EXPECT_EQ(saved_items(root).size(), 1u);
}

// Files dropped while the window leaves for another board, then the window closed: the close
// wins, and the drop lands on the board the window ends on, saved with it. While the switch waits
// for this board, that is this board; once the other board is being read, it is that one.
TEST_F(LeavingTest, ADropHeldForASwitchLandsOnTheBoardSavedWhenACloseFollows) {
    const auto later = png(200);
    write(tmp / "later.png", std::string(later.begin(), later.end()));
    for (const bool reading : {false, true}) {
        SCOPED_TRACE(reading ? "the other board is still being read" : "the switch waits for a paste");
        auto worker = std::make_shared<support::Gate>();
        if (reading)
            app->board_io.after_saves([worker](bool) { worker->wait_open(); }, false);  // the read waits behind it
        else
            paste_on_its_way();
        const fs::path third = tmp / (reading ? "read" : "waited");
        app->switch_board(third);
        ASSERT_TRUE(reading ? app->session.loading : static_cast<bool>(app->leaving));
        app::Input drop;
        drop.dropped = {tmp / "later.png"};
        drop.pointer = board::Vec2{300, 200};
        step(drop);

        app::Input close;
        close.close_requested = true;
        step(close);
        worker->let_through();
        if (!reading) clip->answer();
        close_window();
        const fs::path ends_on = reading ? third : root;
        EXPECT_EQ(store().root, ends_on);
        EXPECT_EQ(first_recent(), fs::canonical(ends_on));
        const auto items = saved_items(ends_on);
        EXPECT_EQ(items.size(), reading ? 1u : 2u);  // the drop, and the paste made here
        for (const auto& i : items) EXPECT_TRUE(fs::is_regular_file(ends_on / "images" / i.file)) << i.file;
        if (!reading) {
            EXPECT_FALSE(fs::exists(third / "board.json"));
        }
        start();
    }
}

// A board file dropped here is still being unpacked when the user picks another board: the
// window goes to the board picked last, and the unpacked one is said to be among the boards.
TEST_F(LeavingTest, ABoardPickedAfterABoardFileWasDroppedWins) {
    pack_board_file();
    const app::BoardIo::Opener unpack = app->board_io.opener;
    for (const bool waits : {false, true}) {
        SCOPED_TRACE(waits ? "the switch waits for a paste" : "the switch goes at once");
        auto unpacking = std::make_shared<support::Gate>();
        app->board_io.opener = [unpacking, unpack](const fs::path& file, const fs::path& into,
                                                   const std::function<bool()>& stop) {
            unpacking->arrive();
            unpacking->wait_open();
            return unpack(file, into, stop);
        };
        app::Input drop;
        drop.dropped = {tmp / "Dropped.quillmere"};
        drop.pointer = board::Vec2{300, 200};
        step(drop);
        ASSERT_TRUE(unpacking->wait_arrived(1));
        if (waits) paste_on_its_way();
        app->switch_board(other);
        EXPECT_EQ(static_cast<bool>(app->leaving), waits);
        step();

        unpacking->let_through();
        run_until([&](const app::Effects&) { return app->board_io.files_opening == 0; });
        EXPECT_EQ(toast(),
                  "“Dropped” is among the boards now; it was not opened, as another board was picked since");
        if (waits) clip->answer();
        switch_done();
        EXPECT_EQ(store().root, other);
        EXPECT_TRUE(fs::is_directory(boards_root / "Dropped")) << "unpacked, and kept";
        fs::remove_all(boards_root / "Dropped");
        app->switch_board(root);
        switch_done();
    }
}

// A board file dropped with a picture opens once the picture has landed. A switch asked while
// the picture is stored waits for it, then goes where the user asked, not to the board file.
TEST_F(LeavingTest, ASwitchAskedWhileADropLandsGoesWhereAskedNotToItsBoardFile) {
    pack_board_file();
    const auto later = png(200);
    write(tmp / "later.png", std::string(later.begin(), later.end()));
    {
        HeldPool held(app->pool);
        held.wait_until_held();
        app::Input drop;
        drop.dropped = {tmp / "later.png", tmp / "Dropped.quillmere"};
        drop.pointer = board::Vec2{300, 200};
        step(drop);
        app->switch_board(other);
        ASSERT_TRUE(app->leaving);
    }
    switch_done();
    run_until([&](const app::Effects&) { return app->board_io.files_opening == 0; });
    EXPECT_EQ(store().root, other);
    EXPECT_EQ(saved_items(root).size(), 1u);  // the picture, on the board it was dropped on
    EXPECT_TRUE(fs::is_directory(boards_root / "Dropped")) << "unpacked, and kept";
}

// A paste whose clipboard never answers holds the switch until the close's give-up; the next
// board has nothing of its own in flight, so its own switch and its close go at once.
TEST_F(LeavingTest, AJobOfABoardLeftDoesNotHoldUpTheNextBoard) {
    paste_on_its_way();  // never answered
    app->switch_board(other);
    ASSERT_TRUE(app->leaving);
    at += app::close_give_up;
    switch_done();
    ASSERT_EQ(store().root, other);

    app->switch_board(tmp / "third");
    ASSERT_FALSE(app->leaving) << "the switch waits for the board left before";
    switch_done();
    EXPECT_EQ(store().root, tmp / "third");
    app::Input in;
    in.close_requested = true;
    step(in);
    EXPECT_NE(toast(), "Adding pictures…");
    close_window();
}

// A file dialog left showing does not hold the close: the close dismisses it as if it was
// cancelled, saves the board at once and closes; nothing is asked while the window closes.
TEST_F(LeavingTest, ACloseDismissesAFileDialogStillShowingAndGoesOn) {
    const app::Modifiers ctrl{.ctrl = true, .command = true};
    const auto boards_click = [&](const char* button) {
        app->open_boards_window();
        step();
        script.clicks.insert(button);
        step();
    };
    const auto export_click = [&](const char* button) {
        step(key(app::Key::E, ctrl));
        ASSERT_TRUE(app->windows.exports);
        script.clicks.insert(button);
        step();
    };
    const struct {
        const char* title;
        std::function<void()> show;
    } cases[] = {
        {"Save board as a file", [&] { step(key(app::Key::S, {.shift = true, .ctrl = true, .command = true})); }},
        {"Open a board file", [&] { boards_click("Open a board file…"); }},
        {"Board folder", [&] { boards_click("Open or create in a folder…"); }},
        {"Folder to watch", [&] { boards_click("Choose folder…"); }},
        {"Folder for exports", [&] { export_click("Change…"); }},
        {"Save contact sheet", [&] { export_click("Save PDF…"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        start();
        dialog_state->asked.clear();
        image::Image pic(8, 6);
        board().items = {support::picture(1).file(*store().import(*image::encode_png(pic), "png")).size({80, 60}),
                         support::note(2, "typed before the close").at({0, 200})};
        app->mark_dirty();
        c.show();
        ASSERT_EQ(dialog_state->asked.size(), 1u);
        ASSERT_EQ(dialog_state->asked[0].title, c.title);

        app::Input in;
        in.close_requested = true;
        step(in);
        EXPECT_TRUE(dialog_state->waiting.empty()) << "dismissed";
        app->save_board_file();
        EXPECT_EQ(dialog_state->asked.size(), 1u) << "nothing is asked while closing";
        // no answer is waited for: the close ends as soon as the board's own writes are done
        bool closed = false;
        for (int k = 0; k < 4 && !closed; ++k) {
            app->board_io.wait_idle();
            closed = step().close;
        }
        EXPECT_TRUE(closed) << "the close waits: " << toast();
        EXPECT_EQ(store().root, root);
        EXPECT_FALSE(app->session.board.watch);
        EXPECT_FALSE(app->session.board.export_dir);
        EXPECT_FALSE(app->outputs.export_busy);
        const auto saved = saved_items(root);
        ASSERT_EQ(saved.size(), 2u);
        EXPECT_EQ(saved[1].kind.get<board::Kind::Note>()->text, "typed before the close");
    }
}

}  // namespace
}  // namespace windows_test
