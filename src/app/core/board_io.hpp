// app::BoardIo: the board's file work off the frame. One worker thread writes saves in the
// order they come, at most one in flight and one waiting per board (a newer save replaces the
// waiting one, so the last wins); work queued after them (a switch's garbage collection, the
// next board's load) runs once they are written; so does the writing of a board file. Board
// files are unpacked on threads of their own. Results come back through channels the per-frame
// loop drains.
//
// Until start_thread() every job runs at once inside the call that queues it, so code and tests
// that need no thread see each step finished when the call returns.
#pragma once

#include "app/core/input.hpp"
#include "board/model.hpp"
#include "board/store.hpp"
#include "jobs/channel.hpp"
#include "util/result.hpp"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace app {

struct SaveDone {
    std::uint64_t generation = 0;
    util::Status status;
    bool announce = false;               // the Save command asked: say "Saved" when it worked
    std::optional<Instant> dirty_since;  // the mark the save cleared, put back when it failed
};

struct BoardLoaded {
    std::uint64_t generation = 0;
    board::Store store;
    board::Board board;
};

struct BoardFileOpened {
    std::filesystem::path file;
    util::Result<std::filesystem::path> folder;
    std::uint64_t picked = 0;  // the boards picked when it was asked for
};

struct BoardFileSaved {
    std::filesystem::path target;
    util::Result<std::size_t> written;  // the pictures packed
};

class BoardIo {
public:
    // Writes the document bytes of a board folder; Store::write unless a test puts another.
    using Writer = std::function<util::Status(const std::filesystem::path& root, const board::Clock& clock,
                                              std::string_view doc)>;

    struct Save {
        std::filesystem::path root;
        board::Clock clock;
        std::string doc;
        SaveDone done;  // sent once written, with the outcome filled in
    };

    explicit BoardIo(jobs::Wake wake = {});
    // Waits for every queued write; a load still running is left to end on its own thread.
    ~BoardIo();
    BoardIo(const BoardIo&) = delete;
    BoardIo& operator=(const BoardIo&) = delete;

    void start_thread();
    bool threaded() const;
    void set_writer(Writer writer);

    void save(Save s);
    // Runs `job` after everything queued so far; it is told whether the last write worked.
    // `writes` marks work that changes the board folder, which the close waits for.
    void after_saves(std::function<void(bool last_write_ok)> job, bool writes);
    // Runs `job` on a thread of its own (at once without the worker thread).
    void detached(std::function<void()> job);

    // Blocks until no write is queued or running (loads may still run).
    void wait_for_writes();
    // Blocks until the worker has nothing queued or running and no detached job runs; whether
    // that holds now.
    void wait_idle();
    bool idle() const;
    // Whether a write is queued or running (the close waits until none is).
    bool writing() const;

    // Unpacks a board file under a boards root, asking `stop` between reads; boardfile::open
    // unless a test puts another. Kept by the caller, which runs it with detached().
    using Opener = std::function<util::Result<std::filesystem::path>(
        const std::filesystem::path& file, const std::filesystem::path& root, const std::function<bool()>& stop)>;
    Opener opener;

    std::size_t files_opening = 0;  // board files being unpacked (kept by the caller)
    std::size_t files_saving = 0;   // board files being written (kept by the caller)
    // Set by the close: the unpacks still running stop and remove what they wrote.
    std::shared_ptr<std::atomic<bool>> stop_unpacks = std::make_shared<std::atomic<bool>>(false);
    jobs::Channel<SaveDone> saves;
    jobs::Channel<BoardLoaded> loads;
    jobs::Channel<BoardFileOpened> files;
    jobs::Channel<BoardFileSaved> saved_files;

private:
    struct State;
    std::shared_ptr<State> state_;
    std::thread worker_;
};

}  // namespace app
