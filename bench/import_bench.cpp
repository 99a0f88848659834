// Importing a dropped folder of 200 photos of about 5 MB each, through the window's frames: the
// longest frame meanwhile, the time until every picture is an item on the board, and the time
// until the board is saved and every picture's texture is ready (decoded on the job pool and
// uploaded; the uploader here only counts). The photos are
// made once: one noisy 4000 x 3000 JPEG, written 200 times with a different comment segment
// each, so every file has its own content name but all decode alike. Next to the time until every
// texture is ready stands what it would take if each picture cost one plain libjpeg-turbo decode
// into a reused buffer and as many ran at once as the texture cache allows (its decodes in
// flight, the job pool's threads and the decode budget): 200 x one decode / decodes at once.
#include "app/core/app.hpp"
#include "app/paint/board_paint.hpp"
#include "board/store.hpp"
#include "image/budget.hpp"
#include "image/codec.hpp"
#include "jobs/pool.hpp"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <thread>

namespace fs = std::filesystem;

namespace {

constexpr int kPhotos = 200;

// A photo-like picture: smooth gradients with grain, about 5 MB as JPEG at quality 90.
std::vector<std::uint8_t> make_photo() {
    image::Image img(4000, 3000);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> grain(-24, 24);
    for (std::uint32_t y = 0; y < img.height; ++y)
        for (std::uint32_t x = 0; x < img.width; ++x) {
            auto* p = img.px(x, y);
            const int g = grain(rng);
            p[0] = std::uint8_t(std::clamp(int(x * 255 / img.width) + g, 0, 255));
            p[1] = std::uint8_t(std::clamp(int(y * 255 / img.height) + g, 0, 255));
            p[2] = std::uint8_t(std::clamp(128 + g + int((x ^ y) & 31), 0, 255));
            p[3] = 255;
        }
    auto jpeg = image::encode_jpeg(img, 90);
    if (!jpeg) std::abort();
    return std::move(*jpeg);
}

const fs::path& photo_folder() {
    static const fs::path dir = [] {
        const fs::path d = fs::temp_directory_path() / "qm-bench-import" / "photos";
        if (fs::exists(d / "photo-199.jpg")) return d;
        fs::create_directories(d);
        const auto base = make_photo();
        for (int k = 0; k < kPhotos; ++k) {
            // SOI, then a COM segment naming the copy, then the rest of the file
            const std::string note = "copy " + std::to_string(k);
            std::vector<std::uint8_t> b = {0xFF, 0xD8, 0xFF, 0xFE, 0, std::uint8_t(note.size() + 2)};
            b.insert(b.end(), note.begin(), note.end());
            b.insert(b.end(), base.begin() + 2, base.end());
            std::ofstream(d / ("photo-" + std::to_string(k) + ".jpg"), std::ios::binary)
                .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
        }
        return d;
    }();
    return dir;
}

// One plain decode of a photo into a reused buffer, the fastest of a few.
double one_plain_decode_s() {
    std::ifstream in(photo_folder() / "photo-0.jpg", std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::unique_ptr<void, int (*)(tjhandle)> tj(tjInitDecompress(), tjDestroy);
    std::vector<std::uint8_t> out(std::size_t(4000) * 3000 * 4);
    double best = 1e9;
    for (int i = 0; i < 5; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        if (tjDecompress2(tj.get(), bytes.data(), bytes.size(), out.data(), 4000, 0, 3000, TJPF_RGBA, 0) != 0) std::abort();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

std::size_t decodes_at_once() {
    const std::uint64_t picture = std::uint64_t(4000) * 3000 * 4;
    return std::min<std::uint64_t>({app::TextureCache::default_parallel, jobs::Pool::default_size(),
                                    std::max<std::uint64_t>(1, image::kDecodeBudget / picture)});
}

// One frame of the window as the loop runs it, with every picture on the board drawn (the
// texture requests painting makes); returns how long it took.
double one_frame(app::QuillmereApp& app, const app::Input& in) {
    const auto t0 = std::chrono::steady_clock::now();
    app.frame(in, app::Clock::now(), nullptr, nullptr);
    app.caches.textures.begin_frame();
    const float zoom = app.session.board.view.zoom;
    for (const auto& i : app.session.board.items)
        (void)app.texture(i.file, filters::Filter::none(), std::max(i.size.x, i.size.y) * zoom);
    app.caches.textures.end_frame();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

std::size_t textures_ready(app::QuillmereApp& app) {
    std::size_t ready = 0;
    for (const auto& i : app.session.board.items) {
        const auto* t = app.caches.textures.find(i.file);
        if (t && t->failed()) std::abort();
        ready += t && t->ready();
    }
    return ready;
}

void BM_ImportFolderOf200Photos(benchmark::State& state) {
    const fs::path folder = photo_folder();
    std::uintmax_t bytes = 0;
    for (const auto& e : fs::directory_iterator(folder)) bytes += e.file_size();
    const fs::path home = fs::temp_directory_path() / "qm-bench-import" / "home";
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);

    double placed_total = 0, ready_total = 0, longest = 0, drop_frame = 0, later = 0;
    std::size_t frames = 0;
    for (auto _ : state) {
        const fs::path root = fs::temp_directory_path() / "qm-bench-import" / "board";
        fs::remove_all(root);
        auto store = board::Store::open(root);
        if (!store) std::abort();
        app::QuillmereApp app(std::move(*store), app::Clock::now());
        app::CountingUploader uploader;
        app.set_uploader(&uploader);
        app::Input in;
        in.canvas = {0, 0, 1280, 800};

        one_frame(app, in);  // the window is open and has drawn before anything is dropped
        // the drop arrives with a frame's input; then the window runs frames until every
        // picture is on the board, saved, and has its texture
        const auto t0 = std::chrono::steady_clock::now();
        app::Input drop = in;
        drop.dropped = {folder};
        drop.pointer = board::Vec2{640, 400};
        const double first = one_frame(app, drop);
        drop_frame = std::max(drop_frame, first);
        longest = std::max(longest, first);
        std::optional<std::chrono::steady_clock::time_point> placed;
        for (;;) {
            later = std::max(later, one_frame(app, in));
            ++frames;
            const bool all_there = app.session.board.items.size() == std::size_t(kPhotos);
            if (all_there && !placed) placed = std::chrono::steady_clock::now();
            if (all_there && !app.session.dirty_since && textures_ready(app) == app.session.board.items.size()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        const auto t2 = std::chrono::steady_clock::now();

        longest = std::max(longest, later);
        const double on_board = std::chrono::duration<double>(*placed - t0).count();
        const double ready = std::chrono::duration<double>(t2 - t0).count();
        placed_total += on_board;
        ready_total += ready;
        state.SetIterationTime(ready);
    }
    const double n = double(state.iterations());
    state.counters["on_board_s"] = placed_total / n;
    state.counters["textures_ready_s"] = ready_total / n;
    state.counters["longest_frame_ms"] = longest * 1e3;
    state.counters["drop_frame_ms"] = drop_frame * 1e3;
    state.counters["longest_later_frame_ms"] = later * 1e3;
    // the drop frame walks the folder: once to sort what was dropped, once to import it
    const auto w0 = std::chrono::steady_clock::now();
    std::vector<fs::path> found;
    app::pictures_in::walk(folder, 0, found);
    state.counters["one_walk_ms"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count() * 1e3;
    state.counters["frames"] = double(frames) / n;
    state.counters["folder_MB"] = double(bytes) / 1e6;
    const double one = one_plain_decode_s();
    const auto at_once = decodes_at_once();
    state.counters["one_decode_s"] = one;
    state.counters["decodes_at_once"] = double(at_once);
    const double floor = kPhotos * one / double(at_once);
    state.counters["200_decodes_at_once_s"] = floor;
    state.counters["ready_vs_floor"] = ready_total / n / floor;
    state.counters["longest_frame_vs_floor"] = longest / floor;
}

}  // namespace

BENCHMARK(BM_ImportFolderOf200Photos)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(2);

BENCHMARK_MAIN();
