// Page reading and link recognition: pure text functions, checked as tables.
#include "web/web.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Opt = std::optional<std::string>;
const Opt none = std::nullopt;

// A row for functions that take one text and may find nothing; a want of none means no result,
// which is different from an empty string.
struct Case {
    std::string in;
    Opt want;
};

TEST(PageReading, AttrFindsNamesInAnyCaseAndKeepsValueCase) {
    struct AttrCase {
        std::string tag, name;
        Opt want;
    };
    // The tag text comes without its angle brackets. A name counts only at the start or after
    // white space, and only with an equals sign after it, with or without spaces around that. An
    // unquoted value loses its trailing slashes, as a self-closing tag would leave them, unless
    // nothing else remains: "a//" gives "a", but "/" stays "/". A missing end quote lets the value
    // run to the end.
    const std::vector<AttrCase> cases = {
        {R"(meta property="og:image" content="A.png")", "content", "A.png"},
        {R"(meta PROPERTY='og:Image' Content='B.PNG')", "property", "og:Image"},
        {R"(meta content = "spaced" )", "content", "spaced"},
        {"meta content=bare/", "content", "bare"},
        {"meta content=/", "content", "/"},
        {"meta content=a//", "content", "a"},
        {"content=first", "content", "first"},
        {R"(meta data-content="x" content="y")", "content", "y"},  // preceded by '-': not the name
        {R"(meta content)", "content", none},
        {R"(meta contentx="1")", "content", none},
        {R"(meta content="unterminated)", "content", "unterminated"},
        {R"(meta name="a content=inner b" content="outer")", "content", "inner"},  // quotes are not known
        {"meta\tcontent=\"tab\"", "content", "tab"},
        {"meta\u00a0content=\"nbsp\"", "content", "nbsp"},  // Unicode white space before the name
        {"", "content", none},
    };
    for (const auto& c : cases) EXPECT_EQ(web::attr(c.tag, c.name), c.want) << c.tag;
}

// Outer white space is trimmed as well. The ampersand step has to run before the quote step for
// the third row: "&amp;quot;" first becomes "&quot;" and then a quotation mark.
TEST(PageReading, UnescapeDecodesInOrder) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"  a &amp; b  ", "a & b"},
        {"&#38;&quot;&#x2F;&#47;", "&\"//"},
        {"&amp;quot;", "\""},  // an entity made by an earlier step is decoded by a later one
        {"&AMP;", "&AMP;"},   // case-sensitive
        {"&lt;", "&lt;"},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(web::unescape(in), want) << in;
}

// An og:title, given by property or by name, wins over the title element even when it comes later;
// without content it is passed over. Runs of white space become one space, and a blank or unclosed
// title gives none. Titles also decode &lt; and &gt;, which unescape leaves alone.
TEST(PageReading, HtmlTitle) {
    const std::string long_title(200, 'x');
    const std::vector<Case> cases = {
        {R"(<title>Plain</title><meta property="og:title" content="From &amp; meta">)", "From & meta"},
        {R"(<meta name="og:title" content="By name">)", "By name"},
        {R"(<META Property="OG:TITLE" content="Caps"><title>t</title>)", "Caps"},
        {R"(<meta property="og:title"><title>Fallback</title>)", "Fallback"},
        {"<html><TITLE lang=en>\n  Several\t\tlines\n   here </title>", "Several lines here"},
        {"<title>It&#39;s &#x27;fine&#x27; &lt;3&gt;</title>", "It's 'fine' <3>"},
        {"<title>" + long_title + "</title>", std::string(120, 'x')},
        {"<title>   </title>", none},
        {"<title>no end", none},
        {"<p>nothing</p>", none},
        {R"(<meta property="og:description" content="d"><title>T</title>)", "T"},
    };
    for (const auto& c : cases) EXPECT_EQ(web::html_title(c.in), c.want) << c.in;
    // 120 characters, not bytes
    const std::string accents = "<title>" + std::string(130, 'a') + "</title>";
    // Each é takes two bytes in UTF-8, so 130 of them cut to 120 characters leave 240 bytes. A cut
    // by bytes would leave only 120, the same size as the plain ASCII title, which can't show the
    // difference.
    std::string wide;
    for (int i = 0; i < 130; ++i) wide += "é";
    EXPECT_EQ(web::html_title("<title>" + wide + "</title>")->size(), 240u);
    EXPECT_EQ(web::html_title(accents)->size(), 120u);
}

// In the first three rows the winner stands last in the page, so taking the first match in page
// order would fail them. A tag with empty or absent content doesn't end the search: the next one
// that fits the rule is tried. Entities in the address are decoded, and tags other than meta and
// link, such as div, are ignored.
TEST(PageReading, PageImageFollowsRuleOrderBeforePageOrder) {
    const std::vector<Case> cases = {
        {R"(<meta name="twitter:image" content="tw.png"><meta property="og:image" content="og.png">)", "og.png"},
        {R"(<meta property="og:image" content="og.png"><meta property="og:image:secure_url" content="s.png">)", "s.png"},
        {R"(<link rel="image_src" href="l.png"><meta name="twitter:image:src" content="t.png">)", "t.png"},
        {R"(<link rel="image_src" href="/l.png">)", "/l.png"},
        {R"(<meta property="og:image" content=""><meta property="og:image" content="second.png">)", "second.png"},
        {R"(<meta property="og:image"><meta name="og:image" content="n.png">)", "n.png"},
        {R"(<meta property="og:image" content="a.png?x=1&amp;y=2">)", "a.png?x=1&y=2"},
        {R"(<MeTa property=og:image content=bare.png/>)", "bare.png"},
        {R"(<div property="og:image" content="div.png">)", none},
        {"no tags", none},
    };
    for (const auto& c : cases) EXPECT_EQ(web::page_image(c.in), c.want) << c.in;
}

// "//" takes over the page's scheme and "/" its scheme and host; other relative links replace what
// follows the last slash of the page's path. Query and fragment must be cut off first: in
// "/x/page.html?q=/z/#f" the last slash would otherwise be the one before "#f". A page without a
// path gets a slash after its host, "../" is joined as it stands, and an empty link gives the
// page's folder.
TEST(PageReading, Resolve) {
    struct R {
        std::string page, link, want;
    };
    const std::vector<R> cases = {
        {"https://a.com/x/page.html", "https://b.com/p.png", "https://b.com/p.png"},
        {"https://a.com/x/page.html", "//cdn.com/p.png", "https://cdn.com/p.png"},
        {"http://a.com/x/page.html", "//cdn.com/p.png", "http://cdn.com/p.png"},
        {"https://a.com/x/page.html", "/p.png", "https://a.com/p.png"},
        {"https://a.com", "/p.png", "https://a.com/p.png"},
        {"https://a.com/x/page.html?q=/z/#f", "p.png", "https://a.com/x/p.png"},
        {"https://a.com/x/", "../p.png", "https://a.com/x/../p.png"},
        {"https://a.com", "p.png", "https://a.com/p.png"},
        {"https://a.com/x/y", "", "https://a.com/x/"},
    };
    for (const auto& c : cases) EXPECT_EQ(web::resolve(c.page, c.link), c.want) << c.page << " + " << c.link;
}

TEST(PageReading, Domain) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"https://www.example.com/a", "example.com"},
        {"https://www.www.example.com", "example.com"},
        {"http://host:8080/x?y", "host:8080"},
        {"example.com/path", "example.com"},
        {"https://a.com#frag", "a.com"},
        {"https://www./", ""},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(web::domain(in), want) << in;
}

// Outer white space is trimmed, but any left inside rejects the text, no-break spaces included.
// The scheme matches in any case and the text keeps its own; nothing is required after the scheme.
TEST(Links, Link) {
    const std::vector<Case> cases = {
        {"  HTTPS://Example.com/A  ", "HTTPS://Example.com/A"},
        {"http://", "http://"},
        {"http://a.com/with space", none},
        {"ftp://a.com", none},
        {"www.a.com", none},
        {"\u3000https://a.com\u3000", "https://a.com"},
        {"https://a.com/\u00a0b", none},
    };
    for (const auto& c : cases) EXPECT_EQ(web::link(c.in), c.want) << c.in;
}

TEST(Links, NormalizeLink) {
    const std::vector<Case> cases = {
        {"example.com", "https://example.com"},
        {" example.com/a?b#c ", "https://example.com/a?b#c"},
        {"http://x", "http://x"},
        {"localhost:8080", none},
        {".example.com", none},
        {"example.com.", none},
        {"exa mple.com", none},
        {"", none},
        {"a.b/c.d", "https://a.b/c.d"},
        {"nodot/path.with.dots", none},
    };
    for (const auto& c : cases) EXPECT_EQ(web::normalize_link(c.in), c.want) << c.in;
}

TEST(Links, LooksLikeHtml) {
    auto bytes = [](const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); };
    EXPECT_TRUE(web::looks_like_html(bytes("<!DOCTYPE HTML><p>")));
    EXPECT_TRUE(web::looks_like_html(bytes("\xff\xfe<HTML lang=en>")));
    EXPECT_FALSE(web::looks_like_html(bytes("plain text")));
    // The sign looked for is the five bytes "<html", without the closing bracket, since attributes
    // may follow. After 1020 spaces it would end at byte 1025, one too far; after 1019 it ends at
    // exactly 1024 and is found.
    EXPECT_FALSE(web::looks_like_html(bytes(std::string(1020, ' ') + "<html>")));  // past 1,024 bytes
    EXPECT_TRUE(web::looks_like_html(bytes(std::string(1019, ' ') + "<html>")));
}

}  // namespace
