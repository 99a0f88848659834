// Canvas interaction on a large board: the cost of one frame of dragging cards with snapping
// (every item scanned for targets and placed again), of hit testing a point, and of the motion
// step that follows every input step. Goal: a move frame well under 1 ms at 5,000 items.
#include "scratch.hpp"
#include "app/core/app.hpp"
#include "app/canvas/organize.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;

using bench::Scratch;

namespace {

const app::Rect canvas{0, 0, 1280, 800};

// n cards on a 100-column grid, all visible at zoom 0.25 so every one is a snap target.
std::unique_ptr<app::QuillmereApp> board_of(const Scratch& s, std::size_t n) {
    auto store = board::Store::open(s.path / "board");
    if (!store) throw std::runtime_error(store.error());
    auto a = std::make_unique<app::QuillmereApp>(std::move(store).value(), app::Clock::now());
    a->session.board.items.resize(n);  // filled in place: GCC 12 misreads moves of the kind variant
    for (std::size_t i = 0; i < n; ++i) {
        board::Item& it = a->session.board.items[i];
        it.id = a->session.board.next_id++;
        if (i % 7 == 0) it.kind.value.emplace<board::Kind::Note>(board::Kind::Note{"note", 0});
        it.pos = {float(i % 100) * 50.0f, float(i / 100) * 60.0f};
        it.size = {40.0f + float(i % 3), 45.0f};
    }
    a->session.board.view = {{0, 0}, 0.25f};
    a->settings.animations = true;
    return a;
}

void BM_MoveFrameWithSnapping(benchmark::State& state) {
    Scratch s;
    auto a = board_of(s, std::size_t(state.range(0)));
    app::Input in;
    in.canvas = canvas;
    in.pointer = board::Vec2{5, 5};  // over the first card
    in.down[0] = true;
    in.buttons.push_back({app::Button::Primary, true, 1, *in.pointer, {}});
    app::Effects fx;
    a->handle_input(in, fx);
    in.buttons.clear();
    float dir = 1.0f;
    for (auto _ : state) {
        in.delta = {3.0f * dir, 1.0f * dir};
        in.pointer = board::Vec2{in.pointer->x + in.delta.x, in.pointer->y + in.delta.y};
        dir = -dir;
        a->handle_input(in, fx);
        benchmark::DoNotOptimize(a->canvas.snap_guides.data());
    }
    state.SetLabel(std::to_string(a->session.board.items.size()) + " items");
}
BENCHMARK(BM_MoveFrameWithSnapping)->Arg(5000)->Unit(benchmark::kMicrosecond);

void BM_HitEmptyCanvas(benchmark::State& state) {
    Scratch s;
    auto a = board_of(s, std::size_t(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(a->hit({0, 0}, {1279, 799}));  // misses: all three passes
}
BENCHMARK(BM_HitEmptyCanvas)->Arg(5000)->Unit(benchmark::kMicrosecond);

void BM_MotionStep(benchmark::State& state) {
    Scratch s;
    auto a = board_of(s, std::size_t(state.range(0)));
    app::Input in;
    in.canvas = canvas;
    app::Effects fx;
    for (auto _ : state) a->update_motion(in, fx);
}
BENCHMARK(BM_MotionStep)->Arg(5000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
