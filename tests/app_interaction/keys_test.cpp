/*
 * Presses keys in a running app and checks what they did to the items, the selection, the modes,
 * the toasts and the undo stack. A table runs one key per row on a fresh board, and the tests
 * after it script longer sequences. Most of them send one key at a time, but where several keys
 * must arrive together the test fills an input frame itself and steps once. The undo stack's size
 * shows how many steps a key recorded, and the dirty mark whether the board counts as changed.
 * Work done in the background, such as saving or loading a board, has to be settled before its
 * result is checked.
 */
#include "script.hpp"

#include "support/gate.hpp"

#include <functional>

using namespace interaction;

namespace {

// One row of the key table: a key with its modifiers pressed over a board holding a selected
// picture (1), an unselected picture (2) and a note (3), and what must hold afterwards.
struct KeyRow {
    // Names the test through row_name and opens its failure message.
    const char* name;
    Key key;
    Modifiers mods;
    // Gets the app after the key has run and returns whether the row holds. It sees only the state
    // afterwards, so a row that expects no effect has to name the state that would have changed.
    std::function<bool(app::QuillmereApp&)> check;
    // GoogleTest finds this by argument lookup and prints the row's name in place of the raw bytes
    // of the struct.
    friend void PrintTo(const KeyRow& r, std::ostream* os) { *os << r.name; }
};

// Goes by an empty undo stack and a missing dirty mark and does not compare the items, so rows
// that care about one field of a picture check that field as well.
bool same_items(app::QuillmereApp& a) { return app_access::undo_stack(a).empty() && !app_access::dirty_since(a); }
// The id must be on the board, because the search result is dereferenced without a test for the
// end. The reference lasts only until the items vector changes.
const board::Item& by_id(app::QuillmereApp& a, std::uint64_t id) {
    const auto& items = app_access::board(a).items;
    return *std::find_if(items.begin(), items.end(), [&](const board::Item& i) { return i.id == id; });
}

}  // namespace

// Canvas is already a test fixture, so only the parameter interface is added to it; TestWithParam
// would bring in a second Test base.
class KeyTable : public Canvas, public ::testing::WithParamInterface<KeyRow> {};

TEST_P(KeyTable, RunsItsBinding) {
    board_with({support::picture(1).size({100, 100}), support::picture(2).at({300, 0}).size({50, 80}),
                support::note(3, "text").at({600, 0}).size({100, 100})});
    // Only picture 1 is selected. Commands that need more cards therefore answer with a toast, and
    // the table uses that toast as proof that the right command ran.
    selection() = {1};
    // Serves the failure message only, where it tells a key that added or removed items from one
    // that did nothing.
    const std::size_t items_before = board().items.size();
    key(GetParam().key, GetParam().mods);
    settle_surprise();  // S reads the other boards on the pool first
    EXPECT_TRUE(GetParam().check(*app)) << GetParam().name << " toast: " << toast() << " items " << board().items.size()
                                        << " (before " << items_before << ")";
}

// Some expected values follow from the board above. At zoom 7.2 the selected 100 point picture is
// 720 points wide, while the whole board, 700 points wide, would take 5040, so the fit rows show
// that the selection is fitted. Turning back from rotation 0 gives 3, not -1. Rows with extra
// modifiers, such as Home with Alt and Command, show which bindings ignore them.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyTable,
    ::testing::Values(
        KeyRow{"Cmd+A selects all", Key::A, cmd, [](auto& a) { return app_access::selection(a).size() == 3; }},
        KeyRow{"Cmd+Shift+A selects all", Key::A, cmd_shift,
               [](auto& a) { return app_access::selection(a).size() == 3; }},
        KeyRow{"Alt+Cmd+A selects all", Key::A, alt_cmd, [](auto& a) { return app_access::selection(a).size() == 3; }},
        KeyRow{"B greys the picture", Key::B, none, [](auto& a) { return by_id(a, 1).grayscale; }},
        KeyRow{"Alt+Cmd+B does nothing", Key::B, alt_cmd,
               [](auto& a) { return !by_id(a, 1).grayscale && same_items(a) && app_access::toast(a).empty(); }},
        KeyRow{"Cmd+D duplicates", Key::D, cmd, [](auto& a) { return app_access::board(a).items.size() == 4; }},
        KeyRow{"Alt+Cmd+D duplicates", Key::D, alt_cmd, [](auto& a) { return app_access::board(a).items.size() == 4; }},
        KeyRow{"Shift+D hides drawings", Key::D, shift,
               [](auto& a) {
                   // Hiding the drawings changes what is shown and not the board, so there must be
                   // neither an undo step nor a dirty mark.
                   return !app_access::drawings_shown(a) && app_access::toast(a) == "Drawings hidden" && same_items(a);
               }},
        KeyRow{"Cmd+E opens the Export window", Key::E, cmd,
               [](auto& a) { return app_access::board(a).items.size() == 3 && app_access::export_window(a).has_value(); }},
        KeyRow{"F fits", Key::F, none,
               [](auto& a) { return std::fabs(app_access::board(a).view.zoom - 7.2f) < 1e-4f; }},
        KeyRow{"Alt+F fits", Key::F, alt,
               [](auto& a) { return std::fabs(app_access::board(a).view.zoom - 7.2f) < 1e-4f; }},
        // the bar, drawn in the same frame, hands the keys to its field (search_test)
        KeyRow{"Cmd+F opens the search bar", Key::F, cmd,
               [](auto& a) { return app_access::search(a) && app_access::search(a)->text.empty(); }},
        KeyRow{"Alt+Cmd+F searches", Key::F, alt_cmd, [](auto& a) { return app_access::search(a).has_value(); }},
        KeyRow{"Cmd+G frames the selection", Key::G, cmd,
               [](auto& a) {
                   // The new frame is the last item, and its editor is open at once. The word
                   // template is required because the lambda's parameter is auto: without it the
                   // compiler would read the < after is as a comparison.
                   return app_access::board(a).items.back().kind.template is<board::Kind::Frame>() &&
                          app_access::editing(a);
               }},
        KeyRow{"Cmd+Shift+G with one card asks for two", Key::G, cmd_shift,
               [](auto& a) { return app_access::toast(a) == "Select 2 or more items to group" && same_items(a); }},
        KeyRow{"H hides the help", Key::H, none, [](auto& a) { return !app_access::help(a); }},
        KeyRow{"Alt+H spaces across", Key::H, alt,
               [](auto& a) { return app_access::toast(a) == "Select 3 or more items to space evenly"; }},
        KeyRow{"Alt+Cmd+H spaces across", Key::H, alt_cmd,
               [](auto& a) { return app_access::toast(a) == "Select 3 or more items to space evenly"; }},
        KeyRow{"I turns the picker on, not dirty", Key::I, none,
               [](auto& a) { return app_access::picker(a) && !app_access::dirty_since(a); }},
        KeyRow{"Cmd+I does nothing", Key::I, cmd, [](auto& a) { return !app_access::picker(a); }},
        KeyRow{"L locks", Key::L, none, [](auto& a) { return by_id(a, 1).locked && app_access::toast(a) == "Locked"; }},
        KeyRow{"Shift+L pins", Key::L, shift, [](auto& a) { return by_id(a, 1).pinned.has_value(); }},
        KeyRow{"Alt+L sorts light to dark", Key::L, alt,
               [](auto& a) { return app_access::toast(a) == "Select two or more pictures to sort"; }},
        KeyRow{"Alt+Cmd+L sorts light to dark", Key::L, alt_cmd,
               [](auto& a) { return app_access::toast(a) == "Select two or more pictures to sort"; }},
        KeyRow{"Cmd+L does nothing", Key::L, cmd, [](auto& a) { return !by_id(a, 1).locked && same_items(a); }},
        KeyRow{"M mirrors", Key::M, none, [](auto& a) { return by_id(a, 1).flip_x; }},
        KeyRow{"Shift+M mirrors", Key::M, shift, [](auto& a) { return by_id(a, 1).flip_x; }},
        KeyRow{"Cmd+M does nothing", Key::M, cmd, [](auto& a) { return !by_id(a, 1).flip_x && same_items(a); }},
        KeyRow{"R turns clockwise", Key::R, none, [](auto& a) { return by_id(a, 1).rotation == 1; }},
        KeyRow{"Shift+R turns back", Key::R, shift, [](auto& a) { return by_id(a, 1).rotation == 3; }},
        KeyRow{
            "Alt+Cmd+R sorts by colour", Key::R, alt_cmd,
            [](auto& a) { return by_id(a, 1).rotation == 0 && app_access::toast(a) == "Select two or more pictures to sort"; }},
        KeyRow{"T puts the window on top, dirty", Key::T, none,
               [](auto& a) { return app_access::board(a).window.always_on_top && app_access::dirty_since(a); }},
        KeyRow{"Cmd+T with a selection opens the Tags window and changes nothing", Key::T, cmd,
               [](auto& a) {
                   // Opening the window must leave everything else alone: the same three items,
                   // the same selection, no undo step and no toast.
                   return app_access::board(a).items.size() == 3 && same_items(a) && app_access::toast(a).empty() &&
                          app_access::selection(a) == std::set<std::uint64_t>{1} && app_access::tags_window(a);
               }},
        KeyRow{"Alt+V spaces down", Key::V, alt,
               [](auto& a) { return app_access::toast(a) == "Select 3 or more items to space evenly"; }},
        KeyRow{"Cmd+Z with nothing to undo", Key::Z, cmd, [](auto& a) { return same_items(a); }},
        KeyRow{"[ with Cmd lowers opacity", Key::LeftBracket, cmd,
               [](auto& a) { return app_access::board(a).window.opacity == 0.9f && app_access::toast(a) == "Opacity 90%"; }},
        KeyRow{"] at full opacity stays", Key::RightBracket, alt_shift,
               [](auto& a) { return app_access::board(a).window.opacity == 1.0f && app_access::toast(a) == "Opacity 100%"; }},
        KeyRow{"Alt+Cmd+1 runs no saved view", Key::Num1, alt_cmd,
               [](auto& a) { return app_access::toast(a).empty() && app_access::board(a).view == board::View{}; }},
        KeyRow{"Cmd+5 without a view says so", Key::Num5, cmd,
               [](auto& a) { return app_access::toast(a) == "No view 5 yet: Ctrl+Shift+5 saves one"; }},
        KeyRow{"Home fits whatever is held", Key::Home, alt_cmd,
               [](auto& a) { return std::fabs(app_access::board(a).view.zoom - 7.2f) < 1e-4f; }},
        KeyRow{"F1 hides the help", Key::F1, cmd, [](auto& a) { return !app_access::help(a); }},
        KeyRow{"Esc empties the selection", Key::Escape, shift,
               [](auto& a) { return app_access::selection(a).empty(); }},
        KeyRow{"Delete removes the picture", Key::Delete, alt_cmd,
               [](auto& a) { return app_access::board(a).items.size() == 2; }},
        KeyRow{"U does nothing", Key::U, none,
               [](auto& a) { return same_items(a) && app_access::selection(a).size() == 1 && app_access::toast(a).empty(); }},
        KeyRow{"C shows the next guide", Key::C, none,
               [](auto& a) { return by_id(a, 1).guide == board::Guide::Thirds; }},
        KeyRow{"Shift+C turns the spiral", Key::C, shift, [](auto& a) { return by_id(a, 1).guide_orientation == 1; }},
        KeyRow{"Shift+B whole-board values", Key::B, shift, [](auto& a) { return app_access::board_values(a) == 1; }},
        KeyRow{"Alt+B colour-blind check", Key::B, alt, [](auto& a) { return app_access::vision(a).has_value(); }},
        KeyRow{"D enters draw mode", Key::D, none, [](auto& a) { return app_access::draw_mode(a); }},
        KeyRow{"V next study view", Key::V, none,
               [](auto& a) { return by_id(a, 1).analysis == board::Analysis::Values3; }},
        KeyRow{"Shift+V previous study view", Key::V, shift,
               [](auto& a) { return by_id(a, 1).analysis == board::Analysis::Squint; }},
        KeyRow{"X enters crop mode", Key::X, none, [](auto& a) { return app_access::crop_item(a) == 1u; }},
        KeyRow{"Alt+X enters crop mode", Key::X, alt, [](auto& a) { return app_access::crop_item(a) == 1u; }},
        KeyRow{"Cmd+X does nothing", Key::X, cmd, [](auto& a) { return !app_access::crop_item(a); }},
        KeyRow{"Enter opens the focus view", Key::Enter, shift,
               [](auto& a) { return app_access::focus(a).has_value(); }},
        KeyRow{"Cmd+Enter does nothing", Key::Enter, cmd, [](auto& a) { return !app_access::focus(a).has_value(); }},
        KeyRow{"S surprises", Key::S, none, [](auto& a) { return app_access::focus(a).has_value(); }},
        KeyRow{"Shift+S starts practice", Key::S, shift,
               [](auto& a) { return app_access::focus(a).has_value() && app_access::focus(a)->practice.has_value(); }},
        KeyRow{"Tab does nothing", Key::Tab, none, [](auto& a) { return same_items(a) && app_access::toast(a).empty(); }}),
    row_name<KeyRow>);

TEST_F(Canvas, KeysDoNothingWhileATextFieldHasTheKeyboard) {
    board_with({support::picture(1).size({100, 100})});
    selection() = {1};
    auto in = base();
    // Marks the keyboard as taken by a text field for this frame, so both keys below are the
    // field's, although Delete has a selected picture to act on.
    in.wants_keyboard = true;
    in.keys.push_back({Key::Delete, Key::Unknown, true, false, none});
    in.keys.push_back({Key::Z, Key::Unknown, true, false, cmd});
    step(in);
    EXPECT_TRUE(has(1));
    EXPECT_TRUE(undo_stack().empty());
}

// Keys of the same frame after the one that opened an editor are the text field's: none of
// them turns or locks anything, and the new card is the one being edited.
TEST_F(Canvas, KeysAfterOneThatOpensAnEditorWaitInTheSameFrame) {
    // Three keys that each create a card and open its editor. The same two keys follow each of
    // them in the frame.
    struct Row {
        const char* name;
        Key key;
        Modifiers mods;
    } rows[] = {{"N, a note", Key::N, none}, {"E, an image slot", Key::E, none}, {"Ctrl+G, a frame", Key::G, cmd}};
    for (const Row& row : rows) {
        board_with({support::picture(1).size({100, 100}), support::picture(2).at({300, 0}).size({100, 100})});
        selection() = {1};
        // Read before the key runs, because the new card takes this id.
        const std::uint64_t made = board().next_id;
        auto in = base();
        in.keys.push_back({row.key, Key::Unknown, true, false, row.mods});
        // R and L would turn and lock a selected card if they reached the board. The loop below
        // checks every item, so it does not matter whether the old picture or the new card is the
        // selected one.
        in.keys.push_back({Key::R, Key::Unknown, true, false, none});
        in.keys.push_back({Key::L, Key::Unknown, true, false, none});
        step(in);
        ASSERT_TRUE(has(made)) << row.name;
        // The later keys must not have closed the editor or moved it to another card either.
        EXPECT_EQ(editing(), made) << row.name;
        for (const auto& i : board().items) {
            EXPECT_EQ(i.rotation, 0) << row.name << ", item " << i.id;
            EXPECT_FALSE(i.locked) << row.name << ", item " << i.id;
        }
        EXPECT_EQ(undo_stack().size(), 1u) << row.name;  // the card's own step only
        // Closes the editor, so that the next row does not start with an edit still open.
        app->finish_edit();
    }
}

// The frame in which a board's load lands brings what was typed while it opened. An Escape after
// the key that opened an editor ends that edit in the same frame (the new note goes, leaving
// nothing to undo), and the keys after the Escape are the board's again.
TEST_F(Canvas, AnEscapeInTheFrameOfTheKeyThatOpenedAnEditorEndsTheEdit) {
    open_threaded();
    // Set before the switch so that no animation plays a part in the frames below.
    settings().animations = false;
    // Shared, because the callback keeps its own copy and the gate must live for as long as that
    // callback may still wait on it.
    auto gate = std::make_shared<support::Gate>();
    app->board_io.after_saves([gate](bool) { gate->wait_open(); }, false);  // the load waits behind it
    app->switch_board(tmp / "other");
    step();
    // Shows that the load is still held back. If it had landed already, the keys below would
    // arrive in an ordinary frame and the test would prove nothing about loading.
    ASSERT_TRUE(app->session.loading);
    gate->let_through();
    // Once the gate is open the background work runs to its end, but the app has not stepped
    // since. The next step is therefore the one that takes in the loaded board, and it gets the
    // keys too.
    app->board_io.wait_idle();

    auto in = base();
    // N opens a note, the next three keys are typed into it, and Escape ends the edit. As board
    // keys, Z and 2 have no business here, and the text of the frame carries the same four
    // characters.
    for (Key k : {Key::N, Key::Z, Key::Z, Key::Num2, Key::Escape}) in.keys.push_back({k, k, true, false, none});
    in.text = "nzz2";
    step(in);
    // Confirms that the load landed in the very frame that carried the keys.
    ASSERT_FALSE(app->session.loading);
    EXPECT_FALSE(editing());
    EXPECT_TRUE(board().items.empty());
    EXPECT_TRUE(undo_stack().empty());

    in = base();
    // The same start, but with a board key after the Escape: E must make an image slot and not be
    // swallowed by the note that has just ended.
    for (Key k : {Key::N, Key::Escape, Key::E}) in.keys.push_back({k, k, true, false, none});
    step(in);
    // One item means that the note is gone and only the slot remains. The single undo step checked
    // below is then the slot's own.
    ASSERT_EQ(board().items.size(), 1u);
    EXPECT_TRUE(board().items[0].kind.is<board::Kind::Placeholder>());
    EXPECT_EQ(editing(), board().items[0].id);
    EXPECT_EQ(undo_stack().size(), 1u);
}

TEST_F(Canvas, SavedViewsFollowThePhysicalDigit) {
    // An offset and a zoom that differ from the default, so that a view saved or restored wrongly
    // cannot pass for the right one.
    board().view = {{12, 34}, 2.0f};
    // Shift+3 gives another character on this layout; the key's place still says 3
    key(Key::Unknown, cmd_shift, Key::Num3);
    EXPECT_EQ(board().saved_views.at(3), (board::View{{12, 34}, 2.0f}));
    EXPECT_EQ(toast(), "View 3 saved: Ctrl+3 comes back here");
    // Moves away first, since otherwise going back to view 3 would change nothing and prove
    // nothing.
    board().view = {{0, 0}, 1.0f};
    key(Key::Num3, cmd, Key::Num3);
    EXPECT_EQ(board().view, (board::View{{12, 34}, 2.0f}));
    EXPECT_EQ(toast(), "View 3");
}

TEST_F(Canvas, HeldArrowIsOneUndoStepAndAPauseStartsAnother) {
    board_with({support::picture(1).size({100, 100})});
    selection() = {1};
    // At zoom 2 one point on the screen is half a unit on the board, which separates a nudge
    // measured on the screen from one measured on the board.
    board().view.zoom = 2.0f;
    key(Key::Right);
    // One press and five repeats are six nudges of half a unit, which makes 3, all within the
    // first undo step.
    for (int i = 0; i < 5; ++i) key(Key::Right, none, Key::Unknown, /*repeat=*/true);
    EXPECT_EQ(undo_stack().size(), 1u);
    EXPECT_FLOAT_EQ(item(1).pos.x, 3.0f);  // six points at zoom 2
    // Long enough for the next arrow to count as a new move and not as part of the held one.
    wait(1000ms);
    key(Key::Down, shift);
    EXPECT_EQ(undo_stack().size(), 2u);
    // With Shift the step is ten screen points, which is 5 on the board at zoom 2.
    EXPECT_FLOAT_EQ(item(1).pos.y, 5.0f);
}

TEST_F(Canvas, NudgeMovesPinnedCardsInScreenPointsAndLeavesLockedOnes) {
    board_with({support::picture(1).size({100, 100}), support::picture(2).size({100, 100}),
                support::picture(3).size({100, 100})});
    // A pinned card's rectangle is kept in screen points, so the zoom must not scale its nudge.
    item(2).pinned = board::Rect4{10, 10, 50, 50};
    item(3).locked = true;
    board().view.zoom = 4.0f;
    // With nothing but a locked card selected, the key must leave no trace, not even an empty undo
    // step.
    selection() = {3};
    key(Key::Left);
    EXPECT_TRUE(undo_stack().empty());
    EXPECT_FALSE(dirty_since());
    selection() = {2, 3};
    key(Key::Left);
    // Moves by a whole point, from 10 to 9. Scaled by the zoom of 4 it would have moved a quarter
    // of a point. The locked card in the same selection stays where it is.
    EXPECT_EQ(*item(2).pinned, (board::Rect4{9, 10, 50, 50}));
    EXPECT_EQ(item(3).pos, (Vec2{0, 0}));
}

TEST_F(Canvas, ArrowsWithAltAlign) {
    board_with({support::picture(1).size({100, 100}), support::picture(2).at({50, 30}).size({20, 20})});
    selection() = {1, 2};
    // Picture 1 reaches to 100 and picture 2 is 20 wide, so aligned right edges put picture 2 at
    // 80. Picture 1 already has the outermost edge and stays.
    key(Key::Right, alt);
    EXPECT_EQ(item(1).pos.x, 0.0f);
    EXPECT_EQ(item(2).pos.x, 80.0f);
    // Aligning works with Command held too. The bottom edge is also at 100, which again gives 80.
    key(Key::Down, alt_cmd);
    EXPECT_EQ(item(2).pos.y, 80.0f);
}

TEST_F(Canvas, EscapeEndsOneThingAtATime) {
    board_with({support::picture(1).size({100, 100})});
    selection() = {1};
    // Everything Escape can end is switched on at once, so that each press shows which comes next:
    // the tool, crop mode, the radial menu, draw mode and last the selection.
    crop_item() = 1;
    radial().open = true;
    draw_mode() = true;
    tool() = app::tools::Measure{};
    key(Key::Escape);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(tool()));
    EXPECT_TRUE(crop_item());
    key(Key::Escape);
    EXPECT_FALSE(crop_item());
    EXPECT_TRUE(radial().open);
    key(Key::Escape);
    EXPECT_FALSE(radial().open);
    EXPECT_TRUE(draw_mode());
    key(Key::Escape);
    EXPECT_FALSE(draw_mode());
    // The selection has outlived four presses and goes only with the fifth, when no mode is left
    // to end.
    EXPECT_EQ(selection(), Ids{1});
    key(Key::Escape);
    EXPECT_TRUE(selection().empty());
}

TEST_F(Canvas, EnterLeavesCropModeAndWaitsForAnOpenEditor) {
    board_with({support::picture(1).size({100, 100}), support::note(2, "text").at({200, 0}).size({100, 100})});
    crop_item() = 1;
    // The keymap has no canvas binding for Command+Enter, yet in crop mode Enter ends the crop
    // with Command held as well. The focus view must not open from the same press.
    key(Key::Enter, cmd);
    EXPECT_FALSE(crop_item());
    EXPECT_FALSE(focus());
    // While the note is being edited, Enter belongs to the editor and must not open the focus
    // view.
    app->begin_edit(2);
    key(Key::Enter);
    EXPECT_FALSE(focus());
}

TEST_F(Canvas, BackspaceWithToolsRemovesTheirLastPoint) {
    board_with({support::picture(1).size({100, 100})});
    item(1).vanishing = {{0.1f, 0.1f}, {0.9f, 0.1f}};
    // The tool works on picture 1, whose two vanishing points are part of the item.
    tool() = app::tools::Perspective{1, std::nullopt};
    key(Key::Backspace);
    EXPECT_EQ(item(1).vanishing.size(), 1u);
    // Vanishing points are board data, so removing one can be undone. The picture itself must
    // still be there, because Backspace went to the tool.
    EXPECT_EQ(undo_stack().size(), 1u);
    EXPECT_TRUE(has(1));

    app::tools::Measure m;
    m.unit = app::tools::Segment{{0, 0}, {10, 0}};
    m.lines = {{{0, 0}, {5, 0}}};
    // The tool gets a copy of m, so the checks below read the measure back from tool() and not
    // from m.
    tool() = m;
    // The lines go before the unit they are measured in. Only when no line is left does the next
    // Backspace take the unit away.
    key(Key::Backspace);
    EXPECT_TRUE(std::get<app::tools::Measure>(tool()).lines.empty());
    EXPECT_TRUE(std::get<app::tools::Measure>(tool()).unit);
    key(Key::Backspace);
    EXPECT_FALSE(std::get<app::tools::Measure>(tool()).unit);
    EXPECT_EQ(undo_stack().size(), 1u);  // measurements are not board data
}

TEST_F(Canvas, ToolToggles) {
    board_with({support::picture(1).size({100, 100}), support::picture(2).at({200, 0}).size({100, 100})});
    // Perspective lines belong to one picture, so with two selected J only explains itself and no
    // tool starts.
    selection() = {1, 2};
    key(Key::J);
    EXPECT_EQ(toast(), "Select one picture, then press J for perspective lines");
    EXPECT_TRUE(std::holds_alternative<std::monostate>(tool()));
    selection() = {2};
    // Crop mode, the picker and the radial menu are all on, to show that starting a tool ends each
    // of them.
    crop_item() = 2;
    picker() = true;
    radial().open = true;
    key(Key::J);
    // Has to stop the test, because std::get on the next line throws when the variant holds
    // another tool.
    ASSERT_TRUE(std::holds_alternative<app::tools::Perspective>(tool()));
    EXPECT_EQ(std::get<app::tools::Perspective>(tool()).item, 2u);
    EXPECT_FALSE(crop_item() || picker() || radial().open);
    // K replaces the running perspective tool directly, with no need to end it first. A second K,
    // here with Shift, turns the measure off.
    key(Key::K);
    EXPECT_TRUE(std::holds_alternative<app::tools::Measure>(tool()));
    EXPECT_EQ(toast(), "Measure: drag across something to use it as the unit (a head, say)");
    key(Key::K, shift);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(tool()));
}

TEST_F(Canvas, CommandSSaysSavedOnlyWhenTheSaveWorked) {
    board_with({support::picture(1).size({100, 100})});
    key(Key::S, cmd);
    // The save is written in the background, so the toast is checked only after the writing has
    // finished.
    settle_board_io(clock);  // said once written
    EXPECT_EQ(toast(), "Saved");
    break_saves();
    // Gives the second save something to write; the board was clean after the first one.
    app->mark_dirty();
    key(Key::S, cmd);
    settle_board_io(clock);
    EXPECT_NE(toast(), "Saved");
    // A failed save must keep the dirty mark, or the change would count as stored.
    EXPECT_TRUE(dirty_since());
    mend_saves();
}

// Runs on a board without a selection, where Command+T answers with a toast and opens no window.
TEST_F(Canvas, CommandTNeedsASelection) {
    key(Key::T, cmd);
    EXPECT_EQ(toast(), "Select something to tag");
    key(Key::T);  // the canvas still takes keys
    EXPECT_TRUE(board().window.always_on_top);
}

// Export and Tags have no window yet: their keys must not leave the canvas deaf to what follows.
TEST_F(Canvas, CommandELeavesTheCanvasTakingKeysAndClicksAndTheTagsWindowGivesThemBack) {
    board_with({support::picture(1).size({100, 100}), support::picture(2).at({300, 0}).size({100, 100})});
    selection() = {1};
    key(Key::E, cmd);
    key(Key::Escape);  // closes the Export window
    key(Key::T, cmd);
    // Has to stop the test: without the window, R would turn the picture and the checks after it
    // would mean little.
    ASSERT_TRUE(tags_window());
    key(Key::R);  // the Tags window has the keys
    EXPECT_EQ(item(1).rotation, 0);
    // This Escape goes to the window and not to the board. The selection survives it, which is why
    // the R below turns picture 1.
    key(Key::Escape);
    EXPECT_FALSE(tags_window());
    key(Key::R);
    EXPECT_EQ(item(1).rotation, 1);
    // Lies inside picture 2, which covers 300 to 400 across and 0 to 100 down.
    click({350, 50});
    EXPECT_EQ(selection(), Ids{2});
}
