// The desktop opener, with a stand-in xdg-open on PATH that records its arguments and then
// waits at a gate (a FIFO) until the test lets it end.
#include "platform/opener.hpp"
#include "support/files.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Each test gets a temporary directory holding a fake xdg-open, its log and its gate. The child
// inherits the environment set here, so the script finds the log and gate through OPENER_LOG and
// OPENER_GATE.
class OpenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(tmp / "bin");
        // Writes the argument count, then one argument per line. The log is written under another
        // name and renamed, so a log that exists is already complete; only then does the script
        // block on the gate.
        std::ofstream(tmp / "bin" / "xdg-open") << "#!/bin/sh\n"
                                                   "printf '%s\\n' \"$#\" \"$@\" > \"$OPENER_LOG.part\"\n"
                                                   "mv \"$OPENER_LOG.part\" \"$OPENER_LOG\"\n"
                                                   "read gate < \"$OPENER_GATE\"\n";
        fs::permissions(tmp / "bin" / "xdg-open", fs::perms::owner_all);
        ASSERT_EQ(::mkfifo((tmp / "gate").c_str(), 0600), 0);
        old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
        setenv("PATH", ((tmp / "bin").string() + ":" + old_path).c_str(), 1);
        setenv("OPENER_LOG", (tmp / "log").c_str(), 1);
        setenv("OPENER_GATE", (tmp / "gate").c_str(), 1);
        setenv("HOME", tmp.c_str(), 1);
    }
    void TearDown() override {
        release_all();
        setenv("PATH", old_path.c_str(), 1);
    }
    // Lets every waiting stand-in end and collects them.
    void release_all() {
        // reap_children() gives the number still running, so this ends once it reaches 0, or after
        // about 10 s (500 rounds of 20 ms).
        for (int i = 0; i < 500 && platform::reap_children() > 0; ++i) {
            // With O_NONBLOCK, opening a FIFO for writing fails at once when no reader has it
            // open; a blocking open could hang here if the child had not reached its read yet.
            const int fd = ::open((tmp / "gate").c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                (void)::write(fd, "go\n", 3);
                ::close(fd);
            }
            std::this_thread::sleep_for(20ms);
        }
    }
    // The arguments the stand-in got, once it has written them.
    std::vector<std::string> logged_args() {
        for (int i = 0; i < 500 && !fs::exists(tmp / "log"); ++i) std::this_thread::sleep_for(20ms);
        std::vector<std::string> lines;
        std::istringstream in(support::read_file(tmp / "log"));
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        // No log came in time; begin() + 1 below needs at least one line.
        if (lines.empty()) return {};
        // Skips the count: a log of "1" and "/tmp/x" gives {"/tmp/x"}.
        return {lines.begin() + 1, lines.end()};
    }
    const support::TempDir dir{"qm-opener-"};
    const fs::path tmp = dir.path();
    std::string old_path;
};

}  // namespace

TEST_F(OpenerTest, AWebAddressGoesAsOneArgumentWithoutWaiting) {
    // A shell given this text unquoted would split it at the space and semicolon and create pwned
    // in HOME, which SetUp points at the temporary directory.
    const std::string url = "https://example.com/a b;touch \"$HOME/pwned\"&x=`id`";
    // the stand-in blocks until released: an opener that waited would not come back
    auto opened = std::async(std::launch::async, [&] { return platform::open_url(url).ok(); });
    ASSERT_EQ(opened.wait_for(10s), std::future_status::ready) << "the opener waited for its child";
    EXPECT_TRUE(opened.get());
    EXPECT_EQ(logged_args(), std::vector<std::string>{url});
    EXPECT_EQ(platform::reap_children(), 1u);  // still running at the gate
    release_all();
    EXPECT_EQ(platform::reap_children(), 0u);
    EXPECT_FALSE(fs::exists(tmp / "pwned"));
}

TEST_F(OpenerTest, OnlyWebAddressesAreOpened) {
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "-h", "--help", "", "ftp://example.com/",
                            "/usr/bin/xterm", "httpx://example.com"}) {
        EXPECT_FALSE(platform::open_url(url).ok()) << url;
    }
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(fs::exists(tmp / "log"));
    EXPECT_EQ(platform::reap_children(), 0u);
    EXPECT_TRUE(platform::open_url("HTTP://EXAMPLE.COM/").ok());
    EXPECT_EQ(logged_args(), std::vector<std::string>{"HTTP://EXAMPLE.COM/"});
}

TEST_F(OpenerTest, PathsAreMadeAbsoluteSoTheyNeverReadAsOptions) {
    EXPECT_TRUE(platform::open_path("-rf").ok());
    EXPECT_EQ(logged_args(), std::vector<std::string>{(fs::current_path() / "-rf").string()});
    release_all();
    // logged_args() waits only for the file to exist, so the first call's log would be read again.
    fs::remove(tmp / "log");
    EXPECT_TRUE(platform::open_path(tmp / "some folder").ok());
    EXPECT_EQ(logged_args(), std::vector<std::string>{(tmp / "some folder").string()});
    EXPECT_FALSE(platform::open_path("").ok());
}

TEST_F(OpenerTest, AMissingOpenerIsAnError) {
    // This directory is never created, so the search finds no xdg-open; TearDown puts PATH back.
    setenv("PATH", (tmp / "empty").c_str(), 1);
    const auto r = platform::open_path("/tmp");
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error().starts_with("xdg-open: ")) << r.error();
}
