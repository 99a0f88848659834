// What a pasted link gives and what a link card's preview finds, against a local server.
#include "web/fetch.hpp"

#include "image/codec.hpp"
#include "support/http_server.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using test::HttpServer;
using test::Reply;

// Every pixel byte has the same value, so a test can compare fetched bytes with a second png() of
// the same size instead of keeping the first.
std::string png(std::uint32_t w = 8, std::uint32_t h = 4) {
    image::Image img(w, h);
    for (auto& b : img.pixels) b = 200;
    auto bytes = image::encode_png(img);
    return std::string(bytes->begin(), bytes->end());
}

std::string page(const std::string& head) { return "<!doctype html><html><head>" + head + "</head></html>"; }

Reply html(const std::string& body, const std::string& type = "text/html") { return Reply{200, {{"Content-Type", type}}, body}; }

// The served type is deliberately not a picture type: the bytes must decide, and they must come
// back unchanged.
TEST(FetchImage, PictureBytesWinWhateverTheContentType) {
    HttpServer s;
    s.route("/p", Reply{200, {{"Content-Type", "application/octet-stream"}}, png()});
    auto r = web::fetch_image(s.url("/p"));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->kind, web::Fetched::Kind::Picture);
    EXPECT_EQ(std::string(r->picture.begin(), r->picture.end()), png());
}

// The page sits two folders deep, so a link wrongly joined to its folder would ask for
// /a/b/pic.png, which has no route. The hit count shows that the picture came from a second
// request.
TEST(FetchImage, PageImageFromTheOriginWhenItBeginsWithSlash) {
    HttpServer s;
    s.route("/a/b/page.html", html(page(R"(<title>T</title><meta property="og:image" content="/pic.png">)")));
    s.route("/pic.png", Reply{200, {}, png()});
    auto r = web::fetch_image(s.url("/a/b/page.html"));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->kind, web::Fetched::Kind::Picture);
    EXPECT_EQ(s.hits("/pic.png"), 1u);
}

// From /a/page.html the link "pics/p.png" becomes /a/pics/p.png: the last segment goes, the folder
// stays.
TEST(FetchImage, RelativePageImageReplacesTheFileName) {
    HttpServer s;
    s.route("/a/page.html", html(page(R"(<meta name="twitter:image" content="pics/p.png">)")));
    s.route("/a/pics/p.png", Reply{200, {}, png()});
    auto r = web::fetch_image(s.url("/a/page.html"));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->kind, web::Fetched::Kind::Picture);
}

// Three ways for a named picture to fail: no route, bytes that are no picture, and a scheme that
// is not fetched. In each the call still succeeds and falls back to the page with its title.
TEST(FetchImage, FailingOrNonPicturePageImageGivesTheTitledPage) {
    HttpServer s;
    s.route("/err", html(page(R"(<title>Err page</title><meta property="og:image" content="/missing.png">)")));
    s.route("/txt", html(page(R"(<title>Txt page</title><meta property="og:image" content="/t.txt">)")));
    s.route("/t.txt", Reply{200, {}, "not a picture"});
    s.route("/file", html(page(R"(<title>File page</title><meta property="og:image" content="file:///etc/hostname">)")));
    for (auto [path, title] : {std::pair{"/err", "Err page"}, std::pair{"/txt", "Txt page"}, std::pair{"/file", "File page"}}) {
        auto r = web::fetch_image(s.url(path));
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(r->kind, web::Fetched::Kind::Page) << path;
        EXPECT_EQ(r->title, title);
    }
}

// /xhtml counts as HTML by its type, although its body has neither a doctype nor an html tag;
// /plain counts by its doctype, in spite of text/plain. /data shows neither sign, so its title
// stays unread and the result is a page without one.
TEST(FetchImage, HtmlByContentTypeOrByItsBytes) {
    HttpServer s;
    s.route("/xhtml", html("<title>X</title>", "application/xhtml+xml"));
    s.route("/plain", html("<!DOCTYPE HTML><title>Shouting</title>", "text/plain"));
    s.route("/data", html("<title>Not read</title>", "text/plain"));
    EXPECT_EQ(web::fetch_image(s.url("/xhtml"))->title, "X");
    EXPECT_EQ(web::fetch_image(s.url("/plain"))->title, "Shouting");
    auto data = web::fetch_image(s.url("/data"));
    EXPECT_EQ(data->kind, web::Fetched::Kind::Page);
    EXPECT_EQ(data->title, std::nullopt);
}

// A path without a route is answered with 404, and the text web::get gives for that status reaches
// the caller unchanged.
TEST(FetchImage, FailuresCarryTheClientText) {
    HttpServer s;
    auto r = web::fetch_image(s.url("/nothing"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "the site answered 404");
}

// The longer side becomes 480 and the proportions stay: 960x480 is halved to 480x240, while 10x20
// grows 24 times to 240x480.
TEST(Shrink, FitsInto480AndEnlargesSmallPictures) {
    for (auto [w, h, ww, wh] : {std::tuple{960u, 480u, 480u, 240u}, std::tuple{10u, 20u, 240u, 480u}}) {
        const std::string bytes = png(w, h);
        auto jpeg = web::shrink(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
        ASSERT_TRUE(jpeg);
        auto size = image::probe(*jpeg);
        ASSERT_TRUE(size);
        EXPECT_EQ(size->width, ww);
        EXPECT_EQ(size->height, wh);
        EXPECT_EQ(image::detect(*jpeg), image::Format::Jpeg);
    }
    // Bytes that don't decode as a picture give an empty result.
    EXPECT_FALSE(web::shrink(std::vector<std::uint8_t>{'n', 'o'}));
}

// A local server in the place of both video sites. The link names the public host, so it is
// recognized as a real one would be, while the requests go to the addresses in sites.
struct VideoServer {
    HttpServer s;
    // Must stay below s: members are initialized in the order they are declared, and this one
    // reads the server's address.
    web::VideoSites sites{s.base(), s.base()};
    const std::string id = "dQw4w9WgXcQ";
    std::string link() const { return "https://www.youtube.com/watch?v=" + id; }
};

TEST(PagePreview, VideoTitleAndFallbackThumbnail) {
    VideoServer v;
    v.s.route("/oembed", [&](const test::Request& r) {
        // The watch address inside the query is built from the configured site, not copied from
        // the link that was passed in, and it is sent without percent-encoding.
        EXPECT_EQ(r.target, "/oembed?format=json&url=" + v.s.base() + "/watch?v=" + v.id);
        return Reply{200, {}, R"({"title": "A video", "author_name": "x"})"};
    });
    // Only the smaller thumbnail has a route. The larger one is asked for, fails, and this one is
    // taken instead, which the hit count below confirms.
    v.s.route("/vi/" + v.id + "/hqdefault.jpg", Reply{200, {}, png(640, 480)});
    const auto p = web::page_preview(v.link(), web::agent(), v.sites);
    EXPECT_EQ(p.title, "A video");
    ASSERT_TRUE(p.thumb);
    EXPECT_EQ(v.s.hits("/vi/" + v.id + "/maxresdefault.jpg"), 1u);
}

// The document is valid JSON, but its title is a number, so it is dropped. The thumbnail doesn't
// depend on it and is still found.
TEST(PagePreview, VideoWithUnreadableTitleDocument) {
    VideoServer v;
    v.s.route("/oembed", Reply{200, {}, R"({"title": 5})"});
    v.s.route("/vi/" + v.id + "/maxresdefault.jpg", Reply{200, {}, png()});
    const auto p = web::page_preview(v.link(), web::agent(), v.sites);
    EXPECT_EQ(p.title, std::nullopt);
    EXPECT_TRUE(p.thumb);
    // The larger thumbnail was there, so the smaller one must not be requested.
    EXPECT_EQ(v.s.hits("/vi/" + v.id + "/hqdefault.jpg"), 0u);
}

// A failed picture costs only the thumbnail; the title already read from the page is kept.
TEST(PagePreview, PageKeepsItsTitleWhenItsPictureFails) {
    HttpServer s;
    s.route("/page", html(page(R"(<title>Kept</title><meta property="og:image" content="/gone.png">)")));
    const auto p = web::page_preview(s.url("/page"));
    EXPECT_EQ(p.title, "Kept");
    EXPECT_EQ(p.thumb, std::nullopt);
}

// A direct picture has no page to take a title from. In the page, "pic" resolves against /page to
// /pic, so one route serves both cases. A failed fetch is reported as two empty fields, not as an
// error.
TEST(PagePreview, PictureLinkAndPageWithPicture) {
    HttpServer s;
    s.route("/pic", Reply{200, {}, png()});
    s.route("/page", html(page(R"(<meta property="og:title" content="Titled"><meta property="og:image" content="pic">)")));
    auto direct = web::page_preview(s.url("/pic"));
    EXPECT_EQ(direct.title, std::nullopt);
    EXPECT_TRUE(direct.thumb);
    auto viapage = web::page_preview(s.url("/page"));
    EXPECT_EQ(viapage.title, "Titled");
    EXPECT_TRUE(viapage.thumb);
    auto failed = web::page_preview(s.url("/nothing"));
    EXPECT_EQ(failed.title, std::nullopt);
    EXPECT_EQ(failed.thumb, std::nullopt);
}

}  // namespace
