// Crash during save: a child process saves boards in a loop through the real code and is killed
// with SIGKILL at random moments. After every kill the folder must hold the previous or the new
// board, whole, with every picture it names, and a restarted store must load exactly that.
//
// QUILLMERE_DURABILITY_KILLS sets the kills per test (default 300), QUILLMERE_DURABILITY_SEED
// the random seed (printed, so a failure can be replayed).
#include "board/document.hpp"
#include "board/store.hpp"
#include "boardfile/boardfile.hpp"
#include "durability/generations.hpp"
#include "support/user_dirs.hpp"
#include "util/files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using support::TempDir;
using support::UserDirs;

namespace {

// ---- the child -----------------------------------------------------------------------------

class Child {
public:
    explicit Child(const std::vector<std::string>& args) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        std::vector<std::string> all = {DURABILITY_CHILD};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int rc = ::posix_spawn(&pid_, DURABILITY_CHILD, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        out_ = fds[0];
        if (rc != 0) {
            pid_ = -1;
            throw std::runtime_error("cannot start " DURABILITY_CHILD);
        }
    }
    ~Child() {
        if (pid_ > 0) kill_now();
        if (out_ >= 0) ::close(out_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Waits for the "ready" line; false when the child ended or said nothing for 20 s.
    bool wait_ready() {
        const auto until = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < until) {
            if (auto line = next_line()) {
                if (*line == "ready") return true;
                continue;
            }
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, 100) < 0 && errno != EINTR) return false;
            if (!read_some()) return false;
        }
        return false;
    }

    // SIGKILL, reap, and collect every finished save it reported: the highest generation, if any.
    std::optional<std::uint64_t> kill_now() {
        ::kill(pid_, SIGKILL);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        killed_by_us_ = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        while (read_some()) {
        }
        std::optional<std::uint64_t> last;
        while (auto line = next_line()) {
            if (line->empty() || !std::all_of(line->begin(), line->end(), [](char c) { return c >= '0' && c <= '9'; }))
                continue;
            last = std::stoull(*line);
        }
        return last;
    }
    // False when the child had already ended on its own (it failed) before the kill.
    bool was_killed() const { return killed_by_us_; }

private:
    // Reads what is there without blocking for long; false at end of stream.
    bool read_some() {
        char buf[4096];
        pollfd p{out_, POLLIN, 0};
        if (::poll(&p, 1, pid_ > 0 ? 100 : 1000) <= 0) return pid_ > 0;
        ssize_t n = ::read(out_, buf, sizeof buf);
        if (n < 0 && errno == EINTR) return true;
        if (n <= 0) return false;
        pending_.append(buf, static_cast<std::size_t>(n));
        return true;
    }
    std::optional<std::string> next_line() {
        std::size_t nl = pending_.find('\n');
        if (nl == std::string::npos) return std::nullopt;
        std::string line = pending_.substr(0, nl);
        pending_.erase(0, nl + 1);
        return line;
    }

    pid_t pid_ = -1;
    int out_ = -1;
    std::string pending_;
    bool killed_by_us_ = false;
};

// ---- settings of a run ---------------------------------------------------------------------

int kills_per_test() {
    const char* v = std::getenv("QUILLMERE_DURABILITY_KILLS");
    return v ? std::max(1, std::atoi(v)) : 300;
}

std::uint64_t seed() {
    if (const char* v = std::getenv("QUILLMERE_DURABILITY_SEED")) return std::strtoull(v, nullptr, 10);
    return std::random_device{}();
}

// ---- checks ------------------------------------------------------------------------------

// Every picture the board names is in `images` and holds the bytes its content name promises.
void expect_pictures_whole(const board::Board& b, const fs::path& images) {
    for (const board::Item& item : b.items) {
        if (item.file.empty()) continue;
        auto bytes = util::read_file(images / item.file);
        ASSERT_TRUE(bytes.ok()) << item.file << ": " << bytes.error();
        EXPECT_EQ(board::content_name(durability::as_bytes(*bytes), "png"), item.file) << "torn picture " << item.file;
    }
}

// The generation found on disk, which must be `acked` (the last save the child reported) or the
// one after it (the save in flight when the kill came). 0 is "no board yet".
std::uint64_t check_generation(const board::Board& b, std::uint64_t acked) {
    std::uint64_t g = 0;
    if (!b.items.empty()) {
        auto found = durability::generation_of(b);
        EXPECT_TRUE(found.has_value()) << "the board on disk is no generation";
        g = found.value_or(0);
        EXPECT_EQ(b, durability::board_of(g)) << "generation " << g << " differs from what was saved";
    }
    EXPECT_TRUE(g == acked || g == acked + 1) << "found generation " << g << ", last finished save " << acked;
    return g;
}

struct Tally {
    std::chrono::microseconds bound{};
    int kills = 0;
    int in_flight_found_new = 0;   // the new board was on disk before the child could report it
    int temp_file_left = 0;        // a kill mid-save left the temporary document behind
    int picture_temps = 0;         // pictures' temporary files left in "images" by kills mid-import
    void print(const char* what) const {
        std::printf("%s: %d kills at 0 to %lld us after the first save began; %d found the unreported new save; "
                    "%d left a temporary file; %d picture temporaries remain\n",
                    what, kills, static_cast<long long>(bound.count()), in_flight_found_new, temp_file_left, picture_temps);
    }
};

// Delay bound for the kills: about three saves' time, measured by letting a first child run.
std::chrono::microseconds calibrate(std::uint64_t saves, std::chrono::milliseconds ran) {
    const auto per_save = std::chrono::duration_cast<std::chrono::microseconds>(ran) / std::max<std::uint64_t>(saves, 1);
    return std::clamp<std::chrono::microseconds>(per_save * 3, 2ms, 300ms);
}

class Durability : public testing::Test {
protected:
    void SetUp() override {
        seed_ = seed();
        rng_.seed(seed_);
        RecordProperty("seed", std::to_string(seed_));
        std::printf("seed %llu (QUILLMERE_DURABILITY_SEED replays it)\n", static_cast<unsigned long long>(seed_));
    }

    // Starts the child, waits until it saves, lets it run `delay` and kills it. Returns the last
    // generation it reported, or `before` when it reported none.
    std::uint64_t run_and_kill(const std::vector<std::string>& args, std::chrono::microseconds delay, std::uint64_t before,
                               std::uint64_t* saves = nullptr) {
        Child child(args);
        EXPECT_TRUE(child.wait_ready()) << "the child did not start saving";
        std::this_thread::sleep_for(delay);
        auto last = child.kill_now();
        EXPECT_TRUE(child.was_killed()) << "the child ended by itself (see its message above)";
        if (saves) *saves = last ? *last - before : 0;
        return last.value_or(before);
    }

    std::chrono::microseconds random_delay(std::chrono::microseconds bound) {
        return std::chrono::microseconds(std::uniform_int_distribution<std::int64_t>(0, bound.count())(rng_));
    }

    UserDirs user;  // the children inherit these per-user folders, never the real ones
    const TempDir& dir = user.dir;
    std::uint64_t seed_ = 0;
    std::mt19937_64 rng_;
};

// ---- board folder --------------------------------------------------------------------------

TEST_F(Durability, BoardFolderSaveKilledAtRandomMomentsKeepsAWholeBoard) {
    const fs::path folder = dir / "board";
    const std::vector<std::string> args = {"store", folder.string()};
    Tally tally;
    std::uint64_t on_disk = 0;
    std::chrono::microseconds bound = 0us;

    for (int kill = 0; kill < kills_per_test() && !HasFailure(); ++kill) {
        std::uint64_t saves = 0;
        const auto delay = kill == 0 ? 400000us : random_delay(bound);
        const std::uint64_t acked = run_and_kill(args, delay, on_disk, &saves);
        if (kill == 0) tally.bound = bound = calibrate(saves, 400ms);
        ++tally.kills;
        SCOPED_TRACE("kill " + std::to_string(kill) + ", seed " + std::to_string(seed_));

        // A kill mid-write leaves the temporary document; the next save truncates it anyway, so it
        // is cleared here only to count each one.
        if (fs::remove(folder / "board.json.tmp")) ++tally.temp_file_left;
        // What is on disk, read directly: a whole document of the previous or the new board.
        auto bytes = util::read_file(folder / "board.json");
        board::Board found;
        if (bytes) {
            auto parsed = board::read_document(*bytes);
            ASSERT_TRUE(parsed.ok()) << "board.json does not parse: " << parsed.error();
            found = *parsed;
            EXPECT_EQ(*bytes, *board::write_document(found)) << "board.json is not exactly what the writer gives";
        } else {
            ASSERT_EQ(acked, 0u) << "board.json vanished after a finished save: " << bytes.error();
        }
        const std::uint64_t g = check_generation(found, acked);
        if (g == acked + 1) ++tally.in_flight_found_new;
        expect_pictures_whole(found, folder / "images");

        // What a restarted program sees: the same board, never the temporary file, no load error.
        auto store = board::Store::open(folder);
        ASSERT_TRUE(store.ok()) << store.error();
        EXPECT_EQ(store->load(), found);
        EXPECT_FALSE(store->load_error.has_value()) << *store->load_error;
        EXPECT_FALSE(fs::exists(folder / "board.json.unreadable-backup"));
        for (const std::string& date : store->backups())
            EXPECT_TRUE(store->load_backup(date).has_value()) << "backup " << date << " is torn";
        on_disk = g;
    }
    for (const auto& e : fs::directory_iterator(folder / "images"))
        if (!board::is_content_name(e.path().filename().string())) ++tally.picture_temps;
    tally.print("board folder");
    RecordProperty("kills", tally.kills);
    EXPECT_GT(on_disk, 0u) << "no save ever finished";
}

// ---- board file ----------------------------------------------------------------------------

TEST_F(Durability, BoardFileSaveKilledAtRandomMomentsIsOldOrNewNeverTruncated) {
    const fs::path folder = dir / "board";
    const fs::path target = dir / "out" / "Shared board.quillmere";
    const fs::path opened_root = dir / "opened";
    fs::create_directories(target.parent_path());
    Tally tally;
    std::uint64_t on_disk = 0;
    std::chrono::microseconds bound = 0us;

    for (int kill = 0; kill < kills_per_test() && !HasFailure(); ++kill) {
        const std::vector<std::string> args = {"boardfile", folder.string(), target.string(), std::to_string(on_disk)};
        std::uint64_t saves = 0;
        const auto delay = kill == 0 ? 400000us : random_delay(bound);
        const std::uint64_t acked = run_and_kill(args, delay, on_disk, &saves);
        if (kill == 0) tally.bound = bound = calibrate(saves, 400ms);
        ++tally.kills;
        SCOPED_TRACE("kill " + std::to_string(kill) + ", seed " + std::to_string(seed_));

        // A kill mid-save may leave that save's lock, its archive and libzip's temporary file of
        // it; the next save takes them away, so they never pile up.
        int left = 0, libzip_temporaries = 0;
        for (const auto& e : fs::directory_iterator(target.parent_path())) {
            if (e.path() == target) continue;
            ++left;
            const std::string name = e.path().filename().string();
            if (name.starts_with("Shared board.quillmere.tmp.") && name.size() == 33)
                ++libzip_temporaries;
        }
        if (left > 0) ++tally.temp_file_left;
        EXPECT_LE(left, 3);
        EXPECT_LE(libzip_temporaries, 1);
        board::Board found;
        if (fs::exists(target)) {
            // The file is a whole archive: it opens, with its document and every picture.
            auto opened = boardfile::open(target, opened_root);
            ASSERT_TRUE(opened.ok()) << "the board file does not open: " << opened.error();
            auto bytes = util::read_file(*opened / "board.json");
            ASSERT_TRUE(bytes.ok());
            auto parsed = board::read_document(*bytes);
            ASSERT_TRUE(parsed.ok()) << parsed.error();
            found = *parsed;
            expect_pictures_whole(found, *opened / "images");
            fs::remove_all(opened_root);
        } else {
            ASSERT_EQ(acked, 0u) << "the board file vanished after a finished save";
        }
        const std::uint64_t g = check_generation(found, acked);
        if (g == acked + 1) ++tally.in_flight_found_new;
        on_disk = g;
    }
    tally.print("board file");
    RecordProperty("kills", tally.kills);
    EXPECT_GT(on_disk, 0u) << "no save ever finished";
}

}  // namespace
