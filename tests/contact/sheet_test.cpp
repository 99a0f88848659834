// The contact sheet: paper by locale, WinAnsi, the grid, caption wrapping, PDF strings, and a
// generated sheet read back by poppler (pdftotext, pdfimages and poppler-cpp).
#include "contact/sheet.hpp"
#include "image/codec.hpp"
#include "support/command.hpp"
#include "support/files.hpp"
#include "support/items.hpp"

#include <gtest/gtest.h>
#include <poppler-document.h>
#include <poppler-page.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

using contact::Paper;

// The separator decides which countries get Letter. After an underscore the table gives it to US
// and CA only, so "es_MX.UTF-8" and "en_PH" stay A4; after a hyphen MX and PH get it too.
TEST(ContactPaper, ByLocaleName) {
    // Case doesn't matter ("en_us"), and an encoding or modifier after the country is ignored
    // ("fr_CA.UTF-8@euro"). "en_GB.ISO-8859-1" has hyphens in its encoding, which must not be read
    // as the country separator. A bare "US" has no separator and falls back to A4, as do null and
    // empty names.
    const std::vector<std::pair<std::optional<std::string_view>, Paper>> cases{
        {std::nullopt, Paper::A4},       {"", Paper::A4},           {"C", Paper::A4},
        {"en_US.UTF-8", Paper::Letter},  {"en_us", Paper::Letter},  {"fr_CA.UTF-8@euro", Paper::Letter},
        {"en-US", Paper::Letter},        {"es-MX", Paper::Letter},  {"fil-PH", Paper::Letter},
        {"es_MX.UTF-8", Paper::A4},      {"en_PH", Paper::A4},      {"de_DE.UTF-8", Paper::A4},
        {"en_GB.ISO-8859-1", Paper::A4}, {"US", Paper::A4},         {"POSIX", Paper::A4},
    };
    for (const auto& [name, paper] : cases)
        EXPECT_EQ(contact::paper_for_locale(name), paper) << (name ? *name : "(none)");
    // A concrete paper passes through unchanged, whatever the locale of the machine running the
    // test.
    EXPECT_EQ(contact::resolved(Paper::Letter), Paper::Letter);
    EXPECT_EQ(contact::resolved(Paper::A4), Paper::A4);
    EXPECT_EQ(contact::label(Paper::A4), "A4");
}

TEST(ContactWinAnsi, MapsOrReplacesEachCharacter) {
    EXPECT_EQ(contact::win_ansi("Hello ~"), "Hello ~");
    // The literal is split because a hex escape takes every hex digit that follows: "\xD1and"
    // would read the "a" as part of the number.
    EXPECT_EQ(contact::win_ansi("Ñandú"), "\xD1" "and\xFA");
    // These characters lie far above U+00FF in Unicode but have single-byte codes from 0x80 to
    // 0x97 here, so they need a mapping and not a plain narrowing.
    EXPECT_EQ(contact::win_ansi("€‚„…‘’“”•–—"), "\x80\x82\x84\x85\x91\x92\x93\x94\x95\x96\x97");
    // Each character without a mapping gives one question mark, not one per UTF-8 byte: tab, DEL,
    // U+0085, the three-byte ideograph and the four-byte emoji make five in all.
    EXPECT_EQ(contact::win_ansi("a\tb\x7F\xC2\x85中😀"), "a?b????");
    // Both ends of the range that maps straight through: U+00A0 becomes 0xA0 and U+00FF becomes
    // 0xFF.
    EXPECT_EQ(contact::win_ansi("\xC2\xA0\xC3\xBF"), "\xA0\xFF");
}

TEST(ContactStrings, EscapedLiteralsAndUnicodeTitles) {
    EXPECT_EQ(contact::pdf_literal("a(b)c\\d"), "(a\\(b\\)c\\\\d)");
    EXPECT_EQ(contact::pdf_text_string("Plain (2)"), "(Plain \\(2\\))");
    // One character outside ASCII turns the whole title into hex UTF-16BE behind the FEFF mark.
    // The parentheses become 0028 and 0029 there and need no backslash.
    EXPECT_EQ(contact::pdf_text_string("Ñandú (2)"), "<FEFF00D10061006E006400FA0020002800320029>");
    // U+1F600 doesn't fit in 16 bits, so it is written as the surrogate pair D83D DE00.
    EXPECT_EQ(contact::pdf_text_string("😀"), "<FEFFD83DDE00>");
}

// Cell width is what remains after two 36-point margins and the 14-point gaps: Letter with 3
// columns gives (612 - 72 - 2 * 14) / 3 = 170.67. The raster box has 2.5 pixels per point, so
// 170.67 becomes 427.
TEST(ContactLayout, GeometryTable) {
    struct Row {
        Paper paper;
        std::uint32_t columns;
        float cell;
        std::uint32_t per_page;
        std::size_t chars;
        std::uint32_t rw, rh;
    };
    // Column counts are clamped to 1 through 6, so 0 gives the one-column row and 99 the
    // six-column row. A4 is narrower but taller than Letter, so three columns make 12 cells a page
    // and not 9.
    const std::vector<Row> rows{
        {Paper::Letter, 1, 540, 1, 122, 1350, 1148},  {Paper::Letter, 2, 263, 4, 59, 658, 559},
        {Paper::Letter, 3, 170.67f, 9, 38, 427, 363}, {Paper::Letter, 4, 124.5f, 16, 28, 311, 265},
        {Paper::Letter, 5, 96.8f, 25, 21, 242, 206},  {Paper::Letter, 6, 78.33f, 36, 17, 196, 166},
        {Paper::A4, 3, 165.09f, 12, 37, 413, 351},    {Paper::Letter, 0, 540, 1, 122, 1350, 1148},
        {Paper::Letter, 99, 78.33f, 36, 17, 196, 166},
    };
    for (const auto& r : rows) {
        const auto l = contact::layout(r.paper, r.columns);
        EXPECT_NEAR(l.cell_width, r.cell, 0.01f) << r.columns;
        EXPECT_EQ(l.per_page, r.per_page) << r.columns;
        EXPECT_EQ(l.caption_chars, r.chars) << r.columns;
        EXPECT_EQ(l.raster_width, r.rw) << r.columns;
        EXPECT_EQ(l.raster_height, r.rh) << r.columns;
    }
    // Index 4 in three columns is the second column of the second row, so both the horizontal step
    // and the row pitch are used once. PDF y grows upwards, hence the subtraction from the page
    // height of 792; the result is the picture's lower edge.
    const auto l = contact::layout(Paper::Letter, 3);
    EXPECT_FLOAT_EQ(l.cell_x(4), 36 + 1 * (l.cell_width + 14));
    EXPECT_FLOAT_EQ(l.cell_y(4), 792 - 66 - l.row_pitch - l.picture_height);
}

// The limit counts characters, not bytes: "ñandú" takes seven bytes and still fits a limit of 5. A
// caption of spaces gives no lines at all.
TEST(ContactCaptions, WrapIntoTwoLinesWithAnEllipsisWhenCut) {
    struct Case {
        std::string caption;
        std::size_t n;
        std::vector<std::string> lines;
    };
    const std::string word34(34, 'w');
    // The ellipsis counts towards the limit: with 9, the second line "cccc dddd" is already full,
    // so it gives up its last letter and becomes "cccc ddd…".
    const std::vector<Case> cases{
        {"   ", 17, {}},
        {"short one", 17, {"short one"}},
        {"one two three four five", 9, {"one two", "three…"}},
        {word34, 17, {std::string(16, 'w') + "…"}},
        {word34 + " tail", 17, {word34, "tail…"}},
        {"aaaa bbbb cccc", 9, {"aaaa bbbb", "cccc"}},
        {"aaaa bbbb cccc dddd eeee", 9, {"aaaa bbbb", "cccc ddd…"}},
        {"ñandú ñandú", 5, {"ñandú", "ñandú"}},
        {"éééééé x", 5, {"éééééé", "x…"}},
    };
    for (const auto& c : cases) EXPECT_EQ(contact::wrap_caption(c.caption, c.n), c.lines) << c.caption;
}

class Sheet : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(dir_ / "images"); }
    // Writes a PNG of one solid red with the given alpha into the images folder and returns the
    // item that names it. The file exists from then on, so a test that wants it missing must
    // delete it afterwards.
    board::Item picture(const std::string& name, std::uint32_t w, std::uint32_t h, std::uint8_t alpha,
                        std::string caption = {}) {
        image::Image img(w, h);
        for (std::size_t i = 0; i < img.pixels.size(); i += 4) {
            img.pixels[i] = 200, img.pixels[i + 1] = 10, img.pixels[i + 2] = 10, img.pixels[i + 3] = alpha;
        }
        const auto png = image::encode_png(img).value();
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before a sheet can read the file.
        std::ofstream(dir_ / "images" / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        return support::picture().file(name).size({float(w), float(h)}).caption(std::move(caption));
    }
    // Must stay declared before dir_, which is initialised from it.
    const support::TempDir temp_{"quillmere-sheet-"};
    const fs::path dir_ = temp_.path();
};

TEST_F(Sheet, ReadsBackWithItsPagesTitleCaptionsAndPictures) {
    std::vector<board::Item> items;
    for (int i = 0; i < 5; ++i) items.push_back(picture("p" + std::to_string(i) + ".png", 2000, 1000, 255,
                                                         "Caption (" + std::to_string(i) + ")"));
    items.push_back(picture("small.png", 100, 80, 0, "See-through"));
    const fs::path out = dir_ / "sheet.pdf";
    // Two columns on Letter hold four pictures a page, so six items need two pages, the second
    // with the last large picture and the small one.
    const auto pages = contact::save(dir_ / "images", items, "Ñandú (2)", "2026-12-15", 2, Paper::Letter, out);
    ASSERT_TRUE(pages) << pages.error();
    EXPECT_EQ(*pages, 2u);
    EXPECT_FALSE(fs::exists(dir_ / "sheet.pdf.tmp"));

    std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(out.string()));
    ASSERT_TRUE(doc);
    EXPECT_FALSE(doc->is_locked());
    EXPECT_EQ(doc->pages(), 2);
    // The title is read from the document's metadata, apart from the heading in the page text. The
    // comparison is by bytes, as to_utf8 returns a vector of char and not a string.
    EXPECT_EQ(doc->get_title().to_utf8(), (std::vector<char>{'\xC3', '\x91', 'a', 'n', 'd', '\xC3', '\xBA', ' ', '(',
                                                            '2', ')'}));
    const std::string text = support::command_output("pdftotext -layout '" + out.string() + "' -");
    EXPECT_NE(text.find("Ñandú (2)"), std::string::npos) << text;
    EXPECT_NE(text.find("2026-12-15"), std::string::npos) << text;
    EXPECT_NE(text.find("page 2 of 2"), std::string::npos) << text;
    EXPECT_NE(text.find("Caption (3)"), std::string::npos) << text;
    EXPECT_NE(text.find("See-through"), std::string::npos) << text;
    const std::string info = support::command_output("pdfinfo '" + out.string() + "'");
    EXPECT_NE(info.find("Ñandú (2)"), std::string::npos) << info;
    EXPECT_NE(info.find("Quillmere"), std::string::npos) << info;

    // Six pictures as JPEG: the large ones fitted into the 658 x 559 raster box, the small one as it is.
    const std::string list = support::command_output("pdfimages -list '" + out.string() + "'");
    std::istringstream lines(list);
    std::string line;
    std::vector<std::string> rows;
    // Keeps only the JPEG rows, which drops the table's header lines.
    while (std::getline(lines, line))
        if (line.find(" jpeg ") != std::string::npos) rows.push_back(line);
    ASSERT_EQ(rows.size(), 6u) << list;
    // 2000 x 1000 is limited by the width: 658 / 2000 = 0.329, and 1000 * 0.329 = 329, well under
    // 559.
    EXPECT_NE(rows[0].find(" 658 "), std::string::npos) << rows[0];
    EXPECT_NE(rows[0].find(" 329 "), std::string::npos) << rows[0];
    EXPECT_NE(rows[5].find(" 100 "), std::string::npos) << rows[5];

    // The see-through picture loses its alpha and keeps its colours (red, not paper white).
    support::command_output("cd '" + dir_.string() + "' && pdfimages -f 2 -l 2 -j '" + out.string() + "' img");
    // pdfimages numbers its output from 000 within the extracted range, so on page 2 the last
    // large picture is 000 and the see-through one 001.
    const auto jpeg = image::decode_file(dir_ / "img-001.jpg");
    ASSERT_TRUE(jpeg) << jpeg.error();
    // The middle of the 100 x 80 picture; the tolerance of 8 allows for JPEG loss, while blending
    // with white paper would give about 255 in each channel.
    EXPECT_NEAR(jpeg->px(50, 40)[0], 200, 8);
    EXPECT_NEAR(jpeg->px(50, 40)[1], 10, 8);
    EXPECT_NEAR(jpeg->px(50, 40)[2], 10, 8);
}

TEST_F(Sheet, FailuresLeaveNothingBehind) {
    EXPECT_EQ(contact::save(dir_ / "images", {}, "t", "d", 3, Paper::A4, dir_ / "a.pdf").error(),
              "no pictures to put on it");
    // The good picture comes first, so the failure strikes after one picture could already be
    // processed.
    const std::vector bad{picture("ok.png", 10, 10, 255), picture("gone.png", 10, 10, 255)};
    fs::remove(dir_ / "images" / "gone.png");
    const auto missing = contact::save(dir_ / "images", bad, "t", "d", 3, Paper::A4, dir_ / "b.pdf");
    ASSERT_FALSE(missing);
    // rfind from position 0 matches only at the start: the error must begin with the file's name.
    EXPECT_EQ(missing.error().rfind("gone.png: ", 0), 0u);
    EXPECT_FALSE(fs::exists(dir_ / "b.pdf"));
    EXPECT_FALSE(fs::exists(dir_ / "b.pdf.tmp"));
    // A folder where the file should go: the rename fails with the system's text and the
    // written temporary file stays.
    fs::create_directories(dir_ / "c.pdf");
    const std::vector one{picture("one.png", 10, 10, 255)};
    const auto blocked = contact::save(dir_ / "images", one, "t", "d", 3, Paper::A4, dir_ / "c.pdf");
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error(), std::generic_category().message(EISDIR));
    EXPECT_TRUE(fs::is_regular_file(dir_ / "c.pdf.tmp"));
    EXPECT_TRUE(fs::is_directory(dir_ / "c.pdf"));
}

// A JPEG cut short decodes with its missing part grey in a viewer; on the sheet it is an error.
TEST_F(Sheet, ACutOffJpegFailsTheSheetWithItsName) {
    image::Image img(64, 64);
    // The product wraps at 256 (i = 37 gives 259, stored as 3), which makes a varied picture in
    // place of a flat one.
    for (std::size_t i = 0; i < img.pixels.size(); ++i) img.pixels[i] = std::uint8_t(i * 7);
    auto jpeg = image::encode_jpeg(img, 90).value();
    jpeg.resize(jpeg.size() / 2);
    std::ofstream(dir_ / "images" / "cut.jpg", std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
    const board::Item item = support::picture().file("cut.jpg").size({64, 64});
    const auto sheet = contact::save(dir_ / "images", std::vector{item}, "t", "d", 3, Paper::A4, dir_ / "d.pdf");
    ASSERT_FALSE(sheet);
    EXPECT_EQ(sheet.error().rfind("cut.jpg: JPEG: ", 0), 0u) << sheet.error();
    EXPECT_FALSE(fs::exists(dir_ / "d.pdf"));
}

}  // namespace
