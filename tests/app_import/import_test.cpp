// Picture import, image slots and card making.
#include "image/codec.hpp"
#include "support.hpp"

#include "board/document.hpp"
#include "i18n/i18n.hpp"

#include <functional>
#include <limits>
#include <map>
#include <unistd.h>

using namespace importtest;

namespace {

// The selection is held as a set, so this copy comes out in ascending id order, not in the order
// the cards were picked. Expected lists in the tests below must be sorted by id to compare equal.
std::vector<std::uint64_t> selected(const app::QuillmereApp& a) {
    const auto& selection = app_access::selection(a);
    return {selection.begin(), selection.end()};
}

}  // namespace

// ---- Placement and scale --------------------------------------------------------------------------

TEST_F(ImportTest, PictureSizeFollowsZoomAndCanvas) {
    // A canvas side can be NaN. Comparisons with NaN are false, so a plain minimum of the two
    // sides could depend on their order; the NaN case below checks that the side of 800 alone sets
    // the limit.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        float zoom;
        app::Rect canvas;
        std::uint16_t w, h;
        board::Vec2 size;
    };
    // The longer side of a picture may take half of the smaller canvas side, counted in screen
    // points and then divided by the zoom. With a 1000 by 800 canvas the limit is 400 points: at
    // zoom 1 a 4000x3000 picture shrinks by 10 to 400x300, at zoom 0.25 the limit is 1600 units,
    // and at zoom 2 it is 200 units, so 300x100 becomes 200x66.67. Pictures below the limit are
    // not enlarged, and a side of 0 counts as 1.
    const Case cases[] = {
        {"large picture limited to half the smaller side", 1.0f, {0, 0, 1000, 800}, 4000, 3000, {400, 300}},
        {"small picture keeps one unit per pixel", 1.0f, {0, 0, 1000, 800}, 200, 100, {200, 100}},
        {"zoomed out: same size on screen", 0.25f, {0, 0, 1000, 800}, 4000, 3000, {1600, 1200}},
        {"zoomed in: limit counts screen points", 2.0f, {0, 0, 1000, 800}, 300, 100, {200, 200.0f / 3.0f}},
        {"a NaN side is ignored", 1.0f, {0, 0, nan, 800}, 4000, 3000, {400, 300}},
        {"minimised window sets no limit", 1.0f, {0, 0, 0, 0}, 4000, 3000, {4000, 3000}},
        {"header of height 0 still makes a card", 1.0f, {0, 0, 1000, 800}, 50, 0, {50, 1}},
        {"header of width 0 still makes a card", 1.0f, {0, 0, 1000, 800}, 0, 30, {1, 30}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptying the board first makes the last item the picture of this case, and keeps a
        // failed case from leaving cards to the next one.
        board().items.clear();
        board().view = {{0, 0}, c.zoom};
        canvas = c.canvas;
        std::vector<app::PictureEntry> list;
        list.push_back(entry(gif(c.w, c.h)));
        ASSERT_EQ(import(std::move(list), {300, 200}), 1u);
        const auto& it = board().items.back();
        // The tolerance is there for sizes such as 200/3, which a float cannot hold exactly.
        EXPECT_NEAR(it.size.x, c.size.x, 1e-3f);
        EXPECT_NEAR(it.size.y, c.size.y, 1e-3f);
        EXPECT_GT(it.size.x, 0.0f);
        EXPECT_GT(it.size.y, 0.0f);
        EXPECT_TRUE(it.kind.is<board::Kind::Image>());
        EXPECT_EQ(it.crop, board::full_crop);
    }
}

// Places three pictures in one import over a board that is panned, zoomed and already has a
// selected note, so that position, ids, selection and undo are checked together. The three must
// land as one step.
TEST_F(ImportTest, ABatchFansOutSelectedAndUndoesInOneStep) {
    board().view = {{10, 20}, 2.0f};
    board().items.push_back(support::note(90, "already there").at({900, 0}));
    // The note was pushed in by hand, so the id counter has to be moved past 90 by hand as well;
    // the pictures then take 91, 92 and 93.
    board().next_id = 91;
    selection() = {90};
    std::vector<app::PictureEntry> list;
    for (std::uint8_t k = 0; k < 3; ++k) list.push_back(entry(gif(100, 80, k)));
    const board::Vec2 point{610, 470};
    ASSERT_EQ(import(std::move(list), point), 3u);

    // Screen to board: take off the canvas corner (100, 50), then the pan (10, 20), then divide by
    // the zoom of 2. The point (610, 470) becomes (250, 200), which is where the first picture is
    // centred.
    const board::Vec2 p{(610 - 100 - 10) / 2.0f, (470 - 50 - 20) / 2.0f};
    ASSERT_EQ(board().items.size(), 4u);
    for (int k = 0; k < 3; ++k) {
        const auto& it = board().items[std::size_t(k) + 1];
        // The fan-out step is 24 screen points, which is 12 board units at zoom 2, so the centres
        // are (250, 200), (262, 212) and (274, 224). At zoom 1 the same step is 24 units.
        EXPECT_VEC_NEAR(centre(it), (board::Vec2{p.x + 12.0f * float(k), p.y + 12.0f * float(k)}));
        EXPECT_EQ(it.id, 91u + std::uint64_t(k));
        EXPECT_TRUE(stored(it.file)) << it.file;
    }
    // The new pictures replace the old selection: the note 90 is no longer in it.
    EXPECT_EQ(selected(*app), (std::vector<std::uint64_t>{91, 92, 93}));
    EXPECT_EQ(board().next_id, 94u);
    EXPECT_TRUE(dirty_since().has_value());
    // A single checkpoint covers the batch, so one undo takes back the three pictures and leaves
    // the note that was there before.
    ASSERT_EQ(undo_stack().size(), 1u);
    app->undo();
    ASSERT_EQ(board().items.size(), 1u);
    EXPECT_EQ(board().items[0].id, 90u);
}

// Stored files are named after their content, so equal bytes give the same name. Two cards can
// therefore point to one file, and removing one card must not be taken to mean that its file is
// unused.
TEST_F(ImportTest, TheSamePictureTwiceSharesOneFile) {
    std::vector<app::PictureEntry> list;
    list.push_back(entry(gif(64, 64)));
    list.push_back(entry(gif(64, 64)));
    ASSERT_EQ(import(std::move(list), {500, 400}), 2u);
    ASSERT_EQ(board().items.size(), 2u);
    EXPECT_EQ(board().items[0].file, board().items[1].file);
    EXPECT_EQ(board().items[0].file, board::content_name(gif(64, 64), "gif"));
    // Counts what is in the folder, so a second copy or a leftover temporary file would fail here
    // too.
    EXPECT_EQ(std::distance(fs::directory_iterator(root / "images"), fs::directory_iterator()), 1);
}

// A mixed import runs in two passes: the pictures are placed first, then the unreadable entries
// that have a source path are turned into file cards through the same undo step. The return value
// counts the pictures alone, hence 1 although two items appear.
TEST_F(ImportTest, UnreadableFilesBecomeCardsInTheSameStep) {
    write(tmp / "notes.txt", "plain words");
    std::vector<app::PictureEntry> list;
    list.push_back(entry({'n', 'o', 'p', 'e'}, tmp / "notes.txt"));
    list.push_back(entry(gif(100, 100)));
    const board::Vec2 point{600, 450};
    ASSERT_EQ(import(std::move(list), point), 1u);

    // The text file came first in the list, yet its card is second on the board, because the cards
    // are added after the pictures.
    ASSERT_EQ(board().items.size(), 2u);
    const auto& pic = board().items[0];
    const auto& card = board().items[1];
    // The unreadable entry used up no fan-out step: the picture sits exactly at the drop point,
    // (600, 450) less the canvas corner (100, 50).
    EXPECT_VEC_NEAR(centre(pic), (board::Vec2{500, 400}));
    ASSERT_TRUE(card.kind.is<board::Kind::File>());
    EXPECT_EQ(card.kind.get<board::Kind::File>()->path, fs::canonical(tmp / "notes.txt").string());
    EXPECT_VEC_NEAR(centre(card), (board::Vec2{524, 424}));  // where the next picture would have gone
    EXPECT_EQ(card.size, (board::Vec2{300, 76}));
    EXPECT_EQ(selected(*app), (std::vector<std::uint64_t>{1, 2}));
    // The flag that lets the cards join the picture's step must be used up by now. If it stayed
    // set, the next cards added would silently get no undo step of their own.
    EXPECT_FALSE(skip_card_checkpoint());
    EXPECT_EQ(toast(), "");
    ASSERT_EQ(undo_stack().size(), 1u);
    app->undo();
    EXPECT_TRUE(board().items.empty());
}

TEST_F(ImportTest, DamagedPicturesBecomeFileCards) {
    // A PNG whose image data fails its CRC, and a JPEG cut off inside its EXIF block (no size).
    auto png = image::encode_png(image::Image(4, 3));
    ASSERT_TRUE(png.ok());
    std::vector<std::uint8_t> bad_png = *png;
    // A PNG ends with a 12-byte IEND chunk, and the 4 bytes before that are the CRC of the
    // previous chunk. Going back 12 + 5 bytes from the end thus hits the last data byte of that
    // chunk, so the stored CRC no longer matches while the header and its size stay readable.
    bad_png[bad_png.size() - 12 - 5] ^= 0x40;
    std::vector<std::uint8_t> cut_jpeg = {0xFF, 0xD8, 0xFF, 0xE1, 0xF0, 0x00, 'E', 'x', 'i', 'f', 0, 0};
    // The block's length field says 0xF000, or 61440 bytes, so data that stops at 2000 ends inside
    // it, before any frame header that could give a size.
    cut_jpeg.resize(2000, 0);
    write(tmp / "bad.png", as_text(bad_png));
    write(tmp / "cut.jpg", as_text(cut_jpeg));
    std::vector<app::PictureEntry> list;
    list.push_back(entry(bad_png, tmp / "bad.png"));
    list.push_back(entry(cut_jpeg, tmp / "cut.jpg"));
    // The sound picture is listed last but becomes item 0; the two damaged ones follow as cards in
    // their list order.
    list.push_back(entry(*png));
    EXPECT_EQ(import(std::move(list), {600, 450}), 1u);
    ASSERT_EQ(board().items.size(), 3u);
    EXPECT_TRUE(board().items[0].kind.is<board::Kind::Image>());
    EXPECT_EQ(board().items[1].kind.get<board::Kind::File>()->path, fs::canonical(tmp / "bad.png").string());
    EXPECT_EQ(board().items[2].kind.get<board::Kind::File>()->path, fs::canonical(tmp / "cut.jpg").string());
}

// With no picture placed there is no step to join, so the cards must make their own checkpoint.
// The result is still exactly one undo step, and the import returns 0 because cards are not
// counted.
TEST_F(ImportTest, OnlyUnreadableFilesTakeTheCardsOwnStepAndNoMessage) {
    write(tmp / "a.txt", "a");
    std::vector<app::PictureEntry> list;
    list.push_back(entry({'a'}, tmp / "a.txt"));
    EXPECT_EQ(import(std::move(list), {600, 450}), 0u);
    ASSERT_EQ(board().items.size(), 1u);
    EXPECT_TRUE(board().items[0].kind.is<board::Kind::File>());
    EXPECT_EQ(undo_stack().size(), 1u);
    EXPECT_EQ(toast(), "");
}

// An entry without a path has nothing a file card could point to, so the message is the one sign
// that it was dropped. The readable picture beside it is still placed.
TEST_F(ImportTest, PicturesWithoutASourceThatDoNotReadAreReported) {
    std::vector<app::PictureEntry> list;
    list.push_back(entry({'x', 'y', 'z'}));
    list.push_back(entry(gif(10, 10)));
    EXPECT_EQ(import(std::move(list), {600, 450}), 1u);
    EXPECT_EQ(board().items.size(), 1u);
    EXPECT_EQ(toast(), "That isn't a picture I can read");
}

// A picture that cannot be stored says why (a full disk, a folder it may not write to), never
// that it is no picture; nothing is added, on the canvas or in the slot under it.
TEST_F(ImportTest, AStoreFailureNamesItsCauseAndNothingIsAdded) {
    const fs::path images = root / "images";
    struct Case {
        const char* what;
        std::function<void()> make;
        std::string cause;
        bool on_slot = false;
    };
    // With a plain file in the folder's place, anything stored below that path fails with "Not a
    // directory". Unlike permission bits, this also stops root.
    const auto images_a_file = [&] {
        fs::remove_all(images);
        write(images, "a file where the folder should be");
    };
    const Case cases[] = {
        {"images is a file", images_a_file, "Not a directory"},
        {"images is a file, dropped on a slot", images_a_file, "Not a directory", true},
        // permission bits do not stop root
        {"images may not be written", [&] { fs::permissions(images, fs::perms::owner_read | fs::perms::owner_exec); },
         "Permission denied"},
    };
    // The slot goes on the board before the folder is spoiled, and the folder is mended at the end
    // of the pass, so that the next case starts from a usable one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.cause == "Permission denied" && ::geteuid() == 0) continue;
        open_threaded();
        const board::Item slot = support::placeholder(7, "Sky").at({0, 0}).size({320, 240});
        if (c.on_slot) place(slot);
        c.make();
        std::vector<app::PictureEntry> list;
        list.push_back(entry(gif(10, 10)));
        list.push_back(entry({'x', 'y', 'z'}));  // no picture: the failure is still what is said
        testing::internal::CaptureStderr();
        // The slot spans (0, 0) to (320, 240), so (160, 120) is its centre; the other cases drop
        // on the empty canvas.
        EXPECT_EQ(import(std::move(list), c.on_slot ? screen({160, 120}) : board::Vec2{600, 450}), 0u);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("quillmere: import failed: " + c.cause), std::string::npos) << err;
        // Whole items are compared, so a slot that was half filled, for instance one that had
        // already lost its label, would show up here.
        EXPECT_EQ(board().items, c.on_slot ? std::vector<board::Item>{slot} : std::vector<board::Item>{});
        EXPECT_TRUE(undo_stack().empty());
        EXPECT_EQ(toast(), "Couldn't store the picture: " + c.cause);

        // Gives back the owner's rights taken away by the last case. Without them the folder could
        // not be written to or emptied afterwards.
        fs::permissions(images, fs::perms::owner_all, fs::perm_options::add);
        std::error_code ec;
        if (!fs::is_directory(images, ec)) fs::remove(images, ec);
        board().items.clear();
    }
}

// Nothing to import must mean no checkpoint and no unsaved mark, or an empty drop would add an
// undo step that does nothing.
TEST_F(ImportTest, AnEmptyListDoesNothing) {
    EXPECT_EQ(import({}, {600, 450}), 0u);
    EXPECT_TRUE(undo_stack().empty());
    EXPECT_FALSE(dirty_since().has_value());
}

// ---- Image slots ----------------------------------------------------------------------------------

TEST_F(ImportTest, APictureFillsTheSlotUnderThePoint) {
    // The label has outer spaces and a capital on purpose: filling trims it for the message, "Sky
    // study", and also lowercases it for the tag, "sky study".
    board::Item s = support::placeholder(7, "  Sky study  ").at({0, 0}).size({320, 240});
    s.tags = {"outdoor"};
    s.caption = "gone after filling";
    s.group = 3;
    place(s);
    // A card above the slot makes the index check below meaningful: a fill that removed the slot
    // and appended a picture would end up at index 1.
    board().items.push_back(support::note(8, "after the slot").at({80, 0}));
    board().next_id = 9;

    std::vector<app::PictureEntry> list;
    list.push_back(entry(gif(400, 100)));
    EXPECT_EQ(import(std::move(list), screen({160, 120})), 0u);  // the fill is not counted

    ASSERT_EQ(board().items.size(), 2u);
    const auto& it = board().items[0];  // same place in the drawing order
    EXPECT_EQ(it.id, 7u);
    EXPECT_TRUE(it.kind.is<board::Kind::Image>());
    EXPECT_EQ(it.file, board::content_name(gif(400, 100), "gif"));
    EXPECT_EQ(it.pos, (board::Vec2{0, 0}));
    EXPECT_EQ(it.size, (board::Vec2{320, 240}));
    EXPECT_EQ(it.tags, (std::vector<std::string>{"outdoor", "sky study"}));
    EXPECT_EQ(it.caption, "");
    EXPECT_FALSE(it.group.has_value());
    // a 4:1 picture in a 4:3 slot shows its middle third
    EXPECT_NEAR(it.crop[0], 1.0f / 3.0f, 1e-4f);
    // The slot's ratio over the picture's is (320/240) / (400/100) = 1/3, the share of the width
    // that fits. The remaining 2/3 is split evenly, so the crop runs from 1/3 to 2/3 while the
    // height is shown in full. The crop holds left, top, right, bottom.
    EXPECT_NEAR(it.crop[2], 2.0f / 3.0f, 1e-4f);
    EXPECT_NEAR(it.crop[1], 0.0f, 1e-6f);
    EXPECT_NEAR(it.crop[3], 1.0f, 1e-6f);
    EXPECT_EQ(selected(*app), std::vector<std::uint64_t>{7});
    EXPECT_EQ(toast(), "Filled “Sky study”");
    ASSERT_EQ(undo_stack().size(), 1u);
    app->undo();
    // Undo must bring back the slot whole, with the label, caption and group that the fill
    // cleared.
    EXPECT_EQ(board().items[0], s);
}

// One drop can do both jobs: the first readable picture goes into the slot, and what is left is
// placed on the canvas as usual and is what the return value counts.
TEST_F(ImportTest, SlotFillTakesTheFirstPictureAndPlacesTheRest) {
    place(support::placeholder(7, "").at({0, 0}).size({320, 240}));
    std::vector<app::PictureEntry> list;
    list.push_back(entry(gif(320, 0)));  // height 0: cover works with height 1
    list.push_back(entry(gif(50, 50, 1)));
    EXPECT_EQ(import(std::move(list), screen({160, 120})), 1u);
    ASSERT_EQ(board().items.size(), 2u);
    const auto& filled = board().items[0];
    EXPECT_TRUE(filled.kind.is<board::Kind::Image>());
    // With height 1 the picture is 320:1, so the 4:3 slot shows 1/240 of its width, about 0.498 to
    // 0.502. A height of 0 would put a division by zero into the ratio, and the crop could become
    // NaN or empty.
    EXPECT_TRUE(std::isfinite(filled.crop[0]) && std::isfinite(filled.crop[2]));
    EXPECT_LT(filled.crop[0], filled.crop[2]);
    // A slot without a label adds no tag, not even an empty one, and the message falls back to the
    // plain "Slot filled".
    EXPECT_EQ(filled.tags, std::vector<std::string>{});
    EXPECT_EQ(undo_stack().size(), 2u);  // one for the fill, one for the rest
    // The pictures placed after the fill take over the selection, so the filled slot is not part
    // of it.
    EXPECT_EQ(selected(*app), std::vector<std::uint64_t>{board().items[1].id});
    EXPECT_EQ(toast(), "Slot filled");
}

// Files are read only when their turn comes: one gone by then is left out, and the next one
// readable takes its place, in the slot too.
TEST_F(ImportTest, FilesAreReadInTurnAndOnesThatCannotBeAreLeftOut) {
    place(support::placeholder(7, "").at({0, 0}).size({320, 240}));
    write(tmp / "a.gif", as_text(gif(40, 30, 1)));
    write(tmp / "c.gif", as_text(gif(50, 50, 2)));
    std::vector<app::PictureEntry> list;
    // These entries carry no bytes, just a path and the flag that marks them as still to be read.
    // Two of the four files do not exist.
    for (const char* name : {"gone.gif", "a.gif", "also-gone.gif", "c.gif"}) list.push_back({{}, tmp / name, true});
    EXPECT_EQ(import(std::move(list), screen({160, 120})), 1u);
    ASSERT_EQ(board().items.size(), 2u);  // no cards for the files that were not there
    // Comparing the stored bytes shows which file went where: a.gif filled the slot after gone.gif
    // was passed over, and c.gif was placed after also-gone.gif.
    EXPECT_EQ(apptest::read(root / "images" / board().items[0].file), as_text(gif(40, 30, 1)));
    EXPECT_EQ(board().items[0].id, 7u);
    EXPECT_EQ(apptest::read(root / "images" / board().items[1].file), as_text(gif(50, 50, 2)));
    std::vector<app::PictureEntry> none;
    // A list with nothing but a missing file adds no card, unlike a file that can be read but is
    // no picture.
    none.push_back({{}, tmp / "gone.gif", true});
    EXPECT_EQ(import(std::move(none), screen({600, 600})), 0u);
    EXPECT_EQ(board().items.size(), 2u);
}

TEST_F(ImportTest, SlotsThatCannotTakeThePictureAreLeftAlone) {
    struct Case {
        const char* what;
        bool locked;
        bool covered;
    };
    // What counts is the topmost card under the point. A locked slot, or one below a note, is
    // passed by, and the picture is placed on the canvas at that same point.
    for (const auto& c : {Case{"locked slot", true, false}, Case{"slot under another card", false, true}}) {
        SCOPED_TRACE(c.what);
        board().items.clear();
        board::Item s = support::placeholder(7, "Sky").at({0, 0}).size({320, 240});
        s.locked = c.locked;
        place(s);
        if (c.covered) {
            board::Item n = support::note(8, "on top").at({80, 0});
            // Moves the note so that the drop point (160, 120) falls on it while the slot still
            // lies underneath.
            n.pos = {100, 100};
            board().items.push_back(n);
        }
        board().next_id = 20;
        std::vector<app::PictureEntry> list;
        list.push_back(entry(gif(40, 30)));
        EXPECT_EQ(import(std::move(list), screen({160, 120})), 1u);
        EXPECT_EQ(board().items[0], s);
        EXPECT_VEC_NEAR(centre(board().items.back()), (board::Vec2{160, 120}));
    }
}

// On a slot the wish was to fill it, so an unreadable file gives a message instead of the file
// card it would become on the empty canvas. The slot and the undo stack stay as they were.
TEST_F(ImportTest, AnUnreadableFileOnASlotIsDroppedWithAMessage) {
    write(tmp / "readme.txt", "words");
    const board::Item s = support::placeholder(7, "Sky").at({0, 0}).size({320, 240});
    place(s);
    std::vector<app::PictureEntry> list;
    list.push_back(entry({'w'}, tmp / "readme.txt"));
    EXPECT_EQ(import(std::move(list), screen({160, 120})), 0u);
    ASSERT_EQ(board().items.size(), 1u);  // not even a file card
    EXPECT_EQ(board().items[0], s);
    EXPECT_TRUE(undo_stack().empty());
    EXPECT_EQ(toast(), "That file isn't an image I can read");
}

TEST(SlotHelpers, LabelsAndTags) {
    struct Case {
        board::Kind kind;
        std::optional<std::string> label;
    };
    // Labels are trimmed of Unicode spaces too, and one that is blank after trimming counts as
    // none. The note shows that text on another kind of card is not a slot label.
    const Case cases[] = {
        {board::Kind::Placeholder{"  Sky study \t"}, "Sky study"},
        {board::Kind::Placeholder{"\xE3\x80\x80"}, std::nullopt},  // an ideographic space only
        {board::Kind::Placeholder{""}, std::nullopt},
        {board::Kind::Note{"Sky", 0}, std::nullopt},
    };
    for (const auto& c : cases) {
        board::Item i;
        i.kind = c.kind;
        EXPECT_EQ(app::slots::slot_label(i), c.label);
    }
    board::Item i;
    i.tags = {"sky study"};
    // Tags are trimmed, inner runs of spaces become one and letters are lowercased before the
    // comparison, so this gives "sky study", which is already there, and nothing is added. A blank
    // or absent label is ignored as well.
    app::slots::tag_with(i, "  SKY   Study ");
    app::slots::tag_with(i, "   ");
    app::slots::tag_with(i, std::nullopt);
    EXPECT_EQ(i.tags, std::vector<std::string>{"sky study"});
    app::slots::tag_with(i, "Rim light");
    EXPECT_EQ(i.tags, (std::vector<std::string>{"sky study", "rim light"}));
}

// ---- Cards ----------------------------------------------------------------------------------------

TEST_F(ImportTest, CardSizesFollowZoomOut) {
    struct Case {
        float zoom;
        board::Vec2 file, video;
    };
    // Card sizes are divided by the zoom when it is below 1, so the cards stay readable: at 0.5 a
    // file card is 300/0.5 by 76/0.5, or 600x152. From zoom 1 up they keep their base size in
    // board units. A link recognised as a video gets the 16:9 size, another link that of a file
    // card.
    const Case cases[] = {{0.5f, {600, 152}, {640, 360}}, {1.0f, {300, 76}, {320, 180}}, {2.0f, {300, 76}, {320, 180}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zoom);
        board().items.clear();
        board().view = {{0, 0}, c.zoom};
        std::vector<board::Kind> kinds;
        kinds.emplace_back(board::Kind::File{"/x", false});
        kinds.emplace_back(board::Kind::Link{"https://youtu.be/dQw4w9WgXcQ", ""});
        kinds.emplace_back(board::Kind::Link{"https://example.com/", ""});
        app->add_cards(std::move(kinds), corner(), {600, 450});
        ASSERT_EQ(board().items.size(), 3u);
        EXPECT_EQ(board().items[0].size, c.file);
        EXPECT_EQ(board().items[1].size, c.video);
        EXPECT_EQ(board().items[2].size, c.file);
    }
}

TEST_F(ImportTest, CardsStackDownward) {
    struct Case {
        const char* what;
        std::vector<board::Kind> kinds;
        std::vector<float> centres_y;  // relative to the point
    };
    std::vector<Case> cases;
    cases.push_back({"three file cards", {board::Kind::File{"a"}, board::Kind::File{"b"}, board::Kind::File{"c"}}, {0, 88, 176}});
    // The centres move down by a card height plus 12. Three file cards give 76 + 12 = 88 per step;
    // after a video card it is 180 + 12 = 192. It is not measured between edges, which would give
    // 90 + 12 + 38 = 140.
    cases.push_back({"video link, then a file", {board::Kind::Link{"https://www.youtube.com/watch?v=dQw4w9WgXcQ", ""}, board::Kind::File{"a"}}, {0, 192}});
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        board().items.clear();
        const auto ids = app->add_cards(c.kinds, corner(), {600, 450});
        ASSERT_EQ(ids.size(), c.centres_y.size());
        for (std::size_t k = 0; k < ids.size(); ++k) EXPECT_VEC_NEAR(centre(item(ids[k])), (board::Vec2{500, 400 + c.centres_y[k]}));
        EXPECT_EQ(std::set<std::uint64_t>(ids.begin(), ids.end()), selection());
    }
}

TEST_F(ImportTest, TheSkipFlagIsOneShot) {
    board().items.push_back(support::note(50, "picked").at({500, 0}));
    selection() = {50};
    // Even a call with no cards uses up the flag, so it cannot leak into a later, unrelated call.
    // The empty call changes neither the selection nor the undo stack.
    skip_card_checkpoint() = true;
    EXPECT_TRUE(app->add_cards({}, corner(), {600, 450}).empty());
    EXPECT_FALSE(skip_card_checkpoint());
    EXPECT_TRUE(undo_stack().empty());
    EXPECT_EQ(selection(), std::set<std::uint64_t>{50});

    skip_card_checkpoint() = true;
    // With the flag set, the cards count as part of the step before: no checkpoint is made, and
    // they are added to the selection rather than replacing it.
    const auto joined = app->add_cards({board::Kind::File{"a"}}, corner(), {600, 450});
    EXPECT_TRUE(undo_stack().empty());
    EXPECT_EQ(selection(), (std::set<std::uint64_t>{50, joined[0]}));

    // The flag is gone by now, so this call makes its own step and its card becomes the whole
    // selection.
    app->add_cards({board::Kind::File{"b"}}, corner(), {600, 450});
    EXPECT_EQ(undo_stack().size(), 1u);
    EXPECT_EQ(selection().size(), 1u);
}

TEST_F(ImportTest, FileKindsOfPaths) {
    fs::create_directories(tmp / "real folder");
    fs::create_directory_symlink(tmp / "real folder", tmp / "link");
    write(tmp / "file.txt", "x");
    struct Case {
        fs::path path;
        std::string expected_path;
        bool folder;
    };
    // Existing paths are stored in canonical form, with links and ".." resolved, and the folder
    // flag describes the target of a link. A missing path cannot be resolved, so it is kept as
    // given and is not a folder.
    const Case cases[] = {
        {tmp / "link", fs::canonical(tmp / "real folder").string(), true},
        {tmp / "real folder" / ".." / "file.txt", fs::canonical(tmp / "file.txt").string(), false},
        {tmp / "missing", (tmp / "missing").string(), false},
    };
    for (const auto& c : cases) {
        const auto kind = app::cards::file_kind(c.path);
        ASSERT_TRUE(kind.is<board::Kind::File>());
        EXPECT_EQ(kind.get<board::Kind::File>()->path, c.expected_path);
        EXPECT_EQ(kind.get<board::Kind::File>()->folder, c.folder) << c.path;
    }
}

TEST_F(ImportTest, NotesAndSlotsOpenIntoEditing) {
    app->add_note(corner(), {600, 450});
    ASSERT_EQ(board().items.size(), 1u);
    const auto& n = board().items[0];
    // A note has its top left corner at the point, while a slot is centred on it: (500 - 160, 400
    // - 120) gives (340, 280) below.
    EXPECT_EQ(n.pos, (board::Vec2{500, 400}));
    EXPECT_EQ(n.size, (board::Vec2{260, 47.4f}));
    EXPECT_EQ(editing(), n.id);
    EXPECT_TRUE(edit_focus());
    EXPECT_EQ(selection(), std::set<std::uint64_t>{n.id});

    app->add_placeholder(corner(), {600, 450});  // ends the blank note's edit first
    ASSERT_EQ(board().items.size(), 1u);
    const auto& s = board().items[0];
    EXPECT_TRUE(s.kind.is<board::Kind::Placeholder>());
    EXPECT_EQ(s.pos, (board::Vec2{340, 280}));
    EXPECT_EQ(s.size, (board::Vec2{320, 240}));
    EXPECT_EQ(editing(), s.id);
    // one step, and undoing it leaves no blank note behind
    ASSERT_EQ(undo_stack().size(), 1u);
    app->finish_edit();
    app->undo();
    EXPECT_TRUE(board().items.empty());
}

// Ending the edit of a new note that is still blank removes both the note and its checkpoint;
// otherwise undo would have a step with nothing to show.
TEST_F(ImportTest, ABlankNewNoteLeavesNoTrace) {
    board().items.push_back(support::note(50, "kept").at({500, 0}));
    board().next_id = 51;
    app->add_note(corner(), {600, 450});
    app->finish_edit();
    ASSERT_EQ(board().items.size(), 1u);
    EXPECT_EQ(board().items[0].id, 50u);
    EXPECT_TRUE(undo_stack().empty());
}

// Pictures landing while a new note is still blank mark the board, and the autosave runs before
// the edit ends: the note is written only once it has text, so a crash meanwhile leaves no blank
// note on disk. A note that was there before is written even when its edit has emptied it.
TEST_F(ImportTest, SavesLeaveOutANewNoteWhileItIsBlank) {
    place(support::note(50, "kept").at({500, 0}));
    // Runs a frame at the given time, waits for the write to finish and reads the file back, so
    // the checks see what is on disk and not the board in memory. It returns the number of items
    // and the text of the notes by id. The calls below use rising times, so each one can trigger a
    // new save.
    const auto autosaved = [&](std::chrono::milliseconds at) {
        frame(at);
        settle_board_io(at);
        auto doc = board::read_document(read(root / "board.json"));
        EXPECT_TRUE(doc) << doc.error();
        std::map<std::uint64_t, std::string> notes;
        for (const auto& i : doc ? doc->items : std::vector<board::Item>{})
            if (const auto* n = i.kind.get<board::Kind::Note>()) notes[i.id] = n->text;
        return std::pair{doc ? doc->items.size() : 0u, notes};
    };
    // Writes straight into the item, past the normal typing path, so it has to mark the board
    // itself; without that the autosave would have no reason to run.
    const auto type = [&](std::uint64_t id, std::string text) {
        for (auto& i : board().items)
            if (i.id == id) i.kind.get<board::Kind::Note>()->text = std::move(text);
        app->mark_dirty();
    };

    app->add_note(corner(), {600, 450});
    const std::uint64_t id = *editing();
    std::vector<app::PictureEntry> list;
    list.push_back(entry(gif(100, 80)));
    ASSERT_EQ(import(std::move(list), {300, 200}), 1u);
    // The import must not end the running edit, or the blank note would be removed and the case
    // under test would not arise.
    ASSERT_EQ(editing(), id);
    ASSERT_EQ(board().items.size(), 3u);
    const std::map<std::uint64_t, std::string> before{{50, "kept"}};
    // Three items in memory, two on disk: the kept note and the picture.
    EXPECT_EQ(autosaved(1s), std::pair(std::size_t(2), before));
    // A single space still counts as blank, so the note stays out of the file.
    type(id, " ");
    EXPECT_EQ(autosaved(2s), std::pair(std::size_t(2), before));

    type(id, "a");
    const std::map<std::uint64_t, std::string> typed{{50, "kept"}, {id, "a"}};
    EXPECT_EQ(autosaved(3s), std::pair(std::size_t(3), typed));

    app->begin_edit(50);
    // Note 50 existed before its edit began, so leaving it out while it is empty would lose a
    // saved card. It is written with empty text.
    type(50, "");
    const std::map<std::uint64_t, std::string> emptied{{50, ""}, {id, "a"}};
    EXPECT_EQ(autosaved(4s), std::pair(std::size_t(3), emptied));
}
