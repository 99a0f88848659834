// The texture path (decode, <=4096 texture, <=1024 sampling copy) against a plain full
// libjpeg-turbo decode of the same file, which is what a naive program pays per dropped photo.
// Goal: the JPEG texture path within 1.2 x the plain decode into a reused buffer at 24 MP, and
// within 1.0 x at 48 MP. Run with --benchmark_repetitions to see the spread on a busy machine.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <turbojpeg.h>
#include <webp/encode.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <stdexcept>
#include <vector>

#include "image/codec.hpp"
#include "image/internal.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Photo-like content: smooth colour fields with fine noise, so entropy decoding has real work.
image::Image photo(std::uint32_t w, std::uint32_t h) {
    image::Image img(w, h);
    std::uint32_t seed = 12345;
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = int(seed >> 28) - 8;
            std::uint8_t* p = img.px(x, y);
            p[0] = std::uint8_t(std::clamp(int(255.0 * x / w) + noise, 0, 255));
            p[1] = std::uint8_t(std::clamp(int(128 + 100 * std::sin(x * 0.003 + y * 0.002)) + noise, 0, 255));
            p[2] = std::uint8_t(std::clamp(int(255.0 * y / h) - noise, 0, 255));
            p[3] = 255;
        }
    return img;
}

enum Kind { Jpeg, Png, WebP };

const Bytes& file(Kind kind, std::uint32_t w, std::uint32_t h) {
    static std::map<std::tuple<Kind, std::uint32_t, std::uint32_t>, Bytes> cache;
    auto key = std::tuple(kind, w, h);
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    const image::Image img = photo(w, h);
    Bytes bytes;
    if (kind == Jpeg) {
        bytes = *image::encode_jpeg(img, 90);
    } else if (kind == Png) {
        bytes = *image::encode_png(img);
    } else {
        std::uint8_t* out = nullptr;
        const std::size_t n = WebPEncodeRGBA(img.pixels.data(), int(w), int(h), int(w) * 4, 85, &out);
        bytes.assign(out, out + n);
        WebPFree(out);
    }
    return cache.emplace(key, std::move(bytes)).first->second;
}

// CPU time of every thread of the process, in ms: on a busy machine the wall times of a one-thread
// decode and of the texture path (which resamples on other cores) are not comparable, the work is.
double process_cpu_ms() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(u.ru_utime) + ms(u.ru_stime);
}

// Sets the all_threads_cpu_ms counter from the time taken since `start`.
void count_cpu(benchmark::State& state, double start) {
    state.counters["all_threads_cpu_ms"] = (process_cpu_ms() - start) / double(state.iterations());
}

void full_jpeg_decode(benchmark::State& state) {
    const auto w = std::uint32_t(state.range(0)), h = std::uint32_t(state.range(1));
    const Bytes& bytes = file(Jpeg, w, h);
    std::unique_ptr<void, int (*)(tjhandle)> tj(tjInitDecompress(), tjDestroy);
    std::vector<std::uint8_t> out(std::size_t(w) * h * 4);
    const double cpu = process_cpu_ms();
    for (auto _ : state) {
        if (tjDecompress2(tj.get(), bytes.data(), bytes.size(), out.data(), int(w), 0, int(h), TJPF_RGBA, 0) != 0)
            state.SkipWithError(tjGetErrorStr2(tj.get()));
        benchmark::DoNotOptimize(out.data());
    }
    count_cpu(state, cpu);
    state.counters["MB"] = double(bytes.size()) / 1e6;
}

// The same with a new buffer per picture, as a program decoding many different photos pays it.
void full_jpeg_decode_new_buffer(benchmark::State& state) {
    const auto w = std::uint32_t(state.range(0)), h = std::uint32_t(state.range(1));
    const Bytes& bytes = file(Jpeg, w, h);
    std::unique_ptr<void, int (*)(tjhandle)> tj(tjInitDecompress(), tjDestroy);
    for (auto _ : state) {
        std::vector<std::uint8_t> out(std::size_t(w) * h * 4);
        if (tjDecompress2(tj.get(), bytes.data(), bytes.size(), out.data(), int(w), 0, int(h), TJPF_RGBA, 0) != 0)
            state.SkipWithError(tjGetErrorStr2(tj.get()));
        benchmark::DoNotOptimize(out.data());
    }
}

template <Kind K>
void texture_path(benchmark::State& state) {
    const Bytes& bytes = file(K, std::uint32_t(state.range(0)), std::uint32_t(state.range(1)));
    // once untimed, as the plain decode gets its buffer before timing: then the texture cache's
    // steady state, where each upload hands its buffer back
    if (auto r = image::decode_texture(bytes, true)) image::recycle(std::move(r->texture));
    const double cpu = process_cpu_ms();
    for (auto _ : state) {
        auto r = image::decode_texture(bytes, true);
        if (!r) state.SkipWithError(r.error().c_str());
        benchmark::DoNotOptimize(r);
        if (r) image::recycle(std::move(r->texture));  // as the texture cache does after the upload
    }
    count_cpu(state, cpu);
    state.counters["MB"] = double(bytes.size()) / 1e6;
}


// The steps of the JPEG texture path one by one, each on the calling thread: libjpeg's rows at the
// scale the path picks (into one reused band, nothing else), the reduction of those rows to the
// texture, and the sampling copy made from the texture.
struct BandSink final : image::detail::RowSink {
    image::Image band;
    bool begin(image::Size decoded, image::Size) override {
        band = image::Image(decoded.width, 16);
        return true;
    }
    std::uint8_t* row(std::uint32_t y) override { return band.px(0, y % 16); }
    void rows_done(std::uint32_t) override {}
    void finished(bool) override {}
};

void step_decode_rows(benchmark::State& state) {
    const Bytes& bytes = file(Jpeg, std::uint32_t(state.range(0)), std::uint32_t(state.range(1)));
    BandSink sink;
    for (auto _ : state) {
        auto r = image::detail::decode_jpeg(bytes, image::kTextureSide, {}, &sink, image::detail::DctScale::Near);
        if (!r) state.SkipWithError(r.error().c_str());
    }
    state.counters["decoded_w"] = sink.band.width;
}

void step_reduce(benchmark::State& state) {
    const image::Image src = photo(std::uint32_t(state.range(0)), std::uint32_t(state.range(1)));
    for (auto _ : state) benchmark::DoNotOptimize(image::detail::reduce_to_fit_here(src, image::kTextureSide));
}

void step_sample(benchmark::State& state) {
    const image::Image src = photo(std::uint32_t(state.range(0)), std::uint32_t(state.range(1)));
    for (auto _ : state) benchmark::DoNotOptimize(image::detail::reduce_to_fit_here(src, image::kSampleSide));
}

}  // namespace

BENCHMARK(full_jpeg_decode)->Args({6000, 4000})->Args({8000, 6000})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(full_jpeg_decode_new_buffer)->Args({6000, 4000})->Args({8000, 6000})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(texture_path<Jpeg>)->Name("texture_path_jpeg")->Args({6000, 4000})->Args({8000, 6000})
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(texture_path<Png>)->Name("texture_path_png")->Args({6000, 4000})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(texture_path<WebP>)->Name("texture_path_webp")->Args({6000, 4000})->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK(step_decode_rows)->Name("texture_step/jpeg_rows")->Args({6000, 4000})->Args({8000, 6000})
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(step_reduce)->Name("texture_step/reduce_one_thread")->Args({6000, 4000})->Args({4000, 3000})
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(step_sample)->Name("texture_step/sample_one_thread")->Args({4096, 2731})->Args({4096, 3072})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
