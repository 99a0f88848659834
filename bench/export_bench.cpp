// The PNG export's encoder alone against one libpng pass over the same pixels (the goal: 1.0 x);
// then the PNG export of a board of 200 photos (4000 x 3000 JPEG) at the 8192-pixel cap, beside the
// floor: decoding those pictures and libpng encoding a picture of the result's size. Peak
// memory is the process's high-water mark: run each benchmark alone (--benchmark_filter) to
// read it for that one; "peak_above_result_MiB" subtracts the result buffer.
// Last, a contact sheet of the same 200 photos beside its floor, measured in the same run: the
// 200 pictures read and decoded at the DCT scale the sheet's raster box needs, on the same pool.
// The sheet also fits, encodes and writes them, and syncs the file: on a busy disk that last step
// alone varies by a second.
#include "contact/sheet.hpp"
#include "export/render.hpp"
#include "image/codec.hpp"
#include "jobs/pool.hpp"
#include "scratch.hpp"
#include "util/files.hpp"

#include <benchmark/benchmark.h>
#include <png.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <random>
#include <span>
#include <stdexcept>

namespace {

constexpr int photos = 200, distinct = 8;

double peak_mib() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// A photo-like 4000 x 3000 JPEG: gradients, edges and grain, so the decoder does real work.
std::vector<std::uint8_t> photo(int seed) {
    image::Image img(4000, 3000);
    std::mt19937 rng(static_cast<unsigned>(seed));
    std::uniform_int_distribution<int> grain(-12, 12);
    for (std::uint32_t y = 0; y < img.height; ++y)
        for (std::uint32_t x = 0; x < img.width; ++x) {
            std::uint8_t* p = img.px(x, y);
            const float t = std::sin(float(x) * 0.004f + float(seed)) * 0.5f + 0.5f;
            const int edge = ((x / 250 + y / 250 + static_cast<unsigned>(seed)) % 3) * 40;
            p[0] = static_cast<std::uint8_t>(std::clamp(int(t * 180) + edge + grain(rng), 0, 255));
            p[1] = static_cast<std::uint8_t>(std::clamp(int(float(y) / 3000 * 200) + grain(rng), 0, 255));
            p[2] = static_cast<std::uint8_t>(std::clamp(120 + edge / 2 + grain(rng), 0, 255));
            p[3] = 255;
        }
    return image::encode_jpeg(img, 90).value();
}

std::string name_of(int k) {
    std::string name = std::to_string(k);
    name.insert(0, 1, 'p');
    return name.append(".jpg");
}

struct Fixture {
    bench::Scratch scratch;
    std::vector<board::Item> items;
    std::filesystem::path images;
    Fixture() {
        images = scratch.path / "images";
        std::filesystem::create_directories(images);
        for (int k = 0; k < distinct; ++k) {
            const auto bytes = photo(k);
            std::ofstream(images / name_of(k), std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
        // 20 x 10 photos at full size in board units: the 8192 cap scales them to about 1/10.
        for (int i = 0; i < photos; ++i) {
            board::Item it;
            it.id = static_cast<std::uint64_t>(i + 1);
            it.kind = board::Kind::Image{};
            it.file = name_of(i % distinct);
            it.pos = {float(i % 20) * 4100.0f, float(i / 20) * 3100.0f};
            it.size = {4000, 3000};
            items.push_back(std::move(it));
        }
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

const board::Watermark plain{"", board::WatermarkPosition::BottomRight, 0.6f, false};

void BM_ExportBoard(benchmark::State& state) {
    Fixture& f = fixture();
    jobs::Pool pool;
    const double before = peak_mib();
    std::uint64_t result_bytes = 0;
    for (auto _ : state) {
        auto out = exports::export_png(f.images, f.items, plain, f.scratch.path / "out", 0, &pool);
        if (!out) state.SkipWithError(out.error().c_str());
        result_bytes = std::filesystem::file_size(*out);
    }
    const auto frame = exports::frame_of(exports::Font::builtin(), f.items).value();
    const double result_mib = double(frame.width) * frame.height * 4 / (1024.0 * 1024.0);
    state.counters["width"] = frame.width;
    state.counters["height"] = frame.height;
    state.counters["png_MiB"] = double(result_bytes) / (1024.0 * 1024.0);
    state.counters["peak_above_result_MiB"] = peak_mib() - before - result_mib;
}

// The floor: every picture decoded once (on the same pool the export uses) and the result-sized
// picture encoded by libpng.
void BM_Floor(benchmark::State& state) {
    Fixture& f = fixture();
    jobs::Pool pool;
    const auto frame = exports::frame_of(exports::Font::builtin(), f.items).value();
    image::Image result(frame.width, frame.height);
    exports::fill_rect(result, {0, 0, frame.width, frame.height}, exports::background);
    for (auto _ : state) {
        pool.run_all(f.items.size(), [&](std::size_t i) {
            auto pic = image::decode_file(f.images / f.items[i].file);
            benchmark::DoNotOptimize(pic);
        });
        auto png = image::encode_png(result);
        benchmark::DoNotOptimize(png);
    }
}

// The same floor on one thread.
void BM_FloorOneThread(benchmark::State& state) {
    Fixture& f = fixture();
    const auto frame = exports::frame_of(exports::Font::builtin(), f.items).value();
    image::Image result(frame.width, frame.height);
    exports::fill_rect(result, {0, 0, frame.width, frame.height}, exports::background);
    for (auto _ : state) {
        for (const auto& it : f.items) {
            auto pic = image::decode_file(f.images / it.file);
            benchmark::DoNotOptimize(pic);
        }
        auto png = image::encode_png(result);
        benchmark::DoNotOptimize(png);
    }
}

// ---- Encoding the result --------------------------------------------------------------------------
// The export's PNG encoder against its floor, one libpng pass over the same pixels into a buffer
// of the worst-case size; and the encoder the export had before, libpng's simplified API asked
// first for the size (a full compression) and then for the bytes.

const image::Image& export_result() {
    static const image::Image img = [] {
        // a quarter of an 8192 x 5218 export in each direction: photos scaled down, with grain
        image::Image out(2048, 1305);
        std::mt19937 rng(7);
        std::uniform_int_distribution<int> grain(-10, 10);
        for (std::uint32_t y = 0; y < out.height; ++y)
            for (std::uint32_t x = 0; x < out.width; ++x) {
                std::uint8_t* p = out.px(x, y);
                const int edge = int((x / 200 + y / 150) % 3) * 50;
                p[0] = std::uint8_t(std::clamp(int(x * 255 / out.width) + edge + grain(rng), 0, 255));
                p[1] = std::uint8_t(std::clamp(int(y * 200 / out.height) + grain(rng), 0, 255));
                p[2] = std::uint8_t(std::clamp(100 + edge + grain(rng), 0, 255));
                p[3] = 255;
            }
        return out;
    }();
    return img;
}

void BM_EncodePng(benchmark::State& state) {
    const image::Image& img = export_result();
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto png = image::encode_png(img);
        if (!png) state.SkipWithError(png.error().c_str());
        bytes = png ? png->size() : 0;
    }
    state.counters["png_MB"] = double(bytes) / 1e6;
}

png_image png_header(const image::Image& img) {
    png_image pi{};
    pi.version = PNG_IMAGE_VERSION;
    pi.width = img.width;
    pi.height = img.height;
    pi.format = PNG_FORMAT_RGBA;
    return pi;
}

void BM_EncodePngFloor(benchmark::State& state) {
    const image::Image& img = export_result();
    png_image pi = png_header(img);
    std::vector<std::uint8_t> out(PNG_IMAGE_PNG_SIZE_MAX(pi));
    for (auto _ : state) {
        png_alloc_size_t size = out.size();
        if (!png_image_write_to_memory(&pi, out.data(), &size, 0, img.pixels.data(), 0, nullptr))
            state.SkipWithError(pi.message);
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_EncodePngTwoPassesBefore(benchmark::State& state) {
    const image::Image& img = export_result();
    for (auto _ : state) {
        png_image pi = png_header(img);
        png_alloc_size_t size = 0;
        if (!png_image_write_to_memory(&pi, nullptr, &size, 0, img.pixels.data(), 0, nullptr))
            state.SkipWithError(pi.message);
        std::vector<std::uint8_t> out(size);
        if (!png_image_write_to_memory(&pi, out.data(), &size, 0, img.pixels.data(), 0, nullptr))
            state.SkipWithError(pi.message);
        benchmark::DoNotOptimize(out.data());
    }
}

// ---- Contact sheet ----------------------------------------------------------------------------------

double seconds_of(const auto& fn) {
    const auto start = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The floor: each picture read and decoded at the smallest DCT scale that still covers its fit
// into the raster box, on the pool, with nothing else done to it.
void reduced_decodes(const Fixture& f, const contact::Layout& l, jobs::Pool& pool) {
    pool.run_all(f.items.size(), [&](std::size_t i) {
        const auto bytes = util::read_file(f.images / f.items[i].file).value();
        const std::span data(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        const auto size = image::probe(data).value();
        const image::Size fit = image::fit_size(size.width, size.height, l.raster_width, l.raster_height);
        auto pic = image::decode_covering(data, std::max(fit.width, fit.height), image::Limits{.strict = true});
        if (!pic) throw std::runtime_error(pic.error());
        benchmark::DoNotOptimize(pic);
    });
}

// Sheet and floor alternate in each iteration, so both see the same machine; "ratio" is sheet / floor.
void BM_ContactSheet(benchmark::State& state) {
    Fixture& f = fixture();
    jobs::Pool pool;
    const contact::Layout l = contact::layout(contact::Paper::A4, 3);
    double sheet = 0, floor = 0;
    for (auto _ : state) {
        const double s = seconds_of([&] {
            auto pages = contact::save(f.images, f.items, "Bench", "2026-12-17", 3, contact::Paper::A4,
                                       f.scratch.path / "sheet.pdf", &pool);
            if (!pages) state.SkipWithError(pages.error().c_str());
        });
        const double fl = seconds_of([&] { reduced_decodes(f, l, pool); });
        state.SetIterationTime(s);
        sheet += s;
        floor += fl;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["sheet_s"] = sheet / n;
    state.counters["floor_s"] = floor / n;
    state.counters["ratio"] = sheet / floor;
    state.counters["raster_w"] = l.raster_width;
    state.counters["threads"] = static_cast<double>(pool.size());
}

BENCHMARK(BM_EncodePng)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_EncodePngFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_EncodePngTwoPassesBefore)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_ExportBoard)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Floor)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_FloorOneThread)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ContactSheet)->Unit(benchmark::kSecond)->Iterations(3)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
