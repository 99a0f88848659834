// Reading and writing a 10,000-item board, beside nlohmann-json's DOM parse and dump of the
// same bytes (the floor a straightforward implementation would pay).
#include "board/document.hpp"

#include "big_notes.hpp"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <random>

namespace {

// Times writing and reading a board of 10,000 mixed items, and parsing and dumping the same JSON
// with nlohmann-json for comparison. One builder makes the board from a fixed seed, and its
// written form is kept as a single shared string that the read, parse and dump timings take as
// input. Setup stays outside the timed loops. A last timing writes 200,000 long notes instead,
// where text dominates.
board::Board big_board() {
    using namespace board;
    // The fixed seed makes each call yield the same board, so the order of the draws below
    // matters: adding or moving one changes the items after it.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(-20000.0f, 20000.0f), frac(0.0f, 1.0f);
    Board b;
    for (std::uint64_t id = 0; id < 10000; ++id) {
        Item it;
        it.id = id;
        it.pos = {pos(rng), pos(rng)};
        it.size = {200.0f + frac(rng) * 300.0f, 150.0f + frac(rng) * 200.0f};
        it.tags = {"reference", "tag " + std::to_string(id % 37)};
        it.caption = id % 3 == 0 ? "Study of light on fabric, morning " + std::to_string(id) : "";
        // Ids 0 to 2 of each eight are pictures and keep the item's default kind, 3,750 of the
        // 10,000; the other five kinds get 1,250 each. Id 13 gives 13 % 8 = 5, a frame.
        switch (id % 8) {
        case 0:
        case 1:
        case 2:
            it.file = "0f3a9c5e7b1d2f4a6c8e0b1d3f5a7c9e0b2d4f6a8c0e2b4d6f8a0c2e4b6d8f0a.jpg";
            it.crop = {frac(rng) * 0.2f, frac(rng) * 0.2f, 0.8f + frac(rng) * 0.2f, 0.8f + frac(rng) * 0.2f};
            it.marks = {Mark{MarkShape::Pen, {{frac(rng), frac(rng)}, {frac(rng), frac(rng)}, {frac(rng), frac(rng)}}, 2}};
            break;
        case 3: it.kind = Kind::Note{"Remember the warm shadows under the brim", 2}; break;
        case 4: it.kind = Kind::Palette{{{12, 40, 200}, {250, 240, 10}, {90, 90, 90}}}; break;
        case 5: it.kind = Kind::Frame{"Hands and feet"}; break;
        case 6: it.kind = Kind::Link{"https://example.org/gallery/item/" + std::to_string(id), "A gallery page"}; break;
        default: it.kind = Kind::Drawing{Mark{MarkShape::Arrow, {{0.1f, 0.1f}, {0.9f, 0.8f}}, 1}};
        }
        b.items.push_back(std::move(it));
    }
    // Ids 0 to 9999 were given out by hand, so the counter has to be moved past them.
    b.next_id = 10000;
    return b;
}

const std::string& document() {
    // Built on the first call and reused afterwards.
    static const std::string doc = *board::write_document(big_board());
    return doc;
}

void BM_Write(benchmark::State& state) {
    const board::Board b = big_board();
    for (auto _ : state) {
        auto doc = board::write_document(b);
        benchmark::DoNotOptimize(doc);
    }
    // The first call to document() may build its board here, after the loop, so that cost is not
    // timed.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * document().size()));
}

void BM_Read(benchmark::State& state) {
    const std::string& doc = document();
    for (auto _ : state) {
        auto b = board::read_document(doc);
        benchmark::DoNotOptimize(b);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}

void BM_NlohmannParse(benchmark::State& state) {
    const std::string& doc = document();
    for (auto _ : state) {
        auto j = nlohmann::json::parse(doc);
        benchmark::DoNotOptimize(j);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}

void BM_NlohmannDump(benchmark::State& state) {
    // Parsed before the loop, so only the dump is timed.
    const auto j = nlohmann::json::parse(document());
    for (auto _ : state) {
        auto s = j.dump(2);
        benchmark::DoNotOptimize(s);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * document().size()));
}

// The document of a board of long notes is mostly text: written on the frame, so it must be fast.
void BM_Write200kNotes(benchmark::State& state) {
    const board::Board b = big_notes(200000);
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto doc = board::write_document(b);
        // A failed write counts as 0 bytes, which shows as a zero rate.
        bytes = doc ? doc->size() : 0;
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

BENCHMARK(BM_Write)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write200kNotes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannDump)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
