// Board painting cost: one frame of a 5,000-card board (mixed kinds, pictures ready) built into
// ImGui draw lists without a GPU, at "fit all" and at 100 %. A frame of 20,000 long notes laid out
// and painted, against the same frame with 20 (BM_UnchangedNotesAgainstFew), and the frames after
// such a board lands (BM_NotesLanding). And the resident memory after
// scrolling across 500 large photos decoded for real (BM_ScrollLargePhotos, one pass), and with
// 100 or 500 of them at "fit all" (BM_FitLargePhotos).
#include "app/core/app.hpp"
#include "app/paint/board_paint.hpp"
#include "big_notes.hpp"
#include "image/codec.hpp"
#include "ui/fonts.hpp"
#include "ui/imgui_painter.hpp"
#include "util/files.hpp"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path temp_home() {
    std::random_device rd;
    const auto dir = fs::temp_directory_path() / ("qm-paint-bench-" + std::to_string(rd()));
    fs::create_directories(dir);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    setenv("HOME", (dir / "home").c_str(), 1);
    return dir;
}

struct Headless {
    ui::Fonts fonts;
    Headless() {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(1280, 800);
        // as the OpenGL 3.2+ renderer declares: large lists split instead of overflowing 16-bit indexes
        io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
        fonts = ui::bake_fonts(*io.Fonts);
        unsigned char* px = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
    }
    ~Headless() { ImGui::DestroyContext(); }
};

long rss_kib(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::char_traits<char>::length(field));
    return 0;
}

// (snprintf: GCC 12 at -O3 warns falsely about string concatenation here)
std::string picture_name(int i) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "p%d.png", i);
    return buf;
}

board::Item make_item(std::uint64_t id, int i) {
    board::Item it;
    it.id = id;
    const int col = i % 100, row = i / 100;
    it.pos = {float(col) * 320.0f, float(row) * 260.0f};
    it.size = {300.0f, 220.0f};
    auto& v = it.kind.value;
    switch (i % 8) {
        case 0:
        case 1:
        case 2:
            v.emplace<board::Kind::Image>();
            it.file = picture_name(i % 300);
            if (i % 16 == 0) it.guide = board::Guide::Thirds;
            if (i % 24 == 0) it.caption = "A caption under the picture";
            break;
        case 3: {
            auto& note = v.emplace<board::Kind::Note>();
            note.text = "A note with a few words\nand a second line";
            note.color = std::uint8_t(i % 5);
            it.size.y = 82.0f;
            break;
        }
        case 4: v.emplace<board::Kind::Palette>().colors = {{200, 40, 40}, {40, 200, 40}, {40, 40, 200}, {220, 220, 200}}; break;
        case 5:
            v.emplace<board::Kind::File>().path = "/home/me/reference/sheet.pdf";
            it.size.y = 76.0f;
            break;
        case 6: v.emplace<board::Kind::Placeholder>().label = "Hero"; break;
        default: v.emplace<board::Kind::Frame>().title = "Section"; break;
    }
    if (i % 50 == 0) it.tags = {"study", "light"};
    return it;
}

// "Fit all": 100 columns x 50 rows of 320 x 260 into 1280 x 800.
constexpr float fit_zoom = std::min(1280.0f / 32000.0f, 800.0f / 13000.0f);

// One frame: ImGui's frame with the board painted into its background list.
void paint_frame(app::QuillmereApp& a, const Headless& h) {
    ImGui::NewFrame();
    app::Input in;
    in.canvas = {0, 0, 1280, 800};
    app::Effects fx;
    ui::ImGuiPainter painter(*ImGui::GetBackgroundDrawList(), h.fonts);
    a.paint(painter, in, in.canvas, fx);
    ImGui::Render();
}

// Runs `body` with the 5,000-card board set up and settled, at "fit all" or at 100 %.
template <class Body>
void with_board(benchmark::State& state, bool fit, Body body) {
    const auto home = temp_home();
    Headless headless;
    {
        auto store = board::Store::open(home / "board");
        if (!store) {
            state.SkipWithError(store.error().c_str());
            return;
        }
        app::QuillmereApp a(std::move(store).value(), app::Clock::now());
        for (int i = 0; i < 5000; ++i) a.session.board.items.push_back(make_item(std::uint64_t(i + 1), i));
        a.session.board.next_id = 5001;
        a.overlays.help = false;
        for (int i = 0; i < 300; ++i) {
            app::Decoded d;
            d.picture = image::Image(8, 8);
            const std::string file = picture_name(i);
            a.caches.textures.take(app::TextureResult{file, file, std::move(d)});
        }
        if (fit) {
            a.session.board.view = {{0.0f, 0.0f}, fit_zoom};
        } else {
            a.session.board.view = {{-3200.0f, -2600.0f}, 1.0f};
        }
        paint_frame(a, headless);  // notes settle to their text height once
        body(a, headless);
    }
    fs::remove_all(home);
}

void board_frame(benchmark::State& state, bool fit) {
    with_board(state, fit, [&](app::QuillmereApp& a, const Headless& headless) {
        for (auto _ : state) paint_frame(a, headless);
        const ImDrawData* dd = ImGui::GetDrawData();
        state.counters["vertices"] = double(dd ? dd->TotalVtxCount : 0);
    });
}

void BM_FrameFitAll(benchmark::State& state) { board_frame(state, true); }

// One textured quad per card of BM_FrameFitAll's grid, at its zoom.
void quad_per_card(ImDrawList& list, float z) {
    for (int i = 0; i < 5000; ++i) {
        const float x = float(i % 100) * 320.0f * z, y = float(i / 100) * 260.0f * z;
        list.AddImage(ImTextureID(std::intptr_t(1 + i % 300)), ImVec2(x, y), ImVec2(x + 300.0f * z, y + 220.0f * z));
    }
}

// The floor of BM_FrameFitAll: one textured quad per card, straight into the background list.
// The board's frame should stay within twice this.
void BM_FitAllOneQuadPerCardFloor(benchmark::State& state) {
    Headless headless;
    for (auto _ : state) {
        ImGui::NewFrame();
        quad_per_card(*ImGui::GetBackgroundDrawList(), fit_zoom);
        ImGui::Render();
    }
    const ImDrawData* dd = ImGui::GetDrawData();
    state.counters["vertices"] = double(dd ? dd->TotalVtxCount : 0);
}

// The floor with the dot grid every frame draws under the cards (at this zoom some 640 round,
// anti-aliased dots, as many indexes as the 5,000 quads), to show what the grid alone costs.
void BM_FitAllOneQuadPerCardAndGridFloor(benchmark::State& state) {
    Headless headless;
    const board::View view{{0.0f, 0.0f}, fit_zoom};
    for (auto _ : state) {
        ImGui::NewFrame();
        ImDrawList* list = ImGui::GetBackgroundDrawList();
        ui::ImGuiPainter painter(*list, headless.fonts);
        app::draw_grid(painter, {0, 0, 1280, 800}, view, 1.0f);
        quad_per_card(*list, fit_zoom);
        ImGui::Render();
    }
    const ImDrawData* dd = ImGui::GetDrawData();
    state.counters["vertices"] = double(dd ? dd->TotalVtxCount : 0);
}
// The fit-all frame and its floor (one quad per card) in turns, frame by frame, so that both
// see the same machine: on a shared machine the clock speed drifts between separate runs.
// "ratio" is the median frame over the median floor; the goal is within 2.
void BM_FitAllAgainstFloor(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    std::vector<double> frames, floors;
    with_board(state, true, [&](app::QuillmereApp& a, const Headless& headless) {
        for (auto _ : state) {
            const auto t0 = Clock::now();
            paint_frame(a, headless);
            const auto t1 = Clock::now();
            ImGui::NewFrame();
            quad_per_card(*ImGui::GetBackgroundDrawList(), fit_zoom);
            ImGui::Render();
            const auto t2 = Clock::now();
            frames.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
            floors.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
        }
    });
    const auto median = [](std::vector<double>& v) {
        if (v.empty()) return 0.0;
        std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    const double frame = median(frames), floor = median(floors);
    state.counters["frame_ms"] = frame;
    state.counters["floor_ms"] = floor;
    state.counters["ratio"] = floor > 0 ? frame / floor : 0.0;
}
void BM_Frame100(benchmark::State& state) { board_frame(state, false); }

// ---- Long notes ---------------------------------------------------------------------------------

// big_notes(n) with its rows 1000 points apart: at 100 % from the top-left corner the same five
// notes show whatever n is, so two boards differ only in what is off screen.
std::vector<board::Item> spaced_notes(std::size_t n) {
    auto items = big_notes(n).items;
    for (auto& it : items) it.pos.y = std::round(it.pos.y / 60.0f) * 1000.0f;
    return items;
}

// One frame as the loop runs it for the board: the note layout (its time into `layout_ms`, when
// given), then the painting. Whether notes were left for later frames.
bool notes_frame(app::QuillmereApp& a, const Headless& h, double* layout_ms = nullptr) {
    ImGui::NewFrame();
    app::Input in;
    in.canvas = {0, 0, 1280, 800};
    app::Effects fx;
    ui::ImGuiPainter painter(*ImGui::GetBackgroundDrawList(), h.fonts);
    const auto t0 = std::chrono::steady_clock::now();
    const bool left = a.layout_notes(painter, in.canvas);
    if (layout_ms) *layout_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    a.paint(painter, in, in.canvas, fx);
    ImGui::Render();
    return left;
}

std::unique_ptr<app::QuillmereApp> notes_app(const fs::path& root, std::size_t n) {
    auto store = board::Store::open(root);
    if (!store) return nullptr;
    auto a = std::make_unique<app::QuillmereApp>(std::move(store).value(), app::Clock::now());
    a->session.board.items = spaced_notes(n);
    a->session.board.next_id = n + 1;
    a->overlays.help = false;
    a->session.board.view = {{0.0f, 0.0f}, 1.0f};
    return a;
}

double median(std::vector<double>& v) {
    if (v.empty()) return 0.0;
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// A frame in which nothing changed, on 20,000 notes of about 900 characters and on 20 of them,
// in turns so both see the same machine. "ratio" is the median of the first over the second's;
// the goal is within 2.
void BM_UnchangedNotesAgainstFew(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const auto home = temp_home();
    {
        Headless headless;
        auto many = notes_app(home / "many", 20000), few = notes_app(home / "few", 20);
        if (!many || !few) {
            state.SkipWithError("no board");
            return;
        }
        // settle: every note measured once
        while (notes_frame(*many, headless) | notes_frame(*few, headless)) {
        }
        std::vector<double> frames, floors, layouts;
        for (auto _ : state) {
            double layout = 0.0;
            const auto t0 = Clock::now();
            notes_frame(*many, headless, &layout);
            const auto t1 = Clock::now();
            notes_frame(*few, headless);
            const auto t2 = Clock::now();
            frames.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
            floors.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
            layouts.push_back(layout);
        }
        const double frame = median(frames), floor = median(floors);
        state.counters["frame_ms"] = frame;
        state.counters["floor_ms"] = floor;
        state.counters["ratio"] = floor > 0 ? frame / floor : 0.0;
        state.counters["layout_ms"] = median(layouts);  // of the 20,000 notes, within frame_ms
    }
    fs::remove_all(home);
}

// The frames after a board of 20,000 such notes lands, as a load hands it over, until every note
// is measured: the longest ("longest_ms", the goal is under 100), the first, and how many it took.
void BM_NotesLanding(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const auto home = temp_home();
    {
        Headless headless;
        for (auto _ : state) {
            auto a = notes_app(home / "landing", 20000);
            if (!a) {
                state.SkipWithError("no board");
                return;
            }
            double longest = 0.0, first = -1.0;
            int frames = 0;
            for (bool left = true; left; ++frames) {
                const auto t0 = Clock::now();
                left = notes_frame(*a, headless);
                const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
                longest = std::max(longest, ms);
                if (first < 0.0) first = ms;
            }
            state.counters["longest_ms"] = longest;
            state.counters["first_ms"] = first;
            state.counters["frames"] = frames;
        }
    }
    fs::remove_all(home);
}

// 500 photos of 6000 x 4000 as JPEG files (one encoded, copied), decoded through the real job
// pool while the view pans across them one screen per frame, as a fast scroll would.
void BM_ScrollLargePhotos(benchmark::State& state) {
    const auto home = temp_home();
    Headless headless;
    const auto root = home / "board";
    fs::create_directories(root / "images");
    {
        image::Image big(6000, 4000);
        for (std::uint32_t y = 0; y < big.height; ++y)
            for (std::uint32_t x = 0; x < big.width; ++x) {
                auto* p = big.px(x, y);
                p[0] = std::uint8_t(x), p[1] = std::uint8_t(y), p[2] = std::uint8_t(x ^ y), p[3] = 255;
            }
        auto jpeg = image::encode_jpeg(big, 85);
        if (!jpeg) {
            state.SkipWithError(jpeg.error().c_str());
            return;
        }
        std::ofstream(root / "images" / "photo0.jpg", std::ios::binary)
            .write(reinterpret_cast<const char*>(jpeg->data()), std::streamsize(jpeg->size()));
        for (int i = 1; i < 500; ++i) fs::copy_file(root / "images" / "photo0.jpg", root / "images" / ("photo" + std::to_string(i) + ".jpg"));
    }
    for (auto _ : state) {
        auto store = board::Store::open(root);
        app::QuillmereApp a(std::move(store).value(), app::Clock::now());
        for (int i = 0; i < 500; ++i) {
            board::Item it;
            it.id = std::uint64_t(i + 1);
            it.file = "photo" + std::to_string(i) + ".jpg";
            it.kind = board::Kind::Image{};
            it.pos = {float(i % 25) * 640.0f, float(i / 25) * 440.0f};
            it.size = {600.0f, 400.0f};
            a.session.board.items.push_back(it);
        }
        a.overlays.help = false;
        a.session.board.view.zoom = 0.5f;
        long frames = 0;
        // left to right along each row band, a screen at a time, waiting a little each frame
        for (int band = 0; band < 20; band += 2)
            for (int step = 0; step < 10; ++step) {
                a.session.board.view.offset = {-float(step) * 1280.0f, -float(band) * 220.0f};
                for (int k = 0; k < 3; ++k) {
                    a.take_textures();
                    paint_frame(a, headless);
                    ++frames;
                    std::this_thread::sleep_for(std::chrono::milliseconds(40));
                }
            }
        state.counters["frames"] = double(frames);
        state.counters["cache_MiB"] = double(a.caches.textures.bytes()) / (1 << 20);
        state.counters["rss_MiB"] = double(rss_kib("VmRSS:")) / 1024.0;
        state.counters["peak_rss_MiB"] = double(rss_kib("VmHWM:")) / 1024.0;
    }
    fs::remove_all(home);
}

// A board of N large photos (4000 x 3000 JPEG files) at "fit all", painted frame after frame
// until every texture is ready. The goal is the cache within its budget (cache_over_budget at
// most 1); screen_MiB is the floor the cards' on-screen pixels would take as RGBA, for scale.
// The files are copies of one photo: each is its own cache entry and its own decode all the same.
void BM_FitLargePhotos(benchmark::State& state) {
    const int count = int(state.range(0));
    const auto home = temp_home();
    Headless headless;
    const auto root = home / "board";
    fs::create_directories(root / "images");
    {
        image::Image big(4000, 3000);
        for (std::uint32_t y = 0; y < big.height; ++y)
            for (std::uint32_t x = 0; x < big.width; ++x) {
                auto* p = big.px(x, y);
                p[0] = std::uint8_t(x), p[1] = std::uint8_t(y), p[2] = std::uint8_t(x ^ y), p[3] = 255;
            }
        auto jpeg = image::encode_jpeg(big, 88);
        if (!jpeg) {
            state.SkipWithError(jpeg.error().c_str());
            return;
        }
        std::ofstream(root / "images" / "photo0.jpg", std::ios::binary)
            .write(reinterpret_cast<const char*>(jpeg->data()), std::streamsize(jpeg->size()));
        for (int i = 1; i < count; ++i)
            fs::copy_file(root / "images" / "photo0.jpg", root / "images" / ("photo" + std::to_string(i) + ".jpg"));
    }
    const long baseline = rss_kib("VmRSS:");
    const int columns = int(std::ceil(std::sqrt(double(count) * 1.6)));
    const int rows = (count + columns - 1) / columns;
    const float zoom = std::min(1280.0f / (float(columns) * 420.0f), 800.0f / (float(rows) * 320.0f));
    for (auto _ : state) {
        auto store = board::Store::open(root);
        app::QuillmereApp a(std::move(store).value(), app::Clock::now());
        for (int i = 0; i < count; ++i) {
            board::Item it;
            it.id = std::uint64_t(i + 1);
            it.file = "photo" + std::to_string(i) + ".jpg";
            it.kind = board::Kind::Image{};
            it.pos = {float(i % columns) * 420.0f, float(i / columns) * 320.0f};
            it.size = {400.0f, 300.0f};
            a.session.board.items.push_back(it);
        }
        a.overlays.help = false;
        a.session.board.view = {{0.0f, 0.0f}, zoom};
        const auto t0 = std::chrono::steady_clock::now();
        std::size_t most = 0;
        long frames = 0;
        for (bool ready = false; !ready && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(120); ++frames) {
            a.take_textures();
            paint_frame(a, headless);
            most = std::max(most, a.caches.textures.bytes());
            ready = true;
            for (const auto& it : a.session.board.items) {
                const auto* t = a.caches.textures.find(it.file);
                ready = ready && t && t->ready();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const double budget = double(a.caches.textures.budget());
        state.counters["frames"] = double(frames);
        state.counters["ready_s"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.counters["cache_MiB"] = double(most) / (1 << 20);
        state.counters["cache_over_budget"] = double(most) / budget;
        state.counters["screen_MiB"] = double(count) * 400.0 * 300.0 * zoom * zoom * 4.0 / (1 << 20);
        state.counters["card_px"] = 400.0 * zoom;
        state.counters["baseline_rss_MiB"] = double(baseline) / 1024.0;
        state.counters["rss_MiB"] = double(rss_kib("VmRSS:")) / 1024.0;
        state.counters["peak_rss_MiB"] = double(rss_kib("VmHWM:")) / 1024.0;
    }
    fs::remove_all(home);
}

}  // namespace

BENCHMARK(BM_FrameFitAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FitAllOneQuadPerCardFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FitAllOneQuadPerCardAndGridFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FitAllAgainstFloor)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_Frame100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnchangedNotesAgainstFew)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_NotesLanding)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ScrollLargePhotos)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_FitLargePhotos)->Arg(100)->Arg(500)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_MAIN();
