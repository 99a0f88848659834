// The Tags window: its chips, suggestions and field, and the undo steps of its changes.
#include "windows_fixture.hpp"

#include "app/windows/tags.hpp"

namespace windows_test {
namespace {

using app::tags::TagCount;

TEST(Tags, BoardTagsCountOccurrencesHighestFirstThenByBytes) {
    const std::vector<board::Item> items{support::note(1, "n1").at({10, 0}).tags({"oak", "Zed", "ash"}),
                                         support::note(2, "n2").at({20, 0}).tags({"oak", "ash", "birch"}),
                                         support::note(3, "n3").at({30, 0}).tags({"oak", "zed"})};
    const std::vector<TagCount> want{{"oak", 3}, {"ash", 2}, {"Zed", 1}, {"birch", 1}, {"zed", 1}};
    EXPECT_EQ(app::tags::board_tags(items), want);
    EXPECT_TRUE(app::tags::board_tags({support::note(1, "x").at({10, 0})}).empty());
}

TEST(Tags, ChipsCountItemsInFirstMetOrder) {
    // item 1 carries oak twice: it still counts as one item with oak
    const std::vector<board::Item> items{support::note(1, "n1").at({10, 0}).tags({"tree", "oak", "oak"}),
                                         support::note(2, "n2").at({20, 0}).tags({"stone"}),
                                         support::note(3, "n3").at({30, 0}).tags({"oak", "tree"}),
                                         support::note(4, "n4").at({40, 0}).tags({"oak"})};
    const std::vector<TagCount> want{{"tree", 2}, {"oak", 2}};
    EXPECT_EQ(app::tags::chips(items, {1, 3}), want);
    EXPECT_EQ(app::tags::chip_text({"oak", 2}, 2), "oak  \u2715");
    EXPECT_EQ(app::tags::chip_text({"oak", 2}, 3), "oak (2/3)  \u2715");
}

TEST(Tags, SuggestionsLeaveOutTagsOnEverySelectedItemAndStopAtSixteen) {
    std::vector<board::Item> items;
    for (std::uint64_t i = 0; i < 20; ++i) {
        std::vector<std::string> t;
        // t19 is on every item, t18 on all but the first, ... t00 on the last only
        for (std::uint64_t k = 0; k <= i; ++k) {
            const std::uint64_t n = 19 - k;
            t.push_back((n < 10 ? "t0" : "t") + std::to_string(n));
        }
        items.push_back(support::note(i + 1, "n" + std::to_string(i + 1)).at({10.0f * float(i + 1), 0.0f}).tags(t));
    }
    const auto board = app::tags::board_tags(items);
    ASSERT_EQ(board.size(), 20u);
    EXPECT_EQ(board.front(), (TagCount{"t19", 20}));
    const auto chips = app::tags::chips(items, {20});  // the item with all twenty tags
    const auto all = app::tags::suggestions(board, chips, 1);
    EXPECT_TRUE(all.empty());
    const auto some = app::tags::suggestions(board, app::tags::chips(items, {1, 2}), 2);
    ASSERT_EQ(some.size(), 16u);
    EXPECT_EQ(some.front(), "t18");  // t19 is on both selected items
}

class TagsWindowTest : public WindowsTest {
protected:
    void SetUp() override {
        WindowsTest::SetUp();
        make_board(root,
                   {support::note(1, "n1").at({10, 0}).tags({"oak"}), support::note(2, "n2").at({20, 0}).tags({"oak"}),
                    support::note(3, "n3").at({30, 0}), support::note(4, "n4").at({40, 0}).tags({"stone", "oak"})});
        open_app();
        step();
    }
    void open_on(std::set<std::uint64_t> ids) {
        selection() = std::move(ids);
        step(key(app::Key::T, {.ctrl = true, .command = true}));
        focus_on_open = script.focused.contains("tag-field");  // asked once, in the opening frame
        step();
    }
    bool focus_on_open = false;
    std::vector<std::string> tags_of(std::uint64_t id) { return board::find_item(board().items, id)->tags; }
};

TEST_F(TagsWindowTest, CtrlTWithoutASelectionAsksForOne) {
    step(key(app::Key::T, {.ctrl = true, .command = true}));
    EXPECT_FALSE(tags_window());
    EXPECT_EQ(toast(), "Select something to tag");
}

TEST_F(TagsWindowTest, PartialChipAndItsSuggestionAddToTheRestOnly) {
    open_on({1, 2, 3});
    ASSERT_TRUE(tags_window());
    // then the align toolbar, untitled, for the three selected items
    EXPECT_EQ(script.titles, (std::vector<std::string>{"Tags · 3 selected", ""}));
    const auto* chip = script.find("oak (2/3)  \u2715");
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->hover, "Remove from the selection");
    EXPECT_TRUE(script.has("+ oak"));
    EXPECT_TRUE(script.has("+ stone"));
    EXPECT_TRUE(focus_on_open);
    EXPECT_FALSE(script.focused.contains("tag-field"));
    // while it is open the canvas does not see keys: N makes no note
    step(key(app::Key::N));
    EXPECT_EQ(board().items.size(), 4u);

    const auto undo_before = undo_stack().size();
    script.clicks.insert("+ oak");
    step();
    EXPECT_EQ(tags_of(3), std::vector<std::string>{"oak"});
    EXPECT_EQ(tags_of(1), std::vector<std::string>{"oak"});
    EXPECT_EQ(undo_stack().size(), undo_before + 1);
    step();
    EXPECT_TRUE(script.has("oak  \u2715"));
    EXPECT_FALSE(script.has("+ oak"));
}

TEST_F(TagsWindowTest, TypedTagIsNormalisedAndTheFieldKeepsItsFocus) {
    open_on({3});
    EXPECT_TRUE(script.has("No tags yet"));
    script.typing["tag-field"] = "  Oak   Tree ";
    script.enter.insert("tag-field");
    app::Input in = key(app::Key::Escape);  // an Escape in the same frame as Enter is forgotten
    step(in);
    ASSERT_TRUE(tags_window());
    EXPECT_EQ(tags_of(3), std::vector<std::string>{"oak tree"});
    EXPECT_TRUE(tags_window()->field.empty());
    step();
    EXPECT_TRUE(script.focused.contains("tag-field"));
    // a blank tag is ignored without an undo step
    const auto undo_before = undo_stack().size();
    script.typing["tag-field"] = "   ";
    script.enter.insert("tag-field");
    step();
    EXPECT_EQ(undo_stack().size(), undo_before);
}

TEST_F(TagsWindowTest, EachAddAndRemoveIsOneUndoStepEvenWhenNothingChanges) {
    open_on({1, 2});
    auto undo_before = undo_stack().size();
    // every selected item already has oak: nothing changes, yet it is a step and the board is dirty
    dirty_since().reset();
    script.typing["tag-field"] = "oak";
    script.enter.insert("tag-field");
    step();
    EXPECT_EQ(undo_stack().size(), undo_before + 1);
    EXPECT_TRUE(dirty_since());
    EXPECT_EQ(tags_of(1), std::vector<std::string>{"oak"});
    undo_before = undo_stack().size();
    // an addition and a chip click in one frame: two steps, the addition first
    script.typing["tag-field"] = "leaf";
    script.enter.insert("tag-field");
    script.clicks.insert("oak  \u2715");
    step();
    EXPECT_EQ(tags_of(1), std::vector<std::string>{"leaf"});
    EXPECT_EQ(tags_of(4), (std::vector<std::string>{"stone", "oak"}));
    EXPECT_EQ(undo_stack().size(), undo_before + 2);
    app->undo();
    EXPECT_EQ(tags_of(1), (std::vector<std::string>{"oak", "leaf"}));
    app->undo();
    EXPECT_EQ(tags_of(1), std::vector<std::string>{"oak"});
}

TEST_F(TagsWindowTest, ClosesWithEscapeTheCloseButtonOrAnEmptySelection) {
    open_on({1});
    step(key(app::Key::Escape));
    EXPECT_FALSE(tags_window());
    step(key(app::Key::N));  // the canvas has its keys again at once
    EXPECT_EQ(board().items.size(), 5u);

    open_on({1});
    script.close.insert("quillmere-tags");
    step();
    EXPECT_FALSE(tags_window());

    open_on({1});
    selection().clear();
    step();
    EXPECT_FALSE(tags_window());
    EXPECT_NE(toast(), "Select something to tag");
}

}  // namespace
}  // namespace windows_test
