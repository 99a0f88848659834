// filters::apply on a 4096 x 3072 picture (the largest texture the canvas keeps) for each view.
// Wall-clock time: Detail, Squint and the per-pixel views spread over the cores.
#include "filters/filters.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace {

// A photo-like picture: smooth gradients, some edges and a little grain, fully opaque.
const image::Image& picture() {
    // Built on the first call and kept until exit, so each view is measured on identical pixels
    // and the cost of building falls outside the timed loop.
    static const image::Image pic = [] {
        image::Image img(4096, 3072);
        std::mt19937 rng(7);
        for (std::uint32_t y = 0; y < img.height; ++y)
            for (std::uint32_t x = 0; x < img.width; ++x) {
                std::uint8_t* p = img.px(x, y);
                // The remainder is 0 to 16, so grain runs from -8 to 8; red and green share one
                // draw per pixel.
                const int grain = int(rng() % 17) - 8;
                // Tiles of 300 x 260, one in three lit along diagonals: x = 600, y = 260 gives 2 +
                // 1 = 3, a lit tile.
                const bool block = ((x / 300) + (y / 260)) % 3 == 0;
                p[0] = std::uint8_t(std::clamp(int(x * 255 / 4096) + grain, 0, 255));
                // On the bottom row of a lit tile this can reach 254 + 8 + 60 = 322; without the
                // clamp the cast would wrap it to 66.
                p[1] = std::uint8_t(std::clamp(int(y * 255 / 3072) + grain + (block ? 60 : 0), 0, 255));
                p[2] = std::uint8_t(std::clamp(int(128 + 100 * std::sin(x * 0.01) * std::cos(y * 0.013)), 0, 255));
                p[3] = 255;
            }
        return img;
    }();
    return pic;
}

void apply_filter(benchmark::State& state, filters::Filter filter) {
    const image::Image& src = picture();
    for (auto _ : state) {
        state.PauseTiming();
        // The call below consumes its input, so each pass needs a fresh copy of the shared
        // picture, about 50 MB, made while the clock is stopped.
        image::Image copy = src;
        state.ResumeTiming();
        image::Image out = filters::apply(std::move(copy), filter);
        benchmark::DoNotOptimize(out.pixels.data());
    }
    // An item is one pixel, so the reported rate is pixels per second.
    state.SetItemsProcessed(state.iterations() * std::int64_t(src.width) * src.height);
}

using board::Analysis;
using filters::Filter;

// Without UseRealTime the library would go by the calling thread's CPU time and miss work done on
// other threads.
BENCHMARK_CAPTURE(apply_filter, None, Filter::none())->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(apply_filter, Gray, Filter::gray())->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(apply_filter, Values3, Filter::study(Analysis::Values3))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(apply_filter, Values5, Filter::study(Analysis::Values5))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(apply_filter, Saturation, Filter::study(Analysis::Saturation))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(apply_filter, Detail, Filter::study(Analysis::Detail))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(apply_filter, Squint, Filter::study(Analysis::Squint))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(apply_filter, Deuteranopia, Filter::vision(filters::Vision::Deuteranopia))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(apply_filter, Adjusted, Filter::adjusted(Filter::None{}, {20, 15, -30}))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// Same adjustment values as Adjusted, so the two results differ only by the Values3 base.
BENCHMARK_CAPTURE(apply_filter, AdjustedValues3, Filter::adjusted(Filter::Analysis{Analysis::Values3}, {20, 15, -30}))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
