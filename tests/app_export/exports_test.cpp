// Pictures out from the application: the PNG export and the contact sheet as jobs with one
// result channel and one busy flag, and copying several cards as one picture.
#include "app/fixture.hpp"

#include "image/codec.hpp"
#include "support/clipboard.hpp"
#include "support/held_pool.hpp"

#include <chrono>
#include <thread>

using namespace apptest;

namespace {

class ExportsTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        open();
        board().items = {support::note(1, "first").at({10, 0}), support::note(2, "second").at({20, 0})};
    }
    // Runs the result step until the running job has answered.
    void settle() {
        for (int i = 0; i < 4000 && (app->outputs.export_busy || app->outputs.copying); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            app->take_exports();
        }
        ASSERT_FALSE(app->outputs.export_busy);
        ASSERT_FALSE(app->outputs.copying);
    }
    // Once no job holds them, the next clean-up of the board takes pictures no card shows.
    static void expect_a_later_clean_up_takes(const fs::path& root, const std::vector<std::string>& files) {
        const auto long_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
        for (const auto& f : files) fs::last_write_time(root / "images" / f, long_ago);
        auto later = board::Store::open(root);
        ASSERT_TRUE(later) << later.error();
        later->collect_garbage(later->load());
        for (const auto& f : files) EXPECT_FALSE(fs::exists(root / "images" / f)) << f;
    }
    // An 80 x 60 card of a grey 8 x 6 picture stored in the board.
    board::Item picture_item(std::uint64_t id, board::Vec2 pos, std::uint8_t shade = 90) {
        image::Image pic(8, 6);
        for (std::size_t k = 0; k < pic.pixels.size(); ++k) pic.pixels[k] = k % 4 == 3 ? 255 : shade;
        return support::picture(id).file(*store().import(*image::encode_png(pic), "png")).at(pos).size({80, 60});
    }
};

TEST_F(ExportsTest, PngExportOfTheSelectionBecomesTheNotice) {
    selection() = {2};
    ASSERT_TRUE(app->start_export());
    EXPECT_EQ(toast(), "Exporting…");
    EXPECT_TRUE(app->outputs.export_busy);
    // one job at a time, the contact sheet included
    EXPECT_FALSE(app->start_export());
    EXPECT_FALSE(app->start_contact_sheet(tmp / "x.pdf", app->sheet_inputs()));
    settle();
    ASSERT_TRUE(app->outputs.last_export);
    const fs::path written = *app->outputs.last_export;
    EXPECT_EQ(written.parent_path(), root / "exports");
    EXPECT_TRUE(written.filename().string().starts_with("quillmere-"));
    const auto png = image::decode_file(written).value();
    EXPECT_EQ(png.width, 260u + 64u);  // the selected note alone
}

TEST_F(ExportsTest, FailuresAreToastedAndFreeTheFlag) {
    board().export_dir = tmp / "blocker" / "sub";
    write(tmp / "blocker", "a file, not a folder");
    ASSERT_TRUE(app->start_export());
    settle();
    EXPECT_FALSE(app->outputs.last_export);
    EXPECT_TRUE(toast().starts_with("Export failed: ")) << toast();
    EXPECT_TRUE(app->start_export());
    settle();
}

TEST_F(ExportsTest, ContactSheetNeedsPicturesAndGetsAPdfName) {
    EXPECT_FALSE(app->start_contact_sheet(tmp / "sheet", app->sheet_inputs()));
    EXPECT_EQ(toast(), "Select some pictures for the contact sheet");
    EXPECT_FALSE(app->outputs.export_busy);

    board().items.push_back(picture_item(3, {0, 200}));
    ASSERT_TRUE(app->start_contact_sheet(tmp / "sheet.txt", app->sheet_inputs()));
    EXPECT_EQ(toast(), "Making the contact sheet…");
    settle();
    ASSERT_TRUE(app->outputs.last_export);
    EXPECT_EQ(*app->outputs.last_export, tmp / "sheet.pdf");
    EXPECT_TRUE(fs::exists(tmp / "sheet.pdf"));
}

// A JPEG cut off half way shows on the board with its lower part grey; the export and the
// contact sheet fail with the picture's name and the decoder's text instead of writing that.
TEST_F(ExportsTest, ACutOffJpegFailsTheExportAndTheSheet) {
    image::Image pic(64, 64);
    for (std::size_t k = 0; k < pic.pixels.size(); ++k) pic.pixels[k] = std::uint8_t(k * 7);
    auto jpeg = image::encode_jpeg(pic, 90).value();
    jpeg.resize(jpeg.size() / 2);
    board::Item cut = picture_item(3, {0, 200});
    cut.file = *store().import(jpeg, "jpg");
    board().items.push_back(cut);
    selection() = {3};
    const std::string failed = "Export failed: " + cut.file + ": JPEG: Premature end of JPEG file";

    ASSERT_TRUE(app->start_export());
    settle();
    EXPECT_EQ(toast(), failed);
    EXPECT_FALSE(app->outputs.last_export);
    EXPECT_FALSE(fs::exists(root / "exports") && !fs::is_empty(root / "exports"));

    ASSERT_TRUE(app->start_contact_sheet(tmp / "sheet.pdf", app->sheet_inputs()));
    settle();
    EXPECT_EQ(toast(), failed);
    EXPECT_FALSE(app->outputs.last_export);
    EXPECT_FALSE(fs::exists(tmp / "sheet.pdf"));
}

// An export or a contact sheet whose job has not even started when its cards are deleted and
// the board is left is written whole: the clean-up after the close's or the switch's save
// leaves the pictures the job still reads, and a later clean-up takes them.
TEST_F(ExportsTest, ACleanUpOnLeavingKeepsThePicturesARunningJobReads) {
    for (const bool png : {true, false}) {
        for (const bool closing : {true, false}) {
            SCOPED_TRACE(std::string(png ? "PNG export" : "contact sheet") + (closing ? ", close" : ", switch"));
            if (!app) SetUp();
            board().items = {picture_item(3, {0, 0}, 60), picture_item(4, {100, 0}, 200)};
            const std::vector<std::string> files = {board().items[0].file, board().items[1].file};
            app->mark_dirty();
            settle_board_io(1s);
            const fs::path sheet = tmp / "sheet.pdf";
            testing_support::HeldPool held(app->pool);
            held.wait_until_held();
            ASSERT_TRUE(png ? app->start_export() : app->start_contact_sheet(sheet, app->sheet_inputs()));

            board().items.clear();
            app->mark_dirty();
            if (closing) {
                close_finished(2s);
            } else {
                app->switch_board(tmp / "other");
                switch_finished(2s);
                app->board_io.wait_idle();  // the clean-up runs there, after the save
            }
            for (const auto& f : files) EXPECT_TRUE(fs::exists(root / "images" / f)) << f;

            held.release();
            settle();
            ASSERT_TRUE(app->outputs.last_export) << toast();
            if (png) {
                const auto written = image::decode_file(*app->outputs.last_export);
                ASSERT_TRUE(written) << written.error();
                EXPECT_EQ(written->width, 180u + 64u);  // both pictures, side by side
            } else {
                const std::string pdf = read(sheet);
                EXPECT_TRUE(pdf.starts_with("%PDF-"));
                EXPECT_TRUE(pdf.ends_with("%%EOF\n"));
            }

            // once the job is done, the next clean-up of the board takes them
            expect_a_later_clean_up_takes(root, files);
            TearDown();
        }
    }
}

// A copy whose job has not started when its cards are deleted and the board is left still
// copies them: the clean-up after the switch's save leaves the pictures the job reads, and once
// its result is in, a later clean-up takes them.
TEST_F(ExportsTest, ACleanUpOnLeavingKeepsThePicturesACopyReads) {
    for (const bool several : {false, true}) {
        SCOPED_TRACE(several ? "two pictures" : "one picture");
        if (!app) SetUp();
        auto c = std::make_unique<support::FakeClipboard>();
        support::FakeClipboard* clip = c.get();
        clipboard() = std::move(c);
        board().items = {picture_item(3, {0, 0}, 60), picture_item(4, {100, 0}, 200)};
        std::vector<std::string> files = {board().items[0].file, board().items[1].file};
        const std::string other = files[1];  // not copied when one is: not held
        if (!several) files.pop_back();
        if (several)
            selection() = {3, 4};
        else
            selection() = {3};
        app->mark_dirty();
        settle_board_io(1s);
        testing_support::HeldPool held(app->pool);
        held.wait_until_held();
        app->copy_selection();

        board().items.clear();
        selection().clear();
        app->mark_dirty();
        app->switch_board(tmp / "other");
        switch_finished(2s);
        app->board_io.wait_idle();  // the clean-up runs there, after the save
        for (const auto& f : files) EXPECT_TRUE(fs::exists(root / "images" / f)) << f;
        EXPECT_EQ(fs::exists(root / "images" / other), several);

        held.release();
        settle();
        EXPECT_EQ(toast(), several ? "Copied 2 items as one picture" : "Copied: paste it in any app");
        ASSERT_TRUE(clip->held_picture);
        EXPECT_EQ(clip->held_picture->width, several ? 180u + 64u : 8u);

        expect_a_later_clean_up_takes(root, files);
        TearDown();
    }
}

TEST(ExportsNames, PdfFileNames) {
    const std::vector<std::pair<fs::path, fs::path>> cases{
        {"/a/sheet", "/a/sheet.pdf"},     {"/a/sheet.PDF", "/a/sheet.PDF"}, {"/a/sheet.txt", "/a/sheet.pdf"},
        {"/a/.pdf", "/a/.pdf.pdf"},       {"/a/b.c.pdf", "/a/b.c.pdf"},
    };
    for (const auto& [chosen, name] : cases) EXPECT_EQ(app::pdf_file_name(chosen), name) << chosen;
}

TEST_F(ExportsTest, CopyingSeveralCardsPutsOneRenderedPicture) {
    auto c = std::make_unique<support::FakeClipboard>();
    support::FakeClipboard* clip = c.get();
    clipboard() = std::move(c);
    board().items.push_back(picture_item(3, {0, 200}));
    selection() = {1, 3};
    app->copy_selection();
    settle();
    EXPECT_EQ(toast(), "Copied 2 items as one picture");
    ASSERT_TRUE(clip->held_picture);
    // the note (10..270 x 0..47.4) and the picture (0..80 x 200..260) with the 32-unit margin
    EXPECT_EQ(clip->held_picture->width, 270u + 64u);
    EXPECT_EQ(clip->held_picture->height, 260u + 64u);
    auto offered = image::decode(clip->held_png);
    ASSERT_TRUE(offered) << offered.error();
    EXPECT_EQ(*offered, *clip->held_picture);

    // one card that is not a picture is drawn as the export draws it
    selection() = {2};
    app->copy_selection();
    settle();
    EXPECT_EQ(toast(), "Copied: paste it in any app");
    EXPECT_EQ(clip->held_picture->width, 260u + 64u);
}

}  // namespace
