// The grabber's video protocol: the byte ranges a Range header asks for and the answer the
// scheme gives for them.
#include "frames/frames.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

namespace {

using frames::Span;
constexpr std::uint64_t MiB = 1u << 20;

TEST(FramesRange, Table) {
    struct Case {
        std::optional<std::string> header;
        std::uint64_t length;
        std::optional<Span> want;
    };
    const Case cases[] = {
        {std::nullopt, 1000, std::nullopt},                      // no header
        {"bytes=0-", 0, std::nullopt},                           // empty file
        {"bytes=0-", 1000, Span{0, 999}},
        {"bytes=0-", 10 * MiB, Span{0, 4 * MiB - 1}},            // capped at 4 MiB
        {"bytes=100-", 10 * MiB, Span{100, 100 + 4 * MiB - 1}},  // the cap counts from the start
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
        const auto got = frames::range(c.header ? std::optional<std::string_view>(*c.header) : std::nullopt, c.length);
        EXPECT_EQ(got, c.want);
    }
}

std::map<std::string, std::string> headers_of(const frames::VideoAnswer& a) {
    return {a.headers.begin(), a.headers.end()};
}

TEST(FramesVideoAnswer, PartialContentForEveryRequest) {
    struct Case {
        std::optional<std::string> header;
        std::uint64_t length;
        Span span;
        std::string content_range;
    };
    const Case cases[] = {
        {"bytes=0-", 10 * MiB, {0, 4194303}, "bytes 0-4194303/10485760"},
        {std::nullopt, 10 * MiB, {0, 4194303}, "bytes 0-4194303/10485760"},  // no header: the start
        {"bytes=-500", 1000, {500, 999}, "bytes 500-999/1000"},
        {"bytes=2000-", 1000, {0, 0}, "bytes 0-0/1000"},                    // unsatisfiable: byte 0
        {"bytes=5-3", 1000, {0, 0}, "bytes 0-0/1000"},
        {"garbage", 1000, {0, 0}, "bytes 0-0/1000"},
        {"bytes=10-\x01", 1000, {0, 999}, "bytes 0-999/1000"},              // not plain ASCII: as if none
        {"bytes=10-\xc3\xa9", 1000, {0, 999}, "bytes 0-999/1000"},
        {"bytes=10-\t19", 1000, {10, 19}, "bytes 10-19/1000"},              // a tab is allowed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header.value_or("(none)"));
        const auto a = frames::video_answer(c.header ? std::optional<std::string_view>(*c.header) : std::nullopt,
                                            c.length, "video/webm");
        EXPECT_EQ(a.status, 206);
        EXPECT_EQ(a.span, c.span);
        EXPECT_EQ(a.count, c.span.end - c.span.start + 1);
        const auto h = headers_of(a);
        EXPECT_EQ(h.at("Content-Range"), c.content_range);
        EXPECT_EQ(h.at("Content-Length"), std::to_string(a.count));
        EXPECT_EQ(h.at("Content-Type"), "video/webm");
        EXPECT_EQ(h.at("Accept-Ranges"), "bytes");
    }
}

TEST(FramesVideoAnswer, EmptyFileIsNotFound) {
    for (const char* header : {"bytes=0-", "bytes=-1"}) {
        const auto a = frames::video_answer(std::string_view(header), 0, "video/mp4");
        EXPECT_EQ(a.status, 404);
        EXPECT_EQ(a.count, 0u);
        EXPECT_TRUE(a.headers.empty());
    }
}

TEST(FramesRoutes, OnlyTheExactVideoPath) {
    EXPECT_TRUE(frames::is_video_path("/video"));
    for (const char* other : {"/", "", "/video/", "/Video", "/video?x", "/etc/passwd", "/../video"})
        EXPECT_FALSE(frames::is_video_path(other)) << other;
}

}  // namespace
