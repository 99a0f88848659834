/*
 * Serves one HTML page and one video over HTTP on the loopback address. Starting the server opens
 * a listening socket and an acceptor thread, which hands each accepted connection to a thread of
 * its own; that thread reads one request head, parses it, routes it by token and path, sends at
 * most one reply and closes the connection. Parsing, routing and building the video's response
 * head use plain arguments and no socket. The connection threads share a set of open descriptors
 * under a mutex, and a stop flag that the destructor sets before it joins them.
 */
#include "frames/server.hpp"

#include "frames/frames.hpp"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <limits>
#include <random>

namespace frames {

namespace fs = std::filesystem;

// ==== Requests ======================================================================================

namespace {

// Folds only A to Z, so the result does not depend on the locale: "Range" equals "RANGE", while
// other bytes must match exactly.
bool same_ascii_blind(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

}  // namespace

std::optional<Asked> parse_head(std::string_view head) {
    const auto line_end = head.find("\r\n");
    if (line_end == std::string_view::npos) return std::nullopt;
    const std::string_view line = head.substr(0, line_end);
    const auto sp1 = line.find(' ');
    // A missing first space is passed on as npos, so one test below covers both spaces. For "GET
    // /ab/video HTTP/1.1" the spaces are at 3 and 13, which gives a target of 13 - 3 - 1 = 9
    // characters.
    const auto sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
    if (sp2 == std::string_view::npos || !line.substr(sp2 + 1).starts_with("HTTP/1.")) return std::nullopt;
    Asked a{std::string(line.substr(0, sp1)), std::string(line.substr(sp1 + 1, sp2 - sp1 - 1)), std::nullopt};
    if (a.method.empty() || a.target.empty()) return std::nullopt;

    std::string_view rest = head.substr(line_end + 2);
    while (!rest.empty()) {
        const auto end = rest.find("\r\n");
        const std::string_view field = rest.substr(0, end);
        // A last field without a line end is still read; emptying the rest then ends the loop.
        // When the header is repeated, the last one wins.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
        const auto colon = field.find(':');
        if (colon != std::string_view::npos && same_ascii_blind(trim(field.substr(0, colon)), "range"))
            a.range = std::string(trim(field.substr(colon + 1)));
    }
    return a;
}

Route route(std::string_view target, std::string_view token) {
    // An empty token is refused because "//" would otherwise match as the page.
    if (token.empty() || !target.starts_with('/')) return Route::NotFound;
    target.remove_prefix(1);
    if (!target.starts_with(token)) return Route::NotFound;
    target.remove_prefix(token.size());
    // The remainder must match exactly. With token "ab", "/ab/video" leaves "/video", while "/ab"
    // leaves nothing and "/abc/" leaves "c/", both not found; a query string also makes a target
    // unknown.
    if (target == "/") return Route::Page;
    if (target == "/video") return Route::Video;
    return Route::NotFound;
}

VideoHead video_head(std::optional<std::string_view> asked, std::uint64_t length, std::string_view mime) {
    VideoHead v;
    // Tested before the range, since a file without bytes has no valid position; the count stays
    // 0, so no body follows.
    if (length == 0) {
        v.head = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        return v;
    }
    const std::string total = std::to_string(length);
    if (!asked) {
        v.count = length;
        v.head = "HTTP/1.1 200 OK\r\nContent-Type: " + std::string(mime) +
                 "\r\nAccept-Ranges: bytes\r\nContent-Length: " + total + "\r\nConnection: close\r\n\r\n";
        return v;
    }
    const auto span = range(*asked, length);
    // A malformed range ends here too, because range() gives none for it just as for one outside
    // the file.
    if (!span) {
        v.head = "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" + total +
                 "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        return v;
    }
    v.start = span->start;
    // Both ends are inclusive, hence the + 1: a span of 200 to 499 in a 1000-byte file gives a
    // count of 300 and "bytes 200-499/1000".
    v.count = span->end - span->start + 1;
    v.head = "HTTP/1.1 206 Partial Content\r\nContent-Type: " + std::string(mime) +
             "\r\nAccept-Ranges: bytes\r\nContent-Range: bytes " + std::to_string(span->start) + "-" +
             std::to_string(span->end) + "/" + total + "\r\nContent-Length: " + std::to_string(v.count) +
             "\r\nConnection: close\r\n\r\n";
    return v;
}

// ==== The server ====================================================================================

namespace {

constexpr std::size_t max_head = 16 * 1024;
constexpr int read_timeout_ms = 10'000;

std::string random_token() {
    std::random_device rd;
    static constexpr char hex[] = "0123456789abcdef";
    std::string t;
    for (int i = 0; i < 8; ++i) {
        const std::uint32_t r = rd();
        // Takes the lowest four bits first, so 0x1234abcd becomes "dcba4321"; eight draws make 64
        // hex digits.
        for (int k = 0; k < 8; ++k) t += hex[(r >> (4 * k)) & 0xF];
    }
    return t;
}

bool send_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        // One send may take only part of the data, so the loop goes on from where it stopped.
        // MSG_NOSIGNAL turns a closed peer into an error return; a SIGPIPE would by default end
        // the whole process.
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

// The request head, up to its empty line; none when the peer goes quiet or sends too much.
std::optional<std::string> read_head(int fd) {
    std::string head;
    char buf[2048];
    while (head.find("\r\n\r\n") == std::string::npos) {
        // Checked before each read, so the head can exceed the limit by up to one buffer: at most
        // 16384 + 2048 bytes.
        if (head.size() > max_head) return std::nullopt;
        pollfd p{fd, POLLIN, 0};
        // The timeout applies to each wait, not to the whole head, so a peer that keeps sending
        // small pieces is bounded by the size limit instead.
        if (::poll(&p, 1, read_timeout_ms) <= 0) return std::nullopt;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        head.append(buf, std::size_t(n));
    }
    return head;
}

}  // namespace

util::Result<std::unique_ptr<Server>> Server::start(fs::path video, std::string mime, std::string page) {
    std::unique_ptr<Server> s(new Server());
    s->video_ = std::move(video);
    s->mime_ = std::move(mime);
    s->page_ = std::move(page);
    s->token_ = random_token();
    s->listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // The port in the address is still 0, which lets the system choose one; getsockname then
    // writes the chosen port back for the URL. On failure the destructor closes the listener, and
    // there is no acceptor to join yet.
    if (s->listener_ < 0 || ::bind(s->listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(s->listener_, 16) != 0 || ::getsockname(s->listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return util::error(std::strerror(errno));
    s->page_url_ = "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/" + s->token_ + "/";
    // Started last, so the fields are complete before another thread reads them. The raw pointer
    // stays valid when the unique_ptr is moved, and the destructor joins the thread before the
    // object goes away.
    s->acceptor_ = std::thread([raw = s.get()] { raw->accept_loop(); });
    return s;
}

Server::~Server() {
    stopping_ = true;
    // Once the acceptor is gone, no connection can be added, so the steps below see the final set
    // and list.
    if (acceptor_.joinable()) acceptor_.join();
    {
        std::lock_guard lock(mutex_);
        // Wakes threads blocked on a socket. The descriptors are only shut down here; their own
        // threads close them.
        for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
    }
    // Joined without the mutex, because each thread needs it to remove its descriptor before it
    // can end.
    for (auto& a : answering_) a.thread.join();
    if (listener_ >= 0) ::close(listener_);
}

void Server::accept_loop() {
    while (!stopping_) {
        pollfd p{listener_, POLLIN, 0};
        // Wakes at least every 200 ms to look at the stop flag, which bounds how long the
        // destructor waits for an idle acceptor.
        if (::poll(&p, 1, 200) <= 0) continue;
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::lock_guard lock(mutex_);
        std::erase_if(answering_, [](Answering& a) {
            if (!*a.done) return false;
            // Joining under the mutex cannot deadlock: the flag is set only after the thread has
            // released it for the last time.
            a.thread.join();
            return true;
        });
        open_.insert(fd);
        auto done = std::make_shared<std::atomic<bool>>(false);
        answering_.push_back({std::thread([this, fd, done] {
                                  answer(fd);
                                  {
                                      // Removal and close share one lock, so the destructor never
                                      // shuts down a descriptor number that the system has already
                                      // reused.
                                      std::lock_guard held(mutex_);
                                      open_.erase(fd);
                                      ::close(fd);
                                  }
                                  *done = true;
                              }),
                              done});
    }
}

void Server::answer(int fd) {
    const auto head = read_head(fd);
    const auto asked = head ? parse_head(*head) : std::nullopt;
    // A head that is incomplete or cannot be parsed gets no reply; the caller just closes the
    // connection.
    if (!asked) return;
    const bool get = asked->method == "GET", head_only = asked->method == "HEAD";
    const Route r = get || head_only ? route(asked->target, token_) : Route::NotFound;
    if (r == Route::Video) return send_video(fd, asked->range, get);
    if (r == Route::NotFound) {
        const std::string_view nf = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        (void)send_all(fd, nf.data(), nf.size());
        return;
    }
    // HEAD gets the same Content-Length as GET, but no page after it.
    const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                              std::to_string(page_.size()) + "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" +
                              (get ? page_ : std::string());
    (void)send_all(fd, reply.data(), reply.size());
}

// Streams the asked bytes from disk in small pieces, so memory stays flat however large the
// video is; a player that seeks elsewhere closes the connection, which ends the loop.
void Server::send_video(int fd, const std::optional<std::string>& asked, bool body) {
    // O_NONBLOCK: a FIFO under the video's name must not hang; it reads as empty.
    const int file = ::open(video_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    struct stat st {};
    const bool regular = file >= 0 && ::fstat(file, &st) == 0 && S_ISREG(st.st_mode);
    // Anything but a regular file counts as length 0 and so becomes a 404, including a failed
    // open.
    const std::uint64_t length = regular ? std::uint64_t(st.st_size) : 0;
    // A Range value with characters other than tab and printable ASCII is treated as absent, so
    // the whole video is sent.
    const bool plain = asked && std::all_of(asked->begin(), asked->end(),
                                            [](char c) { return c == '\t' || (c >= 0x20 && c <= 0x7E); });
    const VideoHead v = video_head(plain ? std::optional<std::string_view>(*asked) : std::nullopt, length, mime_);
    if (send_all(fd, v.head.data(), v.head.size()) && body) {
        std::array<char, 64 * 1024> buf;
        std::uint64_t at = v.start, left = v.count;
        while (left > 0 && !stopping_) {
            const ssize_t n = ::pread(file, buf.data(), std::size_t(std::min<std::uint64_t>(left, buf.size())), off_t(at));
            if (n < 0 && errno == EINTR) continue;
            // A read of 0 means the file became shorter after its size was taken; the reply then
            // ends before its declared length.
            if (n <= 0 || !send_all(fd, buf.data(), std::size_t(n))) break;
            at += std::uint64_t(n);
            left -= std::uint64_t(n);
        }
    }
    if (file >= 0) ::close(file);
}

}  // namespace frames
