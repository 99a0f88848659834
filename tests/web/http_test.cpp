// web::get against a server of the test's own on 127.0.0.1.
#include "web/http.hpp"

#include "support/http_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace {

using test::HttpServer;
using test::Reply;

std::string text(const std::vector<std::uint8_t>& b) { return std::string(b.begin(), b.end()); }

TEST(WebGet, SendsUserAgentAndReadsContentType) {
    HttpServer s;
    s.route("/a", Reply{200, {{"Content-Type", "Text/HTML; Charset=UTF-8"}}, "hello"});
    auto r = web::get(web::agent(), s.url("/a"), 100);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(text(r->body), "hello");
    EXPECT_EQ(r->content_type, "text/html; charset=utf-8");
    EXPECT_TRUE(r->private_peer);
    ASSERT_EQ(s.requests().size(), 1u);
    // The agent string is pinned in full, so a change of the version must be made here as well.
    EXPECT_EQ(s.requests()[0].headers.at("user-agent"), "Quillmere/0.5.0");
}

// An absent type and one with bytes outside ASCII look the same to the caller: the request
// succeeds and the type is empty. Here the é puts two such bytes into the header.
TEST(WebGet, ContentTypeMissingOrNotPlainAsciiIsEmpty) {
    HttpServer s;
    s.route("/none", Reply{200, {}, "x"});
    s.route("/odd", Reply{200, {{"Content-Type", "image/p\xc3\xa9ng"}}, "x"});
    EXPECT_EQ(web::get(web::agent(), s.url("/none"), 10)->content_type, "");
    EXPECT_EQ(web::get(web::agent(), s.url("/odd"), 10)->content_type, "");
}

// An error status gives no body to the caller, only a text with the code in it.
TEST(WebGet, ErrorStatusesAreFailuresWithTheirCode) {
    HttpServer s;
    s.route("/gone", Reply{404, {}, "nope"});
    s.route("/broken", Reply{500, {}, "oops"});
    for (auto [path, want] : {std::pair{"/gone", "the site answered 404"}, std::pair{"/broken", "the site answered 500"}}) {
        auto r = web::get(web::agent(), s.url(path), 100);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), want);
    }
}

// The .invalid top-level domain is reserved and never resolves, so this fails in the name lookup
// with or without a network.
TEST(WebGet, UnknownHostSaysOffline) {
    auto r = web::get(web::agent(), "http://nothing.quillmere.invalid/", 100);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "couldn't reach that site (offline?)");
}

TEST(WebGet, FollowsTenRedirectsButNotEleven) {
    HttpServer s;
    // Each of /r0 to /r10 redirects to the next number and /r11 ends the chain, so a start at /r1
    // makes 10 hops and a start at /r0 makes 11, one over the limit.
    for (int i = 0; i < 11; ++i) s.route("/r" + std::to_string(i), HttpServer::redirect("/r" + std::to_string(i + 1)));
    s.route("/r11", Reply{200, {}, "end"});
    auto ok = web::get(web::agent(), s.url("/r1"), 100);  // r1 .. r10 redirect 10 times
    ASSERT_TRUE(ok) << ok.error();
    EXPECT_EQ(text(ok->body), "end");
    auto too_many = web::get(web::agent(), s.url("/r0"), 100);
    ASSERT_FALSE(too_many);
    // Leaving out the first letter lets the text match both "Redirect" and "redirect".
    EXPECT_NE(too_many.error().find("edirect"), std::string::npos) << too_many.error();
}

// The limit is inclusive: 1000 bytes pass under a limit of 1000 and fail under 999. The same body
// is sent in three framings, because a size that isn't announced can only be found by counting,
// and the error must read the same in each.
TEST(WebGet, CapHoldsExactlyWithAndWithoutLength) {
    HttpServer s;
    const std::string body(1000, 'b');
    s.route("/length", Reply{200, {}, body, Reply::Send::Length});
    s.route("/chunked", Reply{200, {}, body, Reply::Send::Chunked});
    s.route("/close", Reply{200, {}, body, Reply::Send::Close});
    for (const char* path : {"/length", "/chunked", "/close"}) {
        auto exact = web::get(web::agent(), s.url(path), 1000);
        ASSERT_TRUE(exact) << path << ": " << exact.error();
        EXPECT_EQ(exact->body.size(), 1000u) << path;
        auto over = web::get(web::agent(), s.url(path), 999);
        ASSERT_FALSE(over) << path;
        EXPECT_EQ(over.error(), "the response body is larger than the limit of 999 bytes") << path;
    }
}

TEST(WebGet, LargeChunkedBodyIsStoppedAtTheCap) {
    HttpServer s;
    // 3 << 20 is 3 MiB, three times the limit of 1 << 20 = 1,048,576 bytes, the number looked for
    // in the error.
    s.route("/big", Reply{200, {}, std::string(3 << 20, 'z'), Reply::Send::Chunked});
    auto r = web::get(web::agent(), s.url("/big"), 1 << 20);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("1048576"), std::string::npos);
}

// The scheme must be checked on each redirect as well as on the first address; otherwise a site
// could point the client at a local file.
TEST(WebGet, OnlyHttpAndHttpsAreSpokenOrFollowed) {
    HttpServer s;
    s.route("/to-file", HttpServer::redirect("file:///etc/passwd"));
    s.route("/to-ftp", HttpServer::redirect("ftp://127.0.0.1/x"));
    for (const char* path : {"/to-file", "/to-ftp"}) {
        auto r = web::get(web::agent(), s.url(path), 1 << 20);
        EXPECT_FALSE(r) << path;
    }
    EXPECT_FALSE(web::get(web::agent(), "file:///etc/passwd", 1 << 20));
}

TEST(WebGet, StalledBodyTimesOut) {
    HttpServer s;
    s.route("/stall", Reply{200, {}, std::string(1000, 's'), Reply::Send::Stall});
    web::Client c = web::agent();
    // Shortened so that the test ends soon. The 10 second bound below is loose on purpose: it
    // leaves room for a slow machine and still proves that the wait ended.
    c.timeout = std::chrono::milliseconds(1000);
    const auto t0 = std::chrono::steady_clock::now();
    auto r = web::get(c, s.url("/stall"), 1 << 20);
    const auto took = std::chrono::steady_clock::now() - t0;
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("timed out"), std::string::npos) << r.error();
    EXPECT_LT(took, std::chrono::seconds(10));
}

// A server that never answers holds a request only until its stop is requested: requested while
// the request waits, or before it began (then nothing is sent at all).
TEST(WebGet, RequestedStopEndsATransferToAServerThatNeverAnswers) {
    // The first pass stops a request in flight, the second one that has not begun.
    for (const bool before : {false, true}) {
        HttpServer s;
        s.route("/hang", Reply{200, {}, "never", Reply::Send::Hang});
        web::Client c = web::agent();
        c.stop = std::make_shared<jobs::Stop>();
        if (before) c.stop->request();
        // Declared after the server and the client, so it is destroyed, and thereby joined, before
        // the objects it refers to.
        std::jthread stopper([&] {
            // Waiting for the hit makes sure that the request has reached the server before the
            // stop; without it the stop could come first and this pass would repeat the other one.
            if (!before && s.wait_for_hits("/hang", 1)) c.stop->request();
        });
        auto r = web::get(c, s.url("/hang"), 1 << 20);
        ASSERT_FALSE(r) << before;
        EXPECT_EQ(r.error(), web::stopped_text) << before;
        // Tells the two passes apart, as both end with the same error: no request arrives when the
        // stop came first, exactly one otherwise.
        EXPECT_EQ(s.hits("/hang"), before ? 0u : 1u);
    }
}

// The same loopback server that the other tests reach is refused once the reach is Public. The
// empty request list shows that the refusal comes before anything is sent.
TEST(WebGet, PublicReachRefusesPrivateAddresses) {
    HttpServer s;
    s.route("/a", Reply{200, {}, "x"});
    web::Client c = web::agent();
    c.reach = web::Reach::Public;
    auto r = web::get(c, s.url("/a"), 100);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "refused to connect to a private address");
    EXPECT_TRUE(s.requests().empty());
}

TEST(WebGet, PrivateAddressTable) {
    // Builds the binary socket address from text; inet_pton stores it in network byte order, the
    // form a real peer address has.
    auto v4 = [](const char* a) {
        sockaddr_in s{};
        s.sin_family = AF_INET;
        inet_pton(AF_INET, a, &s.sin_addr);
        return web::is_private_address(&s);
    };
    auto v6 = [](const char* a) {
        sockaddr_in6 s{};
        s.sin6_family = AF_INET6;
        inet_pton(AF_INET6, a, &s.sin6_addr);
        return web::is_private_address(&s);
    };
    for (const char* a : {"127.0.0.1", "127.255.0.9", "10.1.2.3", "172.16.0.1", "172.31.255.255", "192.168.1.1",
                          "169.254.169.254", "0.0.0.0", "100.64.0.1", "224.0.0.1"})
        EXPECT_TRUE(v4(a)) << a;
    for (const char* a : {"8.8.8.8", "172.32.0.1", "172.15.255.255", "192.169.0.1", "100.128.0.1", "1.1.1.1"})
        EXPECT_FALSE(v4(a)) << a;
    for (const char* a : {"::1", "::", "fe80::1", "fd00::5", "fc00::1", "::ffff:127.0.0.1", "::ffff:10.0.0.1"})
        EXPECT_TRUE(v6(a)) << a;
    for (const char* a : {"2001:4860::8888", "::ffff:8.8.8.8"}) EXPECT_FALSE(v6(a)) << a;
}

}  // namespace
