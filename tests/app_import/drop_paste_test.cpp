// The file tests, the folder walk, dropping and pasting.
#include "support.hpp"
#include "support/clipboard.hpp"
#include "support/gate.hpp"

#include "board/document.hpp"
#include "image/codec.hpp"

#include <sys/stat.h>

#include <chrono>
#include <future>
#include <thread>

using namespace importtest;

namespace {

void write_bytes(const fs::path& p, const std::vector<std::uint8_t>& b) { write(p, as_text(b)); }

std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

using support::FakeClipboard;

std::size_t count_kind(const std::vector<board::Item>& items, std::size_t index) {
    return std::size_t(std::count_if(items.begin(), items.end(), [&](const board::Item& i) { return i.kind.index() == index; }));
}
constexpr std::size_t image_kind = 0, file_kind = 5, link_kind = 7;

}  // namespace

// ---- File tests -----------------------------------------------------------------------------------

TEST_F(ImportTest, PictureSignaturesWithMasks) {
    struct Case {
        std::string head;
        bool picture;
    };
    using namespace std::string_literals;
    const Case cases[] = {
        {"\x89PNG\r\n\x1a\n rest"s, true},
        {"\x89PNG\r\n\x1a"s, false},  // one byte short
        {"\xff\xd8\xff\xe0"s, true},
        {"GIF87a"s, true},
        {"GIF88a"s, false},
        {"RIFF\x12\x34\x56\x78WEBPVP8 "s, true},  // any length bytes
        {"RIFF\x12\x34\x56\x78WAVEfmt "s, false},
        {"MM\0*"s, true},
        {"II*\0"s, true},
        {"II\0*"s, false},
        {"DDS |"s, true},
        {"BM"s, true},
        {"\0\0\1\0"s, true},
        {"#?RADIANCE\n"s, true},
        {"\0\0\0\x1c" "ftypavif"s, true},  // any two bytes after the zeros
        {"\0\1\0\x1c" "ftypavif"s, false},  // but those two must be zero
        {"\0\0\0\x1c" "ftypheic"s, false},
        {"v/1\x01"s, true},
        {"qoif"s, true},
        {"P1"s, true},
        {"P7"s, true},
        {"P8"s, false},
        {"P0"s, false},
        {"farbfeld"s, true},
        {"%PDF-1.7"s, false},
        {""s, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        const fs::path p = tmp / ("f" + std::to_string(n++));
        write(p, c.head);
        EXPECT_EQ(app::looks_like_picture(p), c.picture) << testing::PrintToString(c.head);
    }
}

TEST_F(ImportTest, OnlyRegularFilesAreOpened) {
    write(tmp / "real.png", "\x89PNG\r\n\x1a\n");
    write(tmp / "doc.pdf", "%PDF-1.4\n");
    fs::create_directory_symlink(tmp, tmp / "dir-link");
    fs::create_symlink(tmp / "real.png", tmp / "link.png");
    ASSERT_EQ(::mkfifo((tmp / "pipe.png").c_str(), 0600), 0);
    // A FIFO with no writer would hold an ordinary open() forever: run the checks aside.
    auto checks = std::async(std::launch::async, [&] {
        return std::vector<bool>{app::looks_like_picture(tmp / "pipe.png"), app::pdfs::is_pdf_file(tmp / "pipe.png"),
                                 app::read_regular_file(tmp / "pipe.png").ok(), app::looks_like_picture("/dev/zero"),
                                 app::looks_like_picture(tmp / "dir-link"), app::looks_like_picture(tmp / "link.png"),
                                 app::pdfs::is_pdf_file(tmp / "doc.pdf"), app::pdfs::is_pdf_file(tmp / "real.png"),
                                 app::looks_like_picture(tmp / "missing.png")};
    });
    ASSERT_EQ(checks.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "blocked on a FIFO";
    EXPECT_EQ(checks.get(), (std::vector<bool>{false, false, false, false, false, true, true, false, false}));
}

TEST_F(ImportTest, FolderWalkOrderDepthAndDotNames) {
    const fs::path top = tmp / "top";
    const auto png = bytes_of("\x89PNG\r\n\x1a\n");
    for (const char* rel : {"b.png", "a.png", "sub/c.png", "sub/deeper/d.png", "sub/deeper/three/e.png",
                            "sub/deeper/three/four/f.png", ".hidden/g.png", ".h.png", "z/.x.png", "notes.txt"})
        write_bytes(top / rel, rel == std::string("notes.txt") ? bytes_of("text") : png);
    std::vector<fs::path> found;
    app::pictures_in::walk(top, 0, found);
    const std::vector<fs::path> expected = {top / "a.png", top / "b.png", top / "sub/c.png", top / "sub/deeper/d.png",
                                            top / "sub/deeper/three/e.png"};
    EXPECT_EQ(found, expected);

    std::vector<fs::path> none;
    app::pictures_in::walk(tmp / "no such folder", 0, none);
    EXPECT_TRUE(none.empty());
}

TEST_F(ImportTest, FolderWalkStopsAt500OverAllLevels) {
    const fs::path top = tmp / "many";
    const auto png = bytes_of("\x89PNG\r\n\x1a\n");
    // 300 in "a" (walked first), 500 in "b": the walk ends 200 files into "b"
    for (int k = 0; k < 300; ++k) write_bytes(top / "a" / ("p" + std::to_string(1000 + k) + ".png"), png);
    for (int k = 0; k < 500; ++k) write_bytes(top / "b" / ("p" + std::to_string(1000 + k) + ".png"), png);
    std::vector<fs::path> found;
    app::pictures_in::walk(top, 0, found);
    ASSERT_EQ(found.size(), 500u);
    EXPECT_EQ(found.front(), top / "a" / "p1000.png");
    EXPECT_EQ(found.back(), top / "b" / "p1199.png");
}

// ---- Drop -----------------------------------------------------------------------------------------

TEST_F(ImportTest, DroppedFolderIsImportedAndArranged) {
    const fs::path folder = tmp / "Trip photos";
    for (std::uint8_t k = 0; k < 3; ++k) write_bytes(folder / ("p" + std::to_string(k) + ".gif"), gif(100, 50, k));
    write_bytes(folder / ".thumbs" / "t.gif", gif(10, 10, 9));
    app->drop_files(canvas, {folder}, {600, 450});
    settle_imports();
    ASSERT_EQ(board().items.size(), 3u);
    EXPECT_EQ(count_kind(board().items, image_kind), 3u);
    EXPECT_EQ(toast(), "Added 3 pictures from “Trip photos”");
    EXPECT_EQ(selection().size(), 3u);
    // arranged into rows: no two pictures overlap any more
    const auto& it = board().items;
    for (std::size_t a = 0; a < it.size(); ++a)
        for (std::size_t b = a + 1; b < it.size(); ++b)
            EXPECT_TRUE(it[a].pos.x + it[a].size.x <= it[b].pos.x || it[b].pos.x + it[b].size.x <= it[a].pos.x ||
                        it[a].pos.y + it[a].size.y <= it[b].pos.y || it[b].pos.y + it[b].size.y <= it[a].pos.y);
}

TEST_F(ImportTest, DroppedFoldersWithOneOrNoPicture) {
    write_bytes(tmp / "one" / "only.gif", gif(100, 50));
    write(tmp / "none" / "readme.txt", "x");
    app->drop_files(canvas, {tmp / "one"}, {600, 450});
    settle_imports();
    ASSERT_EQ(board().items.size(), 1u);
    EXPECT_VEC_NEAR(centre(board().items[0]), (board::Vec2{500, 400}));  // not moved by an arrangement
    EXPECT_EQ(toast(), "Added 1 pictures from “one”");

    app->drop_files(canvas, {tmp / "none"}, {600, 450});
    settle_imports();
    ASSERT_EQ(board().items.size(), 2u);
    const auto* card = board().items[1].kind.get<board::Kind::File>();
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->folder);
}

// A dropped picture file larger than any picture is left out by its size, unread, and says so on
// standard error; the rest of the drop lands.
TEST_F(ImportTest, ADroppedPictureLargerThanAnyIsNotRead) {
    write_bytes(tmp / "pic.gif", gif(100, 100));
    support::write_sparse(tmp / "huge.png", std::uintmax_t(2) << 30, "\x89PNG\r\n\x1a\n");
    const std::uint64_t before = support::bytes_read_so_far();
    testing::internal::CaptureStderr();
    app->drop_files(canvas, {tmp / "huge.png", tmp / "pic.gif"}, {600, 450});
    settle_imports();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_LT(support::bytes_read_so_far() - before, 64u << 20);
    EXPECT_NE(err.find("huge.png: it's too big"), std::string::npos) << err;
    ASSERT_EQ(board().items.size(), 1u);
    EXPECT_EQ(board().items[0].file, board::content_name(gif(100, 100), "gif"));
}

TEST_F(ImportTest, DroppedFilesAreSortedAndShareOneStep) {
    write_bytes(tmp / "pic.gif", gif(100, 100));
    write(tmp / "notes.txt", "words");
    write(tmp / "doc.pdf", "%PDF-1.4\n");
    ASSERT_EQ(::mkfifo((tmp / "pipe").c_str(), 0600), 0);
    write(tmp / "first.quillmere", "PK");
    write(tmp / "later.QUILLMERE", "PK");
    app->drop_files(canvas, {tmp / "first.quillmere", tmp / "notes.txt", tmp / "pic.gif", tmp / "pipe",
                             tmp / "later.QUILLMERE", tmp / "doc.pdf"},
                    {600, 450});
    settle_imports();

    // the PDF has its pages drawn in the background instead of becoming a card; only the later
    // board file is opened, after the rest; this one does not unpack, so the board stays with
    // what the drop placed
    EXPECT_EQ(pending_pdfs(), 1u);
    // the board file is unpacked beside the window: its answer is taken in as a frame begins,
    // before the PDF's, which may follow in the same frame and say something else
    app->board_io.wait_idle();
    app->take_board_io();
    ASSERT_TRUE(toast_slot());
    EXPECT_TRUE(toast_slot()->text.starts_with("Couldn't open that board file: ")) << toast_slot()->text;
    ASSERT_EQ(board().items.size(), 3u);
    const auto& pic = board().items[0];
    EXPECT_TRUE(pic.kind.is<board::Kind::Image>());
    EXPECT_VEC_NEAR(centre(pic), (board::Vec2{500, 400}));
    EXPECT_EQ(pic.file, board::content_name(gif(100, 100), "gif"));
    // the other files stack 40 points below the drop point, in the order dropped
    std::vector<std::string> names;
    for (std::size_t k = 1; k < 3; ++k) {
        const auto* f = board().items[k].kind.get<board::Kind::File>();
        ASSERT_NE(f, nullptr);
        names.push_back(fs::path(f->path).filename().string());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"notes.txt", "pipe"}));
    EXPECT_VEC_NEAR(centre(board().items[1]), (board::Vec2{500, 440}));
    EXPECT_EQ(selection().size(), 3u);
    ASSERT_EQ(undo_stack().size(), 1u);
    app->undo();
    EXPECT_TRUE(board().items.empty());
}

TEST_F(ImportTest, AFrameWithDroppedFilesStoresAndSavesThem) {
    frame(0s);
    write_bytes(tmp / "photo.gif", gif(640, 480, 5));
    app::Input in;
    in.dropped = {tmp / "photo.gif"};
    in.pointer = board::Vec2{300, 200};
    frame(10ms, in);
    settle_imports();
    ASSERT_EQ(board().items.size(), 1u);
    EXPECT_VEC_NEAR(centre(board().items[0]), (board::Vec2{300, 200}));  // at the pointer
    frame(1s);  // past the autosave delay
    settle_board_io(1s);
    const std::string name = board::content_name(gif(640, 480, 5), "gif");
    EXPECT_TRUE(stored(name));
    EXPECT_NE(read(root / "board.json").find(name), std::string::npos);
}

TEST_F(ImportTest, ADropOutsideTheCanvasLandsInItsCentre) {
    frame(0s);
    write_bytes(tmp / "photo.gif", gif(64, 48));
    app::Input in;
    in.dropped = {tmp / "photo.gif"};
    in.pointer = board::Vec2{5000, 200};
    frame(10ms, in);
    settle_imports();
    ASSERT_EQ(board().items.size(), 1u);
    EXPECT_VEC_NEAR(centre(board().items[0]), (board::Vec2{640, 400}));
}

// ---- Paste ----------------------------------------------------------------------------------------

class PasteTest : public ImportTest {
protected:
    void SetUp() override {
        ImportTest::SetUp();
        auto c = std::make_unique<FakeClipboard>();
        clip = c.get();
        clipboard() = std::move(c);
    }
    // A clipboard picture is made ready on the job pool and imported by a later frame.
    void paste(std::optional<std::string> text, board::Vec2 point) {
        app->paste(canvas, std::move(text), point);
        paste_settle();
        settle_imports();
    }
    void paste_settle() {
        for (int i = 0; i < 2000 && app->imports.pastes.pending.total() > 0; ++i) {
            frame(10ms);
            if (app->imports.pastes.pending.total() > 0) std::this_thread::sleep_for(5ms);
        }
        ASSERT_EQ(app->imports.pastes.pending.total(), 0u);
        settle_imports();
    }
    FakeClipboard* clip = nullptr;
};

TEST_F(PasteTest, APictureOnTheClipboardWinsAndIsStoredAsPng) {
    image::Image pic(3, 2);
    pic.pixels[0] = 255;
    pic.pixels.push_back(7);  // longer than needed: the extra bytes are cut
    clip->held_picture = pic;
    clip->held_text = "https://example.com/";
    paste(std::string("hello"), {600, 450});
    ASSERT_EQ(board().items.size(), 1u);
    const auto& it = board().items[0];
    EXPECT_TRUE(it.file.ends_with(".png"));
    auto decoded = image::decode_file(root / "images" / it.file);
    ASSERT_TRUE(decoded) << decoded.error();
    pic.pixels.pop_back();
    EXPECT_EQ(*decoded, pic);
}

// What a clipboard picture is stored as: PNG bytes exactly as offered; other formats and rows
// as a PNG of the same pixels; nothing usable gives none, and the paste goes on with the text.
TEST(PastedPicture, PngOfEachForm) {
    image::Image opaque(40, 30), clear(5, 4);
    for (std::size_t k = 0; k < opaque.pixels.size(); ++k) opaque.pixels[k] = (k % 4 == 3) ? 255 : std::uint8_t(k * 7);
    for (std::size_t k = 0; k < clear.pixels.size(); ++k) clear.pixels[k] = std::uint8_t(k * 11);
    const auto png = *image::encode_png(opaque);
    const auto jpeg = *image::encode_jpeg(opaque, 90);
    image::Image longer = clear;
    longer.pixels.push_back(9);
    image::Image shorter = clear;
    shorter.pixels.resize(10);
    struct Case {
        const char* what;
        app::ClipboardPicture picture;
        std::optional<image::Image> pixels;  // what the PNG decodes to; none: no PNG
    };
    const Case cases[] = {
        {"PNG bytes", {png, std::nullopt}, opaque},
        {"JPEG bytes", {jpeg, std::nullopt}, image::decode(jpeg).value()},
        {"opaque rows", {{}, opaque}, opaque},
        {"rows with alpha", {{}, clear}, clear},
        {"longer rows are cut", {{}, longer}, clear},
        {"short rows", {{}, shorter}, std::nullopt},
        {"empty rows", {{}, image::Image()}, std::nullopt},
        {"bytes of no picture", {bytes_of("not a picture at all"), std::nullopt}, std::nullopt},
        {"a PNG cut in its header", {std::vector<std::uint8_t>(png.begin(), png.begin() + 12), std::nullopt}, std::nullopt},
        {"nothing", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto out = app::pasting::png_of(c.picture);
        ASSERT_EQ(out.has_value(), c.pixels.has_value());
        if (!out) continue;
        EXPECT_EQ(image::detect(*out), image::Format::Png);
        EXPECT_EQ(image::decode(*out).value(), *c.pixels);
    }
    EXPECT_EQ(app::pasting::png_of({png, std::nullopt}), png);  // taken as it is, not encoded again
}

TEST_F(PasteTest, PngBytesOnTheClipboardAreStoredAsTheyCame) {
    image::Image pic(6, 4);
    for (std::size_t k = 0; k < pic.pixels.size(); ++k) pic.pixels[k] = std::uint8_t(k * 5 + 1);
    clip->held_file = *image::encode_png(pic);
    paste(std::nullopt, {600, 450});
    ASSERT_EQ(board().items.size(), 1u);
    EXPECT_EQ(board().items[0].size, (board::Vec2{6, 4}));
    EXPECT_EQ(apptest::read(root / "images" / board().items[0].file), as_text(clip->held_file));
}

// The window goes on while the picture is on its way: frames run, the board is untouched, and
// the picture lands once it has come.
TEST_F(PasteTest, APictureStillOnItsWayKeepsTheWindowGoing) {
    clip->held_file = *image::encode_png(image::Image(8, 8));
    clip->answer_later = true;
    app->paste(canvas, std::nullopt, {600, 450});
    EXPECT_EQ(app->imports.pastes.pending.total(), 1u);
    for (int i = 0; i < 3; ++i) frame(10ms * i);
    EXPECT_TRUE(board().items.empty());
    clip->answer();
    paste_settle();
    ASSERT_EQ(board().items.size(), 1u);
    EXPECT_EQ(selection(), (std::set<std::uint64_t>{board().items[0].id}));
}

// A paste still on its way when another board is asked for lands on the board it was made on
// (as a picture, or as the fallback text's picture), which is saved with it; only then does the
// other board open. A drop made while the switch waits goes to the board the window goes to.
TEST_F(PasteTest, APasteOnItsWayLandsOnItsBoardBeforeASwitchGoes) {
    const fs::path shot = tmp / "shot.gif";
    write_bytes(shot, gif(50, 40));
    write_bytes(tmp / "later.gif", gif(30, 30));
    struct Case {
        const char* what;
        std::vector<std::uint8_t> offered;
    };
    const Case cases[] = {
        {"a picture", *image::encode_png(image::Image(8, 8))},
        {"an unusable picture, with a path as text", bytes_of("GIF89a but cut")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(tmp / "other");
        app->switch_board(root);
        switch_finished(0s);
        board().items.clear();
        app->mark_dirty();
        clip->held_file = c.offered;
        clip->held_text = shot.string();
        clip->answer_later = true;
        app->paste(canvas, std::nullopt, {600, 450});
        app->switch_board(tmp / "other");
        frame(10ms);
        EXPECT_EQ(toast(), "Adding pictures…");
        app::Input drop;
        drop.dropped = {tmp / "later.gif"};
        drop.pointer = board::Vec2{300, 200};
        frame(20ms, drop);
        EXPECT_EQ(app->session.store.root, root);
        EXPECT_TRUE(board().items.empty());

        clip->answer();
        switch_finished(1s);
        settle_imports();
        ASSERT_EQ(app->session.store.root, tmp / "other");
        ASSERT_EQ(board().items.size(), 1u);  // the drop made while the switch waited
        EXPECT_EQ(read(tmp / "other" / "images" / board().items[0].file), read(tmp / "later.gif"));

        const auto left = board::read_document(read(root / "board.json"));
        ASSERT_TRUE(left) << left.error();
        ASSERT_EQ(left->items.size(), 1u);
        EXPECT_TRUE(fs::is_regular_file(root / "images" / left->items[0].file));
    }
}

// What a paste asks for once it knows what the clipboard offers: the picture when one is offered,
// and the text, kept for a picture that turns out unusable, unless the paste was given a text.
TEST(PasteWith, PictureFirstAndTheGivenTextWins) {
    struct Case {
        const char* what;
        app::ClipboardOffer offer;
        bool text_given;
        bool picture, text;
    };
    const Case cases[] = {
        {"a picture and text", {.picture = true, .picture_type = "image/png", .text = true}, false, true, true},
        {"a picture and text, a text given", {.picture = true, .picture_type = "image/png", .text = true}, true, true, false},
        {"a picture alone", {.picture = true}, false, true, false},
        {"text alone", {.text = true}, false, false, true},
        {"files alone", {.files = true}, false, false, true},
        {"text, a text given", {.text = true, .files = true}, true, false, false},
        {"nothing: a clipboard given up on", {}, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto with = app::pasting::paste_with(c.offer, c.text_given);
        EXPECT_EQ(with.picture, c.picture);
        EXPECT_EQ(with.text, c.text);
    }
}

// A program holding the clipboard that never answers: the frames go on, waking by themselves
// until the give-up, then the paste finds an empty clipboard; an answer after that is dropped.
TEST_F(PasteTest, AClipboardThatNeverAnswersIsGivenUpOnAsEmpty) {
    frame(0ms);
    toast_slot().reset();
    clip->offer_later = true;
    clip->held_picture = image::Image(8, 8);
    app->paste(canvas, std::nullopt, {600, 450});
    EXPECT_EQ(app->imports.pastes.pending.total(), 1u);
    const auto waiting = frame(1000ms);
    ASSERT_TRUE(waiting.repaint_after);
    EXPECT_LE(*waiting.repaint_after, app::pasting::give_up - 1000ms);
    EXPECT_FALSE(toast_slot());
    EXPECT_EQ(app->imports.pastes.pending.total(), 1u);  // a close or a switch waits for it meanwhile

    frame(app::pasting::give_up);
    EXPECT_EQ(toast(), "Clipboard has no image");
    EXPECT_EQ(app->imports.pastes.pending.total(), 0u);
    clip->answer_offer();
    frame(app::pasting::give_up + 10ms);
    settle_imports();
    EXPECT_TRUE(board().items.empty());
}

// An answer that comes in a later frame, before the give-up, is taken then: here the path of a
// picture copied in a file manager.
TEST_F(PasteTest, AnAnswerInALaterFrameIsTaken) {
    write_bytes(tmp / "a.gif", gif(30, 20));
    clip->offer_later = true;
    clip->held_text = (tmp / "a.gif").string();
    app->paste(canvas, std::nullopt, {600, 450});
    frame(10ms);
    EXPECT_TRUE(board().items.empty());
    clip->answer_offer();
    frame(20ms);
    settle_imports();
    EXPECT_EQ(count_kind(board().items, image_kind), 1u);
    EXPECT_EQ(app->imports.pastes.pending.total(), 0u);
}

// A program holding the clipboard that says it offers a picture and never sends it (nor, in
// some cases, its text): the paste waits for it no longer than for the offer, then goes on as
// with an unusable picture; what comes after that adds nothing.
TEST_F(PasteTest, AnOfferedPictureThatNeverComesIsGivenUpOn) {
    write_bytes(tmp / "a.gif", gif(30, 20));
    struct Case {
        const char* what;
        std::optional<std::string> text;  // on the clipboard
        bool text_comes;
        std::size_t images;
        std::string toast;
    };
    const Case cases[] = {
        {"no text", std::nullopt, false, 0, "Clipboard has no image"},
        {"a text that never comes either", "hello", false, 0, "Clipboard has no image"},
        {"a path as text, which comes", (tmp / "a.gif").string(), true, 1, ""},
    };
    auto at = 0ms;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        at += 10s;
        board().items.clear();
        frame(at);
        toast_slot().reset();
        clip->held_file = *image::encode_png(image::Image(8, 8));
        clip->held_text = c.text;
        clip->answer_later = true;
        clip->text_later = !c.text_comes;
        app->paste(canvas, std::nullopt, {600, 450});
        const auto waiting = frame(at + 1000ms);
        ASSERT_TRUE(waiting.repaint_after);
        EXPECT_LE(*waiting.repaint_after, app::pasting::give_up - 1000ms);
        EXPECT_FALSE(toast_slot());
        EXPECT_EQ(app->imports.pastes.pending.total(), 1u);  // a close or a switch waits for it meanwhile

        frame(at + app::pasting::give_up);
        EXPECT_EQ(app->imports.pastes.pending.total(), 0u);
        settle_imports();
        EXPECT_EQ(count_kind(board().items, image_kind), c.images);
        EXPECT_EQ(toast(), c.toast);

        clip->answer();
        clip->answer_text();
        frame(at + app::pasting::give_up + 10ms);
        settle_imports();
        EXPECT_EQ(board().items.size(), c.images);
        EXPECT_EQ(app->imports.pastes.pending.total(), 0u);
    }
}

// A switch, then a close, made while an offered picture never comes: each waits no longer than
// the paste does, and goes on once it has given the picture up.
TEST_F(PasteTest, AnOfferedPictureThatNeverComesHoldsASwitchOrACloseOnlyUntilTheGiveUp) {
    clip->held_file = *image::encode_png(image::Image(8, 8));
    clip->answer_later = true;
    frame(0ms);
    app->paste(canvas, std::nullopt, {600, 450});
    app->switch_board(tmp / "other");
    frame(100ms);
    EXPECT_EQ(toast(), "Adding pictures…");
    EXPECT_EQ(app->session.store.root, root);
    frame(app::pasting::give_up);
    ASSERT_EQ(app->imports.pastes.pending.total(), 0u);
    switch_finished(app::pasting::give_up);
    EXPECT_EQ(app->session.store.root, tmp / "other");

    frame(10s);
    app->paste(canvas, std::nullopt, {600, 450});
    EXPECT_FALSE(close_at(10s + 100ms).close);
    EXPECT_EQ(toast(), "Adding pictures…");
    frame(10s + app::pasting::give_up);
    ASSERT_EQ(app->imports.pastes.pending.total(), 0u);
    close_finished(10s + app::pasting::give_up);
    EXPECT_TRUE(board().items.empty());
}

// One paste asks once what the clipboard offers; the moment the offer comes, before any frame,
// it asks for the picture in the format offered and for the text beside it. The picture lands
// as soon as it is ready: a text that never comes holds up nothing.
TEST_F(PasteTest, OnePasteAsksOnceWhatIsOfferedThenForThePictureAndTheTextAtOnce) {
    clip->held_file = *image::encode_png(image::Image(8, 8));
    clip->held_type = "image/webp";  // what the other program named it
    clip->held_text = "hello";
    clip->offer_later = true;
    clip->text_later = true;
    app->paste(canvas, std::nullopt, {600, 450});
    EXPECT_TRUE(clip->pictures_asked.empty());
    clip->answer_offer();
    EXPECT_EQ(clip->pictures_asked, std::vector<std::string>{"image/webp"});
    EXPECT_EQ(clip->texts_asked, 1);

    paste_settle();
    EXPECT_EQ(count_kind(board().items, image_kind), 1u);
    EXPECT_EQ(clip->offers_asked, 1);
    EXPECT_EQ(clip->pictures_asked.size(), 1u);
    EXPECT_EQ(clip->texts_asked, 1);
    clip->answer_text();
    frame(20ms);
    settle_imports();
    EXPECT_EQ(board().items.size(), 1u);
}

// A clipboard picture that turns out unusable goes on with the text, as a paste with no picture.
TEST_F(PasteTest, AnUnusablePictureFallsThroughToTheText) {
    clip->held_file = bytes_of("GIF89a but cut");
    paste(std::string("hello"), {600, 450});
    EXPECT_TRUE(board().items.empty());
    EXPECT_EQ(toast(), "Clipboard has no image");
}

TEST_F(PasteTest, WhatTheTextTurnsInto) {
    write_bytes(tmp / "a.gif", gif(30, 20));
    write(tmp / "b.txt", "words");
    struct Case {
        const char* what;
        std::optional<image::Image> picture;  // on the clipboard
        std::optional<std::string> clip_text;
        std::optional<std::string> given;
        std::size_t images, files, links;
        std::string toast;
    };
    image::Image short_picture(4, 4);
    short_picture.pixels.resize(10);
    const std::string a = (tmp / "a.gif").string(), b = (tmp / "b.txt").string();
    const Case cases[] = {
        {"a word", std::nullopt, std::nullopt, "hello", 0, 0, 0, "Clipboard has no image"},
        {"nothing anywhere", std::nullopt, std::nullopt, std::nullopt, 0, 0, 0, "Clipboard has no image"},
        {"a file URL", std::nullopt, std::nullopt, "file://" + a, 1, 0, 0, ""},
        {"clipboard text when none is given", std::nullopt, "file://" + a + "\r\n", std::nullopt, 1, 0, 0, ""},
        {"given text wins over the clipboard's", std::nullopt, "hello", " " + a + " ", 1, 0, 0, ""},
        {"a short picture falls through to the text", short_picture, std::nullopt, a, 1, 0, 0, ""},
        {"missing lines are ignored", std::nullopt, std::nullopt, a + "\n" + (tmp / "gone.png").string() + "\n\n" + b, 1, 1, 0, ""},
        {"percent escapes are not decoded", std::nullopt, std::nullopt, (tmp / "a%2Egif").string(), 0, 0, 0, "Clipboard has no image"},
        {"a web link is fetched", std::nullopt, std::nullopt, "  HTTPS://example.com/page  ", 0, 0, 0, "Downloading picture…"},
        {"a video link", std::nullopt, std::nullopt, "https://youtu.be/dQw4w9WgXcQ?t=42", 0, 0, 1, ""},
        {"a link with a space inside", std::nullopt, std::nullopt, "https://example.com/a b", 0, 0, 0, "Clipboard has no image"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        board().items.clear();
        toast_slot().reset();
        clip->held_picture = c.picture;
        clip->held_text = c.clip_text;
        paste(c.given, {600, 450});
        EXPECT_EQ(count_kind(board().items, image_kind), c.images);
        EXPECT_EQ(count_kind(board().items, file_kind), c.files);
        EXPECT_EQ(count_kind(board().items, link_kind), c.links);
        EXPECT_EQ(toast(), c.toast);
    }
}

TEST_F(PasteTest, WebLinksAreFetchedAndVideoLinksAreVideoCards) {
    app->paste(canvas, std::string("  HTTPS://Example.com/Page  "), {600, 450});
    EXPECT_EQ(app_access::pending_fetches(*app), 1u);
    app->paste(canvas, std::string("https://www.youtube.com/watch?v=dQw4w9WgXcQ"), {600, 450});
    ASSERT_EQ(board().items.size(), 1u);
    EXPECT_EQ(board().items[0].kind.get<board::Kind::Link>()->url, "https://www.youtube.com/watch?v=dQw4w9WgXcQ");
    EXPECT_EQ(board().items[0].size, (board::Vec2{320, 180}));
    EXPECT_VEC_NEAR(centre(board().items[0]), (board::Vec2{500, 400}));
}

TEST_F(PasteTest, OneSelectedSlotTakesThePaste) {
    board().view = {{0, 0}, 1.0f};
    place(support::placeholder(7, "Hands").at({1000, 1000}).size({320, 240}));
    selection() = {7};
    clip->held_picture = image::Image(8, 8);
    paste(std::nullopt, {600, 450});  // the pointer is far from the slot
    ASSERT_EQ(board().items.size(), 1u);
    EXPECT_TRUE(board().items[0].kind.is<board::Kind::Image>());
    EXPECT_EQ(board().items[0].tags, std::vector<std::string>{"hands"});
    EXPECT_EQ(toast(), "Filled “Hands”");
}

// A drop and a paste made while a board is still opening wait for it, and land on it where they
// were made once it is there.
TEST_F(PasteTest, ADropAndAPasteWhileABoardOpensLandOnItOnceItIsThere) {
    open_threaded();
    auto held = std::make_unique<FakeClipboard>();
    clip = held.get();
    clipboard() = std::move(held);
    const fs::path other = tmp / "other";
    {
        auto s = board::Store::open(other);
        ASSERT_TRUE(s);
        board::Board b;
        b.items = {support::note(1, "there").at({0, 0})};
        b.next_id = 2;
        b.view = {{100, 50}, 2.0f};
        ASSERT_TRUE(s->save(b));
    }
    write_bytes(tmp / "photo.gif", gif(64, 48));
    clip->held_text = "https://youtu.be/dQw4w9WgXcQ";

    auto gate = std::make_shared<support::Gate>();
    app->board_io.after_saves([gate](bool) { gate->wait_open(); }, false);  // the load waits behind it
    app->switch_board(other);
    app::Input drop;
    drop.dropped = {tmp / "photo.gif"};
    drop.pointer = board::Vec2{300, 200};
    frame(10ms, drop);
    app::Input paste;
    paste.pointer = board::Vec2{500, 600};
    paste.keys.push_back({app::Key::V, app::Key::V, true, false, {.ctrl = true, .command = true}});
    frame(20ms, paste);
    ASSERT_TRUE(app->session.loading);

    gate->let_through();
    settle_board_io(30ms);
    settle_imports();
    ASSERT_EQ(board().items.size(), 3u);
    EXPECT_EQ(board().items[0].id, 1u);
    // at the board points under the screen points, in the view of the board that opened
    const auto& link = board().items[1];
    EXPECT_TRUE(link.kind.is<board::Kind::Link>());
    EXPECT_VEC_NEAR(centre(link), (board::Vec2{200, 275}));
    const auto& picture = board().items[2];
    EXPECT_TRUE(picture.kind.is<board::Kind::Image>());
    EXPECT_VEC_NEAR(centre(picture), (board::Vec2{100, 75}));
    EXPECT_TRUE(fs::exists(other / "images" / picture.file));
}

// ---- Keys and copying -----------------------------------------------------------------------------

TEST_F(PasteTest, KeysReachTheCommands) {
    frame(0s);
    auto press = [&](app::Key k, app::Modifiers mods) {
        app::Input in;
        in.pointer = board::Vec2{300, 200};
        in.keys.push_back(app::KeyEvent{k, k, true, false, mods});
        frame(10ms, in);
    };
    press(app::Key::N, {});
    ASSERT_EQ(board().items.size(), 1u);
    EXPECT_TRUE(board().items[0].kind.is<board::Kind::Note>());
    EXPECT_EQ(board().items[0].pos, (board::Vec2{300, 200}));
    app->finish_edit();  // the blank note goes

    press(app::Key::E, {});
    ASSERT_EQ(board().items.size(), 1u);
    EXPECT_TRUE(board().items[0].kind.is<board::Kind::Placeholder>());
    app->finish_edit();
    selection().clear();

    clip->held_text = "https://youtu.be/dQw4w9WgXcQ";
    press(app::Key::V, {.command = true});
    ASSERT_EQ(board().items.size(), 2u);
    EXPECT_TRUE(board().items[1].kind.is<board::Kind::Link>());
}

TEST_F(PasteTest, CopyingOnePicturePutsItOnTheClipboard) {
    image::Image pic(6, 4);
    for (std::size_t k = 0; k < pic.pixels.size(); ++k) pic.pixels[k] = std::uint8_t(k * 7);
    auto png = image::encode_png(pic);
    ASSERT_TRUE(png);
    auto name = store().import(*png, "png");
    ASSERT_TRUE(name);
    board::Item it;
    it.id = 5;
    it.file = *name;
    it.size = {6, 4};
    it.rotation = 1;  // copied as shown: turned
    board().items.push_back(it);

    // The picture is made on the pool; the loop's result step puts it on the clipboard.
    auto copy = [&] {
        app->copy_selection();
        for (int i = 0; i < 2000 && app->outputs.copying; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            app->take_exports();
        }
        ASSERT_FALSE(app->outputs.copying);
    };
    copy();
    EXPECT_EQ(toast(), "Select something to copy");
    EXPECT_FALSE(clip->held_picture);

    selection() = {5};
    copy();
    EXPECT_EQ(toast(), "Copied: paste it in any app");
    ASSERT_TRUE(clip->held_picture);
    EXPECT_EQ(*clip->held_picture, image::quarter_turns(pic, 1));
    // the PNG other programs get was made with the picture, on the pool
    auto offered = image::decode(clip->held_png);
    ASSERT_TRUE(offered) << offered.error();
    EXPECT_EQ(*offered, *clip->held_picture);

    clipboard().reset();
    copy();
    EXPECT_EQ(toast(), "Couldn't copy: no clipboard");
}

TEST_F(ImportTest, RegularFilesReadWhole) {
    for (std::size_t size : {std::size_t(0), std::size_t(1), std::size_t(65536), std::size_t(65537), std::size_t(300001)}) {
        std::string data(size, '\0');
        for (std::size_t k = 0; k < size; ++k) data[k] = char(k * 31 + 7);
        const fs::path p = tmp / ("r" + std::to_string(size));
        write(p, data);
        auto got = app::read_regular_file(p);
        ASSERT_TRUE(got) << got.error();
        EXPECT_EQ(std::string(got->begin(), got->end()), data) << size;
        EXPECT_TRUE(app::read_regular_file(p, size)) << size;
        if (size > 0) {
            EXPECT_EQ(app::read_regular_file(p, size - 1).error(), "it's too big") << size;
        }
    }
    // a file whose size the system does not know in advance still reads to its end
    auto status = app::read_regular_file("/proc/self/status");
    ASSERT_TRUE(status) << status.error();
    EXPECT_NE(std::string(status->begin(), status->end()).find("Name:"), std::string::npos);
    EXPECT_FALSE(app::read_regular_file(tmp / "missing").ok());
    EXPECT_FALSE(app::read_regular_file(tmp).ok());
}
