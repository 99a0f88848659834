// Opening cards, and recognising video links.
#include "support.hpp"

#include "web/web.hpp"

using namespace importtest;

// The function takes a link apart by host, path and query and returns the id, or nothing if a part
// does not fit. The id must have exactly 11 characters.
TEST(YoutubeId, Links) {
    const std::string id = "dQw4w9WgXcQ";
    struct Case {
        const char* url;
        bool found;
    };
    const Case cases[] = {
        {"https://www.youtube.com/watch?v=dQw4w9WgXcQ", true},
        {"https://youtube.com/watch?feature=share&v=dQw4w9WgXcQ", true},  // v= not first
        {"https://www.youtube.com/watch?v=dQw4w9WgXcQ#t=30", true},
        {"https://www.youtube.com/watch?v=dQw4w9WgXcQ&t=30", true},
        {"https://www.youtube.com/watch?v=dQw4w9WgXcQ?x=1", false},  // runs on past another '?'
        {"https://www.youtube.com/watch?feature=share", false},
        {"https://www.youtube.com/watchv=dQw4w9WgXcQ", false},       // no '?' after watch
        {"https://youtu.be/dQw4w9WgXcQ", true},
        {"https://youtu.be/dQw4w9WgXcQ?t=42", true},
        {"https://youtu.be/dQw4w9WgXcQ/", true},
        {"youtu.be/dQw4w9WgXcQ", true},                               // no scheme
        {"https://m.youtube.com/watch?v=dQw4w9WgXcQ", true},
        {"https://www.www.youtube.com/watch?v=dQw4w9WgXcQ", true},
        {"https://www.m.youtube.com/watch?v=dQw4w9WgXcQ", true},
        {"https://m.www.youtube.com/watch?v=dQw4w9WgXcQ", false},     // "www." is removed first
        {"https://music.youtube.com/watch?v=dQw4w9WgXcQ", true},
        {"https://www.youtube-nocookie.com/embed/dQw4w9WgXcQ", true},
        {"https://www.youtube.com/shorts/dQw4w9WgXcQ?feature=share", true},
        {"https://www.youtube.com/live/dQw4w9WgXcQ", true},
        {"https://www.youtube.com/v/dQw4w9WgXcQ/extra", true},
        {"https://www.youtube.com/embed", false},                     // no second segment
        {"https://www.youtube.com/embed/", false},
        {"https://www.youtube.com/channel/dQw4w9WgXcQ", false},
        {"https://WWW.YOUTUBE.COM/watch?v=dQw4w9WgXcQ", false},       // hosts compare exactly
        {"https://youtu.be/dQw4w9WgXc", false},                       // 10 characters
        {"https://youtu.be/dQw4w9WgXcQQ", false},                     // 12
        {"https://youtu.be/dQw4w9.gXcQ", false},
        {"https://example.com/watch?v=dQw4w9WgXcQ", false},
        {"https://youtube.com.evil.example/watch?v=dQw4w9WgXcQ", false},
        {"", false},
    };
    for (const auto& c : cases) {
        const auto got = web::youtube_id(c.url);
        if (c.found)
            EXPECT_EQ(got, id) << c.url;
        else
            EXPECT_EQ(got, std::nullopt) << c.url;
    }
    // '-' and '_' are valid in an id, unlike the dot in the table above.
    EXPECT_EQ(web::youtube_id("https://youtu.be/a-b_C123456"), "a-b_C123456");
}

// Replaces the three hooks that would start other programs with recorders, so a test can check
// what would have been launched and with which arguments. The flags choose whether a launch
// reports success or failure, and they are read at call time, so a test may switch them between
// two calls.
class OpenCardTest : public ImportTest {
protected:
    void SetUp() override {
        ImportTest::SetUp();
        open_path() = [this](const fs::path& p) -> util::Status {
            // Recorded before the failure is reported, so an attempt that fails is still seen; the
            // fallback tests count on this for the grabber and the player too.
            opened.push_back(p);
            if (fail) return util::error("no application for it");
            return {};
        };
        open_grabber() = [this](const fs::path& video, const fs::path& folder) -> util::Status {
            grabbed.push_back({video, folder});
            if (grabber_fails) return util::error("cannot start");
            return {};
        };
        open_player() = [this](const std::string& url, const std::string& title) -> util::Status {
            played.push_back({url, title});
            if (player_fails) return util::error("cannot start");
            return {};
        };
    }
    // Puts a card straight on the board and returns its id. It goes round the normal way of adding
    // cards, so the path or link stays exactly as given, and neither the selection nor the undo
    // stack changes.
    std::uint64_t card(board::Kind kind) {
        board::Item i;
        i.id = board().next_id++;
        i.kind = std::move(kind);
        board().items.push_back(i);
        return i.id;
    }
    std::vector<fs::path> opened;
    std::vector<std::pair<fs::path, fs::path>> grabbed;
    std::vector<std::pair<std::string, std::string>> played;
    bool fail = false, grabber_fails = false, player_fails = false;
};

// Opening a file card goes through up to three stages: a missing file is reported and nothing is
// started, a video goes to the frame grabber, and other files, or a video whose grabber fails to
// start, go to the default application.
TEST_F(OpenCardTest, FileCards) {
    // The content is no video, so the choice can rest on nothing but the extension.
    write(tmp / "clip.MOV", "not really a video");
    write(tmp / "notes.txt", "text");
    fs::create_directories(tmp / "folder");
    const std::string grabbing = "Opening the video: \u201cAdd this frame\u201d puts frames on the board";
    struct Case {
        fs::path path;
        bool fail;
        bool grabber_fails;
        bool expect_grab;
        bool expect_open;
        std::string toast;
    };
    // The third row walks the full chain: the grabber fails, the default application is tried and
    // fails as well, and the message names the error of that last attempt. The second row shows
    // that a failed grabber is not mentioned if the fallback works.
    const Case cases[] = {
        {tmp / "clip.MOV", false, false, true, false, grabbing},  // the case of the extension is ignored
        {tmp / "clip.MOV", false, true, true, true, "Opening…"},  // no grabber: its default application
        {tmp / "clip.MOV", true, true, true, true, "Couldn't open it: no application for it"},
        {tmp / "notes.txt", false, false, false, true, "Opening…"},
        {tmp / "folder", false, false, false, true, "Opening…"},
        {tmp / "notes.txt", true, false, false, true, "Couldn't open it: no application for it"},
        {tmp / "gone.mp4", false, false, false, false,
         "Can't find " + (tmp / "gone.mp4").string() + ": it was moved or deleted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string() + (c.grabber_fails ? " (no grabber)" : "") + (c.fail ? " (no opener)" : ""));
        opened.clear();
        grabbed.clear();
        // The started mark outlives a call, so without this reset the first row would make the
        // later ones look as if the grabber had run.
        grabber_started() = false;
        fail = c.fail;
        grabber_fails = c.grabber_fails;
        const auto id = card(board::Kind::File{c.path.string(), false});
        // Opening must leave the board as it is, so the items are compared with this copy
        // afterwards.
        const auto before = board().items;
        app::Effects fx;
        app->open_card(fx, id);
        using Grab = std::pair<fs::path, fs::path>;
        // The grabber gets the video and a folder below the board's root, which is where it is
        // told to put its frames.
        const std::vector<Grab> want_grab = {{c.path, root / ".incoming-frames"}};
        EXPECT_EQ(grabbed, c.expect_grab ? want_grab : std::vector<Grab>{});
        EXPECT_EQ(grabber_started(), c.expect_grab && !c.grabber_fails);
        EXPECT_EQ(opened, c.expect_open ? std::vector<fs::path>{c.path} : std::vector<fs::path>{});
        EXPECT_EQ(toast(), c.toast);
        EXPECT_TRUE(fx.open_urls.empty());
        EXPECT_TRUE(played.empty());
        EXPECT_EQ(board().items, before);
    }
}

// Once set, the mark stays: neither a later grabber that fails to start nor an ordinary file
// clears it, since the first one may still be delivering frames.
TEST_F(OpenCardTest, GrabberStaysStartedForTheWindow) {
    write(tmp / "a.webm", "x");
    write(tmp / "b.txt", "x");
    app::Effects fx;
    app->open_card(fx, card(board::Kind::File{(tmp / "a.webm").string(), false}));
    ASSERT_TRUE(grabber_started());
    // The hook reads this flag on each call, so the next video fails although the first one
    // started.
    grabber_fails = true;
    app->open_card(fx, card(board::Kind::File{(tmp / "a.webm").string(), false}));
    app->open_card(fx, card(board::Kind::File{(tmp / "b.txt").string(), false}));
    EXPECT_TRUE(grabber_started());
}

TEST_F(OpenCardTest, LinkCards) {
    const std::string video = "https://www.youtube.com/watch?v=dQw4w9WgXcQ";
    struct Case {
        std::string url;
        std::string title;
        bool player_fails;
        bool expect_play;
        bool expect_browser;
        std::string toast;
    };
    // The scheme is checked first, in either case, and has to be http or https. That is why
    // "youtu.be/..." without a scheme does nothing here, although its video id would be
    // recognised. A video link goes to the player, and to the browser if the player cannot start.
    const Case cases[] = {
        {"https://example.com/page", "A page", false, false, true, ""},
        {"HTTP://example.com/", "", false, false, true, ""},
        {video, "A talk", false, true, false, "Opening the video…"},
        {"https://youtu.be/dQw4w9WgXcQ", "", false, true, false, "Opening the video…"},
        {video, "A talk", true, true, true, ""},  // no player: the browser, silently
        {"youtu.be/dQw4w9WgXcQ", "", false, false, false, ""},  // no scheme: nothing leaves
        {"file:///etc/passwd", "", false, false, false, ""},
        {"javascript:alert(1)", "", false, false, false, ""},
        {"-h", "", false, false, false, ""},
        {"", "", false, false, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url + (c.player_fails ? " (no player)" : ""));
        // Several rows expect no message, so one left by the row before has to be cleared first.
        toast_slot().reset();
        played.clear();
        player_fails = c.player_fails;
        const auto id = card(board::Kind::Link{c.url, c.title});
        app::Effects fx;
        app->open_card(fx, id);
        using Play = std::pair<std::string, std::string>;
        const std::vector<Play> want_play = {{c.url, c.title}};
        EXPECT_EQ(played, c.expect_play ? want_play : std::vector<Play>{});
        // The browser is not started directly: the link is handed back in the effects for the
        // caller to open. A new Effects object per row keeps the links apart.
        EXPECT_EQ(fx.open_urls, c.expect_browser ? std::vector<std::string>{c.url} : std::vector<std::string>{});
        EXPECT_TRUE(opened.empty());
        EXPECT_TRUE(grabbed.empty());
        EXPECT_EQ(toast(), c.toast);
    }
}

// A note has nothing to open, and an id that is not on the board, such as one whose card is gone,
// must be tolerated. Both end without a launch or a message.
TEST_F(OpenCardTest, OtherCardsAndUnknownIdsDoNothing) {
    const auto id = card(board::Kind::Note{"text", 0});
    app::Effects fx;
    app->open_card(fx, id);
    app->open_card(fx, 999);
    EXPECT_TRUE(fx.open_urls.empty());
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(grabbed.empty());
    EXPECT_TRUE(played.empty());
    EXPECT_EQ(toast(), "");
}
