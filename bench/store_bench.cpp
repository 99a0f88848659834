// Board storage costs on the frame loop and on import: the autosave of a large board (document
// written, flushed, renamed) and importing many large pictures (hash, write, flush, rename).
#include "scratch.hpp"
#include "board/store.hpp"
#include "boardfile/boardfile.hpp"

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

board::Board big_board(std::size_t n) {
    board::Board b;
    for (std::size_t i = 0; i < n; ++i) {
        board::Item it;
        it.id = b.next_id++;
        it.file = board::content_name(
            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(&i), sizeof i), "jpg");
        it.pos = {float(i % 50) * 210.0f, float(i / 50) * 160.0f};
        it.size = {200.0f, 150.0f};
        it.tags = {"pose", "lighting"};
        it.caption = "reference " + std::to_string(i);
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
    state.SetLabel(std::to_string(fs::file_size(dir.path / "board" / "board.json")) + " bytes");
}
BENCHMARK(BM_SaveBoard2000)->Unit(benchmark::kMillisecond);

void BM_Import200Pictures5MB(benchmark::State& state) {
    std::vector<std::uint8_t> bytes(5 << 20);
    std::mt19937_64 rng(7);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
    Scratch dir;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto store = board::Store::open(dir.path / std::to_string(round++));
        if (!store) throw std::runtime_error(store.error());
        state.ResumeTiming();
        for (std::uint32_t i = 0; i < 200; ++i) {
            std::memcpy(bytes.data(), &i, sizeof i);  // a different picture each time
            auto r = store->import(bytes, "jpg");
            if (!r) state.SkipWithError(r.error().c_str());
        }
    }
    state.SetBytesProcessed(state.iterations() * 200 * std::int64_t(bytes.size()));
}
BENCHMARK(BM_Import200Pictures5MB)->Unit(benchmark::kMillisecond)->Iterations(3);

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
    for (const auto& item : b.items) std::ofstream(dir.path / "board" / "images" / item.file) << "x";
    for (auto _ : state) store->collect_garbage(b);
}
BENCHMARK(BM_GarbageCollection2000)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
