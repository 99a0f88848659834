// A board that another process holds, built as the window builds it (the board read on its
// worker): it says so, stores nothing in the other window's folder, and takes the board over
// once the other process lets go.
#include "windows_fixture.hpp"

#include "board/document.hpp"
#include "frames/frames.hpp"
#include "support/clipboard.hpp"
#include "support/items.hpp"
#include "support/other_process.hpp"

#include <functional>

namespace windows_test {
namespace {

constexpr std::string_view elsewhere = "This board is open in another Quillmere window. Changes here won't be kept.";
constexpr std::string_view taken_over =
    "The other Quillmere window has closed this board. It was reloaded, and changes here are kept from now on.";

// A GIF header of w x h: enough of a picture for the importer, which reads only the header.
std::vector<std::uint8_t> gif(std::uint8_t w, std::uint8_t salt = 0) {
    return {'G', 'I', 'F', '8', '9', 'a', w, 0, 10, 0, 0x00, 0x00, 0x00, 0x3B, salt};
}

std::string gif_file(std::uint8_t w) {
    const auto bytes = gif(w);
    return std::string(bytes.begin(), bytes.end());
}

std::size_t files_in(const fs::path& dir) {
    std::error_code ec;
    std::size_t n = 0;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) ++n;
    return n;
}

class OpenElsewhereTest : public WindowsTest {
protected:
    void SetUp() override {
        WindowsTest::SetUp();
        make_board(root, {support::note(1, "on disk").at({10, 0})});
        other.emplace(root);
        ASSERT_TRUE(other->opened());
    }
    void TearDown() override {
        WindowsTest::TearDown();
        other.reset();
    }
    // Opens the held board as the window does.
    void open_second() {
        open_threaded();
        dialogs() = std::make_unique<ScriptDialogs>(dialog_state);
    }
    // What the other window wrote last, behind this window's back.
    void other_window_saves(const std::vector<board::Item>& items) {
        board::Board b;
        b.items = items;
        b.next_id = 100;
        ASSERT_TRUE(board::Store::write(root, [] { return std::chrono::system_clock::now(); },
                                        board::write_document(b).value()));
    }
    // Waits on the picture work the window started, as the loop would take it in.
    void settle_pictures() {
        for (int i = 0; i < 2000 && app->imports.pastes.pending.total() > 0; ++i) {
            step();
            if (app->imports.pastes.pending.total() > 0) std::this_thread::sleep_for(5ms);
        }
        ASSERT_EQ(app->imports.pastes.pending.total(), 0u);
        settle_imports();
        step();
    }

    std::optional<support::OtherProcess> other;
};

TEST_F(OpenElsewhereTest, SaysSoAtStartUpOnEachSwitchBackAndOnSave) {
    const fs::path mine = tmp / "mine";
    make_board(mine, {support::note(1, "mine").at({10, 0})});
    const std::string before = read(root / "board.json");

    open_second();
    EXPECT_EQ(toast(), elsewhere);
    ASSERT_EQ(board().items.size(), 1u);

    // Ctrl+S writes nothing, and says so rather than "Saved".
    board().items.push_back(support::note(2, "typed here").at({50, 0}));
    app->mark_dirty();
    app->toast("something else");
    step(key(app::Key::S, {.command = true}));
    EXPECT_EQ(toast(), elsewhere);
    app->board_io.wait_idle();
    EXPECT_EQ(read(root / "board.json"), before);

    app->switch_board(mine);
    settle_board_io();
    EXPECT_EQ(toast(), "Opened mine");
    step(key(app::Key::S, {.command = true}));
    settle_board_io();
    EXPECT_EQ(toast(), "Saved");  // a board of its own still saves and says so

    app->switch_board(root);
    settle_board_io();
    EXPECT_EQ(toast(), elsewhere);
    EXPECT_EQ(read(root / "board.json"), before);
}

// Every way a picture comes in, in the window that does not have the board: nothing reaches the
// other window's folder, and the window says why.
TEST_F(OpenElsewhereTest, StoresNoPictureInTheOtherWindowsFolder) {
    const fs::path outside = tmp / "outside";
    write(outside / "a.gif", gif_file(4));
    write(outside / "doc.pdf", "%PDF-1.4 not really");
    const fs::path watched = tmp / "watched";
    write(watched / "old.gif", gif_file(5));
    const app::Rect canvas{0, 0, 1280, 800};
    auto fake = std::make_unique<support::FakeClipboard>();
    support::FakeClipboard* clip = fake.get();
    open_second();
    clipboard() = std::move(fake);
    app->imports.snipping.command = {"false"};  // never the real capture tool
    board().items.push_back(support::placeholder(7, "").at({600, 380}).size({100, 100}));  // a slot under the point
    app->start_watching(watched);

    struct Case {
        const char* what;
        std::function<void()> act;
    };
    const std::vector<Case> cases = {
        {"a dropped picture, onto a slot", [&] { app->drop_files(canvas, {outside / "a.gif"}, {640, 400}); }},
        {"a pasted file path", [&] { app->paste(canvas, (outside / "a.gif").string(), {640, 400}); }},
        {"a picture on the clipboard",
         [&] {
             clip->held_file = gif(6);
             app->paste(canvas, std::nullopt, {640, 400});
             clip->held_file.clear();
         }},
        {"a picture stored for a later placement (a copy from the finder, PDF pages, a thumbnail)",
         [&] {
             std::vector<app::PictureEntry> entries;
             entries.push_back({gif(7), std::nullopt});
             app->store_all(std::move(entries), [](std::vector<app::importing::Stored>) { FAIL() << "stored"; });
         }},
        {"a PDF's pages", [&] { app->import_pdf(outside / "doc.pdf", {0, 0}, {640, 400}); }},
        {"a snip", [&] { app->start_snip(); }},
        {"the watched folder's skipped files", [&] { app->import_watched({"old.gif"}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        app->toast("something else");
        c.act();
        EXPECT_EQ(toast(), elsewhere);
        settle_pictures();
        EXPECT_EQ(files_in(root / "images"), 0u);
        EXPECT_EQ(pending_pdfs(), 0u);
        EXPECT_FALSE(app->imports.snipping.active);
    }
    EXPECT_TRUE(board().items.back().kind.is<board::Kind::Placeholder>());  // the slot stays empty
}

// The other window's frame inbox and new files in the watched folder are that window's; link
// cards' thumbnails wait until this window has the board, and a video opens without the grabber
// that would put frames on it.
TEST_F(OpenElsewhereTest, LeavesTheOtherWindowsInboxAndWatchedFolderAlone) {
    const fs::path watched = tmp / "watched";
    fs::create_directories(watched);
    open_second();
    app->start_watching(watched);
    grabber_started() = true;
    app->services.web.preview = [](const std::string&) { return web::Preview{}; };
    board().items.push_back(support::link(9, "https://example.com/"));
    const std::string grabbed = gif_file(8);
    write(root / frames::inbox_folder / "frame-1.png", grabbed);
    write(watched / "new.gif", grabbed);

    for (int i = 0; i < 5; ++i) {
        at += 2s;
        frame(at);
        settle_frames();
    }
    EXPECT_TRUE(fs::exists(root / frames::inbox_folder / "frame-1.png"));
    EXPECT_EQ(files_in(root / "images"), 0u);
    EXPECT_TRUE(app->imports.watch.pending.empty());
    EXPECT_TRUE(preview_requests().empty());

    const fs::path video = tmp / "clip.mp4";
    write(video, "not really a video");
    board().items.push_back(support::card(10, board::Kind::File{video.string()}));
    std::vector<fs::path> grabbed_into, opened;
    app->services.open_grabber = [&](const fs::path&, const fs::path& folder) {
        grabbed_into.push_back(folder);
        return util::Status{};
    };
    app->services.open_path = [&](const fs::path& p) {
        opened.push_back(p);
        return util::Status{};
    };
    app::Effects fx;
    app->open_card(fx, 10);
    EXPECT_TRUE(grabbed_into.empty());
    EXPECT_EQ(opened, std::vector<fs::path>{video});
}

// The first window is still storing pictures when this one opens the board; once that one has
// written them and gone, this window reads the board again, keeps its view and saves.
TEST_F(OpenElsewhereTest, TakesTheBoardOverOnceTheOtherWindowLetsGo) {
    open_second();
    ASSERT_EQ(board().items.size(), 1u);
    const board::View looked{{-40, 25}, 2.0f};
    board().view = looked;
    board().items.push_back(support::note(50, "typed while it was not kept").at({0, 300}));
    app->mark_dirty();
    other_window_saves({support::note(1, "on disk").at({10, 0}), support::picture(2), support::picture(3)});

    // Still held: each try finds it so, and the loop comes back to try again.
    at += 1s;
    auto fx = frame(at);
    app->board_io.wait_idle();
    EXPECT_TRUE(store().open_elsewhere());
    ASSERT_TRUE(fx.repaint_after);
    EXPECT_LE(*fx.repaint_after, app::Millis(1000));

    other.reset();  // the first window has exited
    app->begin_edit(50);
    EXPECT_FALSE(app->try_take_over());  // not while a card is being typed in
    app->finish_edit();
    at += 1s;
    frame(at);
    settle_board_io(at);

    EXPECT_FALSE(store().open_elsewhere());
    EXPECT_TRUE(store().keeps_changes());
    EXPECT_EQ(toast(), taken_over);
    ASSERT_EQ(board().items.size(), 3u);  // as the other window left it; what was typed here is gone
    EXPECT_EQ(board().items[2].id, 3u);
    EXPECT_EQ(board().view, looked);
    EXPECT_TRUE(undo_stack().empty());

    // It is this window's board now: its changes are saved, and a third copy is turned away.
    board().items.push_back(support::note(60, "kept").at({0, 400}));
    app->mark_dirty();
    at += 1s;
    settle_board_io(at);
    app->board_io.wait_idle();
    const auto saved_board = board::read_document(read(root / "board.json"));
    ASSERT_TRUE(saved_board);
    EXPECT_EQ(saved_board->items.size(), 4u);
    support::OtherProcess third(root);
    EXPECT_FALSE(third.opened());
}

}  // namespace
}  // namespace windows_test
