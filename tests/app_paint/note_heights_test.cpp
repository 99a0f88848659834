// Note heights kept between frames: a note is measured again only when its text, its width or the
// font changed (the tests announce their changes with mark_dirty, as the commands do); an undo
// that hands back copies of the same texts measures nothing; a large board is measured over
// several frames, the notes on the canvas first.
#include "app/fixture.hpp"
#include "app_paint/recording.hpp"
#include "support/items.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

namespace {

using apptest::AppTest;

// The recorder's measures, counted by text, in a font the test can change.
class CountingMeasurer : public app::TextMeasurer {
public:
    board::Vec2 measure(const app::TextStyle& style, std::string_view s) override {
        ++counts[std::string(s)];
        ++total;
        return metrics.measure(style, s);
    }
    std::uint64_t font_state(const app::TextStyle&) const override { return font; }

    std::map<std::string, int> counts;
    int total = 0;
    std::uint64_t font = 1;
    paint_test::Recorder metrics;
};

class NoteHeights : public AppTest {
protected:
    const app::Rect canvas{0, 0, 1280, 800};

    void open_with(std::vector<board::Item> items) {
        open_threaded();
        board().items = std::move(items);
    }
    bool lay_out() { return app->layout_notes(text, canvas); }
    board::Kind::Note& note(std::size_t index) { return *board().items[index].kind.get<board::Kind::Note>(); }

    CountingMeasurer text;
};

// 18-point text, 9 points a character, wraps at the width less 24: a line of 26 characters at 260;
// a note is never lower than one line of 23.4 points with its margins.
constexpr float one_line = 23.4f + 24.0f, two_lines = 2 * 18.0f + 24.0f;

TEST_F(NoteHeights, AnUnchangedBoardIsMeasuredOnce) {
    open_with({support::note(1, "first"), support::picture(2).file("a.png").size({100, 100}),
               support::note(3, std::string(40, 'a')), support::note(4, "third")});
    EXPECT_FALSE(lay_out());
    EXPECT_EQ(text.total, 3);
    EXPECT_FLOAT_EQ(board().items[2].size.y, two_lines);
    for (int i = 0; i < 3; ++i) lay_out();
    EXPECT_EQ(text.total, 3) << "nothing changed, nothing measured";
    // nor when items are raised, added or removed around the notes
    std::swap(board().items[0], board().items[3]);
    board().items.insert(board().items.begin(), support::frame(5, "Ideas"));
    board().items.erase(board().items.begin() + 2);  // the picture
    app->mark_dirty();
    lay_out();
    EXPECT_EQ(text.total, 3);
}

// Each change, and the notes measured again for it.
TEST_F(NoteHeights, AChangedTextOrWidthIsMeasuredAgainAndOnlyThatNote) {
    const std::string long_text(40, 'a');
    struct Case {
        const char* what;
        std::function<void()> change;
        float height;  // of the first note after the change
    };
    const Case cases[] = {
        {"a new text of another length", [&] { note(0).text = std::string(60, 'b'); }, 3 * 18.0f + 24.0f},
        {"a new text of the same length", [&] { note(0).text = std::string(40, 'b'); }, two_lines},
        {"the same length typed into the edited note",
         [&] {
             app->begin_edit(1);
             const char* before = note(0).text.data();
             note(0).text.replace(0, 40, std::string(40, 'c'));
             EXPECT_EQ(note(0).text.data(), before) << "written in place";
         },
         two_lines},
        {"a narrower note", [&] { board().items[0].size.x = 200.0f; }, 3 * 18.0f + 24.0f},
        {"a wider note", [&] { board().items[0].size.x = 500.0f; }, one_line},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        open_with({support::note(1, long_text), support::note(2, "second")});
        lay_out();
        const int before = text.total;
        c.change();
        app->mark_dirty();  // as every change to the board is announced
        lay_out();
        EXPECT_EQ(text.total, before + 1);
        EXPECT_EQ(text.counts["second"], 1) << "the other note is not measured again";
        EXPECT_FLOAT_EQ(board().items[0].size.y, c.height);
        lay_out();
        EXPECT_EQ(text.total, before + 1) << "and once measured, not again";
        app.reset();
        text = {};
    }
}

TEST_F(NoteHeights, AnotherFontMeasuresEveryNoteAgain) {
    open_with({support::note(1, "first"), support::note(2, "second")});
    lay_out();
    text.font = 2;
    lay_out();
    EXPECT_EQ(text.counts["first"], 2);
    EXPECT_EQ(text.counts["second"], 2);
    lay_out();
    EXPECT_EQ(text.total, 4);
}

// Undo hands every item back as a copy: the texts are in other places, but the same.
TEST_F(NoteHeights, UndoToTheSameTextsMeasuresNothingAndToOthersMeasuresThose) {
    open_with({support::note(1, "first"), support::note(2, "second")});
    lay_out();
    app->checkpoint();
    board().items[0].pos = {300, 300};
    app->mark_dirty();
    app->undo();
    lay_out();
    EXPECT_EQ(text.total, 2);

    app->checkpoint();
    note(1).text = "changed";
    app->mark_dirty();
    lay_out();
    app->undo();
    lay_out();
    EXPECT_EQ(text.counts["second"], 2) << "back to its text: measured again";
    EXPECT_EQ(text.counts["first"], 1);
}

// A board of long notes lands all at once: the frames share the measuring, those on the canvas
// first, and ask for the next until every note is measured.
TEST_F(NoteHeights, ALargeBoardIsMeasuredOverFramesTheNotesOnTheCanvasFirst) {
    std::vector<board::Item> items;
    const std::string long_text(1000, 'x');
    for (std::uint64_t id = 1; id <= 400; ++id)
        items.push_back(support::note(id, long_text + std::to_string(id)).at({float(id) * 300.0f, 2000.0f}));
    items.push_back(support::note(401, "on the canvas, and long enough for two lines").at({10, 10}));
    open_with(items);
    settings().animations = false;  // nothing else asks for frames
    const float stored = board().items[0].size.y;

    app::Input in;
    in.canvas = canvas;
    paint_test::Recorder painter;
    const auto fx = app->frame(in, t0, &painter, &quiet_ui);
    EXPECT_FLOAT_EQ(board().items[400].size.y, two_lines) << "the note on the canvas";
    EXPECT_FLOAT_EQ(board().items[399].size.y, stored) << "the last note off the canvas waits";
    ASSERT_TRUE(fx.repaint_after);
    EXPECT_EQ(*fx.repaint_after, app::Millis(0));

    // about 400 kB of text, 200 kB a frame: the next frame ends it (and asks only for the autosave)
    const auto next = app->frame(in, t0, &painter, &quiet_ui);
    ASSERT_TRUE(next.repaint_after);
    EXPECT_EQ(*next.repaint_after, app::autosave_delay);
    const float measured = 39 * 18.0f + 24.0f;  // 1003 characters, 26 to a line
    for (const auto& item : board().items) {
        if (item.id == 401) continue;
        ASSERT_FLOAT_EQ(item.size.y, measured) << item.id;
    }
}

// Heights that change frame after frame while a large board's notes are measured are written
// once, when the last note is measured, not by an autosave in each of those frames.
TEST_F(NoteHeights, TheAutosaveWaitsUntilTheLastNoteIsMeasured) {
    using namespace std::chrono_literals;
    std::vector<board::Item> items;
    const std::string long_text(1000, 'x');
    for (std::uint64_t id = 1; id <= 800; ++id)
        items.push_back(support::note(id, long_text + std::to_string(id)).at({float(id) * 300.0f, 2000.0f}));
    open_with(items);
    settings().animations = false;
    app::Input in;
    in.canvas = canvas;
    paint_test::Recorder painter;
    app->frame(in, t0, &painter, &quiet_ui);
    ASSERT_TRUE(dirty_since());
    auto fx = app->frame(in, t0 + 1s, &painter, &quiet_ui);  // past the autosave's delay, still measuring
    ASSERT_TRUE(fx.repaint_after);
    EXPECT_EQ(*fx.repaint_after, app::Millis(0));
    app->board_io.wait_idle();
    EXPECT_FALSE(saved());
    for (int i = 0; i < 10 && fx.repaint_after == app::Millis(0); ++i) fx = app->frame(in, t0 + 1s, &painter, &quiet_ui);
    settle_board_io(1s);
    ASSERT_TRUE(saved());
    const auto on_disk = board::Store::open(root)->load();
    EXPECT_EQ(on_disk.items, board().items);
}

}  // namespace
