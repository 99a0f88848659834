// Cost of the translation lookups that every frame makes for every label.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "i18n/i18n.hpp"
#include "i18n/rows.hpp"

namespace {

void set_language(std::uint8_t language) {
  i18n::CURRENT = language;
  (void)i18n::tr("Surprise me");  // builds the table outside the timed loop
}

void BM_TrEnglish(benchmark::State& state) {
  set_language(i18n::ENGLISH);
  for (auto _ : state) benchmark::DoNotOptimize(i18n::tr("Back to 100%"));
}
BENCHMARK(BM_TrEnglish);

void BM_TrSpanishHit(benchmark::State& state) {
  set_language(i18n::SPANISH);
  const std::string_view key = "Drop images or files here, paste with Ctrl+V, or press N for a note";
  for (auto _ : state) benchmark::DoNotOptimize(i18n::tr(key));
  i18n::CURRENT = i18n::ENGLISH;
}
BENCHMARK(BM_TrSpanishHit);

void BM_TrCatalanMiss(benchmark::State& state) {
  set_language(i18n::CATALAN);
  const std::string_view text = "a file name that is no key.png";
  for (auto _ : state) benchmark::DoNotOptimize(i18n::tr(text));
  i18n::CURRENT = i18n::ENGLISH;
}
BENCHMARK(BM_TrCatalanMiss);

void BM_TrfSpanish(benchmark::State& state) {
  set_language(i18n::SPANISH);
  for (auto _ : state) {
    benchmark::DoNotOptimize(i18n::trf("Added the first {} of {} pages from {}", 20, 314, "sketches.pdf"));
  }
  i18n::CURRENT = i18n::ENGLISH;
}
BENCHMARK(BM_TrfSpanish);

void BM_BuildTable(benchmark::State& state) {
  // What the first use of a language costs: one map over its rows, built as spanish() builds it.
  for (auto _ : state) {
    i18n::Table table;
    table.reserve(i18n::spanish_rows().size());
    for (const i18n::Row& row : i18n::spanish_rows()) table.emplace(row.english, row.translated);
    benchmark::DoNotOptimize(table.size());
  }
}
BENCHMARK(BM_BuildTable);

}  // namespace

BENCHMARK_MAIN();
