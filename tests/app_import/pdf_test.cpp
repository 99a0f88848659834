// PDF page import through the application: the grid, the captions and toasts, the view, the
// documents that cannot be shown, a board switched meanwhile and a minimised window.
#include "support.hpp"

#include "image/codec.hpp"
#include "support/files.hpp"
#include "support/gate.hpp"
#include "support/pdf_files.hpp"
#include "support/wakes.hpp"

#include "board/document.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <utility>

using namespace importtest;

namespace {

class PdfTest : public ImportTest {
protected:
    void SetUp() override {
        ImportTest::SetUp();
        settings().animations = false;  // the view jumps, so the test can read it at once
        wakes = support::Wakes::connect(app->services.wake);
    }

    fs::path pdf(const std::string& name, const std::string& doc) {
        write(tmp / name, doc);
        return tmp / name;
    }

    // Frames on `c` until every PDF job is taken in and its pages, stored on the pool, are on
    // the board; between frames it waits for the next job's message.
    void settle(app::Rect c) {
        for (;;) {
            const auto seen = wakes->count();
            run_frame(c);
            if (pending_pdfs() == 0 && app->imports.importing.pending.empty()) return;
            wakes->wait_past(seen);
        }
    }
    void settle() { settle(canvas); }
    // Frames until a switch has gone and the board it went to is there (a close stays leaving).
    bool switching() const { return (app->leaving && !app->leaving->closes()) || app->session.loading; }
    void until_switched() {
        for (int i = 0; i < 10000 && switching(); ++i) {
            app->board_io.wait_idle();
            run_frame(canvas);
        }
        ASSERT_FALSE(switching());
    }
    // Frames until a close has ended the board and would let the window go; one frame otherwise.
    void until_closed() {
        for (int i = 0; i < 10000; ++i) {
            app->board_io.wait_idle();
            if (!run_frame(canvas).close && app->closing()) continue;
            app->board_io.wait_idle();
            return;
        }
        FAIL() << "the close never ended";
    }
    app::Effects run_frame(app::Rect c) {
        app::Input in;
        in.canvas = c;
        clock += 20ms;
        paint_test::Recorder painted;
        return app->frame(in, clock, &painted, &quiet_ui);
    }

    std::vector<const board::Item*> pictures() const {
        std::vector<const board::Item*> out;
        for (const auto& i : board().items)
            if (i.kind.is<board::Kind::Image>()) out.push_back(&i);
        return out;
    }

    app::Instant clock = t0;
    std::shared_ptr<support::Wakes> wakes;
};

float aspect_of(const fs::path& images, const std::string& file) {
    const auto bytes = read(images / file);
    const auto size = image::probe(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    return size ? float(size->width) / float(size->height) : 0.0f;
}

}  // namespace

// ---- The grid on its own ----------------------------------------------------------------------------

TEST(PdfGrid, ColumnsRowsAndCells) {
    struct Case {
        const char* what;
        std::size_t n;
        int cols, rows;
    };
    const Case cases[] = {
        {"one page sits on the point", 1, 1, 1},
        {"two pages side by side", 2, 2, 1},
        {"three pages", 3, 2, 2},
        {"forty pages", 40, 8, 5},
    };
    for (const auto& c : cases) {
        const std::vector<float> aspects(c.n, 0.5f);
        const auto g = app::pdfs::grid(aspects, {1000, 500}, 800, 2.0f);
        const float h = 0.42f * 800 / 2.0f / std::sqrt(float(c.rows));
        ASSERT_EQ(g.pos.size(), c.n) << c.what;
        EXPECT_NEAR(g.sizes[0].y, h, 1e-3f) << c.what;
        EXPECT_NEAR(g.size.x, float(c.cols) * (0.5f * h + 0.06f * h) - 0.06f * h, 1e-2f) << c.what;
        EXPECT_NEAR(g.size.y, float(c.rows) * (h + 0.06f * h + 31.4f) - (0.06f * h + 31.4f), 1e-2f) << c.what;
        // centred on the point
        EXPECT_NEAR(g.top_left.x + g.size.x / 2, 1000, 1e-2f) << c.what;
        EXPECT_NEAR(g.top_left.y + g.size.y / 2, 500, 1e-2f) << c.what;
        // the last page in the last row and column the count gives
        const float last_x = g.top_left.x + float((c.n - 1) % std::size_t(c.cols)) * (0.56f * h);
        EXPECT_NEAR(g.pos.back().x, last_x, 1e-2f) << c.what;
    }
}

TEST(PdfGrid, NarrowPagesAreCentredInCellsOfTheWidest) {
    const std::vector<float> aspects = {0.5f, 2.0f, 1.0f};
    const auto g = app::pdfs::grid(aspects, {0, 0}, 840, 1.0f);
    const float h = 0.42f * 840 / std::sqrt(2.0f), cell = 2.0f * h;
    EXPECT_NEAR(g.pos[0].x - g.top_left.x, (cell - 0.5f * h) / 2, 1e-2f);
    EXPECT_NEAR(g.pos[1].x - g.top_left.x, cell + 0.06f * h, 1e-2f);
    EXPECT_NEAR(g.pos[2].x - g.top_left.x, (cell - h) / 2, 1e-2f);
    EXPECT_NEAR(g.pos[2].y - g.top_left.y, 1.06f * h + 31.4f, 1e-2f);
    EXPECT_NEAR(g.sizes[1].x, 2.0f * h, 1e-2f);
}

// ---- Import ----------------------------------------------------------------------------------------

TEST_F(PdfTest, OnePageLandsOnTheDropPoint) {
    app->drop_files(canvas, {pdf("one.pdf", support::make_pdf(1))}, {600, 450});
    EXPECT_EQ(pending_pdfs(), 1u);
    EXPECT_EQ(toast(), "Opening the PDF…");
    EXPECT_TRUE(board().items.empty());
    settle();

    const auto pics = pictures();
    ASSERT_EQ(pics.size(), 1u);
    const auto& page = *pics[0];
    EXPECT_EQ(page.caption, "one.pdf · 1");
    EXPECT_TRUE(page.file.ends_with(".jpg"));
    EXPECT_TRUE(stored(page.file));
    EXPECT_NEAR(page.size.y, 0.42f * 800, 1e-2f);
    EXPECT_NEAR(page.size.x / page.size.y, aspect_of(root / "images", page.file), 1e-4f);
    EXPECT_VEC_NEAR(centre(page), (board::Vec2{500, 400}));
    EXPECT_EQ(selection(), std::set<std::uint64_t>{page.id});
    EXPECT_EQ(toast(), "Added 1 pages from one.pdf");
    EXPECT_EQ(board().view, board::View{});  // it was in sight already
    ASSERT_EQ(undo_stack().size(), 1u);
    app->undo();
    EXPECT_TRUE(board().items.empty());
}

TEST_F(PdfTest, ThreeMixedPagesFillTwoRows) {
    app->drop_files(canvas, {pdf("mixed.pdf", support::make_pdf({{612, 792}, {792, 612}, {612, 792}}))}, {600, 450});
    settle();
    const auto pics = pictures();
    ASSERT_EQ(pics.size(), 3u);
    const float h = 0.42f * 800 / std::sqrt(2.0f);
    const float wide = aspect_of(root / "images", pics[1]->file), tall = aspect_of(root / "images", pics[0]->file);
    const float cell = wide * h;
    // the landscape page sets the cell; the portrait ones are centred in theirs
    EXPECT_NEAR(pics[1]->pos.x - pics[0]->pos.x, cell + 0.06f * h - (cell - tall * h) / 2, 1e-2f);
    EXPECT_NEAR(pics[2]->pos.x, pics[0]->pos.x, 1e-3f);
    EXPECT_NEAR(pics[2]->pos.y - pics[0]->pos.y, 1.06f * h + 31.4f, 1e-2f);
    std::vector<std::string> captions;
    for (const auto* p : pics) captions.push_back(p->caption);
    EXPECT_EQ(captions, (std::vector<std::string>{"mixed.pdf · 1", "mixed.pdf · 2", "mixed.pdf · 3"}));
    EXPECT_EQ(toast(), "Added 3 pages from mixed.pdf");
    EXPECT_EQ(undo_stack().size(), 1u);
}

TEST_F(PdfTest, FortyOfAHundredPagesAndTheViewMovesOut) {
    app->drop_files(canvas, {pdf("long.pdf", support::make_pdf(100, {300, 200}))}, {600, 450});
    settle();
    const auto pics = pictures();
    ASSERT_EQ(pics.size(), 40u);
    EXPECT_EQ(pics.back()->caption, "long.pdf · 40");
    EXPECT_EQ(toast(), "Added the first 40 of 100 pages from long.pdf");

    // 8 columns by 5 rows, wider than the canvas: the view zooms out to show it, centred
    const float h = 0.42f * 800 / std::sqrt(5.0f);
    const board::Vec2 size{8 * (1.5f * h + 0.06f * h) - 0.06f * h, 5 * (1.06f * h + 31.4f) - (0.06f * h + 31.4f)};
    const float z = 0.9f * std::min({1000 / size.x, 800 / size.y, 1.0f});
    EXPECT_NEAR(board().view.zoom, z, 1e-4f);
    EXPECT_VEC_NEAR(screen({500, 400}), canvas.centre());
}

TEST_F(PdfTest, PastedPdfPathImportsPagesToo) {
    const auto path = pdf("pasted.pdf", support::make_pdf(2));
    app->paste(canvas, "file://" + path.string(), {600, 450});
    EXPECT_EQ(pending_pdfs(), 1u);
    settle();
    EXPECT_EQ(pictures().size(), 2u);
}

TEST_F(PdfTest, UnreadablePdfsBecomeCardsWithTheReason) {
    struct Case {
        std::string name, doc, reason;
    };
    const Case cases[] = {
        {"locked.pdf", support::make_pdf({{612, 792}}, {.encrypted = true}), "it's password-protected"},
        {"broken.pdf", "%PDF-1.4\nnothing here\n", "it couldn't be read"},
    };
    for (const auto& c : cases) {
        board().items.clear();
        app->drop_files(canvas, {pdf(c.name, c.doc)}, {600, 450});
        settle();
        ASSERT_EQ(board().items.size(), 1u) << c.name;
        const auto* card = board().items[0].kind.get<board::Kind::File>();
        ASSERT_NE(card, nullptr) << c.name;
        EXPECT_EQ(fs::path(card->path).filename(), c.name);
        EXPECT_VEC_NEAR(centre(board().items[0]), (board::Vec2{500, 400}));
        EXPECT_EQ(toast(), "Couldn't show the PDF's pages: " + c.reason);
    }
}

// A PDF is read whole: one past the limit is refused by its size, with its cause, unread.
TEST_F(PdfTest, APdfPastTheLimitIsRefusedUnread) {
    const fs::path big = support::write_sparse(tmp / "big.pdf", app::pdfs::max_bytes + 1, support::make_pdf(1));
    const std::uint64_t before = support::bytes_read_so_far();
    app->drop_files(canvas, {big}, {600, 450});
    settle();
    EXPECT_LT(support::bytes_read_so_far() - before, 1u << 20);
    ASSERT_EQ(board().items.size(), 1u);
    EXPECT_TRUE(board().items[0].kind.is<board::Kind::File>());
    EXPECT_EQ(toast(), "Couldn't show the PDF's pages: it's too big");
}

// Leaving the board stops a PDF between pages: the pages drawn before the close or the switch
// land on the board being left, which is saved with them, and the rest are never drawn.
TEST_F(PdfTest, LeavingTheBoardPassesBetweenPagesAndThePagesDrawnLand) {
    const fs::path other = tmp / "other";
    fs::create_directories(other);
    app::Input close;
    close.canvas = canvas;
    close.close_requested = true;
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"a switch", [&] { app->switch_board(other); }},
        {"a close", [&] { app->frame(close, clock += 20ms, nullptr, &quiet_ui); }},
    };
    for (const auto& [what, leave] : ways) {
        SCOPED_TRACE(what);
        if (app->session.store.root != root) {
            app->switch_board(root);
            until_switched();
            board().items.clear();
            app->mark_dirty();
        }
        // the render asks before each page; before the second it waits for the test
        auto gate = std::make_shared<support::Gate>();
        app->imports.pdfs.render = [gate](std::span<const std::uint8_t> bytes, const pdf::ForEach&, std::size_t,
                                          const std::function<bool()>& stopped) {
            int asked = 0;
            return pdf::render_pages(bytes, {}, 1, [&] {
                if (++asked == 2) {
                    gate->arrive();
                    (void)gate->wait_opened();
                }
                return stopped();
            });
        };
        app->drop_files(canvas, {pdf("six.pdf", support::make_pdf(6))}, {600, 450});
        ASSERT_TRUE(gate->wait_arrived(1));
        leave();
        gate->let_through();
        settle();
        until_switched();
        until_closed();
        const auto left = board::read_document(read(root / "board.json"));
        ASSERT_TRUE(left) << left.error();
        std::vector<std::string> captions;
        for (const auto& i : left->items) captions.push_back(i.caption);
        EXPECT_EQ(captions, std::vector<std::string>{"six.pdf · 1"});
    }
}

TEST_F(PdfTest, AResultForASwitchedBoardIsDropped) {
    app->drop_files(canvas, {pdf("late.pdf", support::make_pdf(3))}, {600, 450});
    ++generation();  // what opening another board does
    settle();
    EXPECT_TRUE(board().items.empty());
    EXPECT_TRUE(undo_stack().empty());
    EXPECT_FALSE(dirty_since());
}

TEST_F(PdfTest, PagesArrivingWhileMinimisedUseTheLastCanvas) {
    run_frame(canvas);
    app->drop_files(canvas, {pdf("away.pdf", support::make_pdf(1))}, {600, 450});
    settle(app::Rect{});  // the window is minimised meanwhile
    const auto pics = pictures();
    ASSERT_EQ(pics.size(), 1u);
    EXPECT_NEAR(pics[0]->size.y, 0.42f * 800, 1e-2f);
    EXPECT_VEC_NEAR(centre(*pics[0]), (board::Vec2{500, 400}));
}

TEST_F(PdfTest, PendingJobsAskForRepaints) {
    run_frame(canvas);  // the overlays have taken their places on this canvas
    app->drop_files(canvas, {pdf("wait.pdf", support::make_pdf(1))}, {600, 450});
    // the frame asks before it takes anything in, so even a job done already keeps it waking once
    const auto fx = run_frame(canvas);
    ASSERT_TRUE(fx.repaint_after);
    EXPECT_EQ(*fx.repaint_after, 150ms);
    settle();
    const auto later = run_frame(canvas);
    EXPECT_TRUE(!later.repaint_after || *later.repaint_after > 150ms);
}

TEST_F(PdfTest, PagesNeverGetNoSizeEvenBeforeAnyCanvas) {
    app->drop_files(canvas, {pdf("early.pdf", support::make_pdf(1))}, {600, 450});
    settle(app::Rect{});  // minimised from the start: the size the window opens with
    const auto pics = pictures();
    ASSERT_EQ(pics.size(), 1u);
    EXPECT_NEAR(pics[0]->size.y, 0.42f * 800, 1e-2f);
}
