// The focus view's painting into a recording painter: fly-in, backdrop, captions, status and
// hint lines, arrows, the toast at the top and the closing animation.
#include "focus_fixture.hpp"

#include "app/focus/focus.hpp"

namespace {

using namespace focustest;
using namespace std::chrono_literals;
using paint_test::FillRect;
using paint_test::Recorder;
using paint_test::Text;

// Each test fills a board, opens the focus view, paints it at a chosen clock time into a recorder
// and then asserts on the recorded operations, so painting order and exact rectangles matter as
// much as the texts.
class FocusPaint : public FocusTest {
protected:
    // The second and third picture stand at x 500 and 1000 with 100 between them. Opening picture
    // 2 therefore leaves one picture to step to on either side, and each id equals the number in
    // "image N of 3".
    void three() {
        add(support::picture(1).file("missing-1.png").size({400, 300}));
        add(support::picture(2).file("missing-2.png").at({500, 0}).size({400, 300}));
        add(support::picture(3).file("missing-3.png").at({1000, 0}).size({400, 300}));
    }
    static std::vector<std::string> texts(const Recorder& r) {
        std::vector<std::string> out;
        for (const auto& t : r.all<Text>()) out.push_back(t.text);
        return out;
    }
    // Index 0 is a real hit, so only a negative index counts as absent.
    static bool has(const Recorder& r, std::string_view s) { return r.text_index(s) >= 0; }
};

TEST_F(FocusPaint, OpenSingleViewLabels) {
    three();
    // Items are indexed from 0 while the ids start at 1: items[1] is picture 2, the one opened
    // below.
    board().items[1].caption = "  Study of hands \n";
    app->open_focus_on(2);
    // One second after opening, the fly-in is over. Labels are drawn only from then on, and the
    // backdrop has reached its final alpha.
    const auto rec = paint_at(1s);
    // backdrop first, at full strength
    const auto fills = rec.all<FillRect>();
    // Fatal on purpose, because fills[0] on an empty list would read out of bounds.
    ASSERT_FALSE(fills.empty());
    EXPECT_EQ(fills[0].r, canvas);
    // 238 of 255 is about 93 percent, so the board still shows faintly through the settled
    // backdrop.
    EXPECT_EQ(app::alpha(fills[0].c), 238);
    // the loading picture in its focus place
    const Rect place = app->focus_rects(app->focus_layout(canvas))[0];
    // The whole list is searched because the picture's position among the fills is not part of
    // what is promised. Place and colour must match in the same fill.
    bool placed = false;
    for (const auto& f : fills) placed |= f.r == place && f.c == app::pack(50, 50, 50, 255);
    EXPECT_TRUE(placed);

    EXPECT_TRUE(has(rec, "Study of hands")) << "the caption trimmed";
    EXPECT_TRUE(has(rec, "image 2 of 3"));
    EXPECT_TRUE(has(rec, "\xE2\x86\x90 \xE2\x86\x92 step   S surprise   scroll zoom   drag pan   V C B M R study   Esc back"));
    // Both step arrows are expected since the board holds other pictures than the one shown; the
    // compare test below checks the case where there are none.
    EXPECT_TRUE(has(rec, "\xE2\x80\xB9"));
    EXPECT_TRUE(has(rec, "\xE2\x80\xBA"));
    // the status line sits under the caption
    const auto caption = std::get<Text>(rec.ops[std::size_t(rec.text_index("Study of hands"))]);
    const auto status = std::get<Text>(rec.ops[std::size_t(rec.text_index("image 2 of 3"))]);
    EXPECT_EQ(caption.at.y, 750.0f);
    // The status follows from the caption's position: 750 + 17 + 4 = 771.
    EXPECT_EQ(status.at.y, 750.0f + 17.0f + 4.0f);

    // The zoom is set directly on the focus state, without any scroll input. 2.5 has to come out
    // as 250% behind the picture count.
    focus()->zoom = 2.5f;
    EXPECT_TRUE(has(paint_at(2s), "image 2 of 3  \xC2\xB7  250%"));
}

TEST_F(FocusPaint, FliesInFromTheBoard) {
    add(support::picture(1).file("missing-1.png").at({100, 100}).size({400, 300}));
    app->open_focus_on(1);
    // A Rect holds two corners, not a size: 100 + 400 = 500 and 100 + 300 = 400. The board view is
    // left at its default, under which board and screen coordinates agree here.
    const Rect start{100, 100, 500, 400};
    const auto first = paint_at(0ms);
    // at the first instant the picture is where its card is, and no label shows yet
    bool at_card = false;
    for (const auto& f : first.all<FillRect>()) at_card |= f.r == start;
    EXPECT_TRUE(at_card);
    EXPECT_TRUE(first.all<Text>().empty());
    app::Effects fx;
    // 100 ms lies inside the fly-in. The Effects object collects the repaint request that keeps
    // the animation going.
    paint_at(100ms, &fx);
    ASSERT_TRUE(fx.repaint_after);
    EXPECT_EQ(*fx.repaint_after, app::Millis(0)) << "the animation runs at the display rate";
}

TEST_F(FocusPaint, CompareCaptionsAndArrows) {
    add(support::picture(1).file("missing-1.png").size({400, 100}));
    add(support::picture(2).file("missing-2.png").at({500, 0}).size({400, 100}));
    board().items[0].caption = "left";
    // A caption of blanks trims to nothing. It must drop out together with its separator,
    // otherwise the line would end in a stray bar.
    board().items[1].caption = "   ";
    selection() = {1, 2};
    // Without a picture id the view takes the selection, and two selected pictures open the
    // compare view.
    app->open_focus(std::nullopt, {0, 0});
    // two wide pictures are stacked: the captions share one line, the blank one left out
    auto rec = paint_at(1s);
    EXPECT_TRUE(has(rec, "left"));
    EXPECT_TRUE(has(rec, "comparing 2 images"));
    EXPECT_FALSE(has(rec, "\xE2\x80\xB9")) << "two pictures on the board: nothing to step to";

    board().items[1].caption = "right";
    EXPECT_TRUE(has(paint_at(2s), "left   |   right"));

    // The third picture is added while the view is open. The arrow has to appear on the next paint
    // without reopening, so whether there is something to step to cannot be settled once at
    // opening.
    add(support::picture(3).file("missing-3.png").at({1000, 0}).size({400, 100}));
    EXPECT_TRUE(has(paint_at(3s), "\xE2\x80\xBA"));
}

TEST_F(FocusPaint, SideBySideCaptionsPerPane) {
    add(support::picture(1).file("missing-1.png").size({100, 300}));
    add(support::picture(2).file("missing-2.png").at({500, 0}).size({100, 300}));
    board().items[0].caption = "one";
    board().items[1].caption = "two";
    selection() = {1, 2};
    app->open_focus(std::nullopt, {0, 0});
    const auto rec = paint_at(1s);
    const auto layout = app->focus_layout(canvas);
    // Equal top edges mean the panes share a row. The caption checks below make sense only in that
    // layout, so the test stops here if it differs.
    ASSERT_EQ(layout[0].pane.y0, layout[1].pane.y0) << "tall pictures go side by side";
    // The two captions are expected to be the first texts painted, in pane order.
    const auto all = rec.all<Text>();
    const auto one = all[0], two = all[1];
    EXPECT_EQ(one.text, "one");
    EXPECT_EQ(two.text, "two");
    // The caption is centred in its pane: 3 characters of 7.5 make 22.5, and the left edge plus
    // half of that, 11.25, has to hit the pane's centre.
    EXPECT_NEAR(one.at.x + 15.0f * 3 / 2 / 2, layout[0].pane.centre().x, 0.01);  // 3 chars, 7.5 each
    EXPECT_EQ(one.at.y, two.at.y);
    const auto status = std::get<Text>(rec.ops[std::size_t(rec.text_index("comparing 2 images"))]);
    EXPECT_EQ(status.at.y, one.at.y + 22.0f) << "one caption row";
}

TEST_F(FocusPaint, OverlayStatusAndPanel) {
    add(support::picture(1).file("missing-1.png").size({400, 300}));
    add(support::picture(2).file("missing-2.png").at({500, 0}).size({400, 300}));
    selection() = {1, 2};
    app->open_focus(std::nullopt, {0, 0});
    // 0.34 is how opaque the top picture is, while the status names the opposite: 1 - 0.34 = 0.66,
    // shown as 66%.
    focus()->overlay = app::FocusOverlay{{0, 0}, 0.34f, 1.0f};
    const auto rec = paint_at(1s);
    EXPECT_TRUE(has(rec, "overlay \xC2\xB7 top picture 66% see-through"));
    EXPECT_TRUE(has(rec, "Line up again"));
    EXPECT_TRUE(has(rec, "Bottom"));
    // dressed like the windows, not in the toolkit's stock blue
    const auto panel = app::focus::overlay_panel(canvas);
    // Takes the first fill with exactly this rectangle; Color{0} stands for no such fill.
    auto fill_of = [&](const Rect& r) {
        for (const auto& f : rec.all<FillRect>())
            if (f.r == r) return f.c;
        return app::Color{0};
    };
    EXPECT_EQ(fill_of(panel.frame), app::look::panel);
    EXPECT_EQ(fill_of(panel.slider), app::look::field);
    EXPECT_EQ(fill_of(panel.button), app::look::button);
    // still opening: no panel
    app->open_focus(std::nullopt, {0, 0});
    // The overlay is set again for the newly opened view. That opening began at 1 s, where the
    // last paint left the clock, so 1100 ms is only 100 ms into it.
    focus()->overlay = app::FocusOverlay{};
    EXPECT_FALSE(has(paint_at(1100ms), "Line up again"));
}

// The frame paints the toast over every window, but not a second time under the focus view's
// own; it still asks for the repaint that ends it.
TEST_F(FocusPaint, TheToastIsShownOnceInTheFocusView) {
    three();
    // The toast starts at the same time as both paints, so it cannot expire between the two
    // rounds.
    at(1s);
    app->toast("hello");
    // The order matters: the board round needs the focus view still closed, and the second round
    // opens it over the same toast.
    for (const bool in_focus : {false, true}) {
        SCOPED_TRACE(in_focus ? "focus view" : "board");
        if (in_focus) app->open_focus_on(1);
        // Both painters write into one recorder, so a toast drawn by each would be counted twice.
        // The second round paints at the very instant of opening, which shows that the toast does
        // not wait for the fly-in as the labels do.
        auto rec = paint_at(1s);
        app::Effects fx;
        app->paint_toast(rec, canvas, fx);
        const auto& ops = rec.ops;
        EXPECT_EQ(std::count_if(ops.begin(), ops.end(),
                                [](const auto& op) {
                                    // The operations are variants; get_if gives null for anything
                                    // but a text, hence the test of t before its use.
                                    const auto* t = std::get_if<Text>(&op);
                                    return t && t->text == "hello";
                                }),
                  1);
        EXPECT_TRUE(fx.repaint_after);
    }
}

TEST_F(FocusPaint, ToastAtTheTopAndNoLabelsWhileClosing) {
    three();
    app->open_focus_on(1);
    // Moves past the fly-in before the toast is raised, so the toast is fresh when painted.
    at(1s);
    app->toast("hello");
    auto rec = paint_at(1s);
    const auto i = rec.text_index("hello");
    ASSERT_GE(i, 0);
    EXPECT_EQ(std::get<Text>(rec.ops[std::size_t(i)]).at.y, 18.0f);

    // Closing only starts the animation at 1 s. At 1100 ms the labels are gone but the backdrop is
    // still painted, and by the paint at 1300 ms the focus state itself has been dropped.
    app->close_focus();
    rec = paint_at(1100ms);
    EXPECT_FALSE(has(rec, "image 1 of 3"));
    EXPECT_FALSE(rec.all<FillRect>().empty()) << "the backdrop fades out";
    paint_at(1300ms);
    EXPECT_FALSE(focus());
}

TEST_F(FocusPaint, PracticeStatusAndClock) {
    three();
    // Every draw gives index 0, so the choice of picture does not depend on chance.
    dice().fixed = [](std::uint64_t) { return 0; };
    app->start_practice();
    // Practice starts with 60 s per picture; at 57 s there are 3 left, which gives 0:03 and falls
    // under the five-second limit for the amber arc.
    const auto rec = paint_at(57s);
    EXPECT_TRUE(has(rec, "gesture practice \xC2\xB7 picture 1 \xC2\xB7 1 min each"));
    EXPECT_TRUE(has(rec, "Space pause   \xE2\x86\x92 skip   G change time   Esc stop"));
    EXPECT_TRUE(has(rec, "0:03"));
    // under five seconds left the arc turns amber
    bool amber = false;
    for (const auto& l : rec.all<paint_test::Polyline>()) amber |= l.c == app::pack(255, 170, 60, 255);
    EXPECT_TRUE(amber);
}

}  // namespace
