// A tiny HTTP/1.1 server on 127.0.0.1 for tests of network code: fixed routes with a status,
// headers and a body, sent whole, chunked, without a length, stalled half-way, or never answered
// at all. One thread per connection; every connection is closed after its answer. Nothing here
// leaves the machine.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cctype>
#include <cstdio>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace test {

// Listens on a loopback port and replies to requests with what the test registered per target. An
// accepting thread hands each connection to its own thread, which reads the request head, records
// it, looks up a handler and writes the reply in the chosen way. Tests change routes and read the
// log from their own thread while this runs, so one mutex guards the shared state. Replies that
// hold their connection open wait on a condition variable until destruction begins, which lets the
// destructor join their threads.
struct Reply {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Stall: half the body, then nothing until the server goes; Hang: not a byte, likewise.
    enum class Send { Length, Chunked, Close, Stall, Hang } send = Send::Length;
};

struct Request {
    std::string target;  // path and query
    std::map<std::string, std::string> headers;  // names lower-cased
};

class HttpServer {
public:
    HttpServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        // Zeroed, so the port is 0 and the kernel picks a free one; getsockname below reads it
        // back for port_.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listener_, 64);
        socklen_t len = sizeof a;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        // Started last, when the socket already listens and the port is known, because the thread
        // uses the listener and other members at once.
        acceptor_ = std::thread([this] { accept_loop(); });
    }
    ~HttpServer() {
        {
            // The flag changes under the mutex so that a held reply cannot miss the wake between
            // testing it and going to sleep.
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        stop_.notify_all();
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        // The acceptor goes first: after it ends nothing adds to connections_, so the loop can
        // walk the vector without the lock.
        acceptor_.join();
        for (auto& t : connections_) t.join();
    }
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::string url(const std::string& target) const { return base() + target; }
    std::uint16_t port() const { return port_; }

    // Routes match the whole target (path and query) first, then the path alone.
    void route(const std::string& target, Reply reply) {
        route(target, [reply](const Request&) { return reply; });
    }
    // Registering a target again replaces its handler. Handlers run on connection threads, so two
    // requests may be inside one at the same time.
    void route(const std::string& target, std::function<Reply(const Request&)> fn) {
        std::lock_guard lock(mutex_);
        routes_[target] = std::move(fn);
    }
    std::vector<Request> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    // Compares the whole target, unlike route lookup: a request for "/a?x=1" may be answered by
    // route "/a" but does not count as a hit on "/a".
    std::size_t hits(const std::string& target) const {
        std::size_t n = 0;
        for (const auto& r : requests()) n += r.target == target;
        return n;
    }

    // Waits until `target` was asked for n times (the requests are read whole by then); false
    // when that did not happen within a generous limit.
    bool wait_for_hits(const std::string& target, std::size_t n) const {
        std::unique_lock lock(mutex_);
        return arrived_.wait_for(lock, std::chrono::seconds(60), [&] {
            // Counts in place rather than through hits(), which would lock the mutex this thread
            // already holds.
            return std::size_t(std::count_if(requests_.begin(), requests_.end(),
                                             [&](const Request& r) { return r.target == target; })) >= n;
        });
    }

    static Reply redirect(const std::string& location, int status = 302) {
        return Reply{status, {{"Location", location}}, {}};
    }

private:
    void accept_loop() {
        for (;;) {
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0) return;
            std::lock_guard lock(mutex_);
            // Checked under the same lock as the insertion, so a connection accepted during
            // shutdown is closed instead of getting a thread.
            if (stopping_) {
                ::close(fd);
                return;
            }
            connections_.emplace_back([this, fd] { serve(fd); });
        }
    }

    static bool send_all(int fd, const std::string& s) {
        std::size_t done = 0;
        while (done < s.size()) {
            // send may take part of the data, hence the loop. MSG_NOSIGNAL turns a client that
            // hung up into an error return instead of a SIGPIPE that would end the test process.
            const ssize_t n = ::send(fd, s.data() + done, s.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return false;
            done += std::size_t(n);
        }
        return true;
    }

    static Request parse(const std::string& head) {
        Request r;
        const auto sp1 = head.find(' '), sp2 = head.find(' ', sp1 + 1);
        r.target = head.substr(sp1 + 1, sp2 - sp1 - 1);
        std::size_t pos = head.find("\r\n");
        // pos sits on the line break before the next header. The blank line ending the head has no
        // colon and adds nothing; a cut-off last line makes end npos, which takes the rest and
        // stops the loop.
        while (pos != std::string::npos && pos + 2 < head.size()) {
            const auto end = head.find("\r\n", pos + 2);
            const std::string line = head.substr(pos + 2, end - pos - 2);
            if (const auto colon = line.find(':'); colon != std::string::npos) {
                std::string name = line.substr(0, colon);
                // The cast matters: tolower is undefined for negative char values.
                for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
                std::size_t v = colon + 1;
                while (v < line.size() && line[v] == ' ') ++v;
                // A repeated header keeps its last value.
                r.headers[name] = line.substr(v);
            }
            pos = end;
        }
        return r;
    }

    // Returns a copy of the handler, so it runs after the lock is released and may itself call
    // route() or requests().
    std::function<Reply(const Request&)> find(const std::string& target) {
        std::lock_guard lock(mutex_);
        if (auto it = routes_.find(target); it != routes_.end()) return it->second;
        if (auto it = routes_.find(target.substr(0, target.find('?'))); it != routes_.end()) return it->second;
        return [](const Request&) { return Reply{404, {}, "not here"}; };
    }

    void serve(int fd) {
        std::string head;
        char buf[4096];
        // The head may come in several pieces, so the search covers everything received so far. If
        // the peer closes early, what did arrive is still parsed and recorded.
        while (head.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            head.append(buf, std::size_t(n));
        }
        const Request req = parse(head);
        {
            std::lock_guard lock(mutex_);
            // Recorded before answering, so requests to routes that hang or stall are counted too.
            requests_.push_back(req);
        }
        arrived_.notify_all();
        answer(fd, find(req.target)(req));
        ::shutdown(fd, SHUT_WR);
        ::close(fd);
    }

    void answer(int fd, const Reply& r) {
        if (r.send == Reply::Send::Hang) {
            std::unique_lock lock(mutex_);
            stop_.wait(lock, [this] { return stopping_; });
            return;
        }
        std::string out = "HTTP/1.1 " + std::to_string(r.status) + " X\r\nConnection: close\r\n";
        for (const auto& [k, v] : r.headers) out += k + ": " + v + "\r\n";
        // Stall announces the full size but sends half: for a 10-byte body the header says 10 and
        // 5 bytes follow. Close sends neither length nor chunking, so the end of the connection
        // marks the end of the body.
        if (r.send == Reply::Send::Length || r.send == Reply::Send::Stall)
            out += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
        if (r.send == Reply::Send::Chunked) out += "Transfer-Encoding: chunked\r\n";
        out += "\r\n";
        if (!send_all(fd, out)) return;
        switch (r.send) {
            case Reply::Send::Length:
            case Reply::Send::Close: send_all(fd, r.body); break;
            case Reply::Send::Chunked: send_chunked(fd, r.body); break;
            case Reply::Send::Hang: break;  // left above, without a byte
            case Reply::Send::Stall: {
                send_all(fd, r.body.substr(0, r.body.size() / 2));
                // Locked only after the send, so a slow client does not hold up other threads; the
                // wait releases the mutex while it sleeps.
                std::unique_lock lock(mutex_);
                stop_.wait(lock, [this] { return stopping_; });
                break;
            }
        }
    }

    // Sizes are in hex: a 70000-byte body goes as chunks "10000" (65536) and "1170" (4464), then
    // the zero chunk. An empty body is just the zero chunk.
    static void send_chunked(int fd, const std::string& body) {
        constexpr std::size_t piece = 64 * 1024;
        char size[32];
        for (std::size_t i = 0; i < body.size(); i += piece) {
            const std::size_t n = std::min(piece, body.size() - i);
            std::snprintf(size, sizeof size, "%zx\r\n", n);
            if (!send_all(fd, size) || !send_all(fd, body.substr(i, n) + "\r\n")) return;
        }
        send_all(fd, "0\r\n\r\n");
    }

    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::thread acceptor_;
    // Guards stopping_, routes_, requests_ and, while the acceptor runs, connections_. Mutable so
    // that const readers can lock it.
    mutable std::mutex mutex_;
    std::condition_variable stop_;
    mutable std::condition_variable arrived_;
    bool stopping_ = false;
    std::map<std::string, std::function<Reply(const Request&)>> routes_;
    std::vector<Request> requests_;
    std::vector<std::thread> connections_;
};

}  // namespace test
