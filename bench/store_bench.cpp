// Board storage costs on the frame loop and on import: the autosave of a large board (document
// written, flushed, renamed) and importing many large pictures (hash, write, flush, rename);
// the longest frame while a 200,000-note board is saved and while it is loaded, against the
// floor of writing it at once (serialise, then write and flush the same bytes).
#include "scratch.hpp"
#include "big_notes.hpp"
#include "app/core/app.hpp"
#include "board/document.hpp"
#include "board/store.hpp"
#include "boardfile/boardfile.hpp"

#include <algorithm>
#include <chrono>
#include <thread>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;

using bench::Scratch;

namespace {

// Builds the same board for the same n. Taking each id from next_id++ keeps ids unique and leaves
// next_id past the last one used.
board::Board big_board(std::size_t n) {
    board::Board b;
    for (std::size_t i = 0; i < n; ++i) {
        board::Item it;
        it.id = b.next_id++;
        // The name comes from the bytes of the index, so no picture has to exist for the item to
        // name one.
        it.file = board::content_name(
            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(&i), sizeof i), "jpg");
        // Fifty columns, with a 10-unit gap around 200 x 150 items: item 123 lands in column 23,
        // row 2, at (4830, 320). The row relies on integer division.
        it.pos = {float(i % 50) * 210.0f, float(i / 50) * 160.0f};
        it.size = {200.0f, 150.0f};
        it.tags = {"pose", "lighting"};
        it.caption = "reference " + std::to_string(i);
        // Every seventh item, starting with item 0, carries a pen stroke; that is 286 of 2000.
        if (i % 7 == 0) it.marks.push_back({board::MarkShape::Pen, {{0.1f, 0.1f}, {0.2f, 0.3f}, {0.4f, 0.35f}}, 2});
        b.items.push_back(std::move(it));
    }
    return b;
}

void BM_SaveBoard2000(benchmark::State& state) {
    Scratch dir;
    auto store = board::Store::open(dir.path / "board");
    if (!store) throw std::runtime_error(store.error());
    const board::Board b = big_board(2000);
    for (auto _ : state) {
        auto s = store->save(b);
        if (!s) state.SkipWithError(s.error().c_str());
    }
    // Read after the loop, since board.json has to have been saved before its size can be asked
    // for.
    state.SetLabel(std::to_string(fs::file_size(dir.path / "board" / "board.json")) + " bytes");
}
BENCHMARK(BM_SaveBoard2000)->Unit(benchmark::kMillisecond);

void BM_Import200Pictures5MB(benchmark::State& state) {
    std::vector<std::uint8_t> bytes(5 << 20);
    std::mt19937_64 rng(7);
    // The fixed seed gives every run the same bytes.
    for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
    Scratch dir;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A new folder per round is needed because each round imports the same 200 pictures; in a
        // shared folder, later rounds would find them already stored.
        auto store = board::Store::open(dir.path / std::to_string(round++));
        if (!store) throw std::runtime_error(store.error());
        state.ResumeTiming();
        for (std::uint32_t i = 0; i < 200; ++i) {
            std::memcpy(bytes.data(), &i, sizeof i);  // a different picture each time
            auto r = store->import(bytes, "jpg");
            if (!r) state.SkipWithError(r.error().c_str());
        }
    }
    // One round is 200 x 5 MiB, or 1000 MiB, which is also why the number of rounds is fixed
    // below.
    state.SetBytesProcessed(state.iterations() * 200 * std::int64_t(bytes.size()));
}
BENCHMARK(BM_Import200Pictures5MB)->Unit(benchmark::kMillisecond)->Iterations(3);

// The first import, outside the timing, puts the picture in place, so the timed calls all meet
// content the store already has.
void BM_ImportAlreadyStored5MB(benchmark::State& state) {
    Scratch dir;
    auto store = board::Store::open(dir.path / "board");
    std::vector<std::uint8_t> bytes(5 << 20, 0x5a);
    (void)store->import(bytes, "jpg");
    for (auto _ : state) benchmark::DoNotOptimize(store->import(bytes, "jpg"));
}
BENCHMARK(BM_ImportAlreadyStored5MB)->Unit(benchmark::kMillisecond);

void BM_GarbageCollection2000(benchmark::State& state) {
    Scratch dir;
    auto store = board::Store::open(dir.path / "board");
    const board::Board b = big_board(2000);
    (void)store->save(b);
    // One-byte files under the names the board uses: the pass has 2000 directory entries to
    // consider, and none of them is an orphan.
    for (const auto& item : b.items) std::ofstream(dir.path / "board" / "images" / item.file) << "x";
    for (auto _ : state) store->collect_garbage(b);
}
BENCHMARK(BM_GarbageCollection2000)->Unit(benchmark::kMillisecond);

// ---- the longest frame of a big board's save and load ----------------------------------------

using Ms = std::chrono::duration<double, std::milli>;
using Steady = std::chrono::steady_clock;

// The whole save at once on one thread: what a frame cost when it saved by itself.
double save_floor_ms(const fs::path& root, const board::Board& b) {
    const auto start = Steady::now();
    auto doc = board::write_document(b);
    if (!doc) throw std::runtime_error(doc.error());
    // Besides being timed, this leaves the board on disk under root. Both callers depend on that,
    // as the application they start afterwards loads it from there.
    auto s = board::Store::write(root, [] { return std::chrono::system_clock::now(); }, *doc);
    if (!s) throw std::runtime_error(s.error());
    return Ms(Steady::now() - start).count();
}

// Frames back to back until board_io has finished and `done` holds; the longest of them.
template <class Done>
double longest_frame_until(app::QuillmereApp& a, app::Instant& t, Done done) {
    double longest = 0.0;
    app::Input in;
    in.canvas = {0, 0, 1280, 800};
    for (;;) {
        // Sampled before the frame, not after. Work that ends during a frame may only be picked up
        // by the next one, so the loop runs and times one more frame before it can return.
        const bool finished = a.board_io.idle();
        const auto start = Steady::now();
        (void)a.frame(in, t, nullptr, nullptr);
        longest = std::max(longest, Ms(Steady::now() - start).count());
        // Simulated time moves 16 ms per frame however long the frame really took. The caller's t
        // is advanced, so a later call carries on from there.
        t += std::chrono::milliseconds(16);
        if (finished && done()) return longest;
        // Gives the background work real time to progress; the pause lies outside the measured
        // span.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void report(benchmark::State& state, double longest, double floor, const char* what) {
    state.counters["longest_frame_ms"] = longest;
    state.counters["floor_ms"] = floor;
    // Below 1, no frame took as long as the whole save at once: 8 ms against a floor of 400 ms
    // gives 0.02.
    state.counters["ratio"] = longest / floor;
    state.SetLabel(what);
}

void BM_Save200kNotesLongestFrame(benchmark::State& state) {
    Scratch dir;
    const fs::path root = dir.path / "board";
    auto store = board::Store::open(root);
    if (!store) throw std::runtime_error(store.error());
    const board::Board b = big_notes(200000);
    const double floor = save_floor_ms(root, b);
    auto start = Steady::now();
    benchmark::DoNotOptimize(board::write_document(b));
    state.counters["serialise_ms"] = Ms(Steady::now() - start).count();
    start = Steady::now();
    // A copy of the whole board is timed separately from serialising it, so the two costs can be
    // compared with the longest frame.
    board::Board copy = b;
    benchmark::DoNotOptimize(copy);
    state.counters["copy_ms"] = Ms(Steady::now() - start).count();
    app::Instant t = app::Clock::now();
    app::QuillmereApp a(std::move(store).value(), t, {}, true);
    a.board_io.wait_idle();
    double longest = 0.0;
    for (auto _ : state) {
        // This only drains the load, and its result is overwritten below. It must come first,
        // because items[0] exists only once the board has arrived.
        longest = longest_frame_until(a, t, [&] { return !a.session.loading; });
        a.session.board.items[0].caption = "changed " + std::to_string(t.time_since_epoch().count());
        a.mark_dirty();
        // A second passes for the application after the edit without any real waiting.
        t += std::chrono::seconds(1);
        longest = longest_frame_until(a, t, [&] { return !a.session.dirty_since; });
    }
    report(state, longest, floor, (std::to_string(fs::file_size(root / "board.json") >> 20) + " MiB").c_str());
}
// The printed time also includes taking in the loaded board, so the counters are the figures to
// read.
BENCHMARK(BM_Save200kNotesLongestFrame)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Load200kNotesLongestFrame(benchmark::State& state) {
    Scratch dir;
    const fs::path root = dir.path / "board";
    if (auto made = board::Store::open(root); !made) throw std::runtime_error(made.error());
    const board::Board b = big_notes(200000);
    const double floor = save_floor_ms(root, b);
    double longest = 0.0, whole_load = 0.0;
    for (auto _ : state) {
        auto store = board::Store::open(root);
        if (!store) throw std::runtime_error(store.error());
        auto whole = Steady::now();
        (void)board::Store(*store).load();
        whole_load = Ms(Steady::now() - whole).count();
        app::Instant t = app::Clock::now();
        // building the application is the first thing the window waits for
        const auto start = Steady::now();
        app::QuillmereApp a(std::move(store).value(), t, {}, true);
        longest = Ms(Steady::now() - start).count();
        // There is no wait_idle before this, unlike in the save benchmark: the frames that run
        // during loading are the ones being measured.
        longest = std::max(longest, longest_frame_until(a, t, [&] { return !a.session.loading; }));
        if (a.session.board.items.size() != b.items.size()) state.SkipWithError("the board did not load whole");
    }
    state.counters["load_on_the_frame_ms"] = whole_load;
    // The ratio here is still against the save floor; the time of a whole load is reported only in
    // its own counter.
    report(state, longest, floor, "longest frame while loading");
}
BENCHMARK(BM_Load200kNotesLongestFrame)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
BENCHMARK_MAIN();
