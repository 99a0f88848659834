// The helper modes of the real program on an X server of their own: the frame grabber on a
// small WebM made here, driven with real clicks and keys, and the video player on pages served
// from 127.0.0.1 by the test.
#include "image/codec.hpp"
#include "support/child.hpp"
#include "support/files.hpp"
#include "support/program.hpp"
#include "support/xserver.hpp"

#include <gtest/gtest.h>

// after gtest, whose names Xlib's macros would replace
#include "support/windows.hpp"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class HelperWindow : public ::testing::Test {
protected:
    std::vector<std::string> env(std::vector<std::string> extra = {}) const {
        auto e = support::program_env(x.name, tmp);
        e.push_back("WEBKIT_DISABLE_COMPOSITING_MODE=1");
        e.insert(e.end(), extra.begin(), extra.end());
        return e;
    }
    // Runs a tool to its end; whether it succeeded.
    bool run(std::vector<std::string> args) const {
        support::Child c(std::move(args), {.env = env(), .err = tmp / "tool.err"});
        return c.wait(120s) == 0;
    }
    // The window of the program titled exactly `title`, once it is there.
    std::optional<Window> window_titled(pid_t pid, const std::string& title) {
        display = support::open_display(x.name);
        if (!display) return std::nullopt;
        return support::wait_for_window(display.get(), pid, 60s, [&](::Display* d, Window w) {
            return support::window_name(d, w) == title;
        });
    }

    const support::TempDir dir{"qm-helpers-"};
    const fs::path tmp = dir.path();
    const support::XServer x{support::XServer::own};
    support::DisplayPtr display;
};

// ==== Frame grabber =================================================================================

// What the web view needs to play the test video, and what makes it.
std::optional<std::string> missing_codecs() {
    if (!fs::exists("/usr/bin/gst-launch-1.0") || !fs::exists("/usr/bin/gst-inspect-1.0"))
        return "gst-launch-1.0 and gst-inspect-1.0 (gstreamer1.0-tools)";
    for (const char* element : {"videotestsrc", "vp8enc", "webmmux", "vp8dec", "matroskademux"}) {
        support::Child c({"/usr/bin/gst-inspect-1.0", "--exists", element});
        if (c.wait(60s) != 0) return std::string("GStreamer's ") + element + " (gstreamer1.0-plugins-base/-good)";
    }
    return std::nullopt;
}

std::vector<fs::path> files_in(const fs::path& folder) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) out.push_back(e.path());
    return out;
}

TEST_F(HelperWindow, GrabberPutsAFrameOfTheVideosSizeInTheFolder) {
    if (auto missing = missing_codecs()) GTEST_SKIP() << "cannot play a test video here: missing " << *missing;
    ASSERT_FALSE(x.name.empty()) << "no X server";
    const fs::path made = tmp / "tiny.webm";
    ASSERT_TRUE(run({"/usr/bin/gst-launch-1.0", "-q", "videotestsrc", "num-buffers=30", "!",
                     "video/x-raw,width=64,height=48,framerate=30/1", "!", "vp8enc", "!", "webmmux", "!", "filesink",
                     "location=" + made.string()}))
        << support::read_file(tmp / "tool.err");
    // a name the page must escape and the title must show as it is
    const fs::path video = tmp / "clip \"1\" <&>.webm";
    fs::rename(made, video);
    const fs::path out = tmp / "board" / ".incoming-frames";
    fs::create_directories(out);

    support::Child grabber({QUILLMERE_EXE, "--grab-frames", video.string(), out.string()},
                           {.env = env(), .err = tmp / "grabber.err"});
    const auto win = window_titled(grabber.pid(), "Quillmere \u00b7 clip \"1\" <&>.webm");
    ASSERT_TRUE(win) << "no grabber window; " << support::read_file(tmp / "grabber.err");

    // A click gives the page the keyboard; Enter grabs once the video has a picture.
    const std::string w = std::to_string(*win);
    ASSERT_TRUE(run({"/usr/bin/xdotool", "mousemove", "--window", w, "400", "200", "click", "1"}));
    // A frame is written as ".part" and renamed: keys stop once a grab has begun, and the check
    // waits for the rename, however slowly a busy machine writes. (On a slow machine a second
    // Enter may come before the first grab shows: every frame is checked.)
    for (int i = 0; i < 60 && files_in(out).empty(); ++i) {
        ASSERT_TRUE(run({"/usr/bin/xdotool", "key", "Return"}));
        std::this_thread::sleep_for(1s);
    }
    const auto writing = [&] {
        const auto all = files_in(out);
        return std::any_of(all.begin(), all.end(), [](const fs::path& p) { return p.extension() == ".part"; });
    };
    for (int i = 0; i < 600 && writing(); ++i) std::this_thread::sleep_for(100ms);
    const std::vector<fs::path> frames = files_in(out);
    ASSERT_FALSE(frames.empty()) << support::read_file(tmp / "grabber.err");
    for (const fs::path& frame : frames) {
        const std::string name = frame.filename().string();
        EXPECT_TRUE(name.starts_with("frame-") && name.ends_with(".png")) << name;
        const std::string bytes = support::read_file(frame);
        const auto size = image::probe(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
        ASSERT_TRUE(size) << name << ": " << size.error();
        EXPECT_EQ(size->width, 64u) << name;
        EXPECT_EQ(size->height, 48u) << name;
    }
    EXPECT_TRUE(grabber.running());
}

// ==== Video player ==================================================================================

// A web server on 127.0.0.1 with two pages: /a sends the browser on to /b.
class TwoPages {
public:
    TwoPages() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 16) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~TwoPages() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) ::close(fd_);
    }
    std::string url(const char* path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
    int port = 0;

private:
    void serve() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            answer(c);
            ::close(c);
        }
    }
    static void answer(int c) {
        std::string request;
        char buf[2048];
        while (request.find("\r\n\r\n") == std::string::npos) {
            pollfd p{c, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0) return;
            const ssize_t n = ::read(c, buf, sizeof buf);
            if (n <= 0) return;
            request.append(buf, std::size_t(n));
        }
        std::string body, status = "200 OK";
        if (request.starts_with("GET /a "))
            body = "<html><head><meta http-equiv=\"refresh\" content=\"0; url=/b\"></head><body>a</body></html>";
        else if (request.starts_with("GET /b "))
            body = "<html><body>b</body></html>";
        else
            status = "404 Not Found";
        const std::string response = "HTTP/1.1 " + status +
                                     "\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: " +
                                     std::to_string(body.size()) + "\r\n\r\n" + body;
        (void)::write(c, response.data(), response.size());
    }

    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST_F(HelperWindow, PlayerLogsItsWindowAndEachFinishedPage) {
    ASSERT_FALSE(x.name.empty()) << "no X server";
    TwoPages pages;
    ASSERT_NE(pages.port, 0);
    const fs::path log = tmp / "player.log";
    support::Child player({QUILLMERE_EXE, "--play-video", pages.url("/a"), ""},
                          {.env = env({"QUILLMERE_PLAYER_LOG=" + log.string()}), .err = tmp / "player.err"});
    EXPECT_TRUE(window_titled(player.pid(), "Quillmere video")) << support::read_file(tmp / "player.err");
    const std::string want =
        "player opened\nloaded " + pages.url("/a") + "\nloaded " + pages.url("/b") + "\n";
    for (int i = 0; i < 600 && support::read_file(log) != want; ++i) std::this_thread::sleep_for(100ms);
    EXPECT_EQ(support::read_file(log), want) << support::read_file(tmp / "player.err");
    EXPECT_TRUE(player.running());
}

TEST_F(HelperWindow, PlayerRefusesWhatIsNotAWebAddress) {
    const fs::path log = tmp / "player.log";
    support::Child player({QUILLMERE_EXE, "--play-video", "file:///etc/passwd", "x"},
                          {.env = env({"QUILLMERE_PLAYER_LOG=" + log.string()}), .err = tmp / "player.err"});
    EXPECT_EQ(player.wait(60s), 0);
    EXPECT_EQ(support::read_file(log), "not a web address: file:///etc/passwd\n");
}

TEST_F(HelperWindow, PlayerWithoutArgumentsEndsQuietly) {
    support::Child player({QUILLMERE_EXE, "--play-video"}, {.env = env(), .err = tmp / "player.err"});
    EXPECT_EQ(player.wait(60s), 0);
    EXPECT_FALSE(fs::exists(tmp / "home" / ".local"));  // nothing of a web view was made
}

}  // namespace
