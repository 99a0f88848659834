// The Boards window's rows and what their clicks do, through a scripted Ui.
#include "windows_fixture.hpp"

#include "app/windows/boards.hpp"
#include "board/document.hpp"
#include "boards/boards.hpp"
#include "i18n/i18n.hpp"
#include "support/held_pool.hpp"

namespace windows_test {
namespace {

class BoardsWindowTest : public WindowsTest {
protected:
    void SetUp() override {
        WindowsTest::SetUp();
        open_app();
        settings().animations = false;
        step();
    }
    void TearDown() override {
        i18n::CURRENT = i18n::ENGLISH;
        WindowsTest::TearDown();
    }
    void open_window() {
        app->open_boards_window();
        step();  // shows the rows
    }
};

TEST_F(BoardsWindowTest, OpensFromKeysAndTheRadialMenuAndKeepsTheCanvasKeys) {
    step(key(app::Key::O, {.ctrl = true, .command = true}));
    ASSERT_TRUE(boards_window());
    EXPECT_EQ(script.panels, std::vector<std::string>{"quillmere-boards"});
    // while it is open the canvas does not see keys: N makes no note
    step(key(app::Key::N));
    EXPECT_TRUE(board().items.empty());
    // Escape closes it in the frame it is pressed
    step(key(app::Key::Escape));
    EXPECT_FALSE(boards_window());
    EXPECT_EQ(app::navigation::radial_command(app::RadialSlot::Boards), app::Command::OpenBoards);
}

TEST_F(BoardsWindowTest, RecentBoardsLeaveOutTheOpenOne) {
    open_window();
    EXPECT_TRUE(script.has("No other boards yet"));
    app->open_boards_window();  // only the open board remembered
    boards::remember(root);
    const fs::path a = tmp / "Alpha";
    fs::create_directories(a);
    boards::remember(a);
    boards::remember(root.string() + "/");  // another spelling of the open board
    app->open_boards_window();
    step();
    EXPECT_FALSE(script.has("No other boards yet"));
    const auto* row = script.find("Alpha");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->hover, a.string());
    EXPECT_FALSE(script.find("board") && script.find("board")->kind == "button");

    script.clicks.insert("Alpha");
    step();
    EXPECT_EQ(store().root, a);
    EXPECT_FALSE(boards_window());  // a switch from the window closes it
}

TEST_F(BoardsWindowTest, NewBoardNamesMakeFoldersOnlyInsideTheBoardsRoot) {
    struct Case {
        const char* typed;
        const char* folder;  // "" when Create stays disabled
    } cases[] = {
        {"  Character refs!  ", "Character refs"},
        {"../../escape", "escape"},
        {"a/b", "ab"},
        {"!!!", ""},
        {"", ""},
        {".", ""},
        {"..", ""},
        {"   ", ""},
    };
    for (const auto& c : cases) {
        open_window();
        script.typing["new-board"] = c.typed;
        step();
        step();
        const auto* create = script.find("Create");
        ASSERT_NE(create, nullptr);
        EXPECT_EQ(create->enabled, *c.folder != '\0') << c.typed;
        script.clicks.insert("Create");
        script.enter.insert("new-board");
        step();
        if (*c.folder) {
            EXPECT_EQ(store().root, boards_root / c.folder) << c.typed;
            EXPECT_TRUE(fs::is_directory(boards_root / c.folder / "images"));
            app->switch_board(root);
            settle_io();
        } else {
            EXPECT_EQ(store().root, root) << c.typed;
            script.clicks.clear();
        }
        new_board_name().clear();
    }
    // nothing was made outside the boards root
    EXPECT_FALSE(fs::exists(tmp / "data" / "escape"));
    EXPECT_FALSE(fs::exists(tmp / "escape"));
    // a name with a NUL in it keeps to the root too
    EXPECT_EQ(app::boards_window::new_board_folder(boards_root, std::string("x\0y", 3)), boards_root / "xy");
    // a name longer than a folder name can be is refused; the longest that fits is not
    EXPECT_EQ(app::boards_window::new_board_folder(boards_root, std::string(300, 'a')), std::nullopt);
    EXPECT_EQ(app::boards_window::new_board_folder(boards_root, std::string(255, 'a')), boards_root / std::string(255, 'a'));
    EXPECT_EQ(app::boards_window::new_board_folder(boards_root, std::string(256, 'a')), std::nullopt);
}

TEST_F(BoardsWindowTest, EnterInTheNameFieldCreatesAndAnExistingNameOpensThatBoard) {
    make_board(boards_root / "Existing", {support::note(1, "kept").at({10, 0})});
    open_window();
    script.typing["new-board"] = "Existing";
    script.enter.insert("new-board");
    step();
    settle_io();
    EXPECT_EQ(store().root, boards_root / "Existing");
    ASSERT_EQ(board().items.size(), 1u);
}

TEST_F(BoardsWindowTest, RestorePutsTheItemsBackSavesAndUndoes) {
    board().items = {support::note(1, "now").at({10, 0}), support::note(2, "also now").at({20, 0})};
    board().next_id = 3;
    board().view.zoom = 2.0f;
    app->mark_dirty();
    for (int i = 0; i < 60; ++i) step();
    board::Board then;
    then.items = {support::note(9, "then").at({90, 0})};
    then.next_id = 40;
    write(root / "backups" / "2024-03-01.json", board::write_document(then).value());
    write(root / "backups" / "2024-02-01.json", "broken");
    open_window();
    ASSERT_TRUE(script.has("Earlier versions"));
    EXPECT_EQ(script.lists["restore-day"], (std::vector<std::string>{"2024-03-01", "2024-02-01"}));
    EXPECT_TRUE(script.has("As it was on 2024-03-01"));

    script.clicks.insert("Restore");
    step();
    settle_io();
    ASSERT_EQ(board().items.size(), 1u) << read(root / "board.json");
    EXPECT_EQ(board().items[0].id, 9u);
    EXPECT_EQ(board().next_id, 40u);
    EXPECT_EQ(board().view.zoom, 2.0f);  // only the items come back
    EXPECT_FALSE(dirty_since());         // saved at once
    EXPECT_NE(read(root / "board.json").find("then"), std::string::npos);
    EXPECT_FALSE(boards_window());
    EXPECT_EQ(toast(), "Back to how it was on 2024-03-01. Ctrl+Z undoes it.");
    app->undo();
    EXPECT_EQ(board().items.size(), 2u);

    // an unreadable day: a toast, nothing changes, no checkpoint
    open_window();
    script.picks["restore-day"] = 1;
    step();
    step();  // the closed list shows the day picked in the frame before
    EXPECT_TRUE(script.has("As it was on 2024-02-01"));
    const auto undo = undo_stack().size();
    script.clicks.insert("Restore");
    step();
    EXPECT_EQ(toast(), "That backup couldn't be read");
    EXPECT_EQ(undo_stack().size(), undo);
    EXPECT_EQ(board().items.size(), 2u);
}

// The pictures already in a watched folder are offered until they are handed on; on their way
// they are not offered again, and they stay listed as skipped until they are on the board.
TEST_F(BoardsWindowTest, PicturesAlreadyThereAreOfferedOnceAndStayListedUntilTheyLand) {
    const fs::path shots = tmp / "shots";
    for (const char salt : {'a', 'b'})
        write(shots / (std::string(1, salt) + ".gif"), std::string("GIF89a\x0a\0\x0a\0\0\0\0\x3b", 14) + salt);
    app->start_watching(shots);
    open_window();
    ASSERT_TRUE(script.find("Add the 2 already there"));
    {
        testing_support::HeldPool held(app->pool);
        script.clicks.insert("Add the 2 already there");
        step();
        step();
        EXPECT_FALSE(script.find("Add the 2 already there"));
        EXPECT_EQ(board().watch->skipped.size(), 2u);
    }
    settle_imports();
    step();
    EXPECT_TRUE(board().watch->skipped.empty());
    EXPECT_EQ(std::count_if(board().items.begin(), board().items.end(),
                            [](const board::Item& i) { return i.kind.is<board::Kind::Image>(); }),
              2);
}

TEST_F(BoardsWindowTest, WatchRowsFollowTheField) {
    write(tmp / "a-file", "x");
    fs::create_directories(tmp / "shots");
    open_window();
    EXPECT_TRUE(script.has("New images saved there (screenshots, renders) appear on this board."));
    for (const auto& [text, ok] : std::vector<std::pair<std::string, bool>>{
             {(tmp / "a-file").string(), false}, {"  " + (tmp / "shots").string() + " \t", true}, {"", false}}) {
        watch_path() = text;
        step();
        ASSERT_NE(script.find("Watch"), nullptr);
        EXPECT_EQ(script.find("Watch")->enabled, ok) << text;
    }
    watch_path() = " " + (tmp / "shots").string() + " ";
    script.clicks.insert("Watch");
    step();
    EXPECT_TRUE(watch_path().empty());

    // a watched folder: its path, its error, and Stop watching only
    board().watch = board::WatchFolder{};
    board().watch->path = tmp / "shots";
    watching().error = "Permission denied";
    watching().pending["x.png"] = {};
    step();
    EXPECT_TRUE(script.has("Watching " + (tmp / "shots").string()));
    EXPECT_TRUE(script.has("Can't read it: Permission denied"));
    EXPECT_FALSE(script.find("Add the 0 already there"));
    script.clicks.insert("Stop watching");
    const auto undo = undo_stack().size();
    step();
    EXPECT_FALSE(board().watch);
    EXPECT_TRUE(watching().pending.empty());
    EXPECT_FALSE(watching().error);
    EXPECT_TRUE(dirty_since());
    EXPECT_EQ(undo_stack().size(), undo);
}

TEST_F(BoardsWindowTest, SettingsAreSavedAndAnimationsOffStopsAGlide) {
    settings().animations = true;
    motion().glide = app::motion::Glide{};
    open_window();
    script.flips.insert("Animations");
    step();
    EXPECT_FALSE(settings().animations);
    EXPECT_FALSE(motion().glide);
    EXPECT_FALSE(boards::settings().animations);
    script.flips.insert("Mini-map");
    step();
    EXPECT_FALSE(boards::settings().minimap);
    script.flips.insert("Check for updates when Quillmere starts");
    step();
    EXPECT_FALSE(boards::settings().check_updates);
    const auto* check = script.find("Check for updates when Quillmere starts");
    ASSERT_NE(check, nullptr);
    EXPECT_NE(check->hover.find(".invalid"), std::string::npos) << check->hover;
}

TEST_F(BoardsWindowTest, LanguageChangesAtOnceAndIsStored) {
    open_window();
    EXPECT_EQ(script.lists["language"].size(), 4u);
    EXPECT_EQ(script.lists["language"][3], "Català");
    script.picks["language"] = 3;
    step();
    EXPECT_EQ(settings().language, "ca");
    EXPECT_EQ(boards::settings().language, "ca");
    EXPECT_EQ(i18n::CURRENT.load(), i18n::CATALAN);
    step();
    EXPECT_FALSE(script.has("Boards"));  // shown in Catalan now
    script.picks["language"] = 0;
    step();
    EXPECT_EQ(boards::settings().language, "auto");
    EXPECT_EQ(i18n::CURRENT.load(), i18n::system());
}

// The window's size follows what it showed the frame before. A language picked in it is taken
// once it is drawn, so that frame shows one language; the next lays the window out in the new one
// unseen; each asks for the frame after it, so the window shows at its new width at once.
TEST_F(BoardsWindowTest, ANewLanguageIsMeasuredBeforeItIsShownInFramesItAsksFor) {
    open_window();
    script.picks["language"] = 2;
    auto fx = step();
    EXPECT_TRUE(script.has("Open a board file\xE2\x80\xA6"));
    EXPECT_TRUE(script.has("Close")) << "the rows under the list are still in the language they began in";
    ASSERT_TRUE(fx.repaint_after);
    EXPECT_EQ(*fx.repaint_after, app::Millis(0));

    fx = step();
    ASSERT_EQ(script.panel_looks.size(), 1u);
    EXPECT_TRUE(script.panel_looks[0].refit);
    EXPECT_EQ(script.titles[0], "Tableros");
    EXPECT_TRUE(script.has("Abrir un archivo de tablero\xE2\x80\xA6"));
    ASSERT_TRUE(fx.repaint_after);
    EXPECT_EQ(*fx.repaint_after, app::Millis(0));

    step();
    ASSERT_EQ(script.panel_looks.size(), 1u);
    EXPECT_FALSE(script.panel_looks[0].refit);
}

TEST_F(BoardsWindowTest, UpdateRowsAndAddresses) {
    open_window();
    const auto* check = script.find("Check for updates");
    ASSERT_NE(check, nullptr);
    EXPECT_TRUE(check->enabled);
    EXPECT_FALSE(script.has("Show the update"));
    updates().checking = true;
    updates().status = "Checking…";
    updates().latest = update::Latest{.version = "9.0.0"};
    updates().dismissed = true;
    step();
    EXPECT_FALSE(script.find("Check for updates")->enabled);
    EXPECT_TRUE(script.has("Checking…"));
    script.clicks.insert("Show the update");
    script.clicks.insert("Report a problem…");
    script.clicks.insert("Download page");
    const auto fx = step();
    EXPECT_FALSE(updates().dismissed);
    EXPECT_EQ(fx.open_urls, (std::vector<std::string>{
                                "https://download.quillmere.invalid/quillmere/#install",
                                "https://issues.quillmere.invalid/quillmere/issues/new?template=problem.yml&version=0.5.0&system=Linux"}));
    EXPECT_EQ(app::boards_window::issue_form("idea.yml"),
              "https://issues.quillmere.invalid/quillmere/issues/new?template=idea.yml&version=0.5.0&system=Linux");
}

TEST_F(BoardsWindowTest, DialogsFromTheWindow) {
    open_window();
    script.clicks.insert("Open a board file…");
    step();
    EXPECT_FALSE(boards_window());  // closes whether or not a file is chosen
    ASSERT_EQ(dialog_state->asked.size(), 1u);
    EXPECT_EQ(dialog_state->asked[0].title, "Open a board file");
    EXPECT_EQ(dialog_state->asked[0].filter_name, "Quillmere");
    answer(std::nullopt);
    step();

    open_window();
    script.clicks.insert("Open or create in a folder…");
    step();
    EXPECT_TRUE(boards_window());
    ASSERT_EQ(dialog_state->asked.size(), 2u);
    EXPECT_EQ(dialog_state->asked[1].kind, app::FileDialog::Kind::Folder);
    answer(tmp / "picked");
    step();
    EXPECT_EQ(store().root, tmp / "picked");
    EXPECT_FALSE(boards_window());
}

}  // namespace
}  // namespace windows_test
