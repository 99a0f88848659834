// The Export window and the export notice: the opacity as a whole percent, the folder check,
// the rows and what their clicks start, through a scripted Ui and scripted dialogs.
#include "windows_fixture.hpp"

#include "app/export/export_window.hpp"
#include "image/codec.hpp"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

namespace windows_test {
namespace {

namespace ew = app::export_window;

// Goes both ways: a stored fraction to the percent shown, then that percent back to a fraction.
// 0.125 is exact in binary, so it is a true half and has to give 13, where rounding to even would
// give 12. Infinity is not clamped to 100 as 1e30 is; like NaN, it falls back to 60.
TEST(ExportWindowParts, OpacityIsAWholePercentKeptInTheSlidersRange) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float stored;
        int shown;
        float stored_back;
    } cases[] = {
        {0.123f, 12, 0.12f}, {0.6f, 60, 0.6f},  {0.125f, 13, 0.13f},  // halves away from zero
        {1.0f, 100, 1.0f},   {0.1f, 10, 0.1f},  {0.05f, 10, 0.1f},    // out of range: clamped
        {7.5f, 100, 1.0f},   {-2.0f, 10, 0.1f}, {1e30f, 100, 1.0f},   // no overflow on the way
        {nan, 60, 0.6f},     {inf, 60, 0.6f},
    };
    for (const auto& c : cases) {
        const int shown = ew::opacity_percent(c.stored);
        EXPECT_EQ(shown, c.shown) << c.stored;
        // Compared exactly, not nearly: 12 has to come back as the very float 0.12f, or showing
        // the value again would keep changing what is stored.
        EXPECT_EQ(ew::stored_opacity(shown), c.stored_back) << c.stored;
    }
    // a value typed past either end of the slider
    EXPECT_EQ(ew::stored_opacity(250), 1.0f);
    EXPECT_EQ(ew::stored_opacity(0), 0.1f);
    EXPECT_EQ(ew::stored_opacity(-40), 0.1f);
}

TEST(ExportWindowParts, ScopeAndNoticeTexts) {
    // The first number is the selection, the second the whole board; a selection of none means
    // everything gets exported.
    EXPECT_EQ(ew::scope_text(3, 7), "3 selected image(s)");
    EXPECT_EQ(ew::scope_text(0, 7), "all 7 images");
    EXPECT_EQ(ew::notice_name("/b/exports/quillmere-2026-12-15-072223.png"), "quillmere-2026-12-15-072223.png");
    EXPECT_EQ(ew::notice_folder("/b/exports/quillmere-1.png"), fs::path("/b/exports"));
    EXPECT_EQ(ew::notice_folder("sheet.pdf"), fs::path("sheet.pdf"));  // no parent: the path itself
    EXPECT_EQ(ew::notice_name("/"), "");
}

// An empty answer means the export may go there; otherwise it is the system's own message. For a
// folder that does not exist yet, the answer depends on what already stands above it: below a
// plain file or a read-only folder it cannot be made.
TEST(ExportWindowParts, FolderCheck) {
    const support::TempDir temp{"qm-export-window-"};
    const fs::path& tmp = temp.path();
    write(tmp / "file", "not a folder");
    EXPECT_EQ(ew::folder_problem(tmp), std::nullopt);
    EXPECT_EQ(ew::folder_problem(tmp / "new" / "deeper"), std::nullopt);  // made by the export
    // Taken from the standard library instead of written out, so the test holds whatever wording
    // the platform uses.
    const std::string not_dir = std::make_error_code(std::errc::not_a_directory).message();
    EXPECT_EQ(ew::folder_problem(tmp / "file"), not_dir);
    EXPECT_EQ(ew::folder_problem(tmp / "file" / "sub" / "deeper"), not_dir);
    // root writes anywhere: a read-only folder only stops other users
    if (::geteuid() != 0) {
        fs::create_directories(tmp / "locked");
        // Read and enter, but no write: the check can look inside, yet nothing can be made there.
        fs::permissions(tmp / "locked", fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_EQ(ew::folder_problem(tmp / "locked" / "exports"),
                  std::make_error_code(std::errc::permission_denied).message());
        // Full rights again, so that an ordinary folder is left for whatever clears the temporary
        // directory.
        fs::permissions(tmp / "locked", fs::perms::owner_all);
    }
}

// The board starts with three notes and no picture: enough for an image export, not for a contact
// sheet. Tests that need a sheet add a picture_item() first.
class ExportWindowTest : public WindowsTest {
protected:
    void SetUp() override {
        WindowsTest::SetUp();
        open_app();
        settings().animations = false;
        board().items = {support::note(1, "first").at({10, 0}), support::note(2, "second").at({20, 0}),
                         support::note(3, "third").at({30, 0})};
        step();
    }
    // The shortcut does nothing on an empty board, so there must be an item before this is called.
    // The window is drawn in the same frame, so its rows can be read from the script right away.
    void open_window() {
        step(key(app::Key::E, ctrl));
        ASSERT_TRUE(export_window());
    }
    // Frames until the running export job has answered.
    void settle() {
        // At least 5 ms a round, so a job that never answers fails the test after some ten seconds
        // instead of hanging it. The frames have to go on meanwhile, since it is in a frame that
        // the answer is taken.
        for (int i = 0; i < 2000 && export_busy(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            step();
        }
        ASSERT_FALSE(export_busy());
    }
    // An 80 x 60 card of a grey 8 x 6 picture stored in the board.
    board::Item picture_item(std::uint64_t id) {
        image::Image pic(8, 6);
        // Four values a pixel: each fourth one is the alpha, at 255, and the rest are 90. So
        // values 0 to 2 are the first pixel's grey and value 3 makes it opaque.
        for (std::size_t k = 0; k < pic.pixels.size(); ++k) pic.pixels[k] = k % 4 == 3 ? 255 : 90;
        // The file has to be in the board's store before the card can name it, so this works only
        // once the app is open.
        return support::picture(id).file(*store().import(*image::encode_png(pic), "png")).at({0, 300}).size({80, 60});
    }
    const app::Modifiers ctrl{.ctrl = true, .command = true};
};

TEST_F(ExportWindowTest, CtrlEOpensItOnlyWithItemsAndItKeepsTheCanvasKeysUntilEscape) {
    const auto items = board().items;
    board().items.clear();
    step(key(app::Key::E, ctrl));
    EXPECT_FALSE(export_window());

    board().items = items;
    open_window();
    step();
    EXPECT_EQ(script.panels, std::vector<std::string>{"quillmere-export"});
    EXPECT_TRUE(script.has("Exports all 3 images as one PNG."));
    step(key(app::Key::N));  // no note made while the window is open
    EXPECT_EQ(board().items.size(), 3u);

    // Cleared so that the mark found after Escape can only have been set by the closing itself.
    dirty_since().reset();
    step(key(app::Key::Escape));
    EXPECT_FALSE(export_window());
    EXPECT_TRUE(dirty_since());  // the edited fields get saved
    step(key(app::Key::N));      // the canvas has its keys again at once
    EXPECT_EQ(board().items.size(), 4u);
}

// Cancel gives up the export, not the edits: the fields write to the board as they change, even in
// the very frame in which Cancel is clicked.
TEST_F(ExportWindowTest, CancelClosesAndKeepsTheEdits) {
    open_window();
    script.typing["watermark-text"] = "© Me";
    // Picks count from 0, so 4 is the fifth position, Center.
    script.picks["watermark-position"] = 4;
    script.clicks.insert("Cancel");
    step();
    EXPECT_FALSE(export_window());
    EXPECT_EQ(board().watermark.text, "© Me");
    EXPECT_EQ(board().watermark.position, board::WatermarkPosition::Center);
    EXPECT_FALSE(export_busy());
}

TEST_F(ExportWindowTest, OpacityIsStoredBackAsShownAndATypedValueIsClamped) {
    board().watermark.opacity = 0.123f;
    open_window();
    EXPECT_EQ(script.slider_values["watermark-opacity"], 12);
    // Nobody has touched the slider: 0.123 is shown as 12 percent, and showing it is enough to
    // store 0.12.
    EXPECT_EQ(board().watermark.opacity, 0.12f);  // as soon as the window is shown

    // The scripted slider hands over 250 as typed, so the limit has to come from the window: 250
    // becomes 100 percent, and the 3 below becomes 10.
    script.slides["watermark-opacity"] = {250, {}};
    step();
    EXPECT_EQ(board().watermark.opacity, 1.0f);
    script.slides["watermark-opacity"] = {3, {}};
    step();
    EXPECT_EQ(board().watermark.opacity, 0.1f);
}

TEST_F(ExportWindowTest, RowsOfferPositionsColumnsAndPaperInOrder) {
    // A count that none of the buttons offers, so none may look chosen until one is clicked.
    board().contact.columns = 7;
    open_window();
    EXPECT_EQ(script.lists["watermark-position"],
              (std::vector<std::string>{"Bottom right", "Bottom left", "Top right", "Top left", "Center", "Tiled"}));
    EXPECT_EQ(script.lists["contact-paper"].size(), 3u);
    EXPECT_EQ(script.lists["contact-paper"][1], "Letter");
    EXPECT_EQ(script.lists["contact-paper"][2], "A4");
    for (const char* n : {"2", "3", "4", "5"}) {
        const auto* row = script.find(n);
        ASSERT_NE(row, nullptr) << n;
        EXPECT_EQ(row->tone, app::Tone::Normal) << n;  // 7 is none of them
    }
    script.clicks.insert("4");
    script.picks["contact-paper"] = 2;
    step();
    // The first frame takes the click and the pick; the second draws the rows from the stored
    // values, so the bold "4" is read from there.
    step();
    EXPECT_EQ(board().contact.columns, 4u);
    EXPECT_EQ(board().contact.paper, contact::Paper::A4);
    EXPECT_EQ(script.find("4")->tone, app::Tone::Bold);
}

TEST_F(ExportWindowTest, PerspectiveLinesOnlyWithVanishingPointsAndResetOnlyWithAFolder) {
    open_window();
    EXPECT_FALSE(script.has("Include perspective lines"));
    EXPECT_FALSE(script.has("Reset"));
    EXPECT_TRUE(script.has("Saved to " + (root / "exports").string()));

    // One item with a vanishing point is enough to bring up the row, even if that item is a note.
    board().items[0].vanishing = {{0.5f, 0.5f}};
    script.clicks.insert("Change…");
    step();
    ASSERT_EQ(dialog_state->asked.size(), 1u);
    EXPECT_EQ(dialog_state->asked[0].kind, app::FileDialog::Kind::Folder);
    EXPECT_EQ(dialog_state->asked[0].title, "Folder for exports");
    EXPECT_EQ(dialog_state->asked[0].folder, root / "exports");
    EXPECT_TRUE(script.has("Include perspective lines"));
    answer(tmp / "elsewhere");
    step();  // the answer is taken after the window is drawn
    step();
    EXPECT_EQ(board().export_dir, tmp / "elsewhere");
    EXPECT_TRUE(script.has("Reset"));
    script.clicks.insert("Reset");
    step();
    // Reset removes the setting instead of storing the default path, so the board goes back to the
    // exports folder under its root.
    EXPECT_FALSE(board().export_dir);
    ASSERT_TRUE(export_window());  // none of it closes the window
}

// Follows one export from start to end: Enter in the text field does what the Export button does,
// the window closes at once, the job runs, and the notice then stays until its own ✕ is clicked.
TEST_F(ExportWindowTest, EnterInTheWatermarkFieldExportsAndTheNoticeOffersTheFolder) {
    selection() = {2};
    open_window();
    EXPECT_TRUE(script.has("Exports 1 selected image(s) as one PNG."));
    script.enter.insert("watermark-text");
    step();
    EXPECT_FALSE(export_window());
    EXPECT_EQ(toast(), "Exporting…");
    settle();
    ASSERT_TRUE(export_notice());
    const fs::path written = *export_notice();
    EXPECT_EQ(written.parent_path(), root / "exports");

    std::vector<fs::path> opened;
    // Stands in for the system's opener. The path is recorded before the count is checked, so the
    // first call succeeds and the second fails, which brings up the error toast checked below.
    open_path() = [&](const fs::path& p) -> util::Status {
        opened.push_back(p);
        if (opened.size() == 2) return util::error("boom");
        return {};
    };
    step();
    ASSERT_EQ(script.panel_looks.size(), 1u);
    const app::Panel& notice = script.panel_looks[0];
    EXPECT_EQ(notice.id, "quillmere-export-notice");
    // The window is 800 points high, so the notice is placed at 756; with the pivot at 1 that is
    // its lower edge, not its middle.
    EXPECT_EQ(notice.centre.y, 800.0f - 44.0f);
    EXPECT_EQ(notice.pivot.y, 1.0f);  // its bottom edge 44 points above the window's
    const auto* label = script.find("✓ Exported " + written.filename().string());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->hover, written.string());
    // Copied because the label belongs to the script's record of this frame, and the next step
    // makes a new record.
    const std::string label_text = label->text;

    script.clicks.insert("Open folder");
    step();
    script.clicks.insert(label_text);
    step();
    // The button and the label itself both open the folder holding the file, not the file.
    EXPECT_EQ(opened, (std::vector<fs::path>{root / "exports", root / "exports"}));
    EXPECT_EQ(toast(), "Couldn't open it: boom");
    EXPECT_TRUE(export_notice());  // opening leaves it
    script.clicks.insert("✕");
    step();
    EXPECT_FALSE(export_notice());
}

TEST_F(ExportWindowTest, AnExportFolderThatCannotTakeTheFileIsSaidInAToast) {
    write(tmp / "blocker", "a file, not a folder");
    // The parent of this folder is a plain file, so the folder cannot be made and the job has to
    // come back with the system's message.
    board().export_dir = tmp / "blocker" / "exports";
    open_window();
    script.clicks.insert("Export");
    step();
    settle();
    EXPECT_EQ(toast(), "Export failed: " + std::make_error_code(std::errc::not_a_directory).message());
    EXPECT_FALSE(export_notice());

    // a folder that does not exist yet is made
    board().export_dir = tmp / "new" / "exports";
    // Clicking Export closed the window even though the job failed, so it has to be opened again.
    open_window();
    script.clicks.insert("Export");
    step();
    settle();
    ASSERT_TRUE(export_notice());
    EXPECT_EQ(export_notice()->parent_path(), tmp / "new" / "exports");
}

TEST_F(ExportWindowTest, ExportAndSavePdfInOneFrameStartOnlyThePng) {
    // With a picture on the board the sheet would not be refused for want of one, so a missing
    // dialog can only be due to the PNG export having started first.
    board().items.push_back(picture_item(4));
    open_window();
    script.clicks.insert("Export");
    script.clicks.insert("Save PDF…");
    step();
    EXPECT_TRUE(export_busy());
    EXPECT_TRUE(dialog_state->asked.empty());
    EXPECT_FALSE(export_window());
    // Waits for the job, so that it does not run on while the fixture is being taken down.
    settle();
}

TEST_F(ExportWindowTest, ContactSheetNeedsPicturesThenAsksWhereAndCloses) {
    selection() = {1, 2, 3};  // three notes, no pictures
    open_window();
    script.clicks.insert("Save PDF…");
    step();
    EXPECT_EQ(toast(), "Select some pictures for the contact sheet");
    EXPECT_TRUE(dialog_state->asked.empty());
    ASSERT_TRUE(export_window());

    board().items.push_back(picture_item(4));
    // With nothing selected the sheet takes the whole board, where the picture just added is now
    // the only one.
    selection().clear();
    script.clicks.insert("Save PDF…");
    step();
    ASSERT_EQ(dialog_state->asked.size(), 1u);
    const app::FileDialog& d = dialog_state->asked[0];
    EXPECT_EQ(d.kind, app::FileDialog::Kind::SaveFile);
    EXPECT_EQ(d.title, "Save contact sheet");
    EXPECT_EQ(d.suggested_name, "board.pdf");
    EXPECT_EQ(d.filter_name, "PDF");
    EXPECT_EQ(d.filter_ext, "pdf");
    EXPECT_EQ(d.folder, root / "exports");
    EXPECT_TRUE(fs::is_directory(root / "exports")) << "made, so the chooser opens there and not in the board's folder";
    answer(std::nullopt);  // cancelled: the window stays
    step();
    ASSERT_TRUE(export_window());
    EXPECT_FALSE(export_busy());

    script.clicks.insert("Save PDF…");
    step();
    // The name has no extension, so ".pdf" is added and the file lands at sheet.pdf.
    answer(tmp / "sheet");
    step();
    EXPECT_FALSE(export_window());
    EXPECT_EQ(toast(), "Making the contact sheet…");
    settle();
    ASSERT_TRUE(export_notice());
    EXPECT_EQ(*export_notice(), tmp / "sheet.pdf");
    EXPECT_TRUE(fs::exists(tmp / "sheet.pdf"));
}

// The dialog's own question covers only the name as typed: a file under the name ending in
// ".pdf" is asked about again, and replaced only when that very name is chosen.
TEST_F(ExportWindowTest, AnExistingSheetUnderTheCorrectedNameIsAskedAboutAgain) {
    board().items.push_back(picture_item(4));
    write(tmp / "sheet.pdf", "someone else's sheet");
    open_window();
    script.clicks.insert("Save PDF…");
    step();
    // "sheet.txt" is corrected to "sheet.pdf", which already exists. No job may start yet; the
    // second dialog opens in the folder just chosen and suggests the corrected name.
    answer(tmp / "sheet.txt");
    step();
    EXPECT_FALSE(export_busy());
    EXPECT_EQ(read(tmp / "sheet.pdf"), "someone else's sheet");
    ASSERT_EQ(dialog_state->asked.size(), 2u);
    EXPECT_EQ(dialog_state->asked[1].title, "Save contact sheet");
    EXPECT_EQ(dialog_state->asked[1].suggested_name, "sheet.pdf");
    EXPECT_EQ(dialog_state->asked[1].folder, tmp);
    EXPECT_TRUE(export_window());

    answer(tmp / "sheet.pdf");  // yes, that one
    step();
    EXPECT_FALSE(export_window());
    settle();
    // Finding the header at position 0 means the file starts with it, so the old text was
    // replaced.
    EXPECT_EQ(read(tmp / "sheet.pdf").rfind("%PDF-1.7", 0), 0u);
}

// What the sheet shows is taken when it is asked for: a later selection, or a switch to
// another board, does not change it.
TEST_F(ExportWindowTest, TheSheetHoldsThePicturesItWasAskedFor) {
    // One picture is 8 x 6 and the other 30 x 20, so the sizes written in the PDF tell which of
    // them is on the sheet.
    board::Item wide = picture_item(4), other_pic = picture_item(5);
    image::Image big(30, 20);
    other_pic.file = *store().import(*image::encode_png(big), "png");
    board().items.push_back(wide);
    board().items.push_back(other_pic);
    selection() = {4};
    open_window();
    script.clicks.insert("Save PDF…");
    step();
    // Changed while the dialog is still open: the sheet must keep picture 4, which was selected
    // when the button was clicked.
    selection() = {5};
    answer(tmp / "first.pdf");
    step();
    settle();
    const std::string first = read(tmp / "first.pdf");
    EXPECT_NE(first.find("/Width 8 /Height 6"), std::string::npos);
    EXPECT_EQ(first.find("/Width 30"), std::string::npos);

    // asked on this board, answered on another
    const fs::path elsewhere = tmp / "elsewhere";
    // The other board holds a note and no picture, so a sheet wrongly made from it could not
    // contain the 30 x 20 image.
    make_board(elsewhere, {support::note(1, "there").at({10, 0})});
    selection() = {5};
    open_window();
    script.clicks.insert("Save PDF…");
    step();
    app->switch_board(elsewhere);
    answer(tmp / "second.pdf");
    settle_io();  // answered once the board is there
    settle();
    const std::string second = read(tmp / "second.pdf");
    EXPECT_NE(second.find("/Width 30 /Height 20"), std::string::npos);
    // The title too is that of the board the sheet was asked on.
    EXPECT_NE(second.find("/Title (board)"), std::string::npos);
}

// A setting of a board that is no longer open is not changed on the one that is.
TEST_F(ExportWindowTest, AnExportFolderAnsweredAfterASwitchIsDropped) {
    const fs::path elsewhere = tmp / "elsewhere";
    make_board(elsewhere, {support::note(1, "there").at({10, 0})});
    open_window();
    script.clicks.insert("Change…");
    step();
    app->switch_board(elsewhere);
    answer(tmp / "exports-here");
    settle_io();  // answered once the board is there
    // The other board has no export folder of its own, so any value here would be the late answer
    // landing on the wrong board.
    EXPECT_FALSE(board().export_dir);
    EXPECT_EQ(toast(), "“board” is no longer open, so its setting was not changed");
}

TEST_F(ExportWindowTest, WhileAJobRunsTheButtonsWait) {
    open_window();
    // Only the flag is set; no job is behind it. It has to be cleared by hand at the end, since no
    // answer will ever do so.
    export_busy() = true;
    step();
    const auto* exporting = script.find("Exporting…");
    ASSERT_NE(exporting, nullptr);
    EXPECT_FALSE(exporting->enabled);
    EXPECT_FALSE(script.find("Save PDF…")->enabled);
    export_busy() = false;
}

}  // namespace
}  // namespace windows_test
