// Sorting a selection of twelve 4000 x 3000 photos by lightness: with a cold texture cache every
// picture is decoded from its file, with a warm one every picture is measured from its sampling
// copy; each until the arrangement is applied. Then 200 cold photos through the window's frames:
// the longest frame meanwhile and the whole sort, against the floor of measuring the same photos
// on the same cores with nothing else around (read, reduced decode, look).
#include "scratch.hpp"
#include "app/core/app.hpp"
#include "image/codec.hpp"

#include <benchmark/benchmark.h>

#include "app/canvas/organize.hpp"
#include "jobs/pool.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

using bench::Scratch;

namespace {

constexpr int photos = 12;

// Photo-like content: smooth colour fields with fine noise, a different colour cast per photo.
image::Image photo(int n) {
    const std::uint32_t w = 4000, h = 3000;
    image::Image img(w, h);
    std::uint32_t seed = 12345u + std::uint32_t(n);
    const double cast = n * 0.5;
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = int(seed >> 27) - 16;
            std::uint8_t* p = img.px(x, y);
            p[0] = std::uint8_t(std::clamp(int(128 + 120 * std::sin(cast + x * 0.002)) + noise, 0, 255));
            p[1] = std::uint8_t(std::clamp(int(128 + 100 * std::sin(x * 0.003 + y * 0.002 - cast)) + noise, 0, 255));
            p[2] = std::uint8_t(std::clamp(int(20.0 * n + 30.0 * y / h) - noise, 0, 255));
            p[3] = 255;
        }
    return img;
}

std::string name(int n) { return "photo" + std::to_string(n) + ".jpg"; }

// The JPEG files, encoded once for every benchmark.
const std::vector<std::uint8_t>& jpeg(int n) {
    static std::vector<std::uint8_t> files[photos];
    if (files[n].empty()) {
        auto bytes = image::encode_jpeg(photo(n), 90);
        if (!bytes) throw std::runtime_error(bytes.error());
        files[n] = std::move(bytes).value();
    }
    return files[n];
}

// `count` photos as pictures on a fresh board (nothing decoded yet); past the twelve made, the
// files repeat their content under other names.
std::unique_ptr<app::QuillmereApp> board_of_photos(const Scratch& s, int count) {
    auto store = board::Store::open(s.path / "board");
    if (!store) throw std::runtime_error(store.error());
    fs::create_directories(s.path / "board" / "images");
    for (int n = 0; n < count; ++n) {
        const auto& bytes = jpeg(n % photos);
        std::ofstream(s.path / "board" / "images" / name(n), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    auto a = std::make_unique<app::QuillmereApp>(std::move(store).value(), app::Clock::now());
    a->session.board.items.resize(std::size_t(count));  // filled in place: GCC 12 misreads moves of the kind variant
    for (int n = 0; n < count; ++n) {
        board::Item& it = a->session.board.items[std::size_t(n)];
        it.id = a->session.board.next_id++;
        it.kind.value.emplace<board::Kind::Image>();
        it.file = name(n);
        it.pos = {float(n) * 420.0f, 0.0f};
        it.size = {400.0f, 300.0f};
    }
    return a;
}

// Frames until the sort has applied; returns the longest one.
double frames_until_sorted(app::QuillmereApp& a) {
    app::Input in;
    in.canvas = {0, 0, 1280, 800};
    double longest = 0;
    while (a.canvas.sorting.pending) {
        const auto t0 = std::chrono::steady_clock::now();
        a.frame(in, app::Clock::now(), nullptr, nullptr);
        longest = std::max(longest, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        if (a.canvas.sorting.pending) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return longest;
}

void BM_SortTwelvePhotosColdCache(benchmark::State& state) {
    Scratch s;
    auto a = board_of_photos(s, photos);
    for (auto _ : state) {
        a->sort_selection(app::SortBy::Lightness);
        frames_until_sorted(*a);
        benchmark::DoNotOptimize(a->session.board.items.data());
    }
}
BENCHMARK(BM_SortTwelvePhotosColdCache)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SortTwelvePhotosFromSamplingCopies(benchmark::State& state) {
    Scratch s;
    auto a = board_of_photos(s, photos);
    for (int n = 0; n < photos; ++n) {
        auto copy = image::decode_file(s.path / "board" / "images" / name(n));
        a->caches.textures.samples[name(n)] = image::reduce_to_fit(*copy, image::kSampleSide);
    }
    for (auto _ : state) {
        a->sort_selection(app::SortBy::Lightness);
        frames_until_sorted(*a);
        benchmark::DoNotOptimize(a->session.board.items.data());
    }
}
BENCHMARK(BM_SortTwelvePhotosFromSamplingCopies)->Unit(benchmark::kMillisecond)->UseRealTime();

// 200 photos. Cold: none decoded yet (the page cache is dropped for none of them, so "cold" is
// the texture cache only). Warm: every one has its sampling copy, which the command copies for
// the jobs. The floor measures the same files the way the sort's jobs do, on a pool of the same
// size, with the window out of the way.
void sort_200(benchmark::State& state, bool warm) {
    constexpr int many = 200;
    Scratch s;
    auto a = board_of_photos(s, many);
    std::vector<image::Image> copies;
    if (warm)
        for (int n = 0; n < photos; ++n)
            copies.push_back(image::reduce_to_fit(*image::decode_file(s.path / "board" / "images" / name(n)), image::kSampleSide));
    double longest = 0, total = 0, first = 0;
    for (auto _ : state) {
        a->caches.textures.samples.clear();
        if (warm)
            for (int n = 0; n < many; ++n) a->caches.textures.samples[name(n)] = copies[std::size_t(n % photos)];
        const auto t0 = std::chrono::steady_clock::now();
        a->sort_selection(app::SortBy::Lightness);
        const double command = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        first = std::max(first, command);
        longest = std::max({longest, command, frames_until_sorted(*a)});
        const double whole = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        total += whole;
        state.SetIterationTime(whole);
        // saved outside the measure: the autosave's write is no part of sorting
        (void)a->save_now();
    }
    jobs::Pool pool;
    const auto t0 = std::chrono::steady_clock::now();
    pool.run_all(many, [&](std::size_t n) {
        benchmark::DoNotOptimize(app::sorting::measure_file(s.path / "board" / "images" / name(int(n))));
    });
    const double floor = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double n = double(state.iterations());
    state.counters["sort_s"] = total / n;
    state.counters["command_ms"] = first * 1e3;
    state.counters["longest_frame_ms"] = longest * 1e3;
    state.counters["floor_200_measures_s"] = floor;
    state.counters["sort_vs_floor"] = total / n / floor;
    state.counters["longest_frame_vs_floor"] = longest / floor;
}

void BM_Sort200PhotosThroughFrames(benchmark::State& state) { sort_200(state, false); }
void BM_Sort200PhotosFromSamplingCopiesThroughFrames(benchmark::State& state) { sort_200(state, true); }
BENCHMARK(BM_Sort200PhotosThroughFrames)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(2);
BENCHMARK(BM_Sort200PhotosFromSamplingCopiesThroughFrames)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
