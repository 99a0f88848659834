// Jobs that wait on the world outside (link fetches and previews, PDF pages, the update check and
// the snip) never take the picture pool, and closing the window stops the network ones at once.
// Only the pictures they bring are stored on the pool, as every picture is.
#include "web_fixture.hpp"

#include "app/core/services.hpp"
#include "support/gate.hpp"
#include "support/pdf_files.hpp"

#include <condition_variable>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

namespace {

using namespace webtest;

const app::Rect canvas{0, 0, 1280, 800};

using support::Gate;

class BackgroundJobs : public WebTest {
protected:
    void TearDown() override {
        if (held) held->let_through();
        WebTest::TearDown();
        if (update_url)
            setenv("QUILLMERE_UPDATE_URL", update_url->c_str(), 1);
        else
            unsetenv("QUILLMERE_UPDATE_URL");
    }

    void set_update_url(const std::string& url) {
        if (const char* was = std::getenv("QUILLMERE_UPDATE_URL")) update_url = was;
        setenv("QUILLMERE_UPDATE_URL", url.c_str(), 1);
    }

    void paste(const std::string& url) { app->paste(canvas, url, {600, 400}); }

    // Every worker of the picture pool waits until the test ends.
    void hold_the_pool() {
        held = std::make_shared<Gate>();
        for (std::size_t i = 0; i < app->pool.size(); ++i)
            app->pool.start([gate = held] {
                gate->arrive();
                gate->wait_open();
            });
        ASSERT_TRUE(held->wait_arrived(app->pool.size()));
    }

    // A picture decoded on the picture pool, as a texture is; false when it never finished.
    bool decodes_on_the_pool() {
        auto done = std::make_shared<std::promise<std::uint32_t>>();
        auto width = done->get_future();
        app->pool.start([done, bytes = png(30, 10)] {
            const auto decoded = image::decode(
                std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
            done->set_value(decoded ? decoded->width : 0);
        });
        return width.wait_for(60s) == std::future_status::ready && width.get() == 30;
    }

    std::shared_ptr<Gate> held;
    std::optional<std::string> update_url;
};

TEST_F(BackgroundJobs, LinksWhoseServerNeverAnswersDoNotHoldThePicturePool) {
    server.route("/hang", Reply{200, {}, "", Reply::Send::Hang});
    server.route("/pic", Reply{200, {}, png()});
    const std::size_t hung = app->pool.size() + 2;
    for (std::size_t i = 0; i < hung; ++i) paste(server.url("/hang"));
    ASSERT_TRUE(server.wait_for_hits("/hang", hung));

    EXPECT_TRUE(decodes_on_the_pool());
    paste(server.url("/pic"));
    EXPECT_TRUE(run_until([&] { return board().items.size() == 1; }));
    EXPECT_EQ(pending_fetches(), hung);
}

// With every worker of the picture pool busy, each of the five still sends its message.
TEST_F(BackgroundJobs, NoneOfTheFiveWaitsForThePicturePool) {
    server.route("/page", html("<title>Page</title>"));
    server.route("/card", html(R"(<meta property="og:image" content="/pic">)"));
    server.route("/pic", Reply{200, {{"Content-Type", "image/png"}}, png()});
    write(tmp / "two.pdf", support::make_pdf({{}, {}}));
    snipping().command = {"true"};  // writes no picture: a cancelled snip
    web_access().check = [] { return util::Result<update::Latest>(util::error("not here")); };
    board().items.push_back(support::link(50, server.url("/card")).size({200, 100}));
    hold_the_pool();

    paste(server.url("/page"));
    app->request_previews();
    app->import_pdf(tmp / "two.pdf", {0, 0}, {600, 400});
    app->check_for_updates(true);
    app->start_snip();

    EXPECT_TRUE(run_until([&] { return pending_fetches() == 0; }));
    EXPECT_TRUE(run_until([&] { return pending_pdfs() == 0; }));
    EXPECT_TRUE(run_until([&] { return !updates().checking; }));
    EXPECT_TRUE(run_until([&] { return !snipping().active; }));
    // the preview came back: only its thumbnail waits, to be stored beside the rendered pages
    EXPECT_TRUE(run_until([&] { return app->imports.importing.pending.size() == 2u; })) << "the card was not previewed";
    EXPECT_TRUE(board().items[0].file.empty());
    // the thumbnail and the pages are stored into the board like any other pictures, on the pool
    held->let_through();
    EXPECT_TRUE(run_until([&] { return board().items.size() == 4u; }));  // the two link cards and the two pages
    EXPECT_TRUE(run_until([&] { return !board().items[0].file.empty(); })) << "the thumbnail never landed";
}

// Closing (the application going) stops fetches, previews and the update check that wait on a
// server that never answers; each transfer ends as stopped, not at its time-out.
TEST_F(BackgroundJobs, ClosingStopsTransfersThatWaitOnAServerThatNeverAnswers) {
    server.route("/hang", Reply{200, {}, "", Reply::Send::Hang});
    set_update_url(server.url("/hang"));
    auto ended = std::make_shared<Gate>();
    const app::WebAccess real = app::network(app->background.stop_flag());
    web_access().fetch = [real, ended](const std::string& url) {
        auto got = real.fetch(url);
        ended->arrive(got ? "fetched" : got.error());
        return got;
    };
    web_access().preview = [real, ended](const std::string& url) {
        auto got = real.preview(url);
        ended->arrive(got.title || got.thumb ? "previewed" : "preview empty");
        return got;
    };
    web_access().check = [real, ended] {
        auto got = real.check();
        ended->arrive(got ? "checked" : got.error());
        return got;
    };
    for (int i = 0; i < 3; ++i) paste(server.url("/hang"));
    board().items.push_back(support::link(50, server.url("/hang")).size({200, 100}));
    app->request_previews();
    app->check_for_updates(true);
    ASSERT_TRUE(server.wait_for_hits("/hang", 5));

    app.reset();
    ASSERT_TRUE(ended->wait_arrived(5));
    std::lock_guard lock(ended->mutex);
    const auto count = [&](std::string_view note) { return std::count(ended->notes.begin(), ended->notes.end(), note); };
    EXPECT_EQ(count(web::stopped_text), 4) << ::testing::PrintToString(ended->notes);
    EXPECT_EQ(count("preview empty"), 1);
}

}  // namespace
