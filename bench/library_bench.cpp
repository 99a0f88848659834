// The similar-picture search.
//   warm_search: one search over 10 boards of 500 pictures each, every signature already in the
//     boards' caches (the usual case); the goal is under 50 ms.
//   cold_signatures: the signatures of a board of 1,000 photos of 4000 x 3000 with no cache, on
//     the job pool. Reports wall time and the process's CPU time; CPU / wall near the core count
//     shows that every core works. The photos are hard links of one JPEG, so the disk holds one.
#include "scratch.hpp"

#include "board/document.hpp"
#include "board/store.hpp"
#include "image/codec.hpp"
#include "jobs/pool.hpp"
#include "library/library.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <fstream>
#include <random>

namespace {

namespace fs = std::filesystem;

void write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

std::string key_of(int board, int picture) {
    char name[32];
    std::snprintf(name, sizeof name, "%08x%08x.jpg", board, picture);
    return name;
}

// A board folder whose board.json names `keys` as pictures.
void make_board(const fs::path& dir, const std::vector<std::string>& keys) {
    board::Board b;
    for (const auto& k : keys) {
        board::Item i;
        i.id = b.next_id++;
        i.file = k;
        i.size = {100, 100};
        i.kind = board::Kind::Image{};
        b.items.push_back(i);
    }
    fs::create_directories(dir / "images");
    write(dir / "board.json", board::write_document(b).value());
}

library::Signature random_signature(std::mt19937& rng) {
    library::Signature s;
    for (std::size_t i = 0; i < library::grid_cells; ++i) s.values.push_back(std::uint8_t(rng() % 101));
    float left = 1.0f;
    for (std::size_t i = 0; i < library::palette_size; ++i) {
        const float share = i + 1 == library::palette_size ? left : left * 0.5f;
        left -= share;
        s.palette.push_back({{std::uint8_t(rng()), std::uint8_t(rng()), std::uint8_t(rng())}, share});
    }
    return s;
}

double process_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void warm_search(benchmark::State& state) {
    bench::Scratch scratch;
    std::mt19937 rng(11);
    std::vector<fs::path> boards;
    for (int b = 0; b < 10; ++b) {
        const fs::path dir = scratch.path / ("board" + std::to_string(b));
        std::vector<std::string> keys;
        library::SignatureMap cache;
        for (int p = 0; p < 500; ++p) {
            keys.push_back(key_of(b, p));
            cache[keys.back()] = random_signature(rng);
        }
        make_board(dir, keys);
        write(dir / "signatures.json", library::write_signatures(cache));
        boards.push_back(dir);
    }
    jobs::Pool pool;
    std::size_t matches = 0;
    const double cpu0 = process_cpu_seconds();
    for (auto _ : state) {
        auto found = library::find_similar(boards, key_of(0, 0), &pool);
        if (!found) state.SkipWithError(found.error().c_str());
        matches = found ? found->matches.size() : 0;
    }
    // CPU time of every thread of the process per search: the work to be shared by the cores
    state.counters["process_cpu_ms"] = (process_cpu_seconds() - cpu0) * 1000.0 / double(state.iterations());
    state.counters["matches"] = double(matches);
}

// A photo-like 4000 x 3000 picture as a JPEG of quality 90.
std::vector<std::uint8_t> photo() {
    image::Image img(4000, 3000);
    std::mt19937 rng(5);
    for (std::uint32_t y = 0; y < img.height; ++y)
        for (std::uint32_t x = 0; x < img.width; ++x) {
            auto* p = img.px(x, y);
            const int grain = int(rng() % 13) - 6;
            p[0] = std::uint8_t(std::clamp(int(x * 255 / 4000) + grain, 0, 255));
            p[1] = std::uint8_t(std::clamp(int(y * 255 / 3000) + grain, 0, 255));
            p[2] = std::uint8_t(std::clamp(int(128 + 90 * std::sin(x * 0.004) * std::cos(y * 0.005)), 0, 255));
            p[3] = 255;
        }
    return image::encode_jpeg(img, 90).value();
}

void cold_signatures(benchmark::State& state) {
    bench::Scratch scratch;
    const fs::path dir = scratch.path / "photos";
    const int count = int(state.range(0));
    std::vector<std::string> keys;
    fs::create_directories(dir / "images");
    const auto jpeg = photo();
    const fs::path original = dir / "original.jpg";
    std::ofstream(original, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
    for (int p = 0; p < count; ++p) {
        keys.push_back(key_of(0, p));
        fs::create_hard_link(original, dir / "images" / keys.back());
    }
    make_board(dir, keys);
    jobs::Pool pool;
    double wall = 0.0, cpu = 0.0;
    std::size_t made = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(dir / "signatures.json");
        state.ResumeTiming();
        const double cpu0 = process_cpu_seconds();
        const auto t0 = std::chrono::steady_clock::now();
        made = library::board_signatures(dir, &pool).size();
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        cpu += process_cpu_seconds() - cpu0;
    }
    const double n = double(state.iterations());
    state.counters["wall_s"] = wall / n;
    state.counters["cpu_s"] = cpu / n;
    state.counters["cores_busy"] = cpu / wall;
    state.counters["signatures"] = double(made);
    state.counters["pool"] = double(pool.size() + 1);
}

}  // namespace

BENCHMARK(warm_search)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(cold_signatures)->Arg(1000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

BENCHMARK_MAIN();
