// Opening cards, and recognising video links.
#include "support.hpp"

#include "web/web.hpp"

using namespace importtest;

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
    EXPECT_EQ(web::youtube_id("https://youtu.be/a-b_C123456"), "a-b_C123456");
}

class OpenCardTest : public ImportTest {
protected:
    void SetUp() override {
        ImportTest::SetUp();
        open_path() = [this](const fs::path& p) -> util::Status {
            opened.push_back(p);
            if (fail) return util::error("no application for it");
            return {};
        };
    }
    std::uint64_t card(board::Kind kind) {
        board::Item i;
        i.id = board().next_id++;
        i.kind = std::move(kind);
        board().items.push_back(i);
        return i.id;
    }
    std::vector<fs::path> opened;
    bool fail = false;
};

TEST_F(OpenCardTest, FileCards) {
    write(tmp / "clip.MOV", "not really a video");
    fs::create_directories(tmp / "folder");
    struct Case {
        fs::path path;
        bool fail;
        bool expect_open;
        std::string toast;
    };
    const Case cases[] = {
        {tmp / "clip.MOV", false, true, "Opening…"},
        {tmp / "folder", false, true, "Opening…"},
        {tmp / "clip.MOV", true, true, "Couldn't open it: no application for it"},
        {tmp / "gone.txt", false, false, "Can't find " + (tmp / "gone.txt").string() + ": it was moved or deleted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        opened.clear();
        fail = c.fail;
        const auto id = card(board::Kind::File{c.path.string(), false});
        const auto before = board().items;
        app::Effects fx;
        app->open_card(fx, id);
        EXPECT_EQ(opened, c.expect_open ? std::vector<fs::path>{c.path} : std::vector<fs::path>{});
        EXPECT_EQ(toast(), c.toast);
        EXPECT_TRUE(fx.open_urls.empty());
        EXPECT_EQ(board().items, before);
    }
}

TEST_F(OpenCardTest, LinkCardsOpenOnlyWebAddresses) {
    struct Case {
        const char* url;
        bool opens;
    };
    const Case cases[] = {
        {"https://example.com/page", true},
        {"HTTP://example.com/", true},
        {"https://www.youtube.com/watch?v=dQw4w9WgXcQ", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"-h", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        toast_slot().reset();
        const auto id = card(board::Kind::Link{c.url, "title"});
        app::Effects fx;
        app->open_card(fx, id);
        EXPECT_EQ(fx.open_urls, c.opens ? std::vector<std::string>{c.url} : std::vector<std::string>{});
        EXPECT_TRUE(opened.empty());
        EXPECT_EQ(toast(), "");
    }
}

TEST_F(OpenCardTest, OtherCardsAndUnknownIdsDoNothing) {
    const auto id = card(board::Kind::Note{"text", 0});
    app::Effects fx;
    app->open_card(fx, id);
    app->open_card(fx, 999);
    EXPECT_TRUE(fx.open_urls.empty());
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(toast(), "");
}
