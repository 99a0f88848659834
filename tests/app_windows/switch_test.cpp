// Switching boards, board files and the unreadable-board banner, on temporary board folders.
#include "windows_fixture.hpp"

#include "app/windows/boards.hpp"
#include "boardfile/boardfile.hpp"
#include "boards/boards.hpp"
#include "board/document.hpp"
#include "support/fifo.hpp"
#include "support/gate.hpp"
#include "support/held_pool.hpp"
#include "support/items.hpp"
#include "support/other_process.hpp"

namespace windows_test {
namespace {

using testing_support::HeldPool;

class SwitchTest : public WindowsTest {
protected:
    // N over the canvas: a new note where the pointer is, as a user makes one.
    static app::Input new_note_key() {
        app::Input in = key(app::Key::N);
        in.pointer = board::Vec2{300, 200};
        return in;
    }
};

TEST_F(SwitchTest, SwitchSavesTheOldBoardAndStartsEveryPerBoardStateAfresh) {
    const fs::path other = tmp / "other";
    make_board(other, {support::note(1, "there").at({10, 0})});
    open_app();
    step();
    board().items.push_back(support::note(5, "here").at({50, 0}));
    app->mark_dirty();
    selection() = {5};
    app->checkpoint();
    app->checkpoint();
    app->redo();
    draw_mode() = true;
    crop_item() = 5;
    radial().open = true;
    motion().glide = app::motion::Glide{};
    watching().pending["a.png"] = {};
    watching().error = "gone";
    new_board_name() = "half typed";
    app->windows.finder = app::Finder{};
    app->open_focus_on(5);
    app->begin_edit(5);
    const auto gen = generation();

    app->switch_board(other);
    EXPECT_FALSE(level_sent());
    const auto fx = settle_io();  // the new board lands

    // the old board was saved before the new one was read
    EXPECT_NE(read(root / "board.json").find("\"here\""), std::string::npos);
    ASSERT_EQ(board().items.size(), 1u);
    EXPECT_EQ(board().items[0].id, 1u);
    EXPECT_EQ(store().root, other);
    EXPECT_EQ(generation(), gen + 1);
    EXPECT_TRUE(selection().empty());
    EXPECT_TRUE(undo_stack().empty());
    EXPECT_TRUE(redo_stack().empty());
    EXPECT_FALSE(editing());
    EXPECT_FALSE(draw_mode());
    EXPECT_FALSE(crop_item());
    EXPECT_FALSE(radial().open);
    EXPECT_FALSE(motion().glide);
    EXPECT_FALSE(focus());
    EXPECT_FALSE(app->windows.finder);
    EXPECT_TRUE(watching().pending.empty());
    EXPECT_FALSE(watching().error);
    EXPECT_FALSE(dirty_since());
    EXPECT_FALSE(help());  // the new board has items
    EXPECT_TRUE(new_board_name().empty());
    EXPECT_EQ(toast(), "Opened other");
    EXPECT_EQ(fx.title, app::boards_window::window_title(other));
    EXPECT_TRUE(fx.always_on_top.has_value());  // the new board's level is sent
    ASSERT_FALSE(boards::recent().empty());
    EXPECT_EQ(boards::recent().front(), fs::canonical(other));
}

// recent.json is flushed to disk at start and at every switch: on the board's worker, so a slow
// disk never holds the frame, and the window's end waits for the last one.
TEST_F(SwitchTest, TheRecentListIsWrittenOffTheFrameAndBeforeTheEnd) {
    const fs::path other = tmp / "other";
    make_board(other, {});
    open_app();
    step();
    ASSERT_FALSE(boards::recent().empty());
    EXPECT_EQ(boards::recent().front(), fs::canonical(root));

    auto gate = std::make_shared<support::Gate>();
    app->board_io.after_saves([gate](bool) { gate->wait_open(); }, false);  // a slow disk
    app->switch_board(other);
    step();
    EXPECT_EQ(boards::recent().front(), fs::canonical(root));
    std::thread end([&] { app.reset(); });
    gate->let_through();
    end.join();
    EXPECT_EQ(boards::recent().front(), fs::canonical(other));
}

TEST_F(SwitchTest, AFailedSwitchLeavesTheBoardItsSelectionAndHistoryAsTheyWere) {
    open_app();
    step();
    board().items.push_back(support::note(5, "here").at({50, 0}));
    selection() = {5};
    app->checkpoint();
    app->mark_dirty();
    const auto items = board().items;
    const auto gen = generation();
    const auto undo = undo_stack().size();
    write(tmp / "plain-file", "not a folder");

    for (const fs::path& bad : {tmp / "plain-file" / "board", tmp / "plain-file"}) {
        app->switch_board(bad);
        EXPECT_EQ(board().items, items);
        EXPECT_EQ(selection(), (std::set<std::uint64_t>{5}));
        EXPECT_EQ(undo_stack().size(), undo);
        EXPECT_EQ(generation(), gen);
        EXPECT_EQ(store().root, root);
        EXPECT_TRUE(dirty_since());  // not even saved: nothing happened
        EXPECT_TRUE(toast().starts_with("Can't open " + bad.string() + ": ")) << toast();
    }
    EXPECT_FALSE(saved());
}

TEST_F(SwitchTest, AnEmptyFolderGetsImagesAndNoDocumentUntilTheFirstChange) {
    open_app();
    step();
    const fs::path fresh = tmp / "fresh";
    fs::create_directories(fresh);
    app->switch_board(fresh);
    settle_io();
    EXPECT_TRUE(fs::is_directory(fresh / "images"));
    EXPECT_FALSE(fs::exists(fresh / "board.json"));
    EXPECT_TRUE(help());
    for (int i = 0; i < 70; ++i) step();  // well past the autosave delay
    settle_io();
    EXPECT_FALSE(fs::exists(fresh / "board.json"));
    board().items.push_back(support::note(1, "first").at({10, 0}));
    app->mark_dirty();
    for (int i = 0; i < 70; ++i) step();
    settle_io();
    EXPECT_TRUE(fs::exists(fresh / "board.json"));
}

TEST_F(SwitchTest, SwitchingToTheOpenFolderReloadsWhatWasSaved) {
    open_app();
    step();
    board().items.push_back(support::note(5, "kept").at({50, 0}));
    app->checkpoint();
    app->mark_dirty();
    app->switch_board(root);
    settle_io();
    ASSERT_EQ(board().items.size(), 1u);
    EXPECT_TRUE(undo_stack().empty());
}

TEST_F(SwitchTest, AnUnparsableBoardShowsTheBannerAndStaysByteIdentical) {
    const std::string broken = "{\"items\": [ {\"id\": 1, ";
    write(root / "board.json", broken);
    const fs::path other = tmp / "other";
    make_board(other, {support::note(1, "there").at({10, 0})});
    open_app();
    step();
    EXPECT_EQ(script.panels, std::vector<std::string>{"quillmere-unreadable"});
    EXPECT_TRUE(script.has("This board can't be opened in this version"));
    const auto details = std::find_if(script.shown.begin(), script.shown.end(),
                                      [](const auto& s) { return s.text.starts_with("Details: "); });
    ASSERT_NE(details, script.shown.end());
    EXPECT_NE(details->text.find("line"), std::string::npos) << details->text;
    EXPECT_FALSE(help());

    // The first change says it won't be kept; later ones don't repeat it.
    step(new_note_key());
    script.card_typing = "a new note";
    step();
    ASSERT_EQ(board().items.size(), 1u);
    EXPECT_EQ(toast(), "Changes to this board won't be kept: this version can't save over it.");
    app->toast("something else");
    board().items.push_back(support::note(7, "edit on the empty board").at({70, 0}));
    app->mark_dirty();
    EXPECT_EQ(toast(), "something else");
    for (int i = 0; i < 70; ++i) step();
    settle_io();
    EXPECT_EQ(read(root / "board.json"), broken);

    app->switch_board(other);
    settle_io();
    EXPECT_TRUE(script.panels.empty());  // no banner on a readable board
    app->switch_board(root);
    settle_io();
    EXPECT_EQ(script.panels, std::vector<std::string>{"quillmere-unreadable"});
    EXPECT_EQ(read(root / "board.json"), broken);

    // its way out to the other boards
    script.clicks.insert("Other boards…");
    step();
    EXPECT_TRUE(boards_window());
    EXPECT_FALSE(script.has("Earlier versions"));
}

// A FIFO named board.json: read on the worker, it would hold the board at "Opening…" for good,
// and as the board heads the recent list, every later start with it.
TEST_F(SwitchTest, ABoardWhoseDocumentIsAFifoShowsTheBannerAtOnce) {
    support::Fifos fifos;
    ASSERT_TRUE(fifos.make(root / "board.json"));
    fifos.aside([&] { open_threaded(); });
    ASSERT_FALSE(app->session.loading);
    step();
    EXPECT_EQ(script.panels, std::vector<std::string>{"quillmere-unreadable"});
    EXPECT_TRUE(script.has("Details: not a regular file"));

    board().items.push_back(support::note(1, "never kept").at({10, 0}));
    app->mark_dirty();
    EXPECT_TRUE(fifos.aside([&] { return close_at(at + 1s); }).close);
    std::error_code ec;
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(root / "board.json", ec)));  // nothing written over it
}

// A board.json larger than any board (a 2 GiB hole) is refused by its size: the banner says so as
// soon as the board opens, none of it is read, and the close writes nothing over it.
TEST_F(SwitchTest, AHugeBoardDocumentShowsTheBannerAtOnce) {
    support::write_sparse(root / "board.json", std::uintmax_t(2) << 30, "{");
    const std::uint64_t before = support::bytes_read_so_far();
    open_threaded();
    step();
    EXPECT_LT(support::bytes_read_so_far() - before, 16u << 20);
    EXPECT_EQ(script.panels, std::vector<std::string>{"quillmere-unreadable"});
    EXPECT_TRUE(script.has("Details: it's too big"));

    board().items.push_back(support::note(1, "never kept").at({10, 0}));
    app->mark_dirty();
    EXPECT_TRUE(close_at(at + 1s).close);
    EXPECT_EQ(fs::file_size(root / "board.json"), std::uintmax_t(2) << 30);
    EXPECT_FALSE(fs::exists(root / "board.json.unreadable-backup"));
}

TEST_F(SwitchTest, AnUnreadableBoardGoesBackToAnEarlierVersion) {
    const std::string broken = "not json";
    write(root / "board.json", broken);
    board::Board then;
    then.items = {support::note(9, "then").at({90, 0})};
    then.next_id = 40;
    write(root / "backups" / "2020-01-02.json", board::write_document(then).value());
    open_app();
    step();
    ASSERT_EQ(script.panels, std::vector<std::string>{"quillmere-unreadable"});
    script.clicks.insert("Other boards…");
    step();
    step();
    ASSERT_TRUE(script.has("Earlier versions"));
    EXPECT_TRUE(script.has("As it was on 2020-01-02"));

    script.clicks.insert("Restore");
    settle_io();
    EXPECT_EQ(toast(), "Back to how it was on 2020-01-02. Ctrl+Z undoes it.");
    ASSERT_EQ(board().items.size(), 1u);
    EXPECT_EQ(board().items[0].id, 9u);
    EXPECT_NE(read(root / "board.json").find("then"), std::string::npos);
    EXPECT_EQ(read(root / "board.json.unreadable-backup"), broken);  // the unreadable one kept aside
    step();
    EXPECT_TRUE(script.panels.empty());  // it reads again: no banner, and it saves
    board().items.push_back(support::note(10, "after").at({100, 0}));
    app->mark_dirty();
    for (int i = 0; i < 70; ++i) step();
    settle_io();
    EXPECT_EQ(board::read_document(read(root / "board.json")).value().items.size(), 2u);
}

TEST_F(SwitchTest, ABoardOpenInAnotherProcessIsShownButNeverWritten) {
    const fs::path other = tmp / "other";
    make_board(other, {support::note(1, "there").at({10, 0})});
    make_board(root, {support::note(1, "theirs").at({10, 0})});
    const std::string pic = "0123456789abcdef.png";
    write(root / "images" / pic, "the other window's new picture");
    const std::string before = read(root / "board.json");
    support::OtherProcess first(root);
    ASSERT_TRUE(first.opened());

    open_app();
    EXPECT_EQ(toast(), "This board is open in another Quillmere window. Changes here won't be kept.");
    ASSERT_EQ(board().items.size(), 1u);  // shown as it is
    app->toast("something else");
    step(new_note_key());
    script.card_typing = "a new note";
    step();
    EXPECT_EQ(toast(), "This board is open in another Quillmere window. Changes here won't be kept.");
    for (int i = 0; i < 70; ++i) step();
    // Leaving it neither saves it nor collects its pictures.
    app->switch_board(other);
    settle_io();
    EXPECT_EQ(read(root / "board.json"), before);
    EXPECT_TRUE(fs::exists(root / "images" / pic));

    // Switching to it says the same instead of "Opened".
    app->switch_board(root);
    settle_io();
    EXPECT_EQ(toast(), "This board is open in another Quillmere window. Changes here won't be kept.");
    step(new_note_key());
    close_at(at + 16ms);
    EXPECT_EQ(read(root / "board.json"), before);
    EXPECT_TRUE(fs::exists(root / "images" / pic));
}

TEST_F(SwitchTest, ASurprisePickedOnAnotherBoardOpensThatBoardAndThePicture) {
    const fs::path other = tmp / "other";
    board::Item pic;
    pic.id = 11;
    pic.size = {10, 10};
    pic.kind = board::Kind::Image{};
    make_board(other, {pic});
    boards::remember(other);
    open_app();
    step();
    dice().fixed = [](std::uint64_t) { return 0; };  // the one candidate: on the other board
    app->surprise();
    settle_surprise();
    settle_io();
    EXPECT_EQ(store().root, other);
    ASSERT_TRUE(focus());
    EXPECT_EQ(focus()->current, 11u);
    EXPECT_EQ(toast(), "Surprise! From “other”");
}

// The other boards are read on the pool: no pick is made before their pictures are back, and
// an S pressed meanwhile starts no second reading.
TEST_F(SwitchTest, ASurpriseIsPickedOnceTheOtherBoardsAreRead) {
    const fs::path other = tmp / "other";
    make_board(other, {support::picture(11).size({10, 10})});
    boards::remember(other);
    open_app();
    step();
    int rolls = 0;
    dice().fixed = [&rolls](std::uint64_t) {
        ++rolls;
        return 0;
    };
    {
        HeldPool held(app->pool);
        held.wait_until_held();
        step(key(app::Key::S));
        step(key(app::Key::S));
        step();
        EXPECT_EQ(app->pool.waiting(), 1u);
        EXPECT_EQ(rolls, 0);
        EXPECT_EQ(store().root, root);
        EXPECT_FALSE(focus());
    }
    settle_surprise();
    settle_io();
    EXPECT_EQ(rolls, 1);
    EXPECT_EQ(store().root, other);
    ASSERT_TRUE(focus());
    EXPECT_EQ(focus()->current, 11u);
    EXPECT_EQ(toast(), "Surprise! From “other”");
}

// An S meant for a board or a focus view that has changed before the other boards were read
// picks nothing; the next S works as ever.
TEST_F(SwitchTest, ASurpriseIsDroppedWhenItsBoardOrFocusViewChangedMeanwhile) {
    const fs::path other = tmp / "other";
    make_board(other, {support::picture(11).size({10, 10})});
    make_board(root, {support::picture(1).at({100, 0}).size({80, 80}), support::picture(2).at({300, 0}).size({80, 80})});
    struct Case {
        const char* what;
        std::optional<std::uint64_t> shown;  // the focus view's picture when S is pressed
        std::function<void(app::QuillmereApp&)> meanwhile;
    };
    const Case cases[] = {
        {"the board was switched", std::nullopt, [&](app::QuillmereApp& a) { a.switch_board(tmp / "third"); }},
        {"the focus view opened", std::nullopt, [](app::QuillmereApp& a) { a.open_focus_on(1); }},
        {"the focus view closed", 1u, [](app::QuillmereApp& a) { a.close_focus(); }},
        {"the focus view moved on", 1u, [](app::QuillmereApp& a) { a.open_focus_on(2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boards::remember(other);
        open_app();
        step();
        if (c.shown) app->open_focus_on(*c.shown);
        int rolls = 0;
        dice().fixed = [&rolls](std::uint64_t) {
            ++rolls;
            return 0;
        };
        {
            HeldPool held(app->pool);
            app->surprise();
            c.meanwhile(*app);
        }
        const fs::path board_then = store().root;
        toast_slot().reset();
        settle_surprise();
        EXPECT_EQ(rolls, 0);
        EXPECT_EQ(store().root, board_then);
        EXPECT_EQ(toast(), "");

        app->surprise();
        settle_surprise();
        EXPECT_EQ(rolls, 1);
        app.reset();
    }
}

// Letters typed fast enough to share a frame with the S that ran a surprise on another board:
// the rest were aimed at the board that is gone, and once acted on the new one (turning,
// mirroring and locking its picture as if it had been picked there), with focus open or not.
TEST_F(SwitchTest, KeysAfterASurpriseOnAnotherBoardDoNotActOnIt) {
    const fs::path other = tmp / "other";
    make_board(other,
               {support::picture(11).at({1100, 0}).size({80, 80}), support::picture(12).at({1200, 0}).size({80, 80})});
    boards::remember(other);
    make_board(root, {support::picture(1).at({100, 0}).size({80, 80})});
    for (const bool in_focus : {false, true}) {
        SCOPED_TRACE(in_focus ? "from the focus view" : "from the board");
        open_app();
        step();
        if (in_focus) app->open_focus_on(1);
        dice().fixed = [](std::uint64_t n) { return n - 1; };  // the last candidate: on the other board
        app::Input in;
        for (const auto k : {app::Key::S, app::Key::R, app::Key::M, app::Key::L, app::Key::S, app::Key::R})
            in.keys.push_back({k, k, true, false, {}});
        in.keys.push_back({app::Key::V, app::Key::V, true, false, {.ctrl = true, .command = true}});
        in.pointer = board::Vec2{640, 400};
        step(in);
        settle_surprise();
        settle_io();

        ASSERT_EQ(store().root, other);
        ASSERT_TRUE(focus());
        EXPECT_EQ(focus()->current, 12u);
        ASSERT_EQ(board().items.size(), 2u);
        for (const auto& item : board().items) {
            EXPECT_EQ(item.rotation, 0) << item.id;
            EXPECT_FALSE(item.flip_x) << item.id;
            EXPECT_FALSE(item.locked) << item.id;
        }
        EXPECT_TRUE(undo_stack().empty());
        EXPECT_FALSE(dirty_since());
        app.reset();
        boards::remember(other);
    }
}

// An Adjust window left open across a switch would apply its values to the new board's pictures
// that share its ids, under the old board's undo step.
TEST_F(SwitchTest, AnOpenAdjustWindowDoesNotReachTheNextBoard) {
    const fs::path other = tmp / "other";
    make_board(other, {support::picture(5).at({500, 0}).size({80, 80})});
    make_board(root, {support::picture(5).at({500, 0}).size({80, 80})});
    open_app();
    step();
    selection() = {5};
    app->open_adjust();
    script.slides["brightness"] = {40, {.released = true}};
    step();
    ASSERT_EQ(board().items[0].adjust.brightness, 40);
    app->overlays.link_prompt = app::LinkPrompt{.text = "https://example.invalid/", .board_point = {5, 5}};
    app->overlays.search = app::Search{.text = "oak"};
    minimap_world() = app::Rect{0, 0, 2000, 2000};
    app->nudge({1, 0});

    app->switch_board(other);
    EXPECT_FALSE(adjust_window());
    EXPECT_FALSE(minimap_world());
    // what the user was typing stays: a link still to paste, a search to run on this board too
    ASSERT_TRUE(app->overlays.link_prompt);
    EXPECT_EQ(app->overlays.link_prompt->text, "https://example.invalid/");
    ASSERT_TRUE(search());
    EXPECT_EQ(search()->text, "oak");

    script.slides["brightness"] = {70, {.released = true}};
    settle_io(key(app::Key::Enter));
    EXPECT_EQ(board().items[0].adjust.brightness, 0);
    EXPECT_TRUE(undo_stack().empty());
    // the new board's first nudge is an undo step of its own, however soon it comes
    selection() = {5};
    app->nudge({1, 0});
    EXPECT_EQ(undo_stack().size(), 1u);
}

// ---- Board files ----

TEST(BoardFileTarget, TheExtensionIsAddedOrReplacedUnlessItIsAlreadyThere) {
    struct Case {
        const char *chosen, *target;
    } cases[] = {
        {"/t/refs", "/t/refs.quillmere"},
        {"/t/refs.quillmere", "/t/refs.quillmere"},
        {"/t/refs.QUILLMERE", "/t/refs.QUILLMERE"},
        {"/t/refs.zip", "/t/refs.quillmere"},
        {"/t/my.refs.zip", "/t/my.refs.quillmere"},
        {"/t/.hidden", "/t/.hidden.quillmere"},
    };
    for (const auto& c : cases) EXPECT_EQ(app::boards_window::board_file_target(c.chosen), fs::path(c.target)) << c.chosen;
}

TEST_F(SwitchTest, SavingAsksWhereThenWritesAndOpeningTwiceMakesAFolderWithTwo) {
    open_app();
    step();
    board().items.push_back(support::note(5, "carried").at({50, 0}));
    app->mark_dirty();
    step(key(app::Key::S, {.shift = true, .ctrl = true, .command = true}));
    ASSERT_EQ(dialog_state->asked.size(), 1u);
    const auto& asked = dialog_state->asked[0];
    EXPECT_EQ(asked.kind, app::FileDialog::Kind::SaveFile);
    EXPECT_EQ(asked.title, "Save board as a file");
    EXPECT_EQ(asked.suggested_name, "board.quillmere");
    EXPECT_EQ(asked.filter_ext, "quillmere");
    app->board_io.wait_idle();
    EXPECT_TRUE(saved());  // brought up to date before asking

    answer(tmp / "out" / "Carried.zip");  // the folder does not exist: the write fails
    settle_io();
    EXPECT_TRUE(toast().starts_with("Couldn't save the board file: ")) << toast();

    fs::create_directories(tmp / "out");
    app->save_board_file();
    answer(tmp / "out" / "Carried.zip");
    settle_io();
    EXPECT_EQ(toast(), "Saved “Carried.quillmere” with 0 pictures");
    const fs::path file = tmp / "out" / "Carried.quillmere";
    ASSERT_TRUE(fs::exists(file));
    EXPECT_FALSE(fs::exists(tmp / "out" / "Carried.zip"));

    app->open_board_file(file);
    settle_io();
    EXPECT_EQ(store().root, boards_root / "Carried");
    app->open_board_file(file);
    settle_io();
    EXPECT_EQ(store().root, boards_root / "Carried 2");
    ASSERT_EQ(board().items.size(), 1u);
    EXPECT_EQ(toast(), "Opened Carried 2");
}

// The dialog's own question covers only the name as typed: a board file under the name the
// extension turns it into is never replaced without being asked about.
TEST_F(SwitchTest, AnExistingFileUnderTheCorrectedNameIsAskedAboutAgain) {
    open_app();
    step();
    fs::create_directories(tmp / "out");
    apptest::write(tmp / "out" / "Trip.quillmere", "someone else's board");
    for (const char* typed : {"Trip.zip", "Trip"}) {
        SCOPED_TRACE(typed);
        const std::size_t asks = dialog_state->asked.size();
        app->save_board_file();
        answer(tmp / "out" / typed);
        settle_io();
        EXPECT_EQ(apptest::read(tmp / "out" / "Trip.quillmere"), "someone else's board");
        ASSERT_EQ(dialog_state->asked.size(), asks + 2);
        const auto& again = dialog_state->asked.back();
        EXPECT_EQ(again.suggested_name, "Trip.quillmere");
        EXPECT_EQ(again.folder, tmp / "out");
        answer(std::nullopt);
        step();
    }
    // said yes to that very name: it is replaced
    app->save_board_file();
    answer(tmp / "out" / "Trip.quillmere");
    settle_io();
    EXPECT_EQ(toast(), "Saved “Trip.quillmere” with 0 pictures");
    EXPECT_NE(apptest::read(tmp / "out" / "Trip.quillmere"), "someone else's board");
}

// The notes of the board a board file unpacks into.
static std::vector<std::string> notes_in(const fs::path& file, const fs::path& into) {
    auto folder = boardfile::open(file, into);
    EXPECT_TRUE(folder) << (folder ? "" : folder.error());
    std::vector<std::string> texts;
    if (!folder) return texts;
    auto store = board::Store::open(*folder);
    for (const auto& item : store->load().items)
        if (const auto* n = item.kind.get<board::Kind::Note>()) texts.push_back(n->text);
    return texts;
}

// While the save dialog shows, the canvas takes no keys; a switch made meanwhile some other
// way leaves the answer writing the board it was asked for, or saying that board is gone.
TEST_F(SwitchTest, ABoardFileIsOfTheBoardItWasAskedFor) {
    const fs::path other = tmp / "other";
    make_board(other, {support::note(1, "there").at({10, 0})});
    open_app();
    step();
    board().items.push_back(support::note(5, "here").at({50, 0}));
    app->mark_dirty();
    const app::Modifiers save_keys{.shift = true, .ctrl = true, .command = true};
    step(key(app::Key::S, save_keys));
    ASSERT_EQ(dialog_state->asked.size(), 1u);
    step(key(app::Key::N));  // no note
    step(key(app::Key::S));  // no surprise
    settle_surprise();
    EXPECT_EQ(board().items.size(), 1u);
    EXPECT_EQ(store().root, root);
    EXPECT_FALSE(toast_slot());

    app->switch_board(other);
    fs::create_directories(tmp / "out");
    answer(tmp / "out" / "Mine.quillmere");
    settle_io();
    EXPECT_EQ(toast(), "Saved “Mine.quillmere” with 0 pictures");
    EXPECT_EQ(notes_in(tmp / "out" / "Mine.quillmere", tmp / "unpacked"), std::vector<std::string>{"here"});
    EXPECT_EQ(store().root, other);

    // the keys reach the canvas again once the dialog is answered
    step(key(app::Key::N));
    EXPECT_EQ(board().items.size(), 2u);

    // asked on "other", answered after a switch back and that folder's removal
    app->save_board_file();
    app->switch_board(root);
    settle_io();
    fs::remove_all(other);
    answer(tmp / "out" / "Gone.quillmere");
    settle_io();
    EXPECT_EQ(toast(), "“other” is gone, so nothing was written");
    EXPECT_FALSE(fs::exists(tmp / "out" / "Gone.quillmere"));
}

// Packing a big board takes seconds, so the file is written on the board's worker: the frames
// go on meanwhile, and the toast comes once the file is there.
TEST_F(SwitchTest, ABoardFileIsWrittenOffTheFrame) {
    auto opened = board::Store::open(root);
    ASSERT_TRUE(opened);
    app = std::make_unique<app::QuillmereApp>(std::move(opened).value(), t0, jobs::Wake{}, true);
    dialogs() = std::make_unique<ScriptDialogs>(dialog_state);
    app->board_io.wait_idle();
    step();
    ASSERT_FALSE(app->session.loading);
    board().items.push_back(support::note(5, "carried").at({50, 0}));
    app->mark_dirty();
    fs::create_directories(tmp / "out");
    app->save_board_file();

    auto gate = std::make_shared<support::Gate>();
    app->board_io.after_saves([gate](bool) { gate->wait_open(); }, false);  // the worker is busy
    answer(tmp / "out" / "Held.quillmere");
    step();
    const fs::path file = tmp / "out" / "Held.quillmere";
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(toast_slot() && toast().starts_with("Saved")) << toast();

    gate->let_through();
    app->board_io.wait_idle();
    step();
    EXPECT_EQ(toast(), "Saved “Held.quillmere” with 0 pictures");
    EXPECT_EQ(notes_in(file, tmp / "unpacked"), std::vector<std::string>{"carried"});
}

// A board the open of board files would refuse is never written nor called saved: the toast
// says which picture is too big and by how much.
TEST_F(SwitchTest, ABoardFileTheOpenWouldRefuseIsNotWrittenAndTheToastSaysWhy) {
    support::write_sparse(root / "images" / "big.jpg", std::uintmax_t(600) << 20, "\xFF\xD8");
    make_board(root, {support::picture(1).file("big.jpg").size({100, 100}), support::note(2, "kept").at({200, 0})});
    open_app();
    step();
    fs::create_directories(tmp / "out");
    app->save_board_file();
    answer(tmp / "out" / "Big.quillmere");
    settle_io();
    EXPECT_EQ(toast(), "Couldn't save the board file: the picture “big.jpg” is 600 MiB, 88 MiB more than the 512 MiB "
                       "a board file can hold for one picture");
    EXPECT_FALSE(fs::exists(tmp / "out" / "Big.quillmere"));
}

TEST_F(SwitchTest, ACancelledDialogDoesNothing) {
    open_app();
    step();
    app->save_board_file();
    answer(std::nullopt);
    step();
    EXPECT_FALSE(toast_slot());
    // the next ask is not refused as if a dialog still showed
    app->save_board_file();
    EXPECT_EQ(dialog_state->asked.size(), 2u);
}

TEST_F(SwitchTest, ABoardFileThatDoesNotUnpackLeavesTheBoardAsItWas) {
    open_app();
    step();
    board().items.push_back(support::note(5, "here").at({50, 0}));
    selection() = {5};
    app->checkpoint();
    const auto gen = generation();
    write(tmp / "bad.quillmere", "not a zip at all");
    app->open_board_file(tmp / "bad.quillmere");
    settle_io();
    EXPECT_TRUE(toast().starts_with("Couldn't open that board file: ")) << toast();
    EXPECT_EQ(generation(), gen);
    EXPECT_EQ(selection().size(), 1u);
    EXPECT_EQ(undo_stack().size(), 1u);
    EXPECT_FALSE(fs::exists(boards_root / "bad"));
}

TEST_F(SwitchTest, ADroppedBoardFileOpensAfterTheRestOfTheDropIsPlaced) {
    // a board file to drop, made from another board
    const fs::path other = tmp / "other";
    make_board(other, {support::note(1, "inside").at({10, 0})});
    {
        auto s = board::Store::open(other);
        board::Board b = s->load();
        ASSERT_TRUE(boardfile::save(other, b, tmp / "Dropped.quillmere"));
    }
    open_app();
    step();
    write(tmp / "notes.txt", "a file card");
    app::Input in;
    in.dropped = {tmp / "Dropped.quillmere", tmp / "notes.txt"};
    in.pointer = board::Vec2{300, 300};
    settle_io(in);
    // the file card went to the old board, which was saved before the switch
    EXPECT_NE(read(root / "board.json").find("notes.txt"), std::string::npos);
    EXPECT_EQ(store().root, boards_root / "Dropped");
    ASSERT_EQ(board().items.size(), 1u);

    // pasted as a line of paths, with a file card beside it
    app->paste({0, 0, 1280, 800}, "file://" + (tmp / "Dropped.quillmere").string() + "\n" + (tmp / "notes.txt").string(),
               {300, 300});
    settle_io();
    EXPECT_EQ(store().root, boards_root / "Dropped 2");
    EXPECT_NE(read(boards_root / "Dropped" / "board.json").find("notes.txt"), std::string::npos);
}

}  // namespace
}  // namespace windows_test
