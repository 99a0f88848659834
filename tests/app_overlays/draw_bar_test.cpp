// The draw toolbar: shape and colour choices, the swatch rings, Clear as one undo step, the
// Hide/Show label, Done, the crosshair over bare canvas only, and the two top bars stacked.
#include "bars_ui.hpp"
#include "support/items.hpp"

#include "app/overlays/draw_bar.hpp"
#include "app/paint/marks.hpp"

namespace bars_test {
namespace {

// The two points are fractions, and only the colour index differs from one test mark to another.
board::Mark mark(std::uint8_t color) { return {board::MarkShape::Arrow, {{0.1f, 0.1f}, {0.5f, 0.5f}}, color}; }
// n arrows in the first n colours
std::vector<board::Mark> arrows(std::size_t n) {
    std::vector<board::Mark> out;
    for (std::size_t k = 0; k < n; ++k) out.push_back(mark(std::uint8_t(k)));
    return out;
}

// Goes through each pair of swatch and current choice. Colour 4 is white itself, so there the ring
// cannot stand out by colour: its width of 2 instead of 1 and its radius of 9.5 outside the fill's
// 8 have to show the choice.
TEST(DrawBar, TheCurrentSwatchHasAWideWhiteRingEvenWhenItIsWhite) {
    for (std::uint8_t current = 0; current < 6; ++current)
        for (std::uint8_t i = 0; i < 6; ++i) {
            const app::Swatch s = app::draw_bar::swatch(i, current);
            EXPECT_EQ(s.fill, app::marks::mark_colors[i]);
            EXPECT_EQ(s.ring, i == current ? app::white : app::pack(90, 90, 90, 255)) << int(i) << " " << int(current);
            EXPECT_EQ(s.ring_width, i == current ? 2.0f : 1.0f);
            EXPECT_EQ(s.side, 20.0f);
            EXPECT_EQ(s.radius, 8.0f);
            EXPECT_EQ(s.ring_radius, 9.5f);
        }
    EXPECT_EQ(app::marks::mark_colors[4], app::white);
}

// Opens a saved board and enters draw mode, so each test begins with the toolbar drawn. Clicks are
// queued on bars before step() and take effect in that frame; what the toolbar shows afterwards is
// read one frame later.
class DrawToolbarTest : public BarsTest {
protected:
    void open_with(const std::vector<board::Item>& items) {
        // The board has to be written before open_app, which loads it.
        make_board(root, items);
        open_app();
        step();
        step(key(app::Key::D));
        // A failed ASSERT in a helper leaves only the helper; the test body would still go on.
        ASSERT_TRUE(draw_mode());
        // Cleared so that a test expecting no toast does not find this hint.
        toast_slot().reset();  // the hint of draw mode
        step();
    }
    // Null once the card is gone, which the Clear tests rely on. Look the card up again after each
    // step, since removing cards can move the others.
    const board::Item* item(std::uint64_t id) const { return board::find_item(board().items, id); }
    // Builds a fresh input with no keys or buttons, so the cursor depends on the position and the
    // panel flag alone.
    app::Effects pointer_at(board::Vec2 p, bool over_panel = false) {
        app::Input in;
        in.pointer = p;
        in.over_panel = over_panel;
        return step(in);
    }
};

TEST_F(DrawToolbarTest, ShapesAndSwatchesShowTheChoiceAndSetIt) {
    open_with({});
    EXPECT_EQ(bars.panels, std::vector<std::string>{"quillmere-draw"});
    EXPECT_EQ(shown("selectable"), (std::vector<std::string>{"Pen", "Arrow", "Circle", "Box"}));
    // For a selectable, the script Ui's enabled field holds whether it is selected, not whether it
    // can be clicked.
    EXPECT_TRUE(bars.find("Arrow")->enabled);  // the selected one
    EXPECT_FALSE(bars.find("Pen")->enabled);
    ASSERT_EQ(bars.swatches.size(), 6u);

    // Both clicks are answered in the same frame, and neither may swallow the other.
    bars.clicks.insert("Circle");
    bars.swatch_click = 4;
    step();
    EXPECT_EQ(draw_shape(), board::MarkShape::Circle);
    EXPECT_EQ(draw_color(), 4);
    // The frame that took the clicks was drawn with the old choice in part, so the new look is
    // read from the next one.
    step();
    EXPECT_TRUE(bars.find("Circle")->enabled);
    EXPECT_EQ(bars.swatches[4], app::draw_bar::swatch(4, 4));
    EXPECT_EQ(bars.swatches[0], app::draw_bar::swatch(0, 4));
}

TEST_F(DrawToolbarTest, ButtonsCarryTheirHoverTexts) {
    open_with({});
    EXPECT_EQ(bars.find("Clear")->hover, "Remove the drawings on the selected images");
    EXPECT_EQ(bars.find("Hide")->hover, "Show or hide all drawings (Shift+D)");
    EXPECT_EQ(bars.find("Done")->hover, "Esc or D");
}

TEST_F(DrawToolbarTest, ClearWithNothingSelectedRemovesEveryDrawingAsOneUndoStep) {
    open_with({support::picture(1).file("p1.png").at({300, 0}).size({200, 150}).marks(arrows(2)),
               support::note(2, "n").at({20, 0}), support::drawing(3, mark(2)).at({0, 400}).size({100, 100}),
               support::picture(4).file("p4.png").at({1200, 0}).size({200, 150}).marks(arrows(1))});
    // A full copy of the items, so that one undo can be compared with everything Clear touched.
    const auto before = board().items;
    const auto steps = undo_stack().size();
    bars.clicks.insert("Clear");
    step();
    EXPECT_EQ(toast(), "Drawings cleared");
    EXPECT_TRUE(dirty_since());
    EXPECT_EQ(undo_stack().size(), steps + 1);
    // Four cards become three: drawing 3 exists only as a drawing and is deleted, while the
    // pictures stay and lose their marks. The note is untouched.
    EXPECT_EQ(board().items.size(), 3u);
    EXPECT_FALSE(item(3));
    EXPECT_TRUE(item(1)->marks.empty());
    EXPECT_TRUE(item(4)->marks.empty());
    EXPECT_TRUE(draw_mode());
    app->undo();
    EXPECT_EQ(board().items, before);
}

TEST_F(DrawToolbarTest, ClearWithNothingToClearInTheSelectionDoesNothing) {
    open_with({support::picture(1).file("p1.png").at({300, 0}).size({200, 150}), support::note(2, "n").at({20, 0}),
               support::picture(3).file("p3.png").at({900, 0}).size({200, 150}).marks(arrows(2))});
    // The selection holds no drawings, yet picture 3 outside it does. Clear must not fall back to
    // the whole board here, as it does when nothing is selected, and must leave no toast, undo
    // step or dirty mark.
    selection() = {1, 2};
    const auto steps = undo_stack().size();
    bars.clicks.insert("Clear");
    step();
    EXPECT_EQ(toast(), "");
    EXPECT_EQ(undo_stack().size(), steps);
    EXPECT_FALSE(dirty_since());
    EXPECT_EQ(item(3)->marks.size(), 2u);
}

TEST_F(DrawToolbarTest, ClearWithASelectionLeavesUnselectedDrawingsAlone) {
    // Drawings 2 and 4 share place, size and mark, so only the selected id can decide which one
    // goes.
    open_with({support::picture(1).file("p1.png").at({300, 0}).size({200, 150}).marks(arrows(2)),
               support::drawing(2, mark(2)).at({0, 400}).size({100, 100}),
               support::picture(3).file("p3.png").at({900, 0}).size({200, 150}).marks(arrows(1)),
               support::drawing(4, mark(2)).at({0, 400}).size({100, 100})});
    selection() = {1, 2};
    bars.clicks.insert("Clear");
    step();
    EXPECT_EQ(toast(), "Drawings cleared");
    EXPECT_FALSE(item(2));
    EXPECT_TRUE(item(1)->marks.empty());
    EXPECT_EQ(item(3)->marks.size(), 1u);
    EXPECT_TRUE(item(4));
    // Drawing 2 was selected and has been deleted, so its id has to leave the selection too;
    // picture 1 stays selected.
    EXPECT_EQ(selection(), (std::set<std::uint64_t>{1}));  // no id of a card that is gone
}

TEST_F(DrawToolbarTest, HideAndShowSwapTheirLabelAtOnceAndStayInDrawMode) {
    open_with({});
    bars.clicks.insert("Hide");
    step();
    EXPECT_FALSE(drawings_shown());
    // The click had to be answered by a button still called Hide, so the changed label can only be
    // checked a frame later.
    step();
    EXPECT_TRUE(bars.has("Show"));
    EXPECT_FALSE(bars.has("Hide"));
    EXPECT_TRUE(draw_mode());
    bars.clicks.insert("Show");
    step();
    EXPECT_TRUE(drawings_shown());
}

TEST_F(DrawToolbarTest, DoneLeavesDrawModeAndTheToolbarGoes) {
    open_with({});
    bars.clicks.insert("Done");
    step();
    EXPECT_FALSE(draw_mode());
    // The toolbar was still drawn in the frame that took the click on Done; this one must come
    // without it.
    step();
    EXPECT_TRUE(bars.panels.empty());
}

TEST_F(DrawToolbarTest, CrosshairOnlyOverBareCanvas) {
    open_with({});
    const app::Rect bar = bars.last_panel();
    // A toolbar that was never drawn would leave an empty rectangle, and the case over it would
    // test nothing.
    ASSERT_GT(bar.height(), 0.0f);
    struct Case {
        const char* what;
        board::Vec2 at;
        bool over_panel;
        app::Cursor cursor;
    };
    // Over the toolbar the panel flag is deliberately false, so the toolbar's own rectangle has to
    // rule out the crosshair. The window case is the reverse: a bare position, with only the flag
    // set.
    const Case cases[] = {
        {"bare canvas", {300.0f, 600.0f}, false, app::Cursor::Crosshair},
        {"over the toolbar", {bar.x0 + 10.0f, bar.y0 + 10.0f}, false, app::Cursor::Default},
        {"over a window", {300.0f, 600.0f}, true, app::Cursor::Default},
        {"outside the canvas", {1400.0f, 600.0f}, false, app::Cursor::Default},
    };
    for (const Case& c : cases) EXPECT_EQ(pointer_at(c.at, c.over_panel).cursor, c.cursor) << c.what;
    bars.clicks.insert("Done");
    step();
    // The same bare point that gave a crosshair before, now outside draw mode.
    EXPECT_EQ(pointer_at({300.0f, 600.0f}).cursor, app::Cursor::Default);
}

TEST_F(DrawToolbarTest, BothTopBarsStackInsteadOfOverlapping) {
    open_with({});
    step(key(app::Key::F, {.ctrl = true, .command = true}));
    // Gives both bars a full frame together before their places are read.
    step();
    ASSERT_EQ(bars.panels, (std::vector<std::string>{"quillmere-search", "quillmere-draw"}));
    const app::Panel& search_panel = bars.panel_looks[0];
    const app::Panel& draw_panel = bars.panel_looks[1];
    EXPECT_EQ(search_panel.centre.y, 10.0f);  // 10 below the canvas top
    EXPECT_EQ(search_panel.pivot.y, 0.0f);
    EXPECT_EQ(search_panel.title, "");
    // The draw bar starts below the search bar's real height: 10 + 80 + 10 = 100. The fixed panel
    // height of the script Ui makes this number predictable.
    EXPECT_EQ(draw_panel.centre.y, 10.0f + BarsUi::panel_height + 10.0f);
    EXPECT_EQ(draw_panel.centre.x, 640.0f);
}

}  // namespace
}  // namespace bars_test
