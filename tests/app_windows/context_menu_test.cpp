// The canvas's context menu: which rows each menu shows for a board and a selection, and,
// through frame() with a scripted Ui, what a secondary click selects and what a clicked row does.
#include "windows_fixture.hpp"
#include "support/items.hpp"

#include "app/context/context.hpp"

#include <algorithm>

namespace windows_test {
namespace {

using app::context::Row;

// Tests the context menu in two layers. The ContextRows tests call the row builders and the
// secondary click detector directly with hand-made items and input, using the helpers below to
// turn rows into plain strings that compare in one go, a separator becoming "-". The
// ContextMenuTest cases run whole frames: a press and a release open the menu, its target and the
// selection decide the rows, and a label put in script.clicks before a step() runs that row in
// that frame. Effects are then read from the board, the selection and the windows.
std::vector<std::string> labels(const std::vector<Row>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.separator() ? "-" : std::string(r.label));
    return out;
}
// Separators are dropped, so a comparison covers the order, labels and shortcuts of the rows but
// not where the menu is divided.
std::vector<std::pair<std::string, std::string>> labels_and_keys(const std::vector<Row>& rows) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& r : rows)
        if (!r.separator()) out.emplace_back(r.label, r.shortcut);
    return out;
}
// Matches whole labels only, so looking for "Group" does not find "Ungroup".
bool has(const std::vector<std::string>& v, std::string_view s) { return std::find(v.begin(), v.end(), s) != v.end(); }

using Pairs = std::vector<std::pair<std::string, std::string>>;

// The lists are compared whole and in order, so adding, moving or renaming a row, or changing its
// shortcut, means changing them here too.
TEST(ContextRows, BoardAndPictureMenusShowTheirShortcuts) {
    const Pairs board_menu{{"Paste", "Ctrl+V"},
                           {"Snip from the screen", "Alt+S"},
                           {"Add a note", "N"},
                           {"Add a link", "Ctrl+click"},
                           {"Add an image slot", "E"},
                           {"Fit everything", "F"},
                           {"Zoom 100%", "1"},
                           {"Color-blind check", "Alt+B"},
                           {"Surprise me", "S"},
                           {"Gesture practice", "Shift+S"},
                           {"Boards…", "Ctrl+O"},
                           {"Save this board as a file…", "Ctrl+Shift+S"},
                           {"Export PNG or PDF…", "Ctrl+E"},
                           {"Help", "H"}};
    EXPECT_EQ(labels_and_keys(app::context::board_rows(true)), board_menu);
    // Q stands on two rows on purpose of the comparison: both "Find similar" and "Search the web"
    // show it.
    const Pairs picture_menu{{"Focus view", "Enter"}, {"Copy", "Ctrl+C"},        {"Duplicate", "Ctrl+D"},
                             {"Crop", "X"},           {"Rotate", "R"},           {"Mirror", "M"},
                             {"Black & white", "B"},  {"Study view", "V"},       {"Guide", "C"},
                             {"Extract palette", "P"}, {"Adjust…", "A"},         {"Find similar", "Q"},
                             {"Search the web", "Q"}, {"Caption", "Double-click"}};
    EXPECT_EQ(labels_and_keys(app::context::image_rows(false)), picture_menu);
    // With true the menu starts with a comparison row instead of "Focus view".
    EXPECT_EQ(app::context::image_rows(true).front().label, "Compare side by side");
    // The pairs above leave separators out, so one is checked by position: indexes 0 to 4 are
    // "Paste" to "Add an image slot", and 5 is the line after them.
    EXPECT_EQ(labels(app::context::board_rows(true))[5], "-");
}

// Each item differs from a plain picture in one respect, except the last, which is both locked and
// pinned; that lets a selection mix states and show which one decides a label.
TEST(ContextRows, WhatEachSelectionIsOffered) {
    board::Item grouped = support::picture(3).file("p3.png").at({300, 100}).size({80, 60});
    grouped.group = 90;
    board::Item locked = support::picture(4).file("p4.png").at({400, 100}).size({80, 60});
    locked.locked = true;
    board::Item pinned = support::picture(5).file("p5.png").at({500, 100}).size({80, 60});
    pinned.pinned = board::Rect4{0, 0, 10, 10};
    board::Item locked_pinned = support::picture(6).file("p6.png").at({600, 100}).size({80, 60});
    locked_pinned.locked = true;
    locked_pinned.pinned = board::Rect4{0, 0, 10, 10};
    const std::vector<board::Item> items{support::picture(1).file("p1.png").at({100, 100}).size({80, 60}),
                                         support::picture(2).file("p2.png").at({200, 100}).size({80, 60}),
                                         grouped,
                                         locked,
                                         pinned,
                                         locked_pinned};

    struct Case {
        const char* what;
        std::set<std::uint64_t> selection;
        std::vector<std::string> tail;  // the rows after the last separator
    };
    // One locked item is enough for Unlock, one pinned item for Unpin and one grouped item for
    // Ungroup. Group needs two items and none of them grouped: {4, 5} gets it, {4} does not, and
    // {6, 77} does not because 77 matches no item.
    const Case cases[] = {
        {"nothing selected", {}, {"Lock", "Pin to the screen", "Delete"}},
        {"one ungrouped item: no group row", {1}, {"Lock", "Pin to the screen", "Delete"}},
        {"two ungrouped items", {1, 2}, {"Lock", "Pin to the screen", "Group", "Delete"}},
        {"one grouped item alone", {3}, {"Lock", "Pin to the screen", "Ungroup", "Delete"}},
        {"a grouped item among others", {1, 3}, {"Lock", "Pin to the screen", "Ungroup", "Delete"}},
        {"locked and unlocked: any locked says Unlock", {1, 4}, {"Unlock", "Pin to the screen", "Group", "Delete"}},
        {"all locked", {4}, {"Unlock", "Pin to the screen", "Delete"}},
        {"pinned and unpinned: any pinned says Unpin", {4, 5}, {"Unlock", "Unpin from the screen", "Group", "Delete"}},
        {"all locked and pinned", {6}, {"Unlock", "Unpin from the screen", "Delete"}},
        {"an id no item has counts for nothing", {6, 77}, {"Unlock", "Unpin from the screen", "Delete"}},
    };
    for (const Case& c : cases) {
        // The click target is picture 1 in every case, even where it is not selected. Selecting
        // {4} gives "Unlock" although picture 1 is unlocked, so these rows follow the selection
        // and not the target.
        const auto all = labels(app::context::menu_rows(items, c.selection, 1, false));
        // Searching backwards finds the last separator, and base() of that reverse iterator points
        // just past it, so the range up to end() is the last section. Without a separator it would
        // be the whole list, and the comparison would fail.
        const auto last = std::find(all.rbegin(), all.rend(), "-").base();
        EXPECT_EQ(std::vector<std::string>(last, all.end()), c.tail) << c.what;
    }
}

TEST(ContextRows, TheMenuFollowsWhatWasClicked) {
    // One item of each kind, so that the first row tells which menu was chosen for it.
    const std::vector<board::Item> items{
        support::picture(1).file("p1.png").at({0, 100}).size({80, 60}),
        support::note(2, "n").at({100, 100}).size({80, 60}),
        support::frame(3, "f").at({200, 100}).size({80, 60}),
        support::placeholder(4, "p").at({300, 100}).size({80, 60}),
        support::card(5, board::Kind::File{"/tmp/a.txt", false}).at({400, 100}).size({80, 60}),
        support::link(6, "https://example.com").at({500, 100}).size({80, 60}),
        support::palette(7, {}).at({600, 100}).size({80, 60}),
        support::card(8, board::Kind::Drawing{}).at({700, 100}).size({80, 60}),
    };
    // No target stands for a click on empty canvas. An id that is not in the list, such as 99,
    // must end in the same board menu.
    struct Case {
        std::optional<std::uint64_t> target;
        const char* first;
    };
    const Case cases[] = {{1, "Focus view"}, {2, "Edit text"}, {3, "Edit text"}, {4, "Edit text"}, {5, "Open"},
                          {6, "Open"},       {7, "Copy"},      {8, "Copy"},      {std::nullopt, "Paste"},
                          {99, "Paste"}};  // an item deleted meanwhile: the board menu
    for (const Case& c : cases) {
        // The selection is left empty, so the menu is chosen by the target alone.
        const auto rows = labels(app::context::menu_rows(items, {}, c.target, false));
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows.front(), c.first) << (c.target ? *c.target : 0);
        // only the board menu lacks Delete; only an empty board lacks Export
        EXPECT_EQ(has(rows, "Delete"), rows.front() != "Paste");
        EXPECT_EQ(has(rows, "Export PNG or PDF…"), rows.front() == "Paste");
    }
    // With no items there is nothing to export, so even the board menu leaves that row out.
    EXPECT_FALSE(has(labels(app::context::menu_rows({}, {}, std::nullopt, false)), "Export PNG or PDF…"));
}

TEST(ContextRows, OnlyASecondaryClickOnTheBareCanvasCounts) {
    using app::Button;
    struct Event {
        Button button;
        bool pressed;
        board::Vec2 pos;
    };
    struct Case {
        const char* what;
        std::vector<std::vector<Event>> frames;  // the button events of each frame
        bool over_window = false;
        std::optional<board::Vec2> click;        // reported in the last frame
    };
    // A click is reported on release but at the place of the press: pressed at {30, 40} and let go
    // at {33, 42} it gives {30, 40}. Let go at {80, 40}, 50 to the right, it counts as a drag and
    // gives nothing.
    const Case cases[] = {
        {"nothing", {{}}, false, std::nullopt},
        {"press and release in one frame", {{{Button::Secondary, true, {30, 40}}, {Button::Secondary, false, {30, 40}}}},
         false, board::Vec2{30, 40}},
        {"press, then release frames later", {{{Button::Secondary, true, {30, 40}}}, {}, {{Button::Secondary, false, {33, 42}}}},
         false, board::Vec2{30, 40}},
        {"a drag pans and opens nothing", {{{Button::Secondary, true, {30, 40}}}, {{Button::Secondary, false, {80, 40}}}},
         false, std::nullopt},
        {"a press alone is no click yet", {{{Button::Secondary, true, {30, 40}}}}, false, std::nullopt},
        {"a release without its press", {{{Button::Secondary, false, {20, 20}}}}, false, std::nullopt},
        {"a primary click", {{{Button::Primary, true, {10, 10}}, {Button::Primary, false, {10, 10}}}}, false, std::nullopt},
        {"pressed outside the canvas", {{{Button::Secondary, true, {600, 20}}, {Button::Secondary, false, {600, 20}}}},
         false, std::nullopt},
        {"over a toolkit window", {{{Button::Secondary, true, {30, 40}}, {Button::Secondary, false, {30, 40}}}}, true,
         std::nullopt},
    };
    for (const Case& c : cases) {
        // The press is carried from frame to frame in pressed, and starts empty for each case so
        // that none inherits another's. got is overwritten every frame, so only the last frame's
        // answer is compared.
        std::optional<board::Vec2> pressed, got;
        for (const auto& frame : c.frames) {
            app::Input in;
            // The canvas ends at x 500, which puts the press at {600, 20} outside it.
            in.canvas = {0, 0, 500, 400};
            in.over_window = c.over_window;
            for (const Event& e : frame) in.buttons.push_back({e.button, e.pressed, 1, e.pos});
            got = app::context::secondary_click(in, pressed);
        }
        EXPECT_EQ(got, c.click) << c.what;
    }
}

// ---- Through the frame loop ----

class ContextMenuTest : public WindowsTest {
protected:
    void SetUp() override {
        WindowsTest::SetUp();
        open_app();
        // With no offset and zoom 1, screen and board coordinates are the same, so on() can serve
        // as a pointer position. A test that changes the view has to work out its own points.
        board().view = {{0.0f, 0.0f}, 1.0f};
        // Ids handed out from here on stay clear of items 1 to 4 and of the group number 50 used
        // below.
        board().next_id = 100;
        for (std::uint64_t id = 1; id <= 4; ++id)
            board().items.push_back(support::picture(id)
                                        .file("p" + std::to_string(id) + ".png")
                                        .at({100.0f * float(id), 100})
                                        .size({80, 60}));
    }
    // A secondary click at p: the press in one frame, the release in the next.
    void right_click(board::Vec2 p) {
        app::Input press;
        press.pointer = p;
        press.buttons.push_back({app::Button::Secondary, true, 1, p});
        step(press);
        // Released exactly where it was pressed, so it cannot be taken for a drag. The menu opens
        // in this second frame, and its rows can be read from the script right after.
        app::Input release;
        release.pointer = p;
        release.buttons.push_back({app::Button::Secondary, false, 1, p});
        step(release);
    }
    // The middle of a picture as laid out in SetUp: picture 4 covers x 400 to 480 and y 100 to
    // 160, which gives {440, 130}.
    static board::Vec2 on(std::uint64_t id) { return {100.0f * float(id) + 40.0f, 130.0f}; }
    // Gives a braced list its set type, which EXPECT_EQ cannot deduce from the braces alone.
    std::set<std::uint64_t> ids(std::initializer_list<std::uint64_t> l) { return l; }
    // The id must be on the board, as the pointer is not checked. The reference points into
    // board().items, so do not keep it across a step that may add or remove items.
    const board::Item& item(std::uint64_t id) { return *board::find_item(board().items, id); }
};

TEST_F(ContextMenuTest, AClickOnAnUnselectedPictureSelectsItAlone) {
    // Picture 4 is left out, so the click has to replace this selection rather than add to it.
    selection() = ids({1, 2, 3});
    right_click(on(4));
    EXPECT_EQ(selection(), ids({4}));
    EXPECT_TRUE(script.menu_open);
    EXPECT_EQ(script.menu_at, on(4));
    EXPECT_EQ(script.menu_rows().front(), "Focus view");
    EXPECT_FALSE(script.find("Group"));  // one picture alone

    script.clicks.insert("Rotate");
    step();
    EXPECT_EQ(item(4).rotation, 1u);
    // Picture 1 was selected before the click; had it stayed so, Rotate would have turned it as
    // well.
    EXPECT_EQ(item(1).rotation, 0u);
}

TEST_F(ContextMenuTest, AClickOnAGroupedPictureSelectsTheGroup) {
    board().items[1].group = 50;  // item 2
    board().items[2].group = 50;  // item 3
    selection() = ids({1});
    // Only picture 3 is clicked, yet its group partner 2 is selected with it, and picture 1, which
    // is outside the group, is dropped.
    right_click(on(3));
    EXPECT_EQ(selection(), ids({2, 3}));
    EXPECT_TRUE(script.has("Ungroup"));
}

TEST_F(ContextMenuTest, AClickOnASelectedItemKeepsTheSelectionAndARowRunsOnce) {
    selection() = ids({1, 2, 3});
    right_click(on(2));
    EXPECT_EQ(selection(), ids({1, 2, 3}));
    EXPECT_TRUE(script.has("Group"));

    const std::size_t undo_before = undo_stack().size();
    script.clicks.insert("Rotate");
    step();
    for (std::uint64_t id : {1, 2, 3}) EXPECT_EQ(item(id).rotation, 1u) << id;
    EXPECT_EQ(item(4).rotation, 0u);
    // Three pictures turn, but one row click makes one undo step.
    EXPECT_EQ(undo_stack().size(), undo_before + 1);
    EXPECT_FALSE(script.menu_open);  // the click closed it
    // the rows after the clicked one were not drawn in that frame
    EXPECT_FALSE(script.has("Mirror"));

    // Two more frames with no new click: a command that was still pending would turn the pictures
    // again and move rotation past 1.
    step();
    step();
    for (std::uint64_t id : {1, 2, 3}) EXPECT_EQ(item(id).rotation, 1u) << id;
    EXPECT_TRUE(script.menu_rows().empty());
}

TEST_F(ContextMenuTest, EmptyCanvasKeepsTheSelectionAndOffersTheBoardMenu) {
    selection() = ids({1, 2});
    // Picture 4 ends at x 480 and y 160, so this point is on empty canvas.
    right_click({900, 600});
    EXPECT_EQ(selection(), ids({1, 2}));
    EXPECT_EQ(script.menu_rows().front(), "Paste");
    EXPECT_FALSE(script.has("Delete"));
    EXPECT_TRUE(script.has("Export PNG or PDF…"));

    // Help is already showing before its row is clicked. A plain toggle would switch it off, which
    // is the difference this checks.
    help() = true;
    script.clicks.insert("Help");
    step();
    EXPECT_TRUE(help());  // it shows the help, never hides it

    // Running a row closes the menu, so it has to be opened again for the next one.
    right_click({900, 600});
    script.clicks.insert("Export PNG or PDF…");
    step();
    EXPECT_TRUE(export_window().has_value());
}

TEST_F(ContextMenuTest, AddALinkOpensThePromptAtTheClickOnTheBoard) {
    // A moved and zoomed view makes the screen point and the board point differ; with the view
    // from SetUp a mix-up of the two would go unnoticed.
    board().view = {{50.0f, -20.0f}, 2.0f};
    right_click({900, 600});
    script.clicks.insert("Add a link");
    step();
    ASSERT_TRUE(link_prompt().has_value());
    const auto& p = *link_prompt();
    EXPECT_TRUE(p.text.empty());
    // the prompt is drawn in the same frame and hands its field the keyboard focus at once
    EXPECT_TRUE(p.focus || script.focused.contains("link-field"));
    EXPECT_EQ(p.screen_point, (board::Vec2{900, 600}));
    // The offset is taken off first and the result divided by the zoom: (900 - 50) / 2 = 425 and
    // (600 + 20) / 2 = 310.
    EXPECT_EQ(p.board_point, (board::Vec2{(900.0f - 50.0f) / 2.0f, (600.0f + 20.0f) / 2.0f}));
}

TEST_F(ContextMenuTest, FindSimilarOpensTheFinderOnThePicture) {
    right_click(on(2));
    script.clicks.insert("Find similar");
    step();
    ASSERT_TRUE(finder_window().has_value());
    // The finder has to hold the id of the clicked picture, and to open in the mode that belongs
    // to this row.
    EXPECT_EQ(finder_window()->picture, 2u);
    EXPECT_EQ(finder_window()->mode, app::FindMode::SimilarValues);
}

TEST_F(ContextMenuTest, EscapeClosesTheMenuBeforeItClearsTheSelection) {
    right_click(on(2));
    ASSERT_TRUE(script.menu_open);
    // One Escape does one thing. The menu takes the first, so the selection made by the right
    // click survives it; the second finds no menu and clears the selection.
    step(key(app::Key::Escape));
    EXPECT_FALSE(script.menu_open);
    EXPECT_EQ(selection(), ids({2}));
    step(key(app::Key::Escape));
    EXPECT_TRUE(selection().empty());
}

TEST_F(ContextMenuTest, ADeletedItemTurnsItsMenuIntoTheBoardMenu) {
    right_click(on(2));
    EXPECT_EQ(script.menu_rows().front(), "Focus view");
    // The item goes while its menu is open. The rows are built again in the next frame, when id 2
    // is no longer found, so the open menu changes to the board's rows instead of acting on a
    // missing item.
    std::erase_if(board().items, [](const board::Item& i) { return i.id == 2; });
    step();
    EXPECT_TRUE(script.menu_open);
    EXPECT_EQ(script.menu_rows().front(), "Paste");
}

TEST_F(ContextMenuTest, NoMenuWhileAWindowTakesTheInput) {
    app->open_export_window();
    ASSERT_TRUE(export_window().has_value());
    // The click is swallowed completely: no menu opens, and picture 2 is not selected either.
    right_click(on(2));
    EXPECT_FALSE(script.menu_open);
    EXPECT_TRUE(selection().empty());

    // an open menu goes away when a window opens over it, and stays away
    export_window().reset();
    right_click(on(2));
    ASSERT_TRUE(script.menu_open);
    app->open_export_window();
    // Counted before the first frame in which the menu and the new window are both there. That
    // frame begins the menu one last time to close it, and the frame after must not begin it at
    // all, hence exactly one more below.
    const int begun = script.menus_begun;
    step();
    EXPECT_FALSE(script.menu_open);
    step();
    EXPECT_EQ(script.menus_begun, begun + 1);  // once more, to close it
    EXPECT_TRUE(script.menu_rows().empty());
}

TEST_F(ContextMenuTest, AClickOutsideClosesItAndTheTargetStays) {
    right_click(on(3));
    script.click_outside = true;
    step();
    EXPECT_FALSE(script.menu_open);
    EXPECT_TRUE(script.menu_rows().empty());
    // Closing the menu ends its drawing but does not clear what it was opened on, so an existing
    // target does not mean that the menu is open.
    ASSERT_TRUE(context_menu().target.has_value());
    EXPECT_EQ(context_menu().target->item, 3u);
}

}  // namespace
}  // namespace windows_test
