// Drawing PDF pages: sizes, the white ground, the page limit, lanes and the error texts.
#include "pdf/pdf.hpp"

#include "image/codec.hpp"
#include "jobs/pool.hpp"
#include "support/pdf_files.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <span>
#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

// With no pool, render_pages runs on its defaults. With one, the pool's run_all hands out the
// lanes and its size sets how many there are, so the same document can be drawn both ways and
// compared.
util::Result<pdf::Pages> render(const std::string& doc, jobs::Pool* pool = nullptr) {
    const auto b = bytes(doc);
    if (!pool) return pdf::render_pages(b);
    return pdf::render_pages(
        b, [pool](std::size_t n, const std::function<void(std::size_t)>& fn) { pool->run_all(n, fn); }, pool->size());
}

}  // namespace

TEST(PdfPages, ScaleMakesTheLongerSideAbout1800Pixels) {
    struct Case {
        const char* what;
        double w, h, scale;
    };
    // The scale is 1800 over the longer side, at most 4: a side of 792 gives about 2.27, while 200
    // would ask for 9 and gets 4. If either side is unusable both are replaced by A4's, so the
    // last three cases expect 1800 / 841.89 although one of their sides is valid.
    const Case cases[] = {
        {"US letter", 612, 792, 1800.0 / 792},
        {"landscape A4", 841.89, 595.28, 1800.0 / 841.89},
        {"small page is enlarged at most 4 times", 200, 100, 4.0},
        {"huge page is shrunk", 18000, 9000, 0.1},
        {"zero width counts as A4", 0, 100, 1800.0 / 841.89},
        {"a sliver counts as A4", 500, 1.0 / 8192, 1800.0 / 841.89},
        {"NaN counts as A4", std::nan(""), 100, 1800.0 / 841.89},
    };
    for (const auto& c : cases) EXPECT_NEAR(pdf::page_scale(c.w, c.h), c.scale, 1e-9) << c.what;
}

TEST(PdfPages, PagesAreJpegsOnWhiteAtTheirScale) {
    auto pages = render(support::make_pdf({{612, 792}, {200, 100}}));
    ASSERT_TRUE(pages) << pages.error();
    EXPECT_EQ(pages->total, 2);
    ASSERT_EQ(pages->jpegs.size(), 2u);

    EXPECT_EQ(image::detect(pages->jpegs[0]), image::Format::Jpeg);
    auto letter = image::decode(pages->jpegs[0]);
    ASSERT_TRUE(letter);
    // 612 * 1800 / 792 is 1390.9, so the width may be rounded either way; the longer side must be
    // exactly 1800.
    EXPECT_NEAR(letter->width, 1391, 1);
    EXPECT_EQ(letter->height, 1800u);
    // white where nothing is drawn, red in the square near the lower-left corner
    const std::uint8_t* corner = letter->px(letter->width - 5, 5);
    // JPEG is lossy, so white and red are checked with a margin, not for exact values.
    EXPECT_GE(corner[0], 250);
    EXPECT_GE(corner[1], 250);
    EXPECT_GE(corner[2], 250);
    const double s = 1800.0 / 792;
    // PDF measures y up from the bottom, picture rows count down from the top, hence the
    // subtraction. The point (35, 35) falls at 35 * 2.27 = 79 pixels from the left, in row 1800 -
    // 79 = 1721.
    const std::uint8_t* red = letter->px(std::uint32_t(35 * s), letter->height - std::uint32_t(35 * s));
    EXPECT_GE(red[0], 230);
    EXPECT_LE(red[1], 30);
    EXPECT_LE(red[2], 30);

    auto small = image::probe(pages->jpegs[1]);
    ASSERT_TRUE(small);
    // Twice the cap in one look: 200 by 100 at 4 times is 800 by 400, well short of 1800.
    EXPECT_EQ(*small, (image::Size{800, 400}));
}

TEST(PdfPages, OnlyTheFirstFortyPagesAndLanesGiveTheSamePictures) {
    const std::string doc = support::make_pdf(100, {100, 60});
    auto serial = render(doc);
    ASSERT_TRUE(serial) << serial.error();
    // total counts the document's pages, not those drawn, so a caller can tell that 60 were left
    // out.
    EXPECT_EQ(serial->total, 100);
    EXPECT_EQ(serial->jpegs.size(), 40u);

    jobs::Pool pool(4);
    auto parallel = render(doc, &pool);
    ASSERT_TRUE(parallel) << parallel.error();
    EXPECT_EQ(parallel->total, 100);
    EXPECT_EQ(parallel->jpegs, serial->jpegs);  // in page order, whichever lane drew them
}

TEST(PdfPages, DocumentsThatCannotBeShownSayWhy) {
    struct Case {
        const char* what;
        std::string doc;
        std::string error;
    };
    // A document without pages can be read, so it has a text of its own; damaged and empty input
    // share one.
    const Case cases[] = {
        {"encrypted", support::make_pdf({{612, 792}}, {.encrypted = true}), "it's password-protected"},
        {"corrupt", "%PDF-1.4\nthis is not a PDF at all\n%%EOF\n", "it couldn't be read"},
        {"empty", "", "it couldn't be read"},
        {"no pages", support::make_pdf(0), "it has no pages"},
    };
    for (const auto& c : cases) {
        jobs::Pool pool(2);
        testing::internal::CaptureStderr();
        auto r = render(c.doc, &pool);
        // The capture ends before the first assertion, since ASSERT_FALSE returns from the test
        // when it fails and would leave stderr captured.
        const std::string printed = testing::internal::GetCapturedStderr();
        ASSERT_FALSE(r) << c.what;
        EXPECT_EQ(r.error(), c.error) << c.what;
        // poppler's complaints go through its callback, not to the terminal
        EXPECT_EQ(printed, "") << c.what;
    }
}

// A stop asked for while the pages are drawn: the page being drawn ends, no further one begins,
// and the pages drawn before it are kept, in order.
TEST(PdfPages, AStopEndsTheJobAfterThePageBeingDrawnAndKeepsThePagesBefore) {
    const auto b = bytes(support::make_pdf(std::vector<support::PdfPage>(6)));
    const auto whole = pdf::render_pages(b);
    ASSERT_TRUE(whole);
    for (int drawn : {0, 2}) {
        int asked = 0;
        // The stop is asked about before each page. For drawn = 2 the answers are no, no, yes:
        // three questions, two pages. For drawn = 0 the first answer is yes, and the result is
        // still a success, with an empty list. One lane keeps the count exact.
        auto pages = pdf::render_pages(b, {}, 1, [&] { return ++asked > drawn; });
        ASSERT_TRUE(pages) << pages.error();
        EXPECT_EQ(asked, drawn + 1);  // the next page never begun
        EXPECT_EQ(pages->total, 6);
        EXPECT_EQ(pages->jpegs, std::vector(whole->jpegs.begin(), whole->jpegs.begin() + drawn));
    }
}
