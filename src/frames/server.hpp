// frames::Server: the grabber's page and video over HTTP on 127.0.0.1. WebKitGTK's media player
// cannot stream from a custom scheme, so the page would have to read the whole video into memory
// before it plays; over HTTP the player asks for the ranges it needs and the file is sent
// straight from disk. The port is the system's pick and every path starts with a random token,
// so nothing else on the machine can guess its way in; the only file served is the video.
#pragma once

#include "util/result.hpp"

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace frames {

// The parts of a request head the server reads.
struct Asked {
    std::string method;
    std::string target;
    std::optional<std::string> range;  // the Range header as it came
};
// The request line and the Range header of a head ending in an empty line; none when the
// request line is not "METHOD TARGET HTTP/1.x".
std::optional<Asked> parse_head(std::string_view head);

enum class Route { Page, Video, NotFound };
// "/{token}/" is the page and "/{token}/video" the video; every other target is not found.
Route route(std::string_view target, std::string_view token);

// The response head for the video: 206 with the range (no cap: the file is streamed), 416 for a
// range outside the file, 404 for an empty or unreadable one. `start` and `count` say what to
// send after it.
struct VideoHead {
    std::string head;
    std::uint64_t start = 0;
    std::uint64_t count = 0;
};
VideoHead video_head(std::optional<std::string_view> range, std::uint64_t length, std::string_view mime);

class Server {
public:
    // Listens on 127.0.0.1 and serves `page` and the video; an error when no socket can be had.
    static util::Result<std::unique_ptr<Server>> start(std::filesystem::path video, std::string mime,
                                                       std::string page);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // "http://127.0.0.1:{port}/{token}/": the page's address; the video is "video" beside it.
    const std::string& page_url() const { return page_url_; }

private:
    Server() = default;
    void accept_loop();
    void answer(int fd);
    void send_video(int fd, const std::optional<std::string>& range, bool body);

    std::filesystem::path video_;
    std::string mime_, page_, token_, page_url_;
    int listener_ = -1;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    std::mutex mutex_;
    struct Answering {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::set<int> open_;                // connections being answered, shut down on stop
    std::vector<Answering> answering_;  // finished ones are joined at the next connection
};

}  // namespace frames
