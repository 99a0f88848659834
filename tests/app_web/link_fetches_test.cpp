// Pasted links fetched in the background, and link-card previews.
#include "web_fixture.hpp"

#include "app/core/view.hpp"
#include "board/document.hpp"
#include "support/gate.hpp"
#include "support/held_pool.hpp"

namespace {

using namespace webtest;
using testing_support::HeldPool;

// The canvas starts at the origin, so a paste point is the same in window and canvas coordinates,
// and the tests can pass {0, 0} as the origin to to_board.
const app::Rect canvas{0, 0, 1280, 800};

class LinkFetch : public WebTest {
protected:
    void paste(const std::string& url, board::Vec2 at = {600, 400}) { app->paste(canvas, url, at); }
};

TEST_F(LinkFetch, PictureLinkBecomesASelectedImageAtThePastePoint) {
    // The content type names no picture, so the link can become an image only if the type is not
    // relied on.
    server.route("/pic", Reply{200, {{"Content-Type", "application/octet-stream"}}, png()});
    // The view is moved and zoomed so that a paste point left in screen units would land far
    // outside the half-unit tolerance below.
    board().view = {{50, 20}, 2.0f};
    paste(server.url("/pic"), {600, 400});
    // These checks run before any frame: paste only starts the download and says so, and the item
    // is added by a later frame.
    EXPECT_EQ(toast_slot()->text, "Downloading picture…");
    EXPECT_EQ(pending_fetches(), 1u);
    EXPECT_TRUE(board().items.empty());
    ASSERT_TRUE(run_until([&] { return !board().items.empty(); }));
    const auto& item = board().items[0];
    EXPECT_TRUE(item.kind.is<board::Kind::Image>());
    EXPECT_EQ(selection(), std::set<std::uint64_t>{item.id});
    // pos is a corner of the item, so half the size is added to compare its centre with the pasted
    // point.
    const board::Vec2 centre{item.pos.x + item.size.x / 2, item.pos.y + item.size.y / 2};
    const board::Vec2 want = app::view::to_board(board().view, {0, 0}, {600, 400});
    EXPECT_NEAR(centre.x, want.x, 0.5f);
    EXPECT_NEAR(centre.y, want.y, 0.5f);
    EXPECT_EQ(pending_fetches(), 0u);
}

TEST_F(LinkFetch, RepaintsEvery100msOnlyWhileAFetchIsPending) {
    // The answer is held back for 300 ms, so the fetch is still pending when the next frame says
    // how soon it wants a repaint. The 404 then ends it without adding an item.
    server.route("/slow", [](const test::Request&) {
        std::this_thread::sleep_for(300ms);
        return Reply{404, {}, ""};
    });
    paste(server.url("/slow"));
    last = frame(clock += 10ms);
    ASSERT_TRUE(last.repaint_after);
    EXPECT_LE(*last.repaint_after, 100ms);
    ASSERT_TRUE(run_until([&] { return pending_fetches() == 0; }));
    // The failure leaves a toast. It is cleared first so that the last check is about pending
    // fetches alone.
    toast_slot().reset();
    last = frame(clock += 10ms);
    EXPECT_FALSE(last.repaint_after);
}

TEST_F(LinkFetch, PageWhosePictureFailsBecomesATitledLinkCard) {
    // No route serves /gone.png, so the page is read but its picture fails. The title is written
    // with an entity to show that the card gets the decoded text, "A & B".
    server.route("/page", html(R"(<title>A &amp; B</title><meta property="og:image" content="/gone.png">)"));
    paste(server.url("/page"));
    ASSERT_TRUE(run_until([&] { return !board().items.empty(); }));
    const auto* link = board().items[0].kind.get<board::Kind::Link>();
    ASSERT_TRUE(link);
    EXPECT_EQ(link->url, server.url("/page"));
    EXPECT_EQ(link->title, "A & B");
}

TEST_F(LinkFetch, FailureSaysWhyInTheToast) {
    // Nothing is routed at /missing, so the server's own 404 is what the toast reports.
    paste(server.url("/missing"));
    ASSERT_TRUE(run_until([&] { return pending_fetches() == 0; }));
    EXPECT_TRUE(board().items.empty());
    EXPECT_EQ(toast_slot()->text, "Couldn't get that picture: the site answered 404");
}

TEST_F(LinkFetch, ResultForAnEarlierBoardIsDropped) {
    server.route("/pic", Reply{200, {}, png()});
    paste(server.url("/pic"));
    generation() += 1;  // as switching boards does
    ASSERT_TRUE(run_until([&] { return pending_fetches() == 0; }));
    // The pending count reaches zero whether the picture is used or dropped, so a few more frames
    // give a wrongly kept one the chance to appear.
    for (int i = 0; i < 5; ++i) frame(clock += 10ms);
    EXPECT_TRUE(board().items.empty());
}

// A link still being fetched when its board is left, by a switch or by the close, becomes a link
// card with its address where it was pasted, on that board, without waiting for the site; the
// late answer adds nothing anywhere.
TEST_F(LinkFetch, ALinkStillBeingFetchedWhenItsBoardIsLeftBecomesItsCardThere) {
    auto site = std::make_shared<support::Gate>();
    // Stands in for a slow site: arrive tells the test that the fetch has begun, and wait_open
    // blocks it until let_through. The answer is a picture, so a link card in a saved board can
    // only come from leaving that board.
    web_access().fetch = [site, picture = png()](const std::string&) {
        site->arrive();
        site->wait_open();
        return util::Result<web::Fetched>(web::Fetched::picture_of({picture.begin(), picture.end()}));
    };
    // Reads the saved file rather than the board in memory. Anything but exactly one item gives
    // nullopt, so a missing card and a card added twice both fail the test.
    const auto card_in = [](const fs::path& dir) -> std::optional<board::Item> {
        const auto doc = board::read_document(read(dir / "board.json"));
        if (!doc || doc->items.size() != 1) return std::nullopt;
        return doc->items[0];
    };
    const fs::path other = tmp / "other";
    board().view = {{50, 20}, 2.0f};
    paste("https://example.com/first.png", {600, 400});
    // Worked out before the switch, because board() afterwards is the other board with its own
    // view.
    const board::Vec2 pasted = app::view::to_board(board().view, {0, 0}, {600, 400});
    // Without this wait the switch could come before the worker had entered the fetch, and the
    // test would not cover a download in progress.
    ASSERT_TRUE(site->wait_arrived(1));

    app->switch_board(other);
    while (app->session.loading) settle_board_io(clock += 10ms);
    // The gate is still shut here, so a count of zero shows that the switch did not wait for the
    // site.
    EXPECT_EQ(pending_fetches(), 0u);
    const auto left = card_in(root);
    ASSERT_TRUE(left) << read(root / "board.json");
    ASSERT_TRUE(left->kind.is<board::Kind::Link>());
    EXPECT_EQ(left->kind.get<board::Kind::Link>()->url, "https://example.com/first.png");
    EXPECT_NEAR(left->pos.x + left->size.x / 2, pasted.x, 0.5f);
    EXPECT_NEAR(left->pos.y + left->size.y / 2, pasted.y, 0.5f);

    paste("https://example.com/second.png");
    // Arrivals are counted from the start, and the first fetch is still blocked, so 2 means the
    // second one has begun as well.
    ASSERT_TRUE(site->wait_arrived(2));
    app::Effects fx = close_at(clock += 10ms);
    while (!fx.close) fx = settle_board_io(clock += 10ms);
    const auto closed = card_in(other);
    ASSERT_TRUE(closed) << read(other / "board.json");
    EXPECT_EQ(closed->kind.get<board::Kind::Link>()->url, "https://example.com/second.png");

    // the answers come once the site lets them through, and are dropped
    site->let_through();
    // The gate has to be opened before this, since both workers sit in wait_open until then.
    app->background.stop(60s);
    frame(clock += 10ms);
    // The one item is the card made at the close; a picture from the late answer would have made
    // two.
    EXPECT_EQ(board().items.size(), 1u);
    // A picture on its way into the board is listed here while it is being stored, so an empty
    // list means that the late answers did not even get that far.
    EXPECT_TRUE(app->imports.importing.pending.empty());
}

TEST_F(LinkFetch, VideoLinksBecomeCardsAtOnceAndCaseIsKept) {
    server.route("/Page", html("<title>Cased</title>"));
    std::string url = server.url("/Page");
    // Only the scheme changes, from "http" to "HTTP". The address must still be taken as a link,
    // and the card must show it as typed, with just the surrounding spaces gone.
    url.replace(0, 4, "HTTP");
    paste("  " + url + "  ");
    paste("https://youtu.be/dQw4w9WgXcQ");
    ASSERT_EQ(board().items.size(), 1u);  // the video card, with no download
    EXPECT_EQ(board().items[0].size, (board::Vec2{320, 180}));
    // The one pending fetch is the page's; the video link started none.
    EXPECT_EQ(pending_fetches(), 1u);
    web_access().preview = nullptr;  // the video card's preview would ask the video site
    ASSERT_TRUE(run_until([&] { return board().items.size() == 2; }));
    EXPECT_EQ(board().items[1].kind.get<board::Kind::Link>()->url, url);
}

// Cards are put straight into the board instead of being pasted, so no link fetch runs and the
// previews are started by the frames.
class Previews : public WebTest {
protected:
    // Adds a link card under the next id; returns the id.
    std::uint64_t add_link(const std::string& url, std::string title = {}, std::string file = {}) {
        // Taking the id from next_id keeps ids unique; a test that wants a clash sets next_id back
        // first.
        const std::uint64_t id = board().next_id++;
        board().items.push_back(support::link(id, url, std::move(title)).size({300, 76}).file(std::move(file)));
        return id;
    }
    // The pointer leads into board().items, so it must be looked up again after items are added or
    // removed. Null means the card is gone.
    const board::Item* find(std::uint64_t id) const {
        for (const auto& i : board().items)
            if (i.id == id) return &i;
        return nullptr;
    }
};

TEST_F(Previews, FillEmptyFieldsOutsideTheUndoHistory) {
    server.route("/page", html(R"(<title>Found</title><meta property="og:image" content="pic.png">)"));
    server.route("/pic.png", Reply{200, {}, png(960, 480)});
    const auto fresh = add_link(server.url("/page"));
    // The query gives this card its own address, while the server still answers it from the /page
    // route.
    const auto typed = add_link(server.url("/page?typed"), "Typed by me");
    ASSERT_TRUE(run_until([&] { return !find(fresh)->file.empty() && !find(typed)->file.empty(); }));
    EXPECT_EQ(find(fresh)->kind.get<board::Kind::Link>()->title, "Found");
    EXPECT_EQ(find(typed)->kind.get<board::Kind::Link>()->title, "Typed by me");
    EXPECT_TRUE(find(fresh)->file.ends_with(".jpg"));
    auto thumb = image::decode_file(root / "images" / find(fresh)->file);
    ASSERT_TRUE(thumb) << thumb.error();
    // The 960 by 480 picture is halved to 480 by 240, so the thumbnail keeps its proportions.
    EXPECT_EQ(thumb->width, 480u);
    EXPECT_EQ(thumb->height, 240u);
    // The filled fields must be saved, so the board is dirty, but undo must not step back through
    // a change the user did not make.
    EXPECT_TRUE(undo_stack().empty());
    EXPECT_TRUE(dirty_since());
}

TEST_F(Previews, AskedOncePerBoardGenerationAndNeverForCardsWithAPicture) {
    server.route("/page", html("<title>Only a title</title>"));
    add_link(server.url("/page"));
    // No such file is created: a file name on the card is enough for it to be passed over.
    add_link(server.url("/has-picture"), "", "abc.jpg");
    ASSERT_TRUE(run_until([&] { return board().items[0].kind.get<board::Kind::Link>()->title == "Only a title"; }));
    // The page has no picture, so the card's file stays empty and it still looks unfinished. Only
    // the remembered request keeps these frames from asking again.
    for (int i = 0; i < 5; ++i) frame(clock += 10ms);
    EXPECT_EQ(server.hits("/page"), 1u);
    EXPECT_EQ(server.hits("/has-picture"), 0u);
    EXPECT_EQ(preview_requests().size(), 1u);

    // Cleared so that the second answer can be seen arriving.
    board().items[0].kind.get<board::Kind::Link>()->title.clear();
    generation() += 1;  // the same cards under a new board generation are asked again
    ASSERT_TRUE(run_until([&] { return board().items[0].kind.get<board::Kind::Link>()->title == "Only a title"; }));
    EXPECT_EQ(server.hits("/page"), 2u);
}

TEST_F(Previews, ArrivingAfterTheCardWasDeletedChangesNothing) {
    server.route("/slow", [](const test::Request&) {
        std::this_thread::sleep_for(200ms);
        return Reply{200, {{"Content-Type", "text/html"}}, "<title>Late</title>"};
    });
    add_link(server.url("/slow"));
    frame(clock += 10ms);  // starts the preview
    board().items.clear();
    ASSERT_TRUE(run_until([&] { return server.hits("/slow") == 1; }));
    // The handler sleeps 200 ms of real time, which moving the test clock does not cover. Forty
    // rounds of 10 ms wait about 400 ms, long enough for the late answer to be taken in.
    for (int i = 0; i < 40; ++i) {
        frame(clock += 10ms);
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(board().items.empty());
    EXPECT_FALSE(dirty_since());
}

// The thumbnail is stored on the picture pool before the card names it; the title waits with
// it, so the card changes once, and nothing is said meanwhile.
TEST_F(Previews, TheThumbnailIsStoredBeforeTheCardNamesIt) {
    server.route("/page", html(R"(<title>Found</title><meta property="og:image" content="pic.png">)"));
    server.route("/pic.png", Reply{200, {}, png(960, 480)});
    const auto id = add_link(server.url("/page"));
    {
        // While this lives the pool can store nothing; the closing brace lets it go on.
        HeldPool held(app->pool);
        // One pending import means that the preview has been answered and its thumbnail is waiting
        // to be stored.
        ASSERT_TRUE(run_until([&] { return app->imports.importing.pending.size() == 1u; }));
        frame(clock += 1s);
        EXPECT_TRUE(find(id)->file.empty());
        EXPECT_TRUE(find(id)->kind.get<board::Kind::Link>()->title.empty());
        EXPECT_FALSE(toast_slot());
    }
    ASSERT_TRUE(run_until([&] { return !find(id)->file.empty(); }));
    EXPECT_EQ(find(id)->kind.get<board::Kind::Link>()->title, "Found");
    EXPECT_TRUE(fs::exists(root / "images" / find(id)->file));
    EXPECT_TRUE(undo_stack().empty());
}

// A thumbnail still being stored when another board is asked for fills its card on the board it
// was fetched for, which is saved with it, before the switch goes; no card of the board switched
// to gets it, even one with the same id.
TEST_F(Previews, AThumbnailStoredWhileTheBoardSwitchesFillsItsOwnCardFirst) {
    server.route("/page", html(R"(<title>Found</title><meta property="og:image" content="pic.png">)"));
    server.route("/pic.png", Reply{200, {}, png(960, 480)});
    const auto id = add_link(server.url("/page"));
    {
        HeldPool held(app->pool);
        ASSERT_TRUE(run_until([&] { return app->imports.importing.pending.size() == 1u; }));
        web_access().preview = nullptr;  // the card over there is not asked for
        app->switch_board(tmp / "other");
        frame(clock += 10ms);
        // The old board is still open after a frame, because the switch waits for the thumbnail
        // held up in the pool.
        EXPECT_EQ(app->session.store.root, root);
    }
    switch_finished(clock);
    // Setting next_id back gives the new card the same id, and it has the same address too, so
    // neither could tell the two cards apart.
    board().next_id = id;
    ASSERT_EQ(add_link(server.url("/page")), id);
    frame(clock += 10ms);
    EXPECT_TRUE(find(id)->file.empty());
    EXPECT_TRUE(find(id)->kind.get<board::Kind::Link>()->title.empty());
    // The old board's saved file names the thumbnail, so the card was filled before that save.
    EXPECT_NE(read(root / "board.json").find(".jpg"), std::string::npos);
}

TEST_F(Previews, VideoCardsGetTheVideoSitesTitleAndThumbnail) {
    server.route("/oembed", Reply{200, {}, R"({"title":"Clip"})"});
    // The larger thumbnail is missing, so the preview has to go on to hqdefault.jpg instead of
    // giving up.
    server.route("/vi/dQw4w9WgXcQ/maxresdefault.jpg", Reply{404, {}, ""});
    server.route("/vi/dQw4w9WgXcQ/hqdefault.jpg", Reply{200, {}, png(480, 360)});
    const auto id = add_link("https://www.youtube.com/watch?v=dQw4w9WgXcQ");
    ASSERT_TRUE(run_until([&] { return !find(id)->file.empty(); }));
    EXPECT_EQ(find(id)->kind.get<board::Kind::Link>()->title, "Clip");
}

}  // namespace
