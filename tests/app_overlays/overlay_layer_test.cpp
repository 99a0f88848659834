// The overlay layer through frame() with a scripted Ui: the order in which the overlays see each
// other's results, the align toolbar's conditions and clicks, the zoom row and the help button,
// overlays sharing a place, and where Escape goes.
#include "app_interaction/script.hpp"
#include "app_windows/windows_fixture.hpp"

#include "app/overlays/controls.hpp"

#include <algorithm>

namespace {

using namespace interaction;
using app::Rect;

// Each test sets up board and app state, runs one or more frames, then reads what the overlays
// declared on the scripted Ui. Positions follow from the 1280 x 800 canvas the expected numbers
// are built on. Pointers returned by panel() and row() lead into the script's records, so a test
// looks them up again after every new frame.
class OverlayLayer : public Canvas {
protected:
    void SetUp() override {
        Canvas::SetUp();
        ui = &script;
    }
    // One frame of input, its widgets recorded afresh.
    void frame_with(app::Input in) {
        // The records are cleared before the frame runs, not after, so they stay readable until
        // the next frame. Without this, shows() could find a panel left over from an earlier
        // frame.
        script.begin_frame();
        step(std::move(in));
    }
    void frame_now() { frame_with(base()); }
    // A click is matched by the label the button carries in the frame about to run, so a button
    // whose text changes has to be named by its current text, such as "125%" for the zoom row.
    // Several labels given together are all clicked in one frame.
    void click_in_ui(std::initializer_list<const char*> labels) {
        for (const char* l : labels) script.clicks.insert(l);
        frame_now();
    }
    bool shows(std::string_view panel) const {
        return std::find(script.panels.begin(), script.panels.end(), panel) != script.panels.end();
    }
    const app::Panel* panel(std::string_view id) const {
        // The loop takes references because the address of the element itself is returned; with a
        // copy it would dangle.
        for (const auto& p : script.panel_looks)
            if (p.id == id) return &p;
        return nullptr;
    }
    const std::pair<app::ButtonRow, std::vector<app::ToolButton>>* row(std::string_view id) const {
        for (const auto& r : script.rows)
            if (r.first.id == id) return &r;
        return nullptr;
    }
    // Two frames on a 1280 x 800 canvas, painted into `painter` (what the last one painted).
    void two_painted_frames(paint_test::Recorder& painter) {
        // This calls app->frame directly, because it needs its own canvas and painter, and so it
        // has to advance the clock itself. Clearing the operations inside the loop leaves only the
        // second frame's painting, by which time places recorded in the first frame are known.
        app::Input in = base();
        in.canvas = {0, 0, 1280, 800};
        for (int i = 0; i < 2; ++i) {
            script.begin_frame();
            painter.ops.clear();
            clock += 16ms;
            app->frame(in, t0 + clock, &painter, &script);
        }
    }
    // Three notes side by side, the last locked.
    void three_notes() {
        board_with({support::note(1, "text").size({100, 100}), support::note(2, "text").at({200, 150}).size({100, 100}),
                    support::note(3, "text").at({400, 300}).size({100, 100})});
        item(3).locked = true;
    }

    windows_test::ScriptUi script;
};

// ---- The align toolbar ----

TEST_F(OverlayLayer, AlignToolbarShowsForTwoMovableItems) {
    // The toolbar counts movable items, not selected ones. {1, 3} has one movable note because 3
    // is locked, {1, 2, 3} has two, and pinning note 2 brings that back to one.
    three_notes();
    selection() = {1, 3};
    frame_now();
    EXPECT_FALSE(shows("quillmere-align")) << "one of the two is locked";

    selection() = {1, 2, 3};
    frame_now();
    ASSERT_TRUE(shows("quillmere-align"));
    const auto* bar = panel("quillmere-align");
    // The point is (390, 736). With a pivot of (0, 0) it is the panel's top left corner, not its
    // middle, in spite of the field's name.
    EXPECT_EQ(bar->centre, (Vec2{640.0f - 250.0f, 800.0f - 64.0f}));
    EXPECT_EQ(bar->pivot, (Vec2{0.0f, 0.0f}));
    EXPECT_TRUE(bar->title.empty());

    item(2).pinned = board::Rect4{200, 150, 100, 100};
    frame_now();
    EXPECT_FALSE(shows("quillmere-align")) << "a pinned item does not move either";
}

TEST_F(OverlayLayer, AlignToolbarButtonsAndHoverTexts) {
    three_notes();
    selection() = {1, 2};
    frame_now();
    // The arrows are written as escapes and must match the hover text exactly, as the labels must
    // match the buttons.
    const std::pair<const char*, const char*> wanted[] = {
        {"Left", "Alt+\u2190"}, {"Center", "Alt+C"}, {"Right", "Alt+\u2192"}, {"Top", "Alt+\u2191"},
        {"Middle", "Alt+M"},    {"Bottom", "Alt+\u2193"}, {"Across", "Alt+H"}, {"Down", "Alt+V"}};
    for (const auto& [label, hover] : wanted) {
        const auto* b = script.find(label);
        ASSERT_NE(b, nullptr) << label;
        EXPECT_EQ(b->kind, "button");
        EXPECT_EQ(b->hover, hover) << label;
    }
    EXPECT_TRUE(script.has("Align"));
    EXPECT_TRUE(script.has("Space"));
}

TEST_F(OverlayLayer, AlignToolbarHidesWhileSomethingElseHoldsTheCanvas) {
    three_notes();
    selection() = {1, 2};

    // a drag of a selected card: hidden while it goes on, back when it ends
    press({50, 50});
    move_to({90, 80});
    // The pointer helpers run their own frames without clearing the records, so this is done by
    // hand just before the frame under test. Otherwise a toolbar recorded before the drag would
    // still be found.
    script.begin_frame();
    move_to({120, 100});
    EXPECT_FALSE(shows("quillmere-align")) << "during the drag";
    script.begin_frame();
    release();
    EXPECT_TRUE(shows("quillmere-align")) << "after the drag";

    app->begin_edit(1);
    frame_now();
    EXPECT_FALSE(shows("quillmere-align")) << "while a note is edited";
    app->finish_edit();
    // The selection is set again so that the checks below start from two movable items, whatever
    // editing left selected.
    selection() = {1, 2};

    crop_item() = 1;
    frame_now();
    EXPECT_FALSE(shows("quillmere-align")) << "in crop mode";
    // Only the crop mode is taken away here. The toolbar coming back shows that the crop alone was
    // hiding it.
    crop_item().reset();
    frame_now();
    EXPECT_TRUE(shows("quillmere-align"));
}

TEST_F(OverlayLayer, LeftAlignsOnlyTheMovableItems) {
    three_notes();
    selection() = {1, 2, 3};
    frame_now();
    // The left edges of the movable notes are 0 and 200, so both go to 0. The locked note neither
    // moves nor counts, and the two moves share one undo entry.
    click_in_ui({"Left"});
    EXPECT_EQ(item(1).pos.x, 0.0f);
    EXPECT_EQ(item(2).pos.x, 0.0f);
    EXPECT_EQ(item(3).pos.x, 400.0f) << "locked";
    EXPECT_EQ(undo_stack().size(), 1u);
    EXPECT_TRUE(dirty_since());
}

TEST_F(OverlayLayer, OneAlignmentAFrameTheLastClickedWins) {
    three_notes();
    selection() = {1, 2};
    frame_now();
    // Right wins without Left having run first. The common right edge is 300, which puts both
    // 100-wide notes at x 200. Had Left been applied before it, both would span 0 to 100 and Right
    // would leave them at 0.
    click_in_ui({"Left", "Right"});
    EXPECT_EQ(item(1).pos.x, 200.0f);
    EXPECT_EQ(item(2).pos.x, 200.0f);
    EXPECT_EQ(undo_stack().size(), 1u);
}

TEST_F(OverlayLayer, SpacingTwoItemsSaysWhyAndChangesNothing) {
    three_notes();
    selection() = {1, 2};
    frame_now();
    // Two movable items are enough to show the toolbar but not to space anything. The click must
    // then leave no undo entry, as nothing moved.
    click_in_ui({"Across"});
    EXPECT_EQ(toast(), "Select 3 or more items to space evenly");
    EXPECT_EQ(item(2).pos, (Vec2{200, 150}));
    EXPECT_TRUE(undo_stack().empty());
}

// A selection made by an overlay drawn earlier in the frame shows the toolbar in that frame.
TEST_F(OverlayLayer, ALaterOverlaySeesWhatAnEarlierOneChangedInTheSameFrame) {
    three_notes();
    app->windows.finder = app::Finder{};
    frame_now();
    ASSERT_TRUE(shows("quillmere-find-more"));
    EXPECT_FALSE(shows("quillmere-align"));

    // The callback changes the selection while the finder is being drawn, in the middle of the
    // frame. If the toolbar's condition were worked out before the overlays ran, the toolbar would
    // appear one frame late and the check below would fail.
    script.on_panel = [&](std::string_view id) {
        if (id == "quillmere-find-more") selection() = {1, 2};
    };
    frame_now();
    EXPECT_TRUE(shows("quillmere-align"));
    // Panels are recorded in the order they are drawn, so comparing the two positions shows that
    // the finder came first. The toolbar could not see the new selection otherwise.
    const auto finder_at = std::find(script.panels.begin(), script.panels.end(), "quillmere-find-more");
    const auto align_at = std::find(script.panels.begin(), script.panels.end(), "quillmere-align");
    EXPECT_LT(finder_at, align_at);
}

// ---- Zoom row and help button ----

TEST_F(OverlayLayer, ZoomRowStepsAboutTheCanvasCentre) {
    board_with({support::note(1, "text").size({100, 100})});
    // A board point p is drawn at offset + p * zoom, so with this view the canvas centre (640,
    // 400) lies over (540, 350).
    board().view = {{100.0f, 50.0f}, 1.0f};
    frame_now();
    const auto* zoom = row("quillmere-zoom");
    ASSERT_NE(zoom, nullptr);
    EXPECT_EQ(zoom->first.at, (Vec2{6.0f, 768.0f}));
    EXPECT_EQ(zoom->first.width, 150.0f);
    ASSERT_EQ(zoom->second.size(), 4u);
    EXPECT_EQ(zoom->second[1].label, "100%");
    EXPECT_EQ(zoom->second[0].hover, "Zoom out");

    click_in_ui({"+"});
    EXPECT_FLOAT_EQ(board().view.zoom, 1.25f);
    // the board point (540, 350) was under the centre (640, 400) and still is
    EXPECT_FLOAT_EQ(board().view.offset.x, 640.0f - 540.0f * 1.25f);
    EXPECT_FLOAT_EQ(board().view.offset.y, 400.0f - 350.0f * 1.25f);
    EXPECT_TRUE(dirty_since());
    // Another frame is needed for a row whose label is made from the new zoom. The row is also
    // looked up again, since the earlier pointer belongs to older records.
    frame_now();
    EXPECT_EQ(row("quillmere-zoom")->second[1].label, "125%");

    // The percentage is itself a button that returns the zoom to 1 about the same centre: 640 -
    // 540 * 1 gives back the offset of 100.
    click_in_ui({"125%"});
    EXPECT_FLOAT_EQ(board().view.zoom, 1.0f);
    EXPECT_FLOAT_EQ(board().view.offset.x, 100.0f);
}

TEST_F(OverlayLayer, ZoomRowTakesOneRequestAFrameTheLastWins) {
    board_with({support::note(1, "text").size({100, 100})});
    board().view = {{0.0f, 0.0f}, 1.0f};
    frame_now();
    // One step out and one step in would cancel, 0.8 * 1.25 = 1, so a result of 1.25 shows that
    // only the later button took effect.
    click_in_ui({"+", "\u2212"});
    EXPECT_FLOAT_EQ(board().view.zoom, 1.25f) << "the minus was left of the plus";
}

TEST_F(OverlayLayer, ZoomRowGlidesWhenAnimationsAreOn) {
    board_with({support::note(1, "text").size({100, 100})});
    board().view = {{0.0f, 0.0f}, 1.0f};
    settings().animations = true;
    frame_now();
    click_in_ui({"\u2212"});
    // With animations on, the click sets a glide with the target in it, so the target is checked
    // and not the view. One step out from 1 is 1 / 1.25 = 0.8.
    ASSERT_TRUE(motion().glide);
    EXPECT_FLOAT_EQ(motion().glide->to.zoom, 0.8f);
}

TEST_F(OverlayLayer, FitButtonFitsTheSelection) {
    board_with({support::note(1, "text").size({100, 100}), support::note(2, "text").at({5000, 5000}).size({100, 100})});
    selection() = {2};
    frame_now();
    click_in_ui({"\u2922"});
    const auto v = board().view;
    // The middle of note 2 is at 5050 on the board and has to land on the canvas centre. A fit of
    // the whole board would put 2550 there instead, so this tells the two apart.
    EXPECT_NEAR(v.offset.x + 5050.0f * v.zoom, 640.0f, 0.5f) << "the selected note in the middle";
}

TEST_F(OverlayLayer, HelpButtonTogglesTheHelpAndFollowsThePanel) {
    help() = false;  // an empty board opens with the help shown
    frame_now();
    const auto* button = row("quillmere-help-button");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->first.at, (Vec2{1280.0f - 46.0f, 12.0f}));
    ASSERT_EQ(button->second.size(), 1u);
    EXPECT_EQ(button->second[0].label, "?");
    EXPECT_EQ(button->second[0].min_size, (Vec2{28.0f, 28.0f}));
    // Half of the 28-point side, which makes the button round.
    EXPECT_EQ(button->second[0].rounding, 14.0f);

    click_in_ui({"?"});
    EXPECT_TRUE(help());
    help_rect() = Rect{600, 2, 1266, 700};  // as the painter records it
    frame_now();
    // While the help is open the button is placed from the panel's corner: 34 left of its right
    // edge 1266 and 6 below its top edge 2. Its label changes too, so the next click has to name
    // the cross.
    EXPECT_EQ(row("quillmere-help-button")->first.at, (Vec2{1266.0f - 34.0f, 8.0f}));
    EXPECT_EQ(row("quillmere-help-button")->second[0].hover, "Close the help (H)");
    click_in_ui({"\u2715"});
    EXPECT_FALSE(help());
}

// ---- Overlays that share a place ----

TEST_F(OverlayLayer, ExportNoticeStacksAboveTheAlignToolbar) {
    three_notes();
    export_notice() = tmp / "exports" / "quillmere-1.png";
    frame_now();
    const auto* alone = panel("quillmere-export-notice");
    ASSERT_NE(alone, nullptr);
    EXPECT_EQ(alone->centre.y, 800.0f - 44.0f) << "its own place while nothing else is there";

    selection() = {1, 2};
    frame_now();
    const auto* bar = panel("quillmere-align");
    const auto* notice = panel("quillmere-export-notice");
    ASSERT_TRUE(bar && notice);
    const Rect bar_rect = windows_test::ScriptUi::panel_rect(*bar);
    const Rect notice_rect = windows_test::ScriptUi::panel_rect(*notice);
    // y grows downwards, so the notice is above the toolbar when its bottom edge is no greater
    // than the toolbar's top edge.
    EXPECT_LE(notice_rect.y1, bar_rect.y0);
}

TEST_F(OverlayLayer, UpdateBannerSitsAtTheTopOfTheCanvas) {
    updates().latest = update::Latest{.version = "9.0.0"};
    frame_now();
    ASSERT_EQ(script.banners.size(), 1u);
    EXPECT_EQ(script.banners[0].top, 12.0f);
}

TEST_F(OverlayLayer, FindMoreWindowSitsTwelvePointsInFromTheTopRightCorner) {
    app->windows.finder = app::Finder{};
    frame_now();
    const auto* finder = panel("quillmere-find-more");
    ASSERT_NE(finder, nullptr);
    // The pivot (1, 0) makes this point the panel's top right corner, and 1268 is 1280 - 12.
    EXPECT_EQ(finder->centre, (board::Vec2{1268, 12}));
    EXPECT_EQ(finder->pivot, (board::Vec2{1, 0}));
}

// The help's columns follow the canvas's height alone: on an 800-tall canvas the minimap or a
// banner coming and going never rearranges them.
TEST_F(OverlayLayer, HelpKeepsItsColumnsWhenTheMinimapOrABannerShows) {
    // At zoom 1 the second note lies far outside the canvas, which gives the minimap something to
    // show.
    board_with({support::note(1, "text").size({100, 100}), support::note(2, "text").at({6000, 4000}).size({100, 100})});
    board().view = {{0.0f, 0.0f}, 1.0f};
    help() = true;
    paint_test::Recorder painter;
    // The lambda returns a value, so it cannot use ASSERT_TRUE, which returns nothing. EXPECT_TRUE
    // records the failure and the zero pair only avoids reading an empty rectangle.
    const auto help_size = [&] {
        two_painted_frames(painter);
        EXPECT_TRUE(help_rect());
        return help_rect() ? std::pair(help_rect()->width(), help_rect()->height()) : std::pair(0.0f, 0.0f);
    };
    settings().minimap = false;
    const auto alone = help_size();

    settings().minimap = true;
    // Equal sizes would prove nothing if the minimap were not there, so its presence is asserted
    // first. The banner is checked for the same reason below.
    ASSERT_TRUE(app::minimap::plan(board().items, board().view, {0, 0, 1280, 800}, std::nullopt)) << "the minimap shows";
    EXPECT_EQ(help_size(), alone);

    updates().latest = update::Latest{.version = "9.0.0"};
    const auto under_banner = help_size();
    ASSERT_EQ(script.banners.size(), 1u);
    EXPECT_EQ(under_banner, alone);
}

TEST_F(OverlayLayer, HelpPanelStartsBelowTheUpdateBanner) {
    help() = true;
    updates().latest = update::Latest{.version = "9.0.0"};
    paint_test::Recorder painter;
    two_painted_frames(painter);  // the banner's place is known after the frame that drew it
    ASSERT_TRUE(help_rect());
    ASSERT_EQ(script.banners.size(), 1u);
    EXPECT_GE(help_rect()->y0, script.last_panel().y1);
}

// The toast is painted over everything, windows included, and above the align toolbar.
TEST_F(OverlayLayer, TheToastSitsAboveTheAlignToolbarOverTheWindows) {
    three_notes();
    // With the third note unlocked, all three selected notes are movable and the toolbar shows.
    item(3).locked = false;
    selection() = {1, 2, 3};
    app->toast("Added 3 pages from x.pdf");
    paint_test::Recorder painter;
    // The search goes through the script's own painter, not the one handed to the frame, so
    // finding the text there also proves which layer it was drawn on. The text is returned by
    // value because the operations are cleared between checks.
    auto toast_text = [&]() -> std::optional<paint_test::Text> {
        for (const auto& op : script.painter.ops)
            if (const auto* t = std::get_if<paint_test::Text>(&op); t && t->text == "Added 3 pages from x.pdf") return *t;
        return std::nullopt;
    };
    script.painter.ops.clear();
    two_painted_frames(painter);  // the toolbar's place is known after the frame that drew it
    ASSERT_TRUE(shows("quillmere-align"));
    const float toolbar_top = script.last_panel().y0;
    const auto toast = toast_text();
    ASSERT_TRUE(toast) << "the toast is on the foreground layer, over the windows";
    EXPECT_LE(toast->at.y + toast->style.size, toolbar_top);
    EXPECT_GT(toast->style.wrap, 0.0f);  // a long one wraps within the canvas

    // Four frames of 16 ms pass in this test, so the toast must still be up after 64 ms for the
    // last check. Its usual place is lower than the toolbar's top edge, hence the greater y.
    selection().clear();  // no toolbar: back at its usual place
    script.painter.ops.clear();
    two_painted_frames(painter);
    ASSERT_TRUE(toast_text());
    EXPECT_GT(toast_text()->at.y, toolbar_top);
}

// ---- Escape ----

TEST_F(OverlayLayer, EscapeClosesOnlyTheTopmostWindow) {
    three_notes();
    selection() = {1, 2};
    app->windows.finder = app::Finder{};
    app->open_tags();
    frame_now();
    // Tags was opened after the finder, so it is the topmost. Each press must have one effect: the
    // first closes Tags, the second the finder, and only the third reaches the canvas and clears
    // the selection.
    key(Key::Escape);
    EXPECT_FALSE(tags_window()) << "Tags is on top";
    EXPECT_TRUE(app->windows.finder) << "Find more stays";
    EXPECT_EQ(selection(), (Ids{1, 2}));

    key(Key::Escape);
    EXPECT_FALSE(app->windows.finder);
    EXPECT_EQ(selection(), (Ids{1, 2})) << "the Escape that closed a window is not the canvas's";

    key(Key::Escape);
    EXPECT_TRUE(selection().empty()) << "nothing open: the canvas takes it";
}

}  // namespace
