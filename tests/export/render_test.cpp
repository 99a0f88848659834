// The board picture export: frame and scale, drawing order, card faces, watermark, the job's
// file name and file, and boards whose bounds cannot be drawn.
#include "board/card_face.hpp"
#include "export/faces.hpp"
#include "export/render.hpp"
#include "export/shown.hpp"
#include "image/codec.hpp"
#include "support/files.hpp"
#include "support/items.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

namespace fs = std::filesystem;

namespace {

using board::Kind;
using exports::PixelRect;

// Renders boards built in memory and checks the picture at chosen pixels, from the frame of a
// whole board down to single card faces, watermarks, time stamps and the written file. Tests on
// the Export fixture put PNGs into an images folder of their own and hand that folder to the
// render or the job; the others draw straight onto a canvas or call a helper. A render sets the
// board's bounds 32 pixels in from the canvas edge, so at scale 1 a pixel is the board position
// minus the bounds' minimum plus 32. The built-in font is made on first use and then shared.
const exports::Font& font() {
    static const exports::Font f = exports::Font::builtin();
    return f;
}

board::Rgb rgb(const image::Image& img, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = img.px(x, y);
    return {p[0], p[1], p[2]};
}

// GoogleTest builds a fresh fixture for each test, so pictures written by one test are not in the
// folder of the next.
class Export : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(dir_ / "images"); }
    // Writes a PNG of one colour into the images folder and returns its name, so the call's result
    // can go straight into an item's file. An alpha below 255 gives a see-through picture.
    std::string picture(const std::string& name, std::uint32_t w, std::uint32_t h, board::Rgb c,
                        std::uint8_t alpha = 255) {
        image::Image img(w, h);
        for (std::size_t i = 0; i < img.pixels.size(); i += 4) {
            img.pixels[i] = c[0], img.pixels[i + 1] = c[1], img.pixels[i + 2] = c[2], img.pixels[i + 3] = alpha;
        }
        const auto png = image::encode_png(img).value();
        // The stream is a temporary, closed at the end of this statement, so the whole file is on
        // disk before a render opens it.
        std::ofstream(dir_ / "images" / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        return name;
    }
    fs::path images() const { return dir_ / "images"; }
    // Must stay declared before dir_, which is initialised from it; members are built in
    // declaration order.
    const support::TempDir temp_{"quillmere-export-"};
    const fs::path dir_ = temp_.path();
};

const board::Watermark none{"", board::WatermarkPosition::BottomRight, 0.6f, false};

TEST_F(Export, OneNoteGivesItsSizePlusTheMargin) {
    // The size is 100 + 2 * 32 by 50 + 2 * 32, and the far-off position drops out. The note
    // therefore fills columns 32 to 131 and rows 32 to 81, and the checks sit on both sides of its
    // first and last corner.
    const std::vector<board::Item> items{support::note(0, "").at({500, -700}).size({100, 50})};
    const auto img = exports::render(images(), items, none).value();
    EXPECT_EQ(img.width, 164u);
    EXPECT_EQ(img.height, 114u);
    EXPECT_EQ(rgb(img, 31, 31), exports::background);
    EXPECT_EQ(rgb(img, 32, 32), (board::Rgb{0xF7, 0xE2, 0x7C}));
    EXPECT_EQ(rgb(img, 131, 81), (board::Rgb{0xF7, 0xE2, 0x7C}));
    EXPECT_EQ(rgb(img, 132, 82), exports::background);
}

TEST_F(Export, LongSideIsCappedAt8192) {
    const std::vector<board::Item> items{support::note(0, "").size({20000, 1000})};
    const auto f = exports::frame_of(font(), items).value();
    // The margin counts towards the cap: 20000 + 64 = 20064 is scaled to 8192, a factor of about
    // 0.408, and the height follows as 1064 * 0.408 = 434.4, kept as 434.
    EXPECT_FLOAT_EQ(f.scale, 8192.0f / 20064.0f);
    EXPECT_EQ(f.width, 8192u);
    EXPECT_EQ(f.height, 434u);
}

TEST_F(Export, TwoLineCaptionExtendsTheBounds) {
    board::Item pic = support::picture().size({60, 40}).file("p.png");
    pic.caption = "  alpha beta  ";
    const auto lines = exports::caption_lines(font(), pic);
    ASSERT_EQ(lines.size(), 2u) << "caption should need two lines at width 60";
    const auto f = exports::frame_of(font(), std::vector{pic}).value();
    // min and max are the bounds in board units without the margin: 40 for the picture and 47 more
    // for the two caption lines beneath it.
    EXPECT_FLOAT_EQ(f.max.y - f.min.y, 40.0f + 47.0f);
    // captions of other kinds take no room
    board::Item note = support::note(0, "").size({60, 40});
    note.caption = pic.caption;
    EXPECT_FLOAT_EQ(exports::frame_of(font(), std::vector{note})->max.y, 40.0f);
}

TEST_F(Export, FramesAreDrawnUnderEverythingElse) {
    const std::string red = picture("red.png", 10, 10, {255, 0, 0});
    // The frame comes last in the list and encloses the picture, so drawing in list order would
    // lay its fill over the red. Pixel 32 + 20 is the middle of the picture, where the red must
    // come out unchanged.
    const std::vector<board::Item> items{support::picture().at({10, 10}).size({20, 20}).file(red),
                                         support::frame(0, "t").size({100, 100})};
    const auto img = exports::render(images(), items, none).value();
    EXPECT_EQ(rgb(img, 32 + 20, 32 + 20), (board::Rgb{255, 0, 0}));
}

TEST_F(Export, TransparentPicturesShowTheBackgroundThrough) {
    // The hidden colour is white, so a render that ignored alpha would show white here. The
    // exported pixel itself must still be opaque.
    const std::string clear = picture("clear.png", 10, 10, {255, 255, 255}, 0);
    const auto img =
        exports::render(images(), std::vector<board::Item>{support::picture().size({10, 10}).file(clear)}, none)
            .value();
    EXPECT_EQ(rgb(img, 36, 36), exports::background);
    EXPECT_EQ(img.px(36, 36)[3], 255);
}

TEST_F(Export, AMissingPictureFailsTheWholeExportAndWritesNothing) {
    const std::vector<board::Item> items{support::note(0, "").size({10, 10}),
                                         support::picture().size({10, 10}).file("gone.png")};
    // Time 0 fixes the file name, so the test knows which file must not appear. The note before
    // the missing picture is drawable, yet no partial export may be left behind.
    const auto r = exports::export_png(images(), items, none, dir_ / "out", 0);
    ASSERT_FALSE(r);
    // rfind with position 0 can only match at the very start, so this checks that the error begins
    // with the file's name.
    EXPECT_EQ(r.error().rfind("gone.png: ", 0), 0u) << r.error();
    EXPECT_FALSE(fs::exists(dir_ / "out" / "quillmere-1970-01-01-000000.png"));
}

TEST_F(Export, PathsOutsideTheImagesFolderAreNeverRead) {
    picture("secret.png", 4, 4, {1, 2, 3});
    fs::create_directories(dir_ / "images" / "sub");
    // The first name is absolute. Joining an absolute path to a folder with std::filesystem drops
    // the folder, and the picture it points at exists and decodes, so only a check of the name
    // itself can make that case fail.
    for (const std::string& name : {(images() / "secret.png").string(), std::string("../images/secret.png"),
                                   std::string("sub/../secret.png"), std::string("..")}) {
        const auto r = exports::shown_image(images() / "sub", support::picture().size({4, 4}).file(name), {});
        EXPECT_FALSE(r) << name;
    }
}

TEST_F(Export, NothingOrBoundsThatAreNotNumbersAreErrors) {
    EXPECT_EQ(exports::render(images(), {}, none).error(), "nothing to export");
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float big = std::numeric_limits<float>::max();
    // The third board has finite positions only, but its width, the largest float minus its
    // negative, overflows to infinity. Checking each coordinate alone would let it through.
    const std::vector<std::vector<board::Item>> bad{
        {support::note(0, "").at({nan, 0}).size({10, 10})},
        {support::note(0, "").size({inf, 10})},
        {support::note(0, "").at({-big, 0}).size({10, 10}), support::note(0, "").at({big, 0}).size({10, 10})},
    };
    for (const auto& items : bad) EXPECT_FALSE(exports::render(images(), items, none));
    // Far apart but finite: a picture within the cap, every card at least one pixel.
    const std::vector<board::Item> far{support::note(0, "").at({-1e30f, 0}).size({10, 10}),
                                       support::note(0, "").at({1e30f, 0}).size({10, 10})};
    const auto img = exports::render(images(), far, none).value();
    EXPECT_EQ(img.width, 8192u);
    EXPECT_EQ(img.height, 1u);
}

TEST(ExportWatermark, CornersByPosition) {
    using P = board::WatermarkPosition;
    // For text 50 by 20 on a 400 by 300 canvas, the four corner positions keep 16 pixels from both
    // edges. The centre ignores that margin: (400 - 50) / 2 = 175 and (300 - 20) / 2 = 140.
    const float size = 20, m = 16;
    EXPECT_EQ(exports::watermark_corners(P::TopLeft, 400, 300, 50, 20, size), (std::vector<board::Vec2>{{m, m}}));
    EXPECT_EQ(exports::watermark_corners(P::TopRight, 400, 300, 50, 20, size),
              (std::vector<board::Vec2>{{400 - 50 - m, m}}));
    EXPECT_EQ(exports::watermark_corners(P::BottomLeft, 400, 300, 50, 20, size),
              (std::vector<board::Vec2>{{m, 300 - 20 - m}}));
    EXPECT_EQ(exports::watermark_corners(P::BottomRight, 400, 300, 50, 20, size),
              (std::vector<board::Vec2>{{400 - 50 - m, 300 - 20 - m}}));
    EXPECT_EQ(exports::watermark_corners(P::Center, 400, 300, 50, 20, size), (std::vector<board::Vec2>{{175, 140}}));
    // The first tile at x -55 is half a step out, so columns are 110 apart; rows go from y -20 to
    // 40, 60 apart. The last tile must still begin inside the canvas on both axes.
    const auto tiles = exports::watermark_corners(P::Tiled, 400, 300, 50, 20, size);
    ASSERT_FALSE(tiles.empty());
    // the first row lies wholly above the top edge; even rows start half a step left of the edge
    EXPECT_EQ(tiles.front(), (board::Vec2{-55, -20}));
    const auto second_row = std::find_if(tiles.begin(), tiles.end(), [](auto c) { return c.y == 40; });
    ASSERT_NE(second_row, tiles.end());
    EXPECT_EQ(second_row->x, 0);
    EXPECT_LT(tiles.back().y, 300);
    EXPECT_LT(tiles.back().x, 400);
}

TEST(ExportWatermark, BlankTextDrawsNothingAndOpacityIsClamped) {
    image::Image base(200, 100);
    exports::fill_rect(base, {0, 0, 200, 100}, {0, 0, 0});
    image::Image img = base;
    exports::draw_watermark(img, font(), {"   ", board::WatermarkPosition::Center, 1.0f, false});
    EXPECT_EQ(img, base);
    // Opacity 0 is raised to 0.1, so a mark with text cannot vanish completely, and 2 is lowered
    // to 1. The comparison with the untouched base shows that the two faint marks are equal
    // because both are drawn, not because both are missing.
    image::Image zero = base, tenth = base;
    exports::draw_watermark(zero, font(), {"Mark", board::WatermarkPosition::Center, 0.0f, false});
    exports::draw_watermark(tenth, font(), {"Mark", board::WatermarkPosition::Center, 0.1f, false});
    EXPECT_EQ(zero, tenth);
    EXPECT_NE(zero, base);
    image::Image two = base, one = base;
    exports::draw_watermark(two, font(), {"Mark", board::WatermarkPosition::Center, 2.0f, false});
    exports::draw_watermark(one, font(), {"Mark", board::WatermarkPosition::Center, 1.0f, false});
    EXPECT_EQ(two, one);
}

TEST(ExportStamp, UniversalTimeByTheCivilCalendar) {
    // Times before 1970 are held at second 0 rather than giving a negative date. The two
    // neighbouring values step over midnight at the end of a leap day; 2000 is a leap year because
    // it divides by 400, while 2100 divides only by 100.
    const std::vector<std::pair<std::int64_t, std::string>> cases{
        {0, "1970-01-01-000000"},
        {-1, "1970-01-01-000000"},
        {-86400LL * 400, "1970-01-01-000000"},
        {1797319343, "2026-12-15-072223"},
        {1709251199, "2024-02-29-235959"},
        {1709251200, "2024-03-01-000000"},
        {951782400, "2000-02-29-000000"},
        {4107542400, "2100-03-01-000000"},  // 2100 is not a leap year
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(exports::time_stamp(seconds), text) << seconds;
}

TEST_F(Export, JobWritesTheStampedFileAndReplacesOneOfTheSameSecond) {
    const std::vector<board::Item> items{support::note(0, "hi", 1).size({100, 50})};
    // Neither folder a nor b exists yet, so the job has to make both levels.
    const auto first = exports::export_png(images(), items, none, dir_ / "a" / "b", 1797319343).value();
    EXPECT_EQ(first, dir_ / "a" / "b" / "quillmere-2026-12-15-072223.png");
    const auto again = exports::export_png(images(), items, none, dir_ / "a" / "b", 1797319343).value();
    EXPECT_EQ(again, first);
    // Counts the regular files in the folder, so a leftover working file from either save would
    // fail the test as surely as a second picture.
    std::size_t files = 0;
    for (const auto& e : fs::directory_iterator(dir_ / "a" / "b")) files += e.is_regular_file();
    EXPECT_EQ(files, 1u);
    // the file holds exactly the rendered picture
    const auto back = image::decode_file(first).value();
    EXPECT_EQ(back.width, 164u);
    EXPECT_EQ(back, exports::render(images(), items, none).value());
    // an export folder that cannot be made is an error, not a file somewhere else
    std::ofstream(dir_ / "blocker") << "x";
    EXPECT_FALSE(exports::export_png(images(), items, none, dir_ / "blocker" / "sub", 0));
}

TEST(ExportFaces, PaletteCellsAndLabels) {
    image::Image img(300, 100);
    // Cells line up along the card's longer side: three 100-pixel columns here, three 100-pixel
    // rows on the tall card below. The checked pixels are the outermost ones of their cells, so a
    // gap or an offset of one pixel would show.
    const Kind::Palette wide{{{255, 255, 255}, {0, 0, 0}, {10, 200, 30}}};
    const exports::FaceContext ctx{font(), 1.0f, {}};
    exports::draw_palette(img, ctx, wide, {0, 0, 300, 100});
    EXPECT_EQ(rgb(img, 99, 99), (board::Rgb{255, 255, 255}));
    EXPECT_EQ(rgb(img, 100, 0), (board::Rgb{0, 0, 0}));
    EXPECT_EQ(rgb(img, 299, 0), (board::Rgb{10, 200, 30}));
    // labels: dark text on white somewhere in the first cell, light text on black in the second
    bool dark = false, light = false;
    // One pass over the first cell also reads the second, 100 columns to the right.
    for (std::uint32_t y = 0; y < 100; ++y)
        for (std::uint32_t x = 0; x < 100; ++x) dark |= img.px(x, y)[0] < 100, light |= img.px(x + 100, y)[0] > 150;
    EXPECT_TRUE(dark);
    EXPECT_TRUE(light);
    EXPECT_NEAR(exports::lightness({255, 255, 255}), 100.0f, 0.01f);
    EXPECT_NEAR(exports::lightness({0, 0, 0}), 0.0f, 0.01f);

    image::Image tall(100, 300), small(150, 40);
    exports::draw_palette(tall, ctx, wide, {0, 0, 100, 300});
    EXPECT_EQ(rgb(tall, 0, 100), (board::Rgb{0, 0, 0}));
    // Cells of 50 by 40 are too small for a label, so the middle row of the first one must stay
    // plain white.
    exports::draw_palette(small, ctx, wide, {0, 0, 150, 40});
    for (std::uint32_t x = 0; x < 50; ++x) EXPECT_EQ(rgb(small, x, 20), (board::Rgb{255, 255, 255}));  // no label
}

TEST(ExportFaces, NoteSchemeWrapsAndLinesThatDoNotFitAreLeftOut) {
    const exports::FaceContext ctx{font(), 1.0f, {}};
    image::Image img(200, 50);
    // Colour number 7 has to wrap round to a valid scheme; the bottom right pixel shows its paper
    // colour.
    exports::draw_note(img, ctx, {"one\ntwo\nthree\nfour", 7}, {0, 0, 200, 50});
    EXPECT_EQ(rgb(img, 199, 49), (board::Rgb{0xA0, 0xCE, 0xF6}));
    // line 1 at 12..30, line 2 at 34.5..52.5 ends past 50 - 6: only the first line is drawn
    bool ink_second = false;
    // From row 31 down every pixel must be paper, so even a second line cut off at the card's edge
    // would be noticed.
    for (std::uint32_t y = 31; y < 50; ++y)
        for (std::uint32_t x = 0; x < 200; ++x) ink_second |= rgb(img, x, y) != board::Rgb{0xA0, 0xCE, 0xF6};
    EXPECT_FALSE(ink_second);
}

TEST(ExportFaces, FrameBarNeverTallerThanTheFrameAndSlotDashes) {
    const exports::FaceContext ctx{font(), 1.0f, {}};
    image::Image img(100, 20);
    exports::fill_rect(img, {0, 0, 100, 20}, exports::background);
    exports::draw_frame(img, ctx, {""}, {0, 0, 100, 20});
    // the bar covers the whole short frame: fill 10/255 then bar 22/255 over the background
    const std::uint8_t once = exports::channel(0x1E * (245.0f / 255.0f) + 10.0f);
    EXPECT_EQ(img.px(50, 15)[0], exports::channel(once * (233.0f / 255.0f) + 22.0f));
    EXPECT_EQ(rgb(img, 0, 10), (board::Rgb{0x5F, 0x5F, 0x5F}));

    image::Image slot(100, 100);
    exports::fill_rect(slot, {0, 0, 100, 100}, {0, 0, 0});
    // A text of spaces only counts as no text, so the slot falls back to its default wording. The
    // border's dashes are 8 pixels long, and the next one has begun by column 14.
    exports::draw_slot(slot, ctx, {"  "}, {0, 0, 100, 100});
    EXPECT_EQ(rgb(slot, 0, 0), (board::Rgb{0x8C, 0x8C, 0x8C}));
    EXPECT_EQ(rgb(slot, 7, 0), (board::Rgb{0x8C, 0x8C, 0x8C}));
    EXPECT_NE(rgb(slot, 8, 0), (board::Rgb{0x8C, 0x8C, 0x8C}));  // the gap after an 8-pixel dash
    EXPECT_EQ(rgb(slot, 14, 0), (board::Rgb{0x8C, 0x8C, 0x8C}));
    bool label = false;  // "Image to find" in the middle
    for (std::uint32_t x = 20; x < 80; ++x) label |= slot.px(x, 50)[0] > 100;
    EXPECT_TRUE(label);
}

TEST(ExportFaces, FitTextShortensWithAnEllipsis) {
    // All 19 characters, spaces included, keep a glyph when the text fits, and no ellipsis is
    // added.
    const auto whole = exports::fit_text(font(), "A fairly long title", 1000, 17);
    EXPECT_EQ(whole.glyphs.size(), 19u);
    const auto cut = exports::fit_text(font(), "A fairly long title", 60, 17);
    EXPECT_LE(cut.width, 60.0f);
    EXPECT_EQ(cut.glyphs.back().id, font().glyph(U'…'));
    // At least one character is kept, so callers can't rely on the result being within the width
    // they asked for when that width is tiny.
    const auto tiny = exports::fit_text(font(), "Wide", 1, 17);
    EXPECT_EQ(tiny.glyphs.size(), 2u);  // one character and the ellipsis, still too wide
}

TEST_F(Export, VideoLayoutOnlyWhenTallEnoughAndMissingThumbnailsAreSkipped) {
    const exports::FaceContext ctx{font(), 1.0f, images()};
    // The thumbnail file is never written. Unlike a missing picture, which fails the export, a
    // missing thumbnail only leaves its place without an image.
    board::Item video =
        support::link(0, "https://www.youtube.com/watch?v=dQw4w9WgXcQ", "Clip").size({400, 300}).file("missing.png");
    // Both cards are 300 high, so the layout depends on height relative to width: 400 wide gets
    // the video layout, 800 wide the ordinary link card.
    image::Image img(400, 300), wide(800, 300);
    exports::draw_card(img, ctx, video, {0, 0, 400, 300});
    EXPECT_EQ(rgb(img, 200, 20), (board::Rgb{0x14, 0x15, 0x18}));
    exports::draw_card(wide, ctx, video, {0, 0, 800, 300});
    EXPECT_EQ(rgb(wide, 799, 0), (board::Rgb{0x26, 0x28, 0x2D}));
    // no thumbnail: the badge box sits at (P, P) = (47, 47) in its badge colour
    const auto face = video.kind.card_face().value();
    EXPECT_EQ(rgb(wide, 48, 48), face.color);
}

// One fixture board with every card kind, perspective lines and a watermark, checked at chosen
// pixels; QUILLMERE_EXPORT_SHOT=<path> keeps the picture for a look by eye.
TEST_F(Export, FixtureBoardAtChosenPixels) {
    const std::string blue = picture("blue.png", 40, 30, {20, 40, 220});
    board::Item pic = support::picture().size({400, 300}).file(blue);
    pic.caption = "A blue picture";
    pic.marks = {{board::MarkShape::Box, {{0.1f, 0.1f}, {0.4f, 0.4f}}, 2}};
    pic.vanishing = {{0.5f, 0.5f}};
    // The frame spans x -40 to 960 and y -80 to 820 and holds all the other cards, so it alone
    // sets the size: 1000 + 64 by 900 + 64.
    std::vector<board::Item> items{
        support::frame(0, "Frame title").at({-40, -80}).size({1000, 900}),
        pic,
        support::palette(0, {{200, 30, 30}, {30, 200, 30}}).at({450, 0}).size({300, 120}),
        support::note(0, "A note that says something long enough to wrap", 3).at({450, 150}).size({260, 120}),
        support::placeholder(0, "Find a hand").at({0, 400}).size({200, 150}),
        support::drawing(0, {board::MarkShape::Pen, {{0, 0}, {1, 1}}, 0}).at({250, 400}).size({150, 150}),
        support::card(0, Kind::File{"/home/me/notes/plan.pdf", false}).at({450, 300}).size({300, 76}),
        support::link(0, "https://example.org/page", "Example page").at({450, 400}).size({300, 76}),
    };
    const board::Watermark mark{"© Quillmere", board::WatermarkPosition::BottomRight, 1.0f, true};
    const auto img = exports::render(images(), items, mark).value();
    if (const char* shot = std::getenv("QUILLMERE_EXPORT_SHOT")) {
        const auto png = image::encode_png(img).value();
        std::ofstream(shot, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    }
    EXPECT_EQ(img.width, 1064u);
    EXPECT_EQ(img.height, 964u);
    const auto f = exports::frame_of(font(), items).value();
    // Takes board coordinates, which works without scaling because this board is far below the
    // size cap. Board (390, 280) becomes pixel (462, 392).
    auto px = [&](float bx, float by) { return rgb(img, std::uint32_t(bx - f.min.x + 32), std::uint32_t(by - f.min.y + 32)); };
    // Thin lines are blended with what lies under them, so their colours are compared with some
    // slack in each channel.
    auto near = [](board::Rgb a, board::Rgb b) {
        for (int c = 0; c < 3; ++c)
            if (std::abs(int(a[c]) - int(b[c])) > 12) return false;
        return true;
    };
    EXPECT_EQ(px(390, 280), (board::Rgb{20, 40, 220}));      // the picture
    // The box runs from (40, 30) to (160, 120) on the 400 by 300 picture, so this point lies on
    // its top edge.
    EXPECT_EQ(px(124, 30), (board::Rgb{0x00, 0xD6, 0xFF}));  // its box mark, colour 2
    EXPECT_EQ(px(590, 10), (board::Rgb{200, 30, 30}));       // palette cell 1
    EXPECT_EQ(px(740, 10), (board::Rgb{30, 200, 30}));       // palette cell 2
    EXPECT_EQ(px(705, 265), (board::Rgb{0xAE, 0xDE, 0xAA}));  // the note's corner
    EXPECT_EQ(px(745, 370), (board::Rgb{0x26, 0x28, 0x2D}));  // the file card's edge
    // The middle of the 150 by 150 drawing at (250, 400), which the line from corner to corner
    // must cross.
    EXPECT_EQ(px(325, 475), (board::Rgb{0xFF, 0x40, 0x40}));  // the drawing's diagonal
    EXPECT_EQ(px(-40, 400), (board::Rgb{0x5F, 0x5F, 0x5F}));  // the frame's border
    // rays from the vanishing point in the first perspective colour, the horizon through it
    bool ray = false, horizon = false;
    for (float y = 0; y < 300; ++y)
        for (float x = 0; x < 400; ++x) ray |= near(px(x, y), exports::perspective_colors[0]);
    // The vanishing point is at (200, 150), so the horizon is on row 150; the scan stays to the
    // left of the point itself.
    for (float x = 20; x < 180; ++x) horizon |= near(px(x, 150), exports::horizon_color);
    EXPECT_TRUE(ray);
    EXPECT_TRUE(horizon);
    // the caption under the picture
    bool caption = false;
    for (float y = 300; y < 327; ++y)
        for (float x = 0; x < 200; ++x) caption |= px(x, y)[0] > 150;
    EXPECT_TRUE(caption);
    // the watermark's white text near the bottom right corner, its shadow darker than the background
    bool white = false, shadow = false;
    // Only the frame's fill and the margin lie under this corner, neither darker than the
    // background, so a darker pixel can only come from the shadow.
    for (std::uint32_t y = img.height - 80; y < img.height; ++y)
        for (std::uint32_t x = img.width - 400; x < img.width; ++x) {
            white |= near(rgb(img, x, y), {255, 255, 255});
            shadow |= rgb(img, x, y)[0] < exports::background[0];
        }
    EXPECT_TRUE(white);
    EXPECT_TRUE(shadow);
}

}  // namespace
