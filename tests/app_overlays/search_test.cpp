// The search bar: opening and refocusing, what a query finds and counts, Enter and Select, the
// tag chips (multi-word tags included) and who takes Escape.
#include "bars_ui.hpp"

#include "app/canvas/navigation.hpp"
#include "app/canvas/organize.hpp"
#include "app/overlays/search.hpp"

#include <algorithm>

namespace bars_test {
namespace {

// Drives the search bar through whole frames: a helper queues text, a key or a click, runs the
// frame that consumes it, and the test then reads the widgets recorded in `bars` or the app's
// state. What the bar shows can lag its text by a frame, which is why several tests step once more
// before they read a count.
class SearchBarTest : public BarsTest {
protected:
    void open_with(const std::vector<board::Item>& items) {
        // The board has to exist under the root before the app opens on it, and the settings are
        // changed only once the app is there.
        make_board(root, items);
        open_app();
        settings().animations = false;  // a fit lands at once
        step();
    }
    void ctrl_f() {
        step(key(app::Key::F, {.ctrl = true, .command = true}));
        // The request for focus is recorded for one frame only, so it is saved here before a later
        // step drops it.
        focus_asked = bars.focused.contains("search-field");
    }
    void type(std::string text) {
        bars.typing["search-field"] = std::move(text);
        // The first frame hands the new text to the field, the second draws the count and the
        // buttons for it. Reading after one frame could give the count of the old text.
        step();
        step();  // the matches of the new text
    }
    void enter() {
        bars.enter.insert("search-field");
        step();
    }
    std::string count() const {
        // the weak label of the first row
        for (const auto& s : bars.shown)
            if (s.kind == "label" && s.tone == app::Tone::Weak) return s.text;
        // A missing label must not look like an empty one, because a blank query is expected to
        // show a label with no text.
        return "<none>";
    }
    bool focus_asked = false;
};

TEST_F(SearchBarTest, CtrlFOpensEmptyAndAgainKeepsTheTextAndRefocuses) {
    open_with({support::note(1, "oak bark").at({10, 0})});
    ctrl_f();
    ASSERT_TRUE(search());
    EXPECT_TRUE(focus_asked);
    EXPECT_EQ(bars.panels, std::vector<std::string>{"quillmere-search"});
    type("oak");
    EXPECT_TRUE(bars.focused.empty());  // asked once only
    ctrl_f();
    EXPECT_EQ(search()->text, "oak");
    EXPECT_TRUE(focus_asked);
}

TEST_F(SearchBarTest, CountsWhatTheQueryFindsAndNothingForABlankQuery) {
    // One note matches "oak" in its text, one only in its tag and one not at all, so the count of
    // 2 covers both places a query looks in.
    open_with({support::note(1, "old oak").at({10, 0}), support::note(2, "stone").at({20, 0}).tags({"oak tree"}),
               support::note(3, "birch").at({30, 0})});
    ctrl_f();
    step();
    EXPECT_EQ(count(), "");
    EXPECT_FALSE(bars.find("Select")->enabled);
    type("   ");
    EXPECT_EQ(count(), "");  // white space alone would match everything
    EXPECT_FALSE(bars.find("Select")->enabled);
    type("oak");
    EXPECT_EQ(count(), "2 found");
    EXPECT_TRUE(bars.find("Select")->enabled);
    EXPECT_EQ(bars.find("Select")->hover, "Select the matches and zoom to them (Enter)");
    EXPECT_EQ(bars.find("\u2715")->hover, "Close search (Esc)");
    type("elm");
    EXPECT_EQ(count(), "0 found");
}

TEST_F(SearchBarTest, EnterWithoutAMatchKeepsTheBarAndTheSelection) {
    open_with({support::note(1, "old oak").at({10, 0}), support::note(2, "birch").at({20, 0})});
    // The selected note matches nothing that is typed, so any change to the selection would show
    // up in the checks after Enter.
    selection() = {2};
    const auto view = board().view;
    ctrl_f();
    type("elm");
    enter();
    step();
    EXPECT_TRUE(search());
    EXPECT_EQ(search()->text, "elm");
    EXPECT_EQ(selection(), (std::set<std::uint64_t>{2}));
    EXPECT_EQ(board().view, view);
    bars.clicks.insert("Select");  // disabled: the click does not land
    step();
    EXPECT_TRUE(search());
}

TEST_F(SearchBarTest, EnterOrSelectReplacesTheSelectionFitsTheMatchesAndCloses) {
    board::Item far = support::note(3, "oak far away").at({30, 0});
    // The second match is placed far away, so the view must change to take in both matches.
    far.pos = {5000.0f, 3000.0f};
    const std::vector<board::Item> items{support::note(1, "old oak").at({10, 0}), support::note(2, "birch").at({20, 0}),
                                         far};
    open_with(items);
    const app::Rect near_rect = app::organize::world_rect(items[0]), far_rect = app::organize::world_rect(items[2]);
    // The expected view fits the box from the near match's top left corner to the far match's
    // bottom right corner. It comes from the same function the app has for fitting, which allows
    // an exact comparison once animations are off.
    const auto fitted = app::navigation::fit_view(app::Rect{near_rect.x0, near_rect.y0, far_rect.x1, far_rect.y1},
                                                  1280.0f, 800.0f);
    for (const bool by_button : {false, true}) {
        SCOPED_TRACE(by_button ? "Select" : "Enter");
        // Both passes start from a plain view and a selection that is not a match. Without the
        // reset the second pass could succeed on what the first one left behind.
        board().view = {};
        selection() = {2};
        ctrl_f();
        type("oak");
        if (by_button)
            bars.clicks.insert("Select");
        else
            bars.enter.insert("search-field");
        step();
        EXPECT_FALSE(search());
        EXPECT_EQ(selection(), (std::set<std::uint64_t>{1, 3}));
        EXPECT_EQ(board().view, fitted);
        step();
        // the two matches are movable, so the align toolbar may show; the bar itself is gone
        EXPECT_EQ(std::count(bars.panels.begin(), bars.panels.end(), "quillmere-search"), 0);
    }
}

TEST_F(SearchBarTest, TheCrossClosesAndForgetsTheText) {
    open_with({support::note(1, "old oak").at({10, 0})});
    ctrl_f();
    type("oak");
    bars.clicks.insert("\u2715");
    step();
    EXPECT_FALSE(search());
    // Opening the bar again after it was closed starts empty, unlike pressing the shortcut while
    // it is open, which keeps the text.
    ctrl_f();
    EXPECT_EQ(search()->text, "");
}

TEST_F(SearchBarTest, TwentyMostUsedTagsAsChipsTiesByText) {
    // tag k (k = 0..24) on 1 + k / 2 items: pairs of equal counts, the higher k the more used
    std::vector<board::Item> items;
    for (std::uint64_t n = 0; n < 13; ++n) {
        std::vector<std::string> tags;
        // Item n carries tag k when n <= k / 2 in whole numbers: t24 is on items 0 to 12, thirteen
        // in all, while t22 and t23 are on twelve each. The leading zero makes the order by text
        // agree with the order by number, so t08 comes before t10.
        for (int k = 0; k < 25; ++k)
            if (n <= std::uint64_t(k / 2)) tags.push_back("t" + std::string(k < 10 ? "0" : "") + std::to_string(k));
        items.push_back(support::note(n + 1, "n").at({10.0f * float(n + 1), 0.0f}).tags(tags));
    }
    open_with(items);
    ctrl_f();
    step();
    std::vector<std::string> chips;
    for (const auto& b : shown("button"))
        if (b.starts_with("t")) chips.push_back(b);
    // The limit of twenty falls inside a tie. t04 and t05 are both on 3 items, and t04 takes the
    // last place because its text sorts first.
    const std::vector<std::string> want{"t24 13", "t22 12", "t23 12", "t20 11", "t21 11", "t18 10", "t19 10",
                                        "t16 9",  "t17 9",  "t14 8",  "t15 8",  "t12 7",  "t13 7",  "t10 6",
                                        "t11 6",  "t08 5",  "t09 5",  "t06 4",  "t07 4",  "t04 3"};
    EXPECT_EQ(chips, want);
    // every chip after the first asks to wrap within the row's width
    ASSERT_EQ(bars.wraps.size(), 19u);
    for (const auto& [label, width] : bars.wraps) EXPECT_EQ(width, app::search::chips_width) << label;
}

TEST_F(SearchBarTest, NoChipRowOnABoardWithoutTags) {
    open_with({support::note(1, "old oak").at({10, 0})});
    ctrl_f();
    step();
    // The complete list of buttons is compared, so a chip of any kind would fail the test.
    EXPECT_EQ(shown("button"), (std::vector<std::string>{"Select", "\u2715"}));
}

TEST_F(SearchBarTest, AChipPutsItsTagAloneInTheField) {
    open_with({support::note(1, "a").at({10, 0}).tags({"sky"}), support::note(2, "b").at({20, 0}).tags({"sky", "sea"}),
               support::note(3, "c").at({30, 0}).tags({"sky"}), support::note(4, "d").at({40, 0}).tags({"skyline"})});
    ctrl_f();
    // The field holds other words first, to show that the chip replaces them and is not added to
    // them.
    type("something else");
    bars.clicks.insert("sky 3");
    step();
    EXPECT_EQ(search()->text, "sky");
    step();
    // The chip counts the three items with the tag "sky" itself, but the text it leaves in the
    // field also matches the start of "skyline", which adds the fourth note.
    EXPECT_EQ(count(), "4 found");  // a tag prefix, as typed
}

TEST_F(SearchBarTest, AMultiWordChipFindsTheItemsWithThatTagOnly) {
    // Notes 2 and 3 hold both words, but not as one tag: note 2 has them as two tags and note 3
    // has one in its text. A query of two loose words would find them as well, so the chip has to
    // keep its tag in one piece.
    open_with({support::note(1, "night").at({10, 0}).tags({"dark sky"}),
               support::note(2, "day").at({20, 0}).tags({"dark", "sky"}),
               support::note(3, "sky at noon").at({30, 0}).tags({"dark"}),
               support::note(4, "dawn").at({40, 0}).tags({"dark sky", "sea"})});
    ctrl_f();
    step();
    bars.clicks.insert("dark sky 2");
    step();
    step();
    EXPECT_EQ(count(), "2 found");
    enter();
    EXPECT_EQ(selection(), (std::set<std::uint64_t>{1, 4}));
}

TEST_F(SearchBarTest, EscapeClosesTheBarWhereverTheFocusIsButAWindowTakesItFirst) {
    open_with({support::note(1, "old oak").at({10, 0}).tags({"oak"})});
    ctrl_f();
    type("oak");
    // The focus is in some other field here, and the bar must close all the same.
    step(escape(/*other_field_focused=*/true));
    EXPECT_FALSE(search());

    ctrl_f();
    type("oak");
    selection() = {1};
    // The window opens after the bar and takes the first Escape alone. The bar keeps its text
    // until the second one, and the selection outlives both.
    step(key(app::Key::T, {.ctrl = true, .command = true}));  // the Tags window over the bar
    ASSERT_TRUE(tags_window());
    step(escape());
    EXPECT_FALSE(tags_window());
    EXPECT_TRUE(search());
    EXPECT_EQ(search()->text, "oak");
    step(escape());
    EXPECT_FALSE(search());
    EXPECT_EQ(selection(), (std::set<std::uint64_t>{1}));  // the canvas never saw it

    // with the link prompt open too, one Escape closes both, and still not the selection
    ctrl_f();
    // The prompt is set directly and given a frame before the key arrives. Unlike the Tags window
    // it does not keep Escape from the bar: both close on the same press.
    app->overlays.link_prompt = app::LinkPrompt{.text = "x", .board_point = {5, 5}};
    step();
    step(escape());
    EXPECT_FALSE(search());
    EXPECT_FALSE(app->overlays.link_prompt);
    EXPECT_EQ(selection(), (std::set<std::uint64_t>{1}));
}

TEST(SearchQuery, ChipQueriesFindTheirTagAsOnePiece) {
    // The tags cover the hard cases: a space, two spaces in a row that must not shrink to one, and
    // quotes at the ends or inside. Each is turned into a query and split again, and must come
    // back unchanged as a single piece.
    for (const char* tag : {"sky", "dark sky", "a  b", "\"quoted\"", "say \"hi\""}) {
        const std::string q = app::search::chip_query({tag, 1});
        const auto pieces = board::query_pieces(q);
        ASSERT_EQ(pieces.size(), 1u) << q;
        EXPECT_EQ(pieces[0], tag) << q;
    }
    // A single word goes into the field without quotes, which is what lets it match as a prefix
    // like typed text. The count appears in the label but not in the query.
    EXPECT_EQ(app::search::chip_query({"sky", 3}), "sky");
    EXPECT_EQ(app::search::chip_label({"dark sky", 2}), "dark sky 2");
}

}  // namespace
}  // namespace bars_test
