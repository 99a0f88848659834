// Drawing the first 40 pages of an A4 PDF full of text to JPEG: one page after another, and
// the pages spread over the job pool's lanes as an import does.
#include "jobs/pool.hpp"
#include "pdf/pdf.hpp"
#include "support/pdf_files.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

const std::vector<std::uint8_t>& a4_document() {
    static const std::vector<std::uint8_t> doc = [] {
        const std::string text = support::make_pdf(40, {595.28, 841.89}, {.text = true});
        return std::vector<std::uint8_t>(text.begin(), text.end());
    }();
    return doc;
}

void check(const util::Result<pdf::Pages>& r) {
    if (!r || r->jpegs.size() != 40) std::abort();
}

void BM_Pdf40PagesSerial(benchmark::State& state) {
    for (auto _ : state) {
        auto pages = pdf::render_pages(a4_document());
        check(pages);
        benchmark::DoNotOptimize(pages);
    }
}

// The argument is the number of lanes (the pool's size).
void BM_Pdf40PagesParallel(benchmark::State& state) {
    jobs::Pool pool(std::size_t(state.range(0)));
    state.counters["lanes"] = double(pool.size());
    const pdf::ForEach lanes = [&pool](std::size_t n, const std::function<void(std::size_t)>& fn) {
        pool.run_all(n, fn);
    };
    for (auto _ : state) {
        auto pages = pdf::render_pages(a4_document(), lanes, pool.size());
        check(pages);
        benchmark::DoNotOptimize(pages);
    }
}

}  // namespace

BENCHMARK(BM_Pdf40PagesSerial)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_Pdf40PagesParallel)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

BENCHMARK_MAIN();
