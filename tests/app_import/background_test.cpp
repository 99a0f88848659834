// Imports run on the job pool: the window goes on painting while the pictures are read and
// stored, and they land in a later frame, all at once, as one undo step. To see the frames in
// between, every worker of the pool is held busy until the test lets go.
#include "app_import/support.hpp"

#include "board/document.hpp"
#include "image/codec.hpp"
#include "support/gate.hpp"
#include "support/held_pool.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

namespace {

using namespace importtest;

using testing_support::HeldPool;

class BackgroundImportTest : public ImportTest {
protected:
    // Picture files on disk, read by the workers.
    std::vector<app::PictureEntry> files(int n) {
        std::vector<app::PictureEntry> out;
        for (int k = 0; k < n; ++k) {
            const fs::path p = tmp / "in" / ("p" + std::to_string(k) + ".gif");
            write_bytes(p, gif(200, 100, std::uint8_t(k)));
            out.push_back({{}, p, true});
        }
        return out;
    }
    void write_bytes(const fs::path& p, const std::vector<std::uint8_t>& b) { write(p, as_text(b)); }

    // One worker of the pool stores the pictures, one after the other, while the others wait at
    // `held`; each message of the pictures' channel waits at `sent` once it is queued. So a test
    // sees exactly the first picture stored, sent and nothing more, until it lets both through.
    // The pictures' channel is made with the first import, with a wake of its own.
    void store_one_at_a_time() {
        jobs::Wake gated;
        gated.connect([sent = sent] {
            sent->arrive();
            sent->wait_open();
        });
        app->services.wake = gated;
        hold_all_workers_but_one();
    }
    // Every worker but one waits at `held`, so the pictures are stored one at a time.
    void hold_all_workers_but_one() {
        for (std::size_t k = 1; k < app->pool.size(); ++k)
            app->pool.start([held = held] {
                held->arrive();
                held->wait_open();
            });
        ASSERT_TRUE(held->wait_arrived(app->pool.size() - 1));
    }
    // Lets every store go on and returns once all of them have finished and sent what they stored.
    void store_the_rest() {
        sent->let_through();
        held->let_through();
        HeldPool all(app->pool);
        all.wait_until_held();
    }
    app::Input dropped(int n) {
        app::Input in;
        in.pointer = board::Vec2{640, 400};
        for (const auto& e : files(n)) in.dropped.push_back(*e.path);
        return in;
    }
    // n pictures, then a cut-off JPEG and a text file, which land as file cards after them.
    app::Input dropped_with_cards(int n) {
        app::Input in = dropped(n);
        std::vector<std::uint8_t> cut_jpeg = {0xFF, 0xD8, 0xFF, 0xE1, 0xF0, 0x00, 'E', 'x', 'i', 'f', 0, 0};
        cut_jpeg.resize(2000, 0);
        write_bytes(tmp / "cut.jpg", cut_jpeg);
        write(tmp / "notes.txt", "words");
        in.dropped.push_back(tmp / "cut.jpg");
        in.dropped.push_back(tmp / "notes.txt");
        return in;
    }
    // The same with each message of the pictures' channel let through one by one: a test acts
    // between any two batches of a drop, each of one picture.
    void store_batch_by_batch() {
        turnstile = std::make_shared<Turnstile>();
        held = std::make_shared<support::Gate>();
        jobs::Wake gated;
        gated.connect([turnstile = turnstile] { turnstile->pass(); });
        app->services.wake = gated;
        hold_all_workers_but_one();
    }
    void TearDown() override {
        sent->let_through();
        held->let_through();
        if (turnstile) turnstile->let_all();
        ImportTest::TearDown();
    }
    struct Turnstile {
        std::mutex mutex;
        std::condition_variable changed;
        std::size_t arrived = 0, let = 0;
        void pass() {
            std::unique_lock lock(mutex);
            ++arrived;
            changed.notify_all();
            changed.wait(lock, [&] { return let >= arrived; });
        }
        bool wait_arrived(std::size_t n) {
            std::unique_lock lock(mutex);
            return changed.wait_for(lock, 60s, [&] { return arrived >= n; });
        }
        void let_one() { add(1); }
        void let_all() { add(1u << 30); }
        void add(std::size_t n) {
            std::lock_guard lock(mutex);
            let += n;
            changed.notify_all();
        }
    };
    std::shared_ptr<Turnstile> turnstile;
    std::shared_ptr<support::Gate> sent = std::make_shared<support::Gate>();
    std::shared_ptr<support::Gate> held = std::make_shared<support::Gate>();

    // Frames until the pictures have landed; the loop itself takes them in.
    void frames_until(std::size_t items, app::Clock::duration at) {
        const auto until = std::chrono::steady_clock::now() + 60s;
        while (board().items.size() < items && std::chrono::steady_clock::now() < until) {
            frame(at);
            if (board().items.size() < items) std::this_thread::sleep_for(1ms);
        }
        ASSERT_EQ(board().items.size(), items);
    }
};

// A window closed a moment after a drop keeps the pictures: the closing save names them and the
// clean-up after it leaves them alone.
TEST_F(BackgroundImportTest, ClosingWhileStoringKeepsThePictures) {
    {
        HeldPool held(app->pool);
        app->import_all({0, 0, 1280, 800}, files(3), {640, 400});
        frame(0ms);
        ASSERT_TRUE(board().items.empty());
        // the frames go on while the close waits for them, saying what they finish
        EXPECT_FALSE(close_at(10ms).close);
        EXPECT_EQ(toast(), "Adding pictures…");
    }
    close_finished(20ms);
    ASSERT_EQ(board().items.size(), 3u);
    const std::string saved_doc = read(root / "board.json");
    for (const auto& it : board().items) {
        EXPECT_NE(saved_doc.find(it.file), std::string::npos) << it.file;
        EXPECT_TRUE(fs::exists(root / "images" / it.file)) << it.file;
    }
}

// Pictures brought in and taken out again in one sitting are the board's to clean up: the close
// deletes them like any other picture the board no longer names.
TEST_F(BackgroundImportTest, PicturesRemovedBeforeTheCloseAreDeletedByIt) {
    app->import_all({0, 0, 1280, 800}, files(2), {640, 400});
    frames_until(2, 0ms);
    const std::string gone = board().items.at(0).file, kept = board().items.at(1).file;
    ASSERT_NE(gone, kept);
    board().items.erase(board().items.begin());
    app->mark_dirty();
    close_finished(1s);
    EXPECT_FALSE(fs::exists(root / "images" / gone));
    EXPECT_TRUE(fs::exists(root / "images" / kept));
}

TEST_F(BackgroundImportTest, FramesGoOnWhileStoringAndTheBatchLandsAsOneStep) {
    board().items.push_back(support::note(90, "already there").at({900, 0}));
    board().next_id = 91;
    std::optional<std::size_t> added;
    {
        HeldPool held(app->pool);
        app->import_all({0, 0, 1280, 800}, files(5), {640, 400}, [&](std::size_t n) { added = n; });
        app->mark_dirty();
        // frames return with nothing placed; a long import says so, once
        frame(0ms);
        EXPECT_EQ(board().items.size(), 1u);
        EXPECT_EQ(toast(), "");
        frame(600ms);
        EXPECT_EQ(toast(), "Adding pictures…");
        frame(1s);  // the autosave, which must not name a picture still being stored
        settle_board_io(1s);
        ASSERT_TRUE(saved());
        EXPECT_EQ(read(root / "board.json").find(".gif"), std::string::npos);
        EXPECT_EQ(board().items.size(), 1u);
        EXPECT_FALSE(added);
    }
    frames_until(6, 1100ms);
    EXPECT_EQ(added, 5u);

    // placed as the importer places them: fanned out from the point, all selected
    for (std::size_t k = 0; k < 5; ++k) {
        const auto& it = board().items[k + 1];
        EXPECT_VEC_NEAR(centre(it), (board::Vec2{640.0f + 24.0f * float(k), 400.0f + 24.0f * float(k)}));
        EXPECT_EQ(it.size, (board::Vec2{200, 100}));
        // on disk under its name, whole, when it landed
        EXPECT_EQ(read(root / "images" / it.file), as_text(gif(200, 100, std::uint8_t(k))));
    }
    EXPECT_EQ(selection().size(), 5u);
    for (const auto& e : fs::directory_iterator(root / "images"))
        EXPECT_FALSE(e.path().filename().string().starts_with('.')) << "a temporary file is left";
    ASSERT_EQ(undo_stack().size(), 1u);
    app->undo();
    ASSERT_EQ(board().items.size(), 1u);
    EXPECT_EQ(board().items[0].id, 90u);
}

// Pictures land as they are stored: a save written while the rest of the drop is still on its way
// names the ones stored already, and the whole drop is still one undo step.
TEST_F(BackgroundImportTest, ADropLandsAsItsPicturesAreStored) {
    store_one_at_a_time();
    frame(0ms, dropped(5));
    ASSERT_TRUE(sent->wait_arrived(1));
    frame(10ms);
    ASSERT_EQ(board().items.size(), 1u);
    const board::Item first = board().items[0];
    EXPECT_VEC_NEAR(centre(first), (board::Vec2{640, 400}));
    EXPECT_EQ(selection(), std::set<std::uint64_t>{first.id});
    EXPECT_FALSE(close_at(20ms).close);  // the rest of the drop is still waited for

    // the close's save while it waits names the picture, whole on disk
    settle_board_io(20ms);
    const auto doc = board::read_document(read(root / "board.json"));
    ASSERT_TRUE(doc) << doc.error();
    ASSERT_EQ(doc->items.size(), 1u);
    EXPECT_EQ(doc->items[0].file, first.file);
    EXPECT_EQ(read(root / "images" / first.file), as_text(gif(200, 100, 0)));

    store_the_rest();
    close_finished(30ms);
    ASSERT_EQ(board().items.size(), 5u);
    // placed as one landing places them: fanned out from the point, all selected
    for (std::size_t k = 0; k < 5; ++k) {
        EXPECT_VEC_NEAR(centre(board().items[k]), (board::Vec2{640.0f + 24.0f * float(k), 400.0f + 24.0f * float(k)}));
        EXPECT_EQ(read(root / "images" / board().items[k].file), as_text(gif(200, 100, std::uint8_t(k))));
    }
    EXPECT_EQ(selection().size(), 5u);
    ASSERT_EQ(undo_stack().size(), 1u);
    app->undo();
    EXPECT_TRUE(board().items.empty());
}

// A command run between two batches keeps its own step: the pictures after it take a step of
// their own, so undoing the command never takes them away unseen.
TEST_F(BackgroundImportTest, PicturesLandingAfterAnotherCommandTakeTheirOwnStep) {
    store_one_at_a_time();
    app::Input in = dropped(3);
    write(tmp / "notes.txt", "words");
    in.dropped.push_back(tmp / "notes.txt");
    frame(0ms, in);
    ASSERT_TRUE(sent->wait_arrived(1));
    frame(10ms);
    ASSERT_EQ(board().items.size(), 1u);
    app->run(app::Command::ToggleGrayscale, app::Input{});
    ASSERT_TRUE(board().items[0].grayscale);

    store_the_rest();
    frame(20ms);
    ASSERT_EQ(board().items.size(), 4u);
    EXPECT_TRUE(board().items[3].kind.is<board::Kind::File>());
    ASSERT_EQ(undo_stack().size(), 3u);
    app->undo();  // the later pictures, with the card of the same drop
    ASSERT_EQ(board().items.size(), 1u);
    EXPECT_TRUE(board().items[0].grayscale);
    app->undo();
    ASSERT_EQ(board().items.size(), 1u);
    EXPECT_FALSE(board().items[0].grayscale);
    app->undo();
    EXPECT_TRUE(board().items.empty());
}

// The drop is one undo step whatever the user does while it lands: an undo takes back all of
// it, the pictures stored after the undo and the cards of its other files included, and redo
// brings back every picture. Three pictures, then a JPEG with no size (a card, the last batch)
// and a text file; keys between the four batches: Z undo, Y redo, . nothing.
TEST_F(BackgroundImportTest, UndoAndRedoWhileADropLandsKeepItOneStep) {
    for (const std::string keys : {"Z..", "ZY.", "ZYZ", ".Z.", "..Z", "Z.Y"}) {
        SCOPED_TRACE(keys);
        if (!app) SetUp();
        store_batch_by_batch();
        app::Input in = dropped_with_cards(3);
        frame(0ms, in);
        bool undone = false;
        for (std::size_t k = 0; k < 4; ++k) {
            ASSERT_TRUE(turnstile->wait_arrived(k + 1));
            frame(std::chrono::milliseconds(10 * (int(k) + 1)));  // takes the batch in
            if (k == 3) break;
            if (keys[k] != '.') {
                undone = keys[k] == 'Z';
                app->run(undone ? app::Command::Undo : app::Command::Redo, app::Input{});
            }
            turnstile->let_one();
        }
        turnstile->let_all();
        ASSERT_TRUE(app->imports.importing.pending.empty());
        EXPECT_EQ(board().items.empty(), undone);
        if (undone) app->run(app::Command::Redo, app::Input{});

        ASSERT_EQ(board().items.size(), 5u);
        std::set<std::string> files;
        for (const auto& i : board().items)
            if (i.kind.is<board::Kind::Image>()) files.insert(i.file);
        EXPECT_EQ(files.size(), 3u);
        EXPECT_EQ(board().items[3].kind.get<board::Kind::File>()->path, fs::canonical(tmp / "cut.jpg").string());
        EXPECT_EQ(board().items[4].kind.get<board::Kind::File>()->path, fs::canonical(tmp / "notes.txt").string());
        EXPECT_EQ(undo_stack().size(), 1u);
        EXPECT_TRUE(redo_stack().empty());
        app->run(app::Command::Undo, app::Input{});
        EXPECT_TRUE(board().items.empty());
        app->run(app::Command::Redo, app::Input{});
        EXPECT_EQ(board().items.size(), 5u);
        close_finished(1s);
        for (const auto& f : files) EXPECT_TRUE(stored(f)) << f;
        TearDown();
    }
}

// A drop taken back and followed by another change stays taken back: the pictures stored after
// that do not land, on the board or in the history.
TEST_F(BackgroundImportTest, ADropTakenBackStaysOutAfterAnotherChange) {
    place(support::note(90, "already there").at({900, 0}));
    store_batch_by_batch();
    frame(0ms, dropped(3));
    ASSERT_TRUE(turnstile->wait_arrived(1));
    frame(10ms);
    ASSERT_EQ(board().items.size(), 2u);
    app->run(app::Command::Undo, app::Input{});
    selection() = {90};
    app->run(app::Command::Duplicate, app::Input{});
    ASSERT_EQ(board().items.size(), 2u);

    turnstile->let_all();
    settle_imports();
    const auto no_pictures = [&] {
        return std::none_of(board().items.begin(), board().items.end(),
                            [](const board::Item& i) { return i.kind.is<board::Kind::Image>(); });
    };
    EXPECT_EQ(board().items.size(), 2u);
    EXPECT_TRUE(no_pictures());
    ASSERT_EQ(undo_stack().size(), 1u);  // the duplicate's
    app->run(app::Command::Undo, app::Input{});
    EXPECT_EQ(board().items.size(), 1u);
    EXPECT_TRUE(no_pictures());
}

// The same for a drop whose first picture filled a slot: the fill taken back and another change
// leave the slot empty, and the pictures stored after that stay out, also of the images folder.
TEST_F(BackgroundImportTest, ASlotFillTakenBackStaysOutWithTheRestAfterAnotherChange) {
    place(support::placeholder(7, "").at({540, 325}).size({200, 150}));
    place(support::note(90, "already there").at({900, 0}));
    store_batch_by_batch();
    frame(0ms, dropped(3));
    ASSERT_TRUE(turnstile->wait_arrived(1));
    frame(10ms);
    ASSERT_TRUE(item(7).kind.is<board::Kind::Image>());
    app->run(app::Command::Undo, app::Input{});
    selection() = {90};
    app->run(app::Command::Duplicate, app::Input{});

    turnstile->let_all();
    settle_imports();
    EXPECT_EQ(board().items.size(), 3u);  // the slot, the note and its copy
    EXPECT_TRUE(item(7).kind.is<board::Kind::Placeholder>());
    ASSERT_EQ(undo_stack().size(), 1u);  // the duplicate's
    close_finished(1s);
    EXPECT_TRUE(fs::is_empty(root / "images"));
}

// Whatever the user undoes and redoes while a drop lands, every picture of it is on the board
// they end with or within reach of undo and redo, so a redo never takes away pictures that
// landed after its step was taken, and the close deletes none of them. Three pictures, then a
// JPEG with no size (a card, the last batch) and a text file; the user's keys come after the
// first picture and once all has landed; `check` compares the first item then and at the end.
TEST_F(BackgroundImportTest, UndoAndRedoWhileADropLandsLoseNoPicture) {
    using C = app::Command;
    using Check = bool (*)(const board::Item& now, const board::Item& then);
    struct Case {
        const char* name;
        bool on_slot;
        std::vector<C> meanwhile, after;
        Check check;
    };
    const Check rotated = [](const board::Item& now, const board::Item& then) { return now.rotation == then.rotation + 1; };
    const Case cases[] = {
        {"rotate, undo; redo", false, {C::RotateClockwise, C::Undo}, {C::Redo}, rotated},
        {"grey, undo; redo", false, {C::ToggleGrayscale, C::Undo}, {C::Redo},
         [](const board::Item& now, const board::Item&) { return now.grayscale; }},
        {"move, undo; redo", false, {C::NudgeRight, C::Undo}, {C::Redo},
         [](const board::Item& now, const board::Item& then) { return now.pos.x > then.pos.x; }},
        {"rotate, undo, undo the drop; redo both", false, {C::RotateClockwise, C::Undo, C::Undo}, {C::Redo, C::Redo},
         rotated},
        // the rest takes a step of its own after the rotation, and the grey stays there to redo
        {"rotate, grey, undo; redo", false, {C::RotateClockwise, C::ToggleGrayscale, C::Undo}, {C::Redo},
         [](const board::Item& now, const board::Item& then) { return now.grayscale && now.rotation == then.rotation + 1; }},
        {"slot filled, undo; redo", true, {C::Undo}, {C::Redo},
         [](const board::Item& now, const board::Item& then) { return now.id == 7 && now.file == then.file; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!app) SetUp();
        if (c.on_slot) place(support::placeholder(7, "").at({540, 325}).size({200, 150}));
        store_batch_by_batch();
        app::Input in = dropped_with_cards(3);
        frame(0ms, in);
        ASSERT_TRUE(turnstile->wait_arrived(1));
        frame(10ms);
        ASSERT_EQ(board().items.size(), 1u);
        const board::Item first = board().items[0];
        ASSERT_TRUE(first.kind.is<board::Kind::Image>());
        for (const C command : c.meanwhile) app->run(command, app::Input{});
        for (std::size_t k = 1; k < 4; ++k) {
            turnstile->let_one();
            ASSERT_TRUE(turnstile->wait_arrived(k + 1));
            frame(std::chrono::milliseconds(10 * (int(k) + 1)));
        }
        turnstile->let_all();
        ASSERT_TRUE(app->imports.importing.pending.empty());
        for (const C command : c.after) app->run(command, app::Input{});

        ASSERT_EQ(board().items.size(), 5u);
        EXPECT_TRUE(c.check(board().items[0], first));
        std::set<std::string> files;
        for (const auto& i : board().items)
            if (i.kind.is<board::Kind::Image>()) files.insert(i.file);
        EXPECT_EQ(files.size(), 3u);
        EXPECT_EQ(std::count_if(board().items.begin(), board().items.end(),
                                [](const board::Item& i) { return i.kind.is<board::Kind::File>(); }),
                  2);
        close_finished(1s);
        std::size_t on_disk = 0;
        for (const auto& e : fs::directory_iterator(root / "images")) on_disk += e.is_regular_file() ? 1 : 0;
        EXPECT_EQ(on_disk, 3u);
        for (const auto& f : files) EXPECT_TRUE(stored(f)) << f;
        TearDown();
    }
}

// A selection the user makes while a drop lands is theirs: the pictures after it land
// unselected, and the end of the drop leaves it as it is.
TEST_F(BackgroundImportTest, ASelectionMadeWhileADropLandsStays) {
    place(support::note(90, "already there").at({900, 0}));
    store_one_at_a_time();
    frame(0ms, dropped(3));
    ASSERT_TRUE(sent->wait_arrived(1));
    frame(10ms);
    ASSERT_EQ(board().items.size(), 2u);
    EXPECT_EQ(selection(), std::set<std::uint64_t>{board().items[1].id});
    selection() = {90};

    store_the_rest();
    frame(20ms);
    ASSERT_EQ(board().items.size(), 4u);
    EXPECT_EQ(selection(), std::set<std::uint64_t>{90});
}

// The first picture stored fills the slot under the drop; the ones stored after it fan out from
// the drop point as if they had come together.
TEST_F(BackgroundImportTest, TheFirstPictureFillsTheSlotAndLaterOnesFanOutFromThePoint) {
    place(support::placeholder(7, "").at({540, 325}).size({200, 150}));
    store_one_at_a_time();
    frame(0ms, dropped(3));
    ASSERT_TRUE(sent->wait_arrived(1));
    frame(10ms);
    ASSERT_EQ(board().items.size(), 1u);
    EXPECT_EQ(board().items[0].id, 7u);
    EXPECT_TRUE(board().items[0].kind.is<board::Kind::Image>());
    EXPECT_EQ(toast(), "Slot filled");

    store_the_rest();
    frame(20ms);
    ASSERT_EQ(board().items.size(), 3u);
    EXPECT_VEC_NEAR(centre(board().items[1]), (board::Vec2{640, 400}));
    EXPECT_VEC_NEAR(centre(board().items[2]), (board::Vec2{664, 424}));
    EXPECT_EQ(selection(), (std::set<std::uint64_t>{board().items[1].id, board().items[2].id}));
    EXPECT_EQ(undo_stack().size(), 2u);  // the fill, then the rest
}

// A dropped folder stored picture by picture is counted and arranged once, after its last picture.
TEST_F(BackgroundImportTest, AFolderLandingInBatchesIsCountedAndArrangedOnce) {
    for (std::uint8_t k = 0; k < 3; ++k) write_bytes(tmp / "folder" / ("f" + std::to_string(k) + ".gif"), gif(100, 50, k));
    store_one_at_a_time();
    app::Input in;
    in.pointer = board::Vec2{640, 400};
    in.dropped = {tmp / "folder"};
    frame(0ms, in);
    ASSERT_TRUE(sent->wait_arrived(1));
    frame(10ms);
    ASSERT_EQ(board().items.size(), 1u);
    EXPECT_EQ(toast(), "");

    store_the_rest();
    frame(20ms);
    ASSERT_EQ(board().items.size(), 3u);
    EXPECT_EQ(toast(), "Added 3 pictures from “folder”");
    EXPECT_EQ(selection().size(), 3u);
    EXPECT_EQ(undo_stack().size(), 2u);  // the pictures, then their arrangement of all three
}

// A new note left empty leaves no trace, also when pictures landed while it was open: the undo
// step the pictures took must not bring it back.
TEST_F(BackgroundImportTest, AnEmptyNoteOpenWhilePicturesLandLeavesNoTrace) {
    open_threaded();
    const auto key = [](app::Key k, app::Modifiers mods = {}) {
        app::Input in;
        in.pointer = board::Vec2{300, 200};
        in.keys.push_back({k, k, true, false, mods});
        return in;
    };
    {
        HeldPool held(app->pool);
        app::Input drop;
        drop.pointer = board::Vec2{640, 400};
        for (const auto& e : files(6)) drop.dropped.push_back(*e.path);
        frame(0ms, drop);
        frame(10ms, key(app::Key::N));
        ASSERT_TRUE(editing());
    }
    frames_until(7, 20ms);
    ASSERT_TRUE(editing());
    app->finish_edit();  // Escape, with nothing typed
    ASSERT_EQ(board().items.size(), 6u);

    frame(30ms, key(app::Key::Z, {.ctrl = true, .command = true}));
    EXPECT_TRUE(board().items.empty());
    EXPECT_TRUE(undo_stack().empty());
    frame(1s);  // the autosave, written on the board's worker
    settle_board_io(1s);
    const auto saved_doc = board::read_document(read(root / "board.json"));
    ASSERT_TRUE(saved_doc) << saved_doc.error();
    EXPECT_TRUE(saved_doc->items.empty());

    frame(1100ms, key(app::Key::Z, {.shift = true, .ctrl = true, .command = true}));
    ASSERT_EQ(board().items.size(), 6u);
    for (const auto& i : board().items) EXPECT_TRUE(i.kind.is<board::Kind::Image>());
}

// The view may move while the pictures are stored: they land at the board point the import
// was started on, whatever the view shows then.
TEST_F(BackgroundImportTest, PicturesLandWhereTheImportBeganWhenTheViewMoved) {
    {
        HeldPool held(app->pool);
        app->import_all({0, 0, 1280, 800}, files(1), {640, 400});
        board().view.offset = {300, -200};
    }
    frames_until(1, 0s);
    EXPECT_VEC_NEAR(centre(board().items[0]), (board::Vec2{640, 400}));
}

// A switch while the pictures are still being stored waits for them: they land on the board they
// were dropped on, which is saved with them, and only then does the other board open.
TEST_F(BackgroundImportTest, ABoardSwitchMidImportWaitsForThePicturesToLandOnTheirBoard) {
    std::optional<std::size_t> placed;
    {
        HeldPool held(app->pool);
        app->import_all({0, 0, 1280, 800}, files(3), {640, 400}, [&](std::size_t n) { placed = n; });
        app->switch_board(tmp / "other");
        frame(600ms);
        EXPECT_EQ(toast(), "Adding pictures…");
        EXPECT_EQ(app->session.store.root, root);
        EXPECT_FALSE(app->canvas_takes_input());
    }
    switch_finished(1s);
    EXPECT_EQ(placed, 3u);
    EXPECT_EQ(app->session.store.root, tmp / "other");
    EXPECT_TRUE(board().items.empty());
    EXPECT_TRUE(fs::is_empty(tmp / "other" / "images"));

    const auto left = board::read_document(read(root / "board.json"));
    ASSERT_TRUE(left) << left.error();
    ASSERT_EQ(left->items.size(), 3u);
    for (const auto& i : left->items) EXPECT_TRUE(fs::is_regular_file(root / "images" / i.file)) << i.file;
}

// A dropped folder lands as one grid, and the board file dropped with it opens only after it.
TEST_F(BackgroundImportTest, ADropFinishesInOrderOnceItsPicturesHaveLanded) {
    for (std::uint8_t k = 0; k < 3; ++k) write_bytes(tmp / "folder" / ("f" + std::to_string(k) + ".gif"), gif(100, 50, k));
    write_bytes(tmp / "loose.gif", gif(80, 80));
    write(tmp / "notes.txt", "words");
    write(tmp / "other.quillmere", "PK");
    {
        HeldPool held(app->pool);
        app->drop_files(canvas, {tmp / "folder", tmp / "loose.gif", tmp / "notes.txt", tmp / "other.quillmere"},
                        {600, 450});
        frame(10ms);
        EXPECT_TRUE(board().items.empty());  // not even the file card: it shares the pictures' step
    }
    settle_imports();
    settle_board_io(10ms);  // the board file is unpacked beside the window
    ASSERT_EQ(board().items.size(), 5u);
    EXPECT_TRUE(board().items[0].kind.is<board::Kind::Image>());
    EXPECT_TRUE(board().items[1].kind.is<board::Kind::File>());
    EXPECT_EQ(std::count_if(board().items.begin(), board().items.end(),
                            [](const board::Item& i) { return i.kind.is<board::Kind::Image>(); }),
              4);
    // the loose picture with its card, then the folder and its arrangement
    EXPECT_EQ(undo_stack().size(), 3u);
    // the board file came last (it does not unpack, so the board stays)
    ASSERT_TRUE(toast_slot());
    EXPECT_TRUE(toast_slot()->text.starts_with("Couldn't open that board file: ")) << toast_slot()->text;
}

TEST_F(BackgroundImportTest, StoringAnEntryTellsWhatItWas) {
    write_bytes(tmp / "pic.gif", gif(30, 20, 1));
    write(tmp / "notes.txt", "plain words");
    struct Case {
        const char* name;
        app::PictureEntry entry;
        app::importing::Stored::Outcome outcome;
    };
    std::vector<Case> cases;
    cases.push_back({"file", {{}, tmp / "pic.gif", true}, app::importing::Stored::Outcome::Stored});
    cases.push_back({"bytes", {gif(7, 9), std::nullopt}, app::importing::Stored::Outcome::Stored});
    cases.push_back({"missing", {{}, tmp / "gone.gif", true}, app::importing::Stored::Outcome::Unread});
    cases.push_back({"not a picture", {{}, tmp / "notes.txt", true}, app::importing::Stored::Outcome::NotPicture});
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = app::importing::store_entry(root, std::move(c.entry));
        EXPECT_EQ(got.outcome, c.outcome);
        if (got.outcome != app::importing::Stored::Outcome::Stored) continue;
        EXPECT_TRUE(stored(got.name));
    }
    const auto file = app::importing::store_entry(root, {{}, tmp / "pic.gif", true});
    EXPECT_EQ(file.size, (image::Size{30, 20}));
    EXPECT_EQ(file.path, tmp / "pic.gif");
}

}  // namespace
