/*
 * Drives the board's undo history and the card editor through a built application and checks what
 * they leave on the board, on the undo and redo stacks, in the selection and in the dirty mark.
 * The helpers act as commands do: a checkpoint is taken before the board changes, so each undo
 * step holds the state from before its command. Opening an edit puts a checkpoint on the same
 * stack, and how the edit ends decides whether that step stays. Most cases therefore count steps,
 * with the one from the setup command included.
 */
#include "fixture.hpp"

#include "board/document.hpp"

using namespace apptest;

namespace {

std::vector<std::uint64_t> ids(const std::vector<board::Item>& items) {
    std::vector<std::uint64_t> out;
    for (const auto& i : items) out.push_back(i.id);
    return out;
}

// Only for notes: the pointer to the note's content is dereferenced unchecked. The reference lasts
// no longer than the item it came from.
const std::string& text_of(const board::Item& i) { return i.kind.get<board::Kind::Note>()->text; }

}  // namespace

class HistoryTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        open();
        frame(0s);
    }
    // A command in the usual order: checkpoint, change, mark dirty.
    void add(std::uint64_t id, std::string text = "n") {
        app->checkpoint();
        board().items.push_back(support::note(id, std::move(text)).at({10.0f * float(id), 0.0f}));
        // Keeps the next free id above the ones the tests pick by hand, so a later new_note()
        // cannot hand out an id already on the board.
        board().next_id = std::max(board().next_id, id + 1);
        app->mark_dirty();
    }
    // What the note command does: checkpoint, add an empty note, edit it as a new card.
    std::uint64_t new_note() {
        // The id is taken before the checkpoint. The checkpoint then serves as the edit's own undo
        // step: a typed new note ends with a single step more than before.
        const std::uint64_t id = board().next_id++;
        app->checkpoint();
        board().items.push_back(support::note(id, "").at({10.0f * float(id), 0.0f}));
        selection() = {id};
        app->begin_new_card_edit(id);
        return id;
    }
    // Changes the text in place and takes no checkpoint, since the open edit already has one. The
    // text is moved out at the match, so ids must be unique.
    void type(std::uint64_t id, std::string text) {
        for (auto& i : board().items)
            if (i.id == id) i.kind.get<board::Kind::Note>()->text = std::move(text);
        app->mark_dirty();
    }
};

// 201 commands overflow the stack by one, so the oldest step, the empty board, is dropped. 200
// undos then reach the board with only item 1, and one more undo changes nothing.
TEST_F(HistoryTest, TwoHundredStepsAreKept) {
    for (std::uint64_t id = 1; id <= 201; ++id) add(id);
    EXPECT_EQ(undo_stack().size(), app::max_undo);
    for (int i = 0; i < 200; ++i) app->undo();
    EXPECT_EQ(ids(board().items), std::vector<std::uint64_t>{1});  // the state after the first command
    EXPECT_EQ(redo_stack().size(), 200u);
    app->undo();
    EXPECT_EQ(ids(board().items), std::vector<std::uint64_t>{1});
    for (int i = 0; i < 200; ++i) app->redo();
    EXPECT_EQ(board().items.size(), 201u);
    EXPECT_LE(undo_stack().size() + redo_stack().size(), app::max_undo);
}

TEST_F(HistoryTest, ACheckpointEmptiesRedo) {
    add(1);
    add(2);
    app->undo();
    ASSERT_EQ(redo_stack().size(), 1u);
    add(3);
    EXPECT_TRUE(redo_stack().empty());
    app->redo();
    EXPECT_EQ(ids(board().items), (std::vector<std::uint64_t>{1, 3}));
}

// Four checkpoints are on the stack: add 1, add 2, the deletion and add 3. With next_id at 3
// before the deletion, add(3) raises it to 4, and the two undos must leave it there.
TEST_F(HistoryTest, UndoRestoresItemsButNotViewIdsOrSelection) {
    add(1);
    add(2);
    board().view = {{5, 6}, 3.0f};
    board().window.opacity = 0.4f;
    const auto next_id = board().next_id;
    app->checkpoint();  // delete item 2
    std::erase_if(board().items, [](const board::Item& i) { return i.id == 2; });
    add(3);
    selection() = {1, 3};
    app->undo();  // item 3 goes
    app->undo();  // item 2 comes back
    EXPECT_EQ(ids(board().items), (std::vector<std::uint64_t>{1, 2}));
    EXPECT_EQ(selection(), (std::set<std::uint64_t>{1}));  // 3 left, 2 not added
    EXPECT_EQ(board().view, (board::View{{5, 6}, 3.0f}));
    EXPECT_EQ(board().window.opacity, 0.4f);
    EXPECT_EQ(board().next_id, next_id + 1);  // never handed out twice
}

// The item is changed in place, both its text and its tag list, so a snapshot sharing either with
// the live board would show the change after the undo.
TEST_F(HistoryTest, SnapshotsAreIndependentCopies) {
    add(1, "before");
    app->checkpoint();
    board().items[0].kind.get<board::Kind::Note>()->text = "after";
    board().items[0].tags.push_back("t");
    app->undo();
    EXPECT_EQ(text_of(board().items[0]), "before");
    EXPECT_TRUE(board().items[0].tags.empty());
}

TEST_F(HistoryTest, UndoAndRedoMarkDirtyOnlyWhenTheyDoSomething) {
    app->undo();
    app->redo();
    EXPECT_FALSE(dirty_since());
    add(1);
    frame(800ms);  // saved
    ASSERT_FALSE(dirty_since());
    app->undo();
    EXPECT_TRUE(dirty_since());
}

TEST_F(HistoryTest, EditEndings) {
    struct Case {
        const char* name;
        std::string typed;       // text after the edit; "=" keeps the old one
        bool existing;           // begin_edit on a saved note, else a new note
        bool note_stays;
        std::size_t undo_after;  // undo steps left when the edit ends (one before it)
    } cases[] = {
        {"existing, unchanged", "=", true, true, 1},
        {"existing, changed", "changed", true, true, 2},
        {"existing, emptied", " \n\t", true, false, 2},
        {"new, left empty", "", false, false, 1},
        {"new, blank only", "\u3000 ", false, false, 1},
        {"new, typed", "idea", false, true, 2},
    };
    for (const auto& c : cases) {
        // Each case needs a fresh board and empty stacks, so the fixture is taken down and built
        // again within the one test.
        TearDown();
        SetUp();
        add(1, "old");
        // Clears the dirty mark left by add(), so the one checked after the edit can only come
        // from the edit.
        frame(800ms);  // saved and clean
        ASSERT_FALSE(dirty_since());
        std::uint64_t id = 1;
        if (c.existing) {
            selection() = {1};
            app->begin_edit(1);
            EXPECT_EQ(undo_stack().size(), 2u) << c.name;
            EXPECT_TRUE(edit_focus()) << c.name;
        } else {
            id = new_note();
        }
        if (c.typed != "=") type(id, c.typed);
        app->finish_edit();
        EXPECT_FALSE(editing()) << c.name;
        EXPECT_FALSE(edit_snapshot()) << c.name;
        EXPECT_FALSE(edit_focus()) << c.name;
        EXPECT_TRUE(dirty_since()) << c.name;  // also when nothing changed
        // add() left one step and the edit added a second. A count of 1 means the edit took its
        // own step back; 2 means it stays, as for the emptied note, which undo must be able to
        // bring back.
        EXPECT_EQ(undo_stack().size(), c.undo_after) << c.name;
        const bool stays =
            std::any_of(board().items.begin(), board().items.end(), [&](const board::Item& i) { return i.id == id; });
        EXPECT_EQ(stays, c.note_stays) << c.name;
        EXPECT_EQ(selection().contains(id), c.note_stays) << c.name;
        if (c.existing && !c.note_stays) {
            app->undo();  // brings the note back with its old text
            ASSERT_EQ(board().items.size(), 1u) << c.name;
            EXPECT_EQ(text_of(board().items[0]), "old") << c.name;
        }
    }
}

// The three steps are those of add, the edit and the drag. The edit changed nothing, but its step
// now lies under the drag's, so it stays too. The position {10, 0} is where add(1) put the card.
TEST_F(HistoryTest, AnUnchangedEditLeavesALaterCheckpointAlone) {
    add(1, "old");
    app->begin_edit(1);
    app->checkpoint();  // a drag during the edit
    board().items[0].pos = {500, 500};
    app->mark_dirty();
    board().items[0].pos = {10, 0};  // ... that ended where it began
    app->finish_edit();
    EXPECT_EQ(undo_stack().size(), 3u);  // the drag's checkpoint was not removed in the edit's place
}

// The empty note goes when its edit ends, but the step on top belongs to the other command and
// must survive.
TEST_F(HistoryTest, AnEmptyNewNoteLeavesALaterCheckpointAlone) {
    add(1);
    const auto id = new_note();
    const auto serial = app->checkpoint();  // another command while the editor is open
    app->finish_edit();
    EXPECT_FALSE(
        std::any_of(board().items.begin(), board().items.end(), [&](const board::Item& i) { return i.id == id; }));
    EXPECT_TRUE(app->checkpoint_on_top(serial));
}

// A checkpoint is known by its serial and can be dropped only from the top: the first goes only
// after the second has. Dropping it again, or dropping serial 0, finds no match and reports false.
TEST_F(HistoryTest, DropCheckpointOnlyWhenOnTop) {
    const auto first = app->checkpoint();
    EXPECT_TRUE(app->checkpoint_on_top(first));
    const auto second = app->checkpoint();
    EXPECT_FALSE(app->drop_checkpoint_if_top(first));
    EXPECT_TRUE(app->drop_checkpoint_if_top(second));
    EXPECT_TRUE(app->drop_checkpoint_if_top(first));
    EXPECT_FALSE(app->drop_checkpoint_if_top(first));
    EXPECT_FALSE(app->drop_checkpoint_if_top(0));
}

// The second begin_edit first finishes the edit of note 1, whose unused step is dropped, then adds
// none for the palette. The step left is the one from add().
TEST_F(HistoryTest, BeginEditOnAPaletteEndsTheOpenEditAndStartsNone) {
    add(1, "old");
    board::Item palette;
    palette.id = 2;
    palette.kind = board::Kind::Palette{{{1, 2, 3}}};
    board().items.push_back(palette);
    app->begin_edit(1);
    app->begin_edit(2);
    EXPECT_FALSE(editing());
    EXPECT_EQ(undo_stack().size(), 1u);  // the unchanged edit of 1 left no step
}

TEST_F(HistoryTest, BeginEditOfAMissingItemStartsNothing) {
    app->begin_edit(42);
    EXPECT_FALSE(editing());
    EXPECT_TRUE(undo_stack().empty());
}

// With its card gone, the edit has nothing to write back or remove, so ending it must close the
// editor and leave the clean board clean.
TEST_F(HistoryTest, EditOfADeletedCardEndsWithoutMarkingDirty) {
    add(1, "old");
    frame(800ms);
    ASSERT_FALSE(dirty_since());
    app->begin_edit(1);
    board().items.clear();  // deleted by another action, without its own dirty mark here
    app->finish_edit();
    EXPECT_FALSE(dirty_since());
    EXPECT_FALSE(editing());
}

// The lock does not stop an edit, and the snapshot taken at its start equals the whole card, lock
// included.
TEST_F(HistoryTest, LockedCardsCanBeEdited) {
    add(1, "old");
    board().items[0].locked = true;
    app->begin_edit(1);
    EXPECT_EQ(editing(), 1u);
    EXPECT_EQ(edit_snapshot(), board().items[0]);
}

// The close must end the open edit before the board is written, or the empty note would be in the
// saved document beside the kept one.
TEST_F(HistoryTest, ClosingWhileANewNoteIsEmptyDoesNotSaveIt) {
    add(1, "kept");
    new_note();
    ASSERT_TRUE(editing());
    EXPECT_TRUE(close_finished(100ms).close);
    const auto saved = board::read_document(read(root / "board.json"));
    ASSERT_TRUE(saved) << saved.error();
    ASSERT_EQ(saved->items.size(), 1u);
    EXPECT_EQ(text_of(saved->items[0]), "kept");
}
