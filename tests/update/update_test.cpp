// Version comparison, the manifest reader and the check against a local server.
#include "update/update.hpp"

#include "support/http_server.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Pieces = std::vector<std::uint64_t>;

// Only a lowercase v is stripped, however often it repeats: "vv2.0" gives {2, 0}, while in "V2.0"
// the piece "V2" is no number and counts as 0. A piece that is empty, holds a blank or a letter,
// or exceeds 64 bits becomes 0 without disturbing its neighbours.
TEST(Versions, Parts) {
    const std::vector<std::pair<std::string, Pieces>> cases = {
        {"0.5.0", {0, 5, 0}},
        {"  v1.2.3-beta.1+build ", {1, 2, 3}},
        {"vv2.0", {2, 0}},
        {"V2.0", {0, 0}},
        {"1..2", {1, 0, 2}},
        {"3.x.4", {3, 0, 4}},
        {"+3.4", {0}},  // cut at the "+": nothing left
        {"1. 2", {1, 0}},
        {"18446744073709551615.18446744073709551616", {18446744073709551615u, 0}},
        {"", {0}},
    };
    for (const auto& [v, want] : cases) EXPECT_EQ(update::parts(v), want) << v;
}

TEST(Versions, IsNewer) {
    struct C {
        const char *a, *b;
        bool want;
    };
    // "V1.0.0" reads as {0, 0, 0} and so is not newer than 0.5.0; "V0.6.0" still is, since its
    // first piece would be 0 anyway. Pieces compare as numbers, 10 above 9, and "0.5.0-rc1"
    // without its suffix equals 0.5.0.
    const std::vector<C> cases = {
        {"0.5.1", "0.5.0", true},   {"0.5", "0.5.0", false},      {"0.5.0-rc1", "0.5.0", false},
        {"0.10.0", "0.9.9", true},  {"v0.6.0", "0.5.0", true},    {"V1.0.0", "0.5.0", false}, {"V0.6.0", "0.5.0", true},
        {"1.0.0.1", "1.0.0", true}, {"", "0.5.0", false},         {"0.5.0", "0.5.0", false},
        {"0.4.9", "0.5.0", false},  {"1", "0.99.99", true},
    };
    for (const auto& c : cases) EXPECT_EQ(update::is_newer(c.a, c.b), c.want) << c.a << " vs " << c.b;
}

TEST(Manifest, ObjectAndArrayForms) {
    // The unknown "extra" key is passed over, nested value and all, and a null installer reads as
    // absent.
    auto full = update::read_manifest(R"({"version":"0.6.0","notes":["a","b"],"notes_es":["x"],"notes_ca":[],
        "page":"https://example.invalid/dl","windows_installer":null,"extra":{"k":[1,2]}})");
    ASSERT_TRUE(full) << full.error();
    EXPECT_EQ(full->version, "0.6.0");
    EXPECT_EQ(full->notes, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(full->notes_es, (std::vector<std::string>{"x"}));
    EXPECT_EQ(full->page, "https://example.invalid/dl");
    EXPECT_EQ(full->windows_installer, std::nullopt);

    auto only = update::read_manifest(R"( {"version":"1.0"} )");
    ASSERT_TRUE(only) << only.error();
    EXPECT_EQ(only->version, "1.0");
    EXPECT_TRUE(only->notes.empty());
    EXPECT_EQ(only->page, std::nullopt);

    // In the array form position stands in for the key: notes come second, page fifth, and entries
    // after the version may be left off.
    auto arr = update::read_manifest(R"(["2.0"])");
    ASSERT_TRUE(arr) << arr.error();
    EXPECT_EQ(arr->version, "2.0");
    auto arr6 = update::read_manifest(R"(["2.0",["n"],[],[],"p",null])");
    ASSERT_TRUE(arr6) << arr6.error();
    EXPECT_EQ(arr6->notes, std::vector<std::string>{"n"});
    EXPECT_EQ(arr6->page, "p");
}

// An unknown key is tolerated, but a known one given twice is not. A bare string and null are
// valid JSON, yet fail for being neither object nor array.
TEST(Manifest, Rejected) {
    for (const char* text : {
             R"({"notes":["a"]})",                          // no version
             R"({"version":1})",                            // wrong type
             R"({"version":"1","notes":"a"})",              // notes not a list
             R"({"version":"1","notes":[1]})",              // a note not a string
             R"({"version":"1","page":3})",                 // page neither string nor null
             R"({"version":"1","version":"2"})",            // given twice
             R"({"version":"1"} x)",                        // trailing characters
             R"([])",                                       // array without version
             R"(["1",[],[],[],null,null,"seventh"])",       // too long
             R"("1.0")", "", "{", "null",
         }) {
        EXPECT_FALSE(update::read_manifest(text)) << text;
    }
}

// Sets QUILLMERE_UPDATE_URL for one test and puts the old value back.
struct UpdateUrl {
    // Empty when the variable was not set at all, which the destructor must tell apart from one
    // set to an empty string.
    std::optional<std::string> old;
    explicit UpdateUrl(const std::string& url) {
        // The value is copied before setenv runs, because the pointer from getenv may not survive
        // the change.
        if (const char* v = std::getenv("QUILLMERE_UPDATE_URL")) old = v;
        ::setenv("QUILLMERE_UPDATE_URL", url.c_str(), 1);
    }
    ~UpdateUrl() {
        if (old)
            ::setenv("QUILLMERE_UPDATE_URL", old->c_str(), 1);
        else
            ::unsetenv("QUILLMERE_UPDATE_URL");
    }
};

TEST(Check, UsesTheAddressFromTheEnvironment) {
    test::HttpServer s;
    s.route("/latest.json", test::Reply{200, {{"Content-Type", "text/plain"}}, R"({"version":"0.6.0"})"});
    UpdateUrl env(s.url("/latest.json"));
    EXPECT_EQ(update::manifest_url(), s.url("/latest.json"));
    auto m = update::check();
    ASSERT_TRUE(m) << m.error();
    EXPECT_EQ(m->version, "0.6.0");
    // One request in total: asking for the address makes none, and the check fetches the manifest
    // once.
    EXPECT_EQ(s.hits("/latest.json"), 1u);
}

TEST(Check, FailuresAndTheSizeCap) {
    test::HttpServer s;
    s.route("/bad", test::Reply{200, {}, "<html>"});
    // Valid JSON of 22 + 70,000 + 2 = 70,024 bytes, so only its size can make it fail. A chunked
    // reply announces no length up front, so the cap has to hold on the bytes as they arrive.
    s.route("/big", test::Reply{200, {}, R"({"version":"1","pad":")" + std::string(70'000, ' ') + "\"}",
                                test::Reply::Send::Chunked});
    {
        UpdateUrl env(s.url("/bad"));
        auto m = update::check();
        ASSERT_FALSE(m);
        EXPECT_TRUE(m.error().starts_with("unexpected answer: ")) << m.error();
    }
    {
        UpdateUrl env(s.url("/big"));
        auto m = update::check();
        ASSERT_FALSE(m);
        EXPECT_EQ(m.error(), "the response body is larger than the limit of 65536 bytes");
    }
    {
        UpdateUrl env(s.url("/missing"));
        EXPECT_EQ(update::check().error(), "the site answered 404");
    }
}

TEST(Check, BuiltInAddressIsOnTheDownloadSite) {
    const char* old = std::getenv("QUILLMERE_UPDATE_URL");
    // Copied before unsetenv; after that, old serves only to tell whether there was a value to put
    // back.
    const std::string saved = old ? old : "";
    ::unsetenv("QUILLMERE_UPDATE_URL");
    // EXPECT rather than ASSERT, which would return on failure and skip the restore below.
    EXPECT_EQ(update::manifest_url(), "https://download.quillmere.invalid/quillmere/latest.json");
    if (old) ::setenv("QUILLMERE_UPDATE_URL", saved.c_str(), 1);
}

}  // namespace
