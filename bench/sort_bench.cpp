// Sorting a selection of twelve 4000 x 3000 photos by lightness: with a cold texture cache every
// picture is decoded from its file, with a warm one every picture is measured from its sampling
// copy. The command is synchronous, so this is how long the window stands still.
#include "scratch.hpp"
#include "app/core/app.hpp"
#include "image/codec.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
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

// The twelve photos as selected pictures on a fresh board (nothing decoded yet).
std::unique_ptr<app::QuillmereApp> board_of_photos(const Scratch& s) {
    auto store = board::Store::open(s.path / "board");
    if (!store) throw std::runtime_error(store.error());
    fs::create_directories(s.path / "board" / "images");
    for (int n = 0; n < photos; ++n) {
        const auto& bytes = jpeg(n);
        std::ofstream(s.path / "board" / "images" / name(n), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    auto a = std::make_unique<app::QuillmereApp>(std::move(store).value(), app::Clock::now());
    a->session.board.items.resize(photos);  // filled in place: GCC 12 misreads moves of the kind variant
    for (int n = 0; n < photos; ++n) {
        board::Item& it = a->session.board.items[std::size_t(n)];
        it.id = a->session.board.next_id++;
        it.kind.value.emplace<board::Kind::Image>();
        it.file = name(n);
        it.pos = {float(n) * 420.0f, 0.0f};
        it.size = {400.0f, 300.0f};
    }
    return a;
}

void BM_SortTwelvePhotosColdCache(benchmark::State& state) {
    Scratch s;
    auto a = board_of_photos(s);
    for (auto _ : state) {
        a->sort_selection(app::SortBy::Lightness);
        benchmark::DoNotOptimize(a->session.board.items.data());
    }
}
BENCHMARK(BM_SortTwelvePhotosColdCache)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SortTwelvePhotosFromSamplingCopies(benchmark::State& state) {
    Scratch s;
    auto a = board_of_photos(s);
    for (int n = 0; n < photos; ++n) {
        auto copy = image::decode_file(s.path / "board" / "images" / name(n));
        a->caches.textures.samples[name(n)] = image::reduce_to_fit(*copy, image::kSampleSide);
    }
    for (auto _ : state) {
        a->sort_selection(app::SortBy::Lightness);
        benchmark::DoNotOptimize(a->session.board.items.data());
    }
}
BENCHMARK(BM_SortTwelvePhotosFromSamplingCopies)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
