// The grabber's loopback server, spoken to over a real socket: the page and the video only under
// the token, byte ranges sent exactly, and stopping while a player stalls mid-download.
#include "frames/server.hpp"
#include "support/files.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// The two parts of the server's page address that the requests need; tests append "video" to the
// path.
struct Url {
    int port = 0;
    std::string path;  // "/{token}/"
};

Url split(const std::string& url) {
    const std::string prefix = "http://127.0.0.1:";
    EXPECT_TRUE(url.starts_with(prefix)) << url;
    const auto slash = url.find('/', prefix.size());
    return {std::stoi(url.substr(prefix.size(), slash - prefix.size())), url.substr(slash)};
}

// The caller owns the socket and closes it. On failure the result is -1 and nothing is left open.
int connect_to(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(std::uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
    if (fd >= 0) ::close(fd);
    return -1;
}

// The whole answer to one request; the server closes the connection after it.
std::string ask(int port, const std::string& request) {
    const int fd = connect_to(port);
    // A failed connection gives the same empty string as a server that closes without answering.
    if (fd < 0) return "";
    (void)::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string out;
    char buf[65536];
    // Ends when the server closes (0) or on an error (-1). A connection kept open after the answer
    // would hold the test here.
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) out.append(buf, std::size_t(n));
    ::close(fd);
    return out;
}

std::string body_of(const std::string& answer) {
    // The four characters skipped are the blank line that ends the head. An answer without one has
    // no body.
    const auto end = answer.find("\r\n\r\n");
    return end == std::string::npos ? "" : answer.substr(end + 4);
}

class FramesServerLive : public ::testing::Test {
protected:
    void SetUp() override {
        // Steps of 7 alone would repeat every 26 bytes. Adding i / 251 shifts the pattern once per
        // 251 bytes, so a long slice taken at a wrong offset does not pass as the right one. Byte
        // 0 is 'a', byte 1 is 'h', and byte 251 is 'q' where the plain steps would give 'p'.
        for (int i = 0; i < 3 * 1024 * 1024; ++i) bytes += char('a' + (i * 7 + i / 251) % 26);
        std::ofstream(video, std::ios::binary) << bytes;
        auto started = frames::Server::start(video, "video/webm", "<p>page</p>");
        ASSERT_TRUE(started) << started.error();
        server = std::move(*started);
        url = split(server->page_url());
    }

    // The order matters: video is built from dir, and server, declared later, is destroyed first,
    // so it has stopped before its folder goes.
    const support::TempDir dir{"qm-frames-server-"};
    const fs::path video = dir.path() / "clip.webm";
    std::string bytes;
    std::unique_ptr<frames::Server> server;
    Url url;
};

TEST_F(FramesServerLive, ServesThePageAndTheVideoOnlyUnderItsToken) {
    // Two of these characters are the slashes, which leaves at least 28 for the token.
    EXPECT_GE(url.path.size(), 30u) << "a guessable token: " << url.path;
    const std::string page = ask(url.port, "GET " + url.path + " HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_TRUE(page.starts_with("HTTP/1.1 200 ")) << page;
    EXPECT_EQ(body_of(page), "<p>page</p>");

    // Among these are the real file's name reached through "..", and a token of the right length
    // with its first character replaced.
    for (const std::string& other : {std::string("/video"), std::string("/"), url.path + "../clip.webm",
                                     url.path + "video/", "/x" + url.path.substr(2) + "video"}) {
        const std::string a = ask(url.port, "GET " + other + " HTTP/1.1\r\n\r\n");
        EXPECT_TRUE(a.starts_with("HTTP/1.1 404 ")) << other << ": " << a.substr(0, 40);
    }
    // Another method on a valid address is answered like an unknown one.
    EXPECT_TRUE(ask(url.port, "POST " + url.path + "video HTTP/1.1\r\n\r\n").starts_with("HTTP/1.1 404 "));
    // A head that cannot be parsed gets no answer at all; the connection is just closed.
    EXPECT_EQ(ask(url.port, "nonsense\r\n\r\n"), "");
}

TEST_F(FramesServerLive, SendsTheAskedBytesExactly) {
    const std::string video_path = url.path + "video";
    // The file is 3145728 bytes long, so the last row asks for 145728 of them.
    const struct {
        std::string range;
        std::size_t start, count;
    } cases[] = {
        {"bytes=0-", 0, bytes.size()},  // the whole file in one answer, larger than any buffer
        {"bytes=1000-1999", 1000, 1000},
        {"bytes=-10", bytes.size() - 10, 10},
        {"bytes=3000000-", 3000000, bytes.size() - 3000000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range);
        const std::string a = ask(url.port, "GET " + video_path + " HTTP/1.1\r\nRange: " + c.range + "\r\n\r\n");
        EXPECT_TRUE(a.starts_with("HTTP/1.1 206 ")) << a.substr(0, 60);
        EXPECT_NE(a.find("Content-Type: video/webm\r\n"), std::string::npos);
        const std::string body = body_of(a);
        ASSERT_EQ(body.size(), c.count);
        // Compared as a plain condition, so that a mismatch does not print megabytes. The size is
        // asserted first.
        EXPECT_TRUE(body == bytes.substr(c.start, c.count));
    }
    // HEAD gets the same status as GET would, with the body left out.
    const std::string head = ask(url.port, "HEAD " + video_path + " HTTP/1.1\r\nRange: bytes=0-9\r\n\r\n");
    EXPECT_TRUE(head.starts_with("HTTP/1.1 206 "));
    EXPECT_EQ(body_of(head), "");
    // Emptied while the server runs: the 404 shows that the length is looked up for the request
    // and not kept from the start.
    fs::resize_file(video, 0);
    EXPECT_TRUE(ask(url.port, "GET " + video_path + " HTTP/1.1\r\n\r\n").starts_with("HTTP/1.1 404 "));
}

TEST_F(FramesServerLive, StopsWhileAPlayerStallsMidDownload) {
    // a player that asks for everything and then reads nothing: the server is blocked sending
    const int stalled = connect_to(url.port);
    ASSERT_GE(stalled, 0);
    // Without a Range header the answer is the whole 3 MiB, far more than the few bytes taken
    // below.
    const std::string request = "GET " + url.path + "video HTTP/1.1\r\n\r\n";
    ASSERT_EQ(::send(stalled, request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size()));
    char first[16];
    ASSERT_GT(::recv(stalled, first, sizeof first, 0), 0);  // it has started answering
    const int idle = connect_to(url.port);                   // and one that never asks
    ASSERT_GE(idle, 0);
    // Both sockets are still open on this side, so a destructor that waited for its clients to
    // leave would hang here. That is why they are closed only afterwards.
    server.reset();  // returns: the connections are shut down rather than waited for
    ::close(stalled);
    ::close(idle);
}

}  // namespace
