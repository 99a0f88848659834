// The grabber's video protocol: the byte ranges a Range header asks for, the request heads the
// server reads, its routes and the heads it answers the video with.
#include "frames/frames.hpp"
#include "frames/server.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using frames::Span;
// Held in 64 bits, so products such as 10 * MiB (10485760) have the same type as the lengths and
// offsets.
constexpr std::uint64_t MiB = 1u << 20;

TEST(FramesRange, Table) {
    struct Case {
        std::optional<std::string> header;
        std::uint64_t length;
        // Both ends are inclusive. Nothing stands for a missing header as well as for one that
        // cannot be met; telling these apart is left to video_head.
        std::optional<Span> want;
    };
    // The last byte of a file of 1000 is 999, and ends beyond it are cut to it. A suffix counts
    // back from the length: "-500" starts at 1000 - 500 = 500, and "-0" starts at 1000, which is
    // already outside. 18446744073709551616 is 2^64 and does not fit the number type; one less
    // does fit, so as a start it fails for being past the end, and as an end it is cut to 999.
    const Case cases[] = {
        {std::nullopt, 1000, std::nullopt},                      // no header
        {"bytes=0-", 0, std::nullopt},                           // empty file
        {"bytes=0-", 1000, Span{0, 999}},
        {"bytes=0-", 10 * MiB, Span{0, 10 * MiB - 1}},           // the whole file: it is streamed
        {"bytes=100-", 10 * MiB, Span{100, 10 * MiB - 1}},
        {"bytes=10-19", 1000, Span{10, 19}},
        {"bytes=990-5000", 1000, Span{990, 999}},                // end cut to the file
        {"bytes=999-999", 1000, Span{999, 999}},
        {"bytes=-500", 1000, Span{500, 999}},                    // the last 500 bytes
        {"bytes=-5000", 1000, Span{0, 999}},                     // more than there is
        {"bytes=-0", 1000, std::nullopt},                        // start at the length
        {"bytes=-", 1000, std::nullopt},
        {"bytes=2000-", 1000, std::nullopt},                     // past the end
        {"bytes=1000-", 1000, std::nullopt},
        {"bytes=5-3", 1000, std::nullopt},                       // end before start
        {"  bytes= 5 - 9 ", 1000, Span{5, 9}},                   // white space around
        {"bytes=+5-+9", 1000, Span{5, 9}},                       // a leading '+' is a number
        {"bytes=+-9", 1000, std::nullopt},                       // a lone sign is not
        {"bytes=-5-9", 1000, std::nullopt},
        {"bytes=5", 1000, std::nullopt},                         // no dash
        {"bytes=a-9", 1000, std::nullopt},
        {"bytes=5-9x", 1000, std::nullopt},
        {"bytes=0x10-", 1000, std::nullopt},
        {"Bytes=0-", 1000, std::nullopt},                        // the unit is exact
        {"items=0-", 1000, std::nullopt},
        {"bytes=0-1,5-9", 1000, std::nullopt},                   // several ranges: not one number
        {"bytes=18446744073709551616-", 1000, std::nullopt},     // overflow
        {"bytes=18446744073709551615-", 1000, std::nullopt},     // the largest number, past the end
        {"bytes=0-18446744073709551615", 1000, Span{0, 999}},
        {"", 1000, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header.value_or("(none)") + " of " + std::to_string(c.length));
        // The cast gives both branches of the choice one type. The view points into the row's own
        // string, which outlives the call.
        const auto got = frames::range(c.header ? std::optional<std::string_view>(*c.header) : std::nullopt, c.length);
        EXPECT_EQ(got, c.want);
    }
}

TEST(FramesServer, ReadsTheRequestLineAndTheRange) {
    // Field names are matched whatever their case, and white space around the value is dropped,
    // including the blank before the line end.
    const auto a = frames::parse_head("GET /t/video HTTP/1.1\r\nHost: x\r\nrAnGe:  bytes=5-9 \r\n\r\n");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->method, "GET");
    EXPECT_EQ(a->target, "/t/video");
    EXPECT_EQ(a->range, "bytes=5-9");
    const auto plain = frames::parse_head("HEAD /t/ HTTP/1.0\r\n\r\n");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->range, std::nullopt);
    // In order: nothing at all, no target, no version, another protocol, and a head whose closing
    // blank line has not come.
    for (const char* bad : {"", "GET\r\n\r\n", "GET /x\r\n\r\n", "GET /x FTP/1.1\r\n\r\n", "GET /x HTTP/1.1"})
        EXPECT_EQ(frames::parse_head(bad), std::nullopt) << bad;
}

TEST(FramesServer, OnlyTheTokensPageAndVideo) {
    const std::string token = "0123abcd";
    EXPECT_EQ(frames::route("/0123abcd/", token), frames::Route::Page);
    EXPECT_EQ(frames::route("/0123abcd/video", token), frames::Route::Video);
    // The target is compared as it stands: no query is cut off, no ".." is resolved, case counts,
    // and a token one character too short or too long fails.
    for (const char* other : {"/", "", "/video", "/0123abcd", "/0123abcd/video/", "/0123abcd/Video",
                              "/0123abcd/video?x", "/0123abc/video", "/0123abcdx/video", "/0123abcd/../video",
                              "/etc/passwd", "0123abcd/video"})
        EXPECT_EQ(frames::route(other, token), frames::Route::NotFound) << other;
    // With an empty token, "//video" is exactly slash, token, "/video". It must still be refused,
    // so that a token that was not set opens nothing.
    EXPECT_EQ(frames::route("//video", ""), frames::Route::NotFound);
}

TEST(FramesServer, VideoHeads) {
    struct Case {
        std::optional<std::string> header;
        std::uint64_t length;
        std::string status;
        std::uint64_t start, count;
        // Left empty where the row makes no statement about Content-Range; the loop then skips
        // that check.
        std::string content_range;
    };
    const Case cases[] = {
        {"bytes=0-", 10 * MiB, "206", 0, 10 * MiB, "Content-Range: bytes 0-10485759/10485760"},
        {"bytes=-500", 1000, "206", 500, 500, "Content-Range: bytes 500-999/1000"},
        {"bytes=10-19", 1000, "206", 10, 10, "Content-Range: bytes 10-19/1000"},
        {std::nullopt, 1000, "200", 0, 1000, ""},                               // no range: the whole file
        {"bytes=2000-", 1000, "416", 0, 0, "Content-Range: bytes */1000"},     // outside the file
        {"bytes=5-3", 1000, "416", 0, 0, "Content-Range: bytes */1000"},
        {"garbage", 1000, "416", 0, 0, "Content-Range: bytes */1000"},
        {"bytes=0-", 0, "404", 0, 0, ""},                                       // empty file
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header.value_or("(none)") + " of " + std::to_string(c.length));
        const auto v = frames::video_head(c.header ? std::optional<std::string_view>(*c.header) : std::nullopt,
                                          c.length, "video/webm");
        // The blank after the status makes sure the whole code is compared.
        EXPECT_TRUE(v.head.starts_with("HTTP/1.1 " + c.status + " ")) << v.head;
        EXPECT_EQ(v.start, c.start);
        EXPECT_EQ(v.count, c.count);
        // Holds for refusals too: they announce a length of 0, so a client does not wait for a
        // body.
        EXPECT_NE(v.head.find("Content-Length: " + std::to_string(c.count) + "\r\n"), std::string::npos) << v.head;
        if (!c.content_range.empty()) {
            EXPECT_NE(v.head.find(c.content_range + "\r\n"), std::string::npos) << v.head;
        }
        // The head closes with its blank line and nothing after it, so the body can be sent
        // straight behind it.
        EXPECT_TRUE(v.head.ends_with("\r\n\r\n"));
    }
}

}  // namespace
