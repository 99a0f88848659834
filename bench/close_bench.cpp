// Closing the window while link fetches wait on a server that never answers: the time the
// application takes to go (what the window's close waits for), against the same close with
// nothing running. Each fetch is pasted and the server has read its request before the clock
// starts. The server runs in this process on 127.0.0.1 and answers nothing until it goes.
#include "app/core/app.hpp"
#include "board/store.hpp"
#include "scratch.hpp"
#include "support/http_server.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

namespace {

const app::Rect canvas{0, 0, 1280, 800};

std::unique_ptr<app::QuillmereApp> open_app(const bench::Scratch& scratch) {
    auto store = board::Store::open(scratch.path / "board");
    if (!store) return nullptr;
    auto a = std::make_unique<app::QuillmereApp>(std::move(store).value(), app::Clock::now());
    a->settings.check_updates = false;
    a->services.web = app::network(a->background.stop_flag());
    return a;
}

// Closes with `hung` fetches waiting; the time of the close alone.
void close_with(benchmark::State& state, std::size_t hung) {
    bench::Scratch scratch;
    for (auto _ : state) {
        test::HttpServer server;
        server.route("/hang", test::Reply{200, {}, "", test::Reply::Send::Hang});
        auto a = open_app(scratch);
        if (!a) {
            state.SkipWithError("no board");
            return;
        }
        for (std::size_t i = 0; i < hung; ++i) a->paste(canvas, server.url("/hang"), {600, 400});
        if (!server.wait_for_hits("/hang", hung)) state.SkipWithError("the fetches never arrived");
        const auto start = std::chrono::steady_clock::now();
        a.reset();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

void BM_CloseIdle(benchmark::State& state) { close_with(state, 0); }
void BM_CloseWithHungFetches(benchmark::State& state) { close_with(state, std::size_t(state.range(0))); }

}  // namespace

BENCHMARK(BM_CloseIdle)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_CloseWithHungFetches)->Arg(10)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_MAIN();
