// A still frame paints only the cards near the canvas from what it kept of the board: after each
// change that could leave that stale, the frames that follow paint what a pass over every card
// paints.
#include "app/fixture.hpp"
#include "app/paint/card_index.hpp"
#include "app_paint/recording.hpp"
#include "support/items.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace paint_test;
using apptest::AppTest;

// What a frame drew, one line per filled rectangle or text, in order.
std::vector<std::string> drawn(const Recorder& rec) {
    std::vector<std::string> out;
    for (const auto& op : rec.ops) {
        std::ostringstream s;
        if (const auto* f = std::get_if<FillRect>(&op))
            s << "fill " << f->r.x0 << ' ' << f->r.y0 << ' ' << f->r.x1 << ' ' << f->r.y1 << ' ' << f->c;
        else if (const auto* t = std::get_if<Text>(&op))
            s << "text " << t->at.x << ' ' << t->at.y << ' ' << t->text;
        else
            s << "op " << op.index();
        out.push_back(s.str());
    }
    return out;
}

class Culling : public AppTest {
protected:
    const app::Rect canvas{0, 0, 1280, 800};

    // Forty notes in rows 1,000 apart: the canvas shows the first two.
    void open_board() {
        open_threaded();
        std::vector<board::Item> items;
        for (int i = 0; i < 40; ++i)
            items.push_back(support::note(std::uint64_t(i + 1), "note " + std::to_string(i), std::uint8_t(i % 5))
                                .at({float(i % 2) * 400.0f, float(i / 2) * 1000.0f}));
        board().items = std::move(items);
        board().view = {{20.0f, 20.0f}, 1.0f};
        help() = false;
        app->mark_dirty();
    }
    std::vector<std::string> frame() {
        Recorder rec;
        app->layout_notes(rec, canvas);
        app::Input in;
        in.canvas = canvas;
        app::Effects fx;
        app->paint(rec, in, canvas, fx);
        return drawn(rec);
    }
    board::Item& item(std::uint64_t id) { return *board::find_item(board().items, id); }
};

TEST_F(Culling, TheFramesAfterAChangePaintWhatAFullPassPaints) {
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"a far card nudged into view",
         [&] {
             item(30).pos = {600.0f, 100.0f};
             app->mark_dirty();
         }},
        {"a card added in view",
         [&] {
             board().items.push_back(support::note(99, "new").at({300.0f, 300.0f}));
             app->mark_dirty();
         }},
        {"a card in view deleted",
         [&] {
             board().items.erase(board().items.begin());
             app->mark_dirty();
         }},
        {"a move undone",
         [&] {
             app->checkpoint();
             item(1).pos = {0.0f, 9000.0f};
             app->mark_dirty();
             frame();
             frame();
             app->undo();
         }},
        {"a card raised over its neighbour",
         [&] {
             item(2).pos = {100.0f, 0.0f};
             app->mark_dirty();
             frame();
             frame();
             std::rotate(board().items.begin(), board().items.begin() + 1, board().items.end());
             app->mark_dirty();
         }},
        {"a note grown by its text",
         [&] { board().items[0].kind.get<board::Kind::Note>()->text = std::string(400, 'a'); }},
        {"the view panned to a far card", [&] { board().view.offset = {20.0f, -18980.0f}; }},
        {"the view zoomed out", [&] { board().view.zoom = 0.05f; }},
        {"a far card pinned to the screen",
         [&] {
             item(40).pinned = board::Rect4{100.0f, 100.0f, 200.0f, 120.0f};
             app->mark_dirty();
         }},
        {"a card turned into a frame",
         [&] {
             item(2).kind = board::Kind{board::Kind::Frame{"Ideas"}};
             app->mark_dirty();
         }},
        {"a far card grouped with a selected card in view",
         [&] {
             item(1).group = 7;
             item(38).group = 7;
             app->session.selection = {1};
             app->mark_dirty();
         }},
        {"a search that dims the cards it does not match", [&] { app->overlays.search = app::Search{"note 1"}; }},
        {"a far card moved by a drag under way",
         [&] {
             app->canvas.drag = app::drag::Move{};
             item(35).pos = {200.0f, 200.0f};
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        open_board();
        frame();
        frame();  // still: the kept index is in use
        c.change();
        const auto first = frame(), second = frame(), third = frame();  // the index is rebuilt by the second
        app->caches.cards = app::CardIndex{};
        const auto full = frame();
        EXPECT_EQ(first, full);
        EXPECT_EQ(second, full);
        EXPECT_EQ(third, full);
        app->canvas.drag = app::Drag{};
        app->overlays.search.reset();
        app->session.selection.clear();
    }
}

// A still frame looks at no card far from the canvas, and a card that comes into view through a
// change is painted by it.
TEST_F(Culling, AStillFramePaintsTheCardsInViewOnly) {
    open_board();
    const auto first = frame();
    const auto still = frame();
    EXPECT_EQ(first, still);
    std::vector<const board::Item*> near;
    app->caches.cards.touching({0.0f, 0.0f, 1200.0f, 700.0f}, near);
    ASSERT_EQ(near.size(), 2u);
    EXPECT_EQ(near[0]->id, 1u);
    EXPECT_EQ(near[1]->id, 2u);
}

}  // namespace
