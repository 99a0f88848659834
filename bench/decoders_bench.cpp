// Decoders against hostile and large files.
//  - hostile/<file>: what the board does with each small hostile file (probe, texture path and,
//    for GIFs, the animation frames); counters give the extra memory at the peak (extra_MB,
//    measured in a child process) and the outcome (ok: 1 picture, 0 error). The goal is under
//    0.5 s and 64 MB each.
//  - png_16k/*: a 16384 x 16384 grey PNG through the texture path (reduced while decoding), the
//    same decoded whole and reduced after (before), and libpng reading its rows alone (floor);
//    extra_MB is the peak above the start, extra_per_texture that against the 64 MB texture.
//  - png_24mp/*: a 6000 x 4000 RGBA PNG decoded by our decoder (libpng), by stb_image as the
//    program used before, and by libpng's own simplified API as the bare reference; and our
//    texture path for the same file.
//  - tiff_8k/*, webp_8k/*: an 8192 x 8192 TIFF (LZW, strips of 16 rows) and lossy WebP through the
//    texture path and decoded whole then reduced (before), with the peak memory as for png_16k.
#include <benchmark/benchmark.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stop_token>
#include <thread>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "image/codec.hpp"
#include "image/fixtures.hpp"
#include "image/handmade.hpp"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace {

using Bytes = std::vector<std::uint8_t>;

long status_kb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0) return std::stol(line.substr(n + 1));
    return -1;
}

// What the board does with a picture file: the importer's probe, the texture decode and, for a
// GIF, the animation frames. Returns whether a picture came out.
bool use_on_board(const Bytes& b) {
    (void)image::probe(b);
    const bool ok = image::decode_texture(b, true).ok();
    if (image::detect(b) == image::Format::Gif) (void)image::decode_gif_frames(b);
    return ok;
}

// Peak memory above the starting point while running `use` once, in a child process so that the
// high-water mark belongs to it alone.
template <class Use>
double extra_mb_of(Use use) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const long before = status_kb("VmRSS:");
        use();
        const long peak = status_kb("VmHWM:");
        const double mb = double(peak - before) / 1024.0;
        (void)!write(fds[1], &mb, sizeof mb);
        _exit(0);
    }
    close(fds[1]);
    double mb = -1;
    (void)!read(fds[0], &mb, sizeof mb);
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    return mb;
}

double extra_mb(const Bytes& b) {
    return extra_mb_of([&] { (void)use_on_board(b); });
}

void hostile(benchmark::State& state, const Bytes& bytes) {
    bool ok = false;
    for (auto _ : state) ok = use_on_board(bytes);
    state.counters["bytes"] = double(bytes.size());
    state.counters["ok"] = ok ? 1 : 0;
    state.counters["extra_MB"] = extra_mb(bytes);
}

// ---- 24 MP PNG ---------------------------------------------------------------------------------

const Bytes& png_24mp() {
    static const Bytes bytes = [] {
        image::Image img(6000, 4000);
        std::uint32_t seed = 99;
        for (std::uint32_t y = 0; y < img.height; ++y)
            for (std::uint32_t x = 0; x < img.width; ++x) {
                seed = seed * 1664525u + 1013904223u;
                const int noise = int(seed >> 29) - 4;
                std::uint8_t* p = img.px(x, y);
                p[0] = std::uint8_t(std::clamp(int(255.0 * x / img.width) + noise, 0, 255));
                p[1] = std::uint8_t(std::clamp(int(128 + 100 * std::sin(x * 0.003 + y * 0.002)) + noise, 0, 255));
                p[2] = std::uint8_t(std::clamp(int(255.0 * y / img.height) - noise, 0, 255));
                p[3] = 255;
            }
        return *image::encode_png(img);
    }();
    return bytes;
}

void png_ours(benchmark::State& state) {
    const Bytes& b = png_24mp();
    for (auto _ : state) {
        auto r = image::decode(b);
        if (!r) state.SkipWithError(r.error().c_str());
        benchmark::DoNotOptimize(r);
    }
    state.counters["MB"] = double(b.size()) / 1e6;
}

void png_stb_before(benchmark::State& state) {
    const Bytes& b = png_24mp();
    for (auto _ : state) {
        int w = 0, h = 0, c = 0;
        stbi_uc* px = stbi_load_from_memory(b.data(), int(b.size()), &w, &h, &c, 4);
        if (!px) state.SkipWithError("stb failed");
        // The old decoder copied stb's buffer into the picture.
        std::vector<std::uint8_t> copy(px, px + std::size_t(w) * h * 4);
        stbi_image_free(px);
        benchmark::DoNotOptimize(copy.data());
    }
}

void png_bare_libpng(benchmark::State& state) {
    const Bytes& b = png_24mp();
    for (auto _ : state) {
        png_image pi{};
        pi.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_memory(&pi, b.data(), b.size())) state.SkipWithError(pi.message);
        pi.format = PNG_FORMAT_RGBA;
        std::vector<std::uint8_t> out(PNG_IMAGE_SIZE(pi));
        if (!png_image_finish_read(&pi, nullptr, out.data(), 0, nullptr)) state.SkipWithError(pi.message);
        benchmark::DoNotOptimize(out.data());
    }
}

void png_texture_path(benchmark::State& state) {
    const Bytes& b = png_24mp();
    for (auto _ : state) {
        auto r = image::decode_texture(b, true);
        if (!r) state.SkipWithError(r.error().c_str());
        benchmark::DoNotOptimize(r);
    }
}

// ---- 16384 x 16384 PNG ----------------------------------------------------------------------------
// A big picture that is cheap on disk (grey blocks, a few hundred KB): the texture path reduces
// it to 4096 x 4096 while decoding, so its memory should be near the texture's 64 MB; before, it
// was decoded whole (1 GB) and then reduced. Time floor: libpng inflating and unfiltering the
// rows into one reused row, with no picture at all.

const Bytes& png_16k() {
    static const Bytes bytes = fixtures::grey_png(16384, 16384, [](std::uint32_t x, std::uint32_t y) {
        return std::uint8_t(((x >> 7) + (y >> 7)) * 9);
    });
    return bytes;
}

constexpr double kTextureMB = 4096.0 * 4096 * 4 / (1024 * 1024);

void big_png(benchmark::State& state, bool before) {
    const Bytes& b = png_16k();
    auto use = [&] {
        if (!before) {
            auto r = image::decode_texture(b, true);
            if (!r) state.SkipWithError(r.error().c_str());
            benchmark::DoNotOptimize(r);
            return;
        }
        auto whole = image::decode(b);
        if (!whole) state.SkipWithError(whole.error().c_str());
        auto texture = image::reduce_to_fit(*whole, image::kTextureSide);
        benchmark::DoNotOptimize(texture);
    };
    for (auto _ : state) use();
    const double mb = extra_mb_of(use);
    state.counters["file_KB"] = double(b.size()) / 1024;
    state.counters["extra_MB"] = mb;
    state.counters["extra_per_texture"] = mb / kTextureMB;
}

// How long a texture decode of a big picture takes to end once asked to stop a moment after it began
// (closing the window during it): the goal is well under a second.
void big_stop(benchmark::State& state, const Bytes& (*file)()) {
    const Bytes& b = file();
    double worst_ms = 0;
    for (auto _ : state) {
        std::stop_source stop;
        std::chrono::steady_clock::time_point asked;
        std::thread closer([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            asked = std::chrono::steady_clock::now();
            stop.request_stop();
        });
        auto r = image::decode_texture(b, image::TextureAsk{.want_sample = true, .stop = stop.get_token()});
        const auto ended = std::chrono::steady_clock::now();
        closer.join();
        if (r) state.SkipWithError("the decode was not stopped");
        worst_ms = std::max(worst_ms, std::chrono::duration<double, std::milli>(ended - asked).count());
    }
    state.counters["stop_to_end_ms"] = worst_ms;
}

void big_png_floor(benchmark::State& state) {
    const Bytes& b = png_16k();
    for (auto _ : state) {
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        struct Src {
            const Bytes* b;
            std::size_t pos;
        } src{&b, 0};
        png_set_read_fn(png, &src, [](png_structp p, png_bytep out, png_size_t n) {
            auto* s = static_cast<Src*>(png_get_io_ptr(p));
            std::memcpy(out, s->b->data() + s->pos, n);
            s->pos += n;
        });
        png_read_info(png, info);
        std::vector<std::uint8_t> row(png_get_rowbytes(png, info));
        for (std::uint32_t y = 0, h = png_get_image_height(png, info); y < h; ++y) png_read_row(png, row.data(), nullptr);
        png_destroy_read_struct(&png, &info, nullptr);
        benchmark::DoNotOptimize(row.data());
    }
}

// ---- 8192 x 8192 TIFF and WebP -------------------------------------------------------------------
// Through the texture path (TIFF strips reduced as they are read, WebP scaled by libwebp while it
// decodes) against the whole picture decoded and reduced after (before); extra_MB is the peak above
// the start, extra_per_texture that against the 64 MB texture.

image::Image big_picture() {
    image::Image img(8192, 8192);
    for (std::uint32_t y = 0; y < img.height; ++y)
        for (std::uint32_t x = 0; x < img.width; ++x) {
            std::uint8_t* p = img.px(x, y);
            p[0] = std::uint8_t(x >> 5);
            p[1] = std::uint8_t(y >> 5);
            p[2] = std::uint8_t(((x >> 8) + (y >> 8)) % 2 ? 200 : 60);
            p[3] = 255;
        }
    return img;
}

const Bytes& big_tiff() {
    static const Bytes tiff = fixtures::tiff(big_picture(), {.rows_per_strip = 16, .lzw = true});
    return tiff;
}
const Bytes& big_webp() {
    static const Bytes lossy = fixtures::webp_lossy(big_picture(), 85);
    return lossy;
}
const Bytes& big_file(bool webp) { return webp ? big_webp() : big_tiff(); }

void big_reduced(benchmark::State& state, bool webp, bool before) {
    const Bytes& b = big_file(webp);
    auto use = [&] {
        if (!before) {
            auto r = image::decode_texture(b, true);
            if (!r) state.SkipWithError(r.error().c_str());
            benchmark::DoNotOptimize(r);
            return;
        }
        auto whole = image::decode(b);
        if (!whole) state.SkipWithError(whole.error().c_str());
        auto texture = image::reduce_to_fit(*whole, image::kTextureSide);
        benchmark::DoNotOptimize(texture);
    };
    for (auto _ : state) use();
    const double mb = extra_mb_of(use);
    state.counters["file_MB"] = double(b.size()) / 1e6;
    state.counters["extra_MB"] = mb;
    state.counters["extra_per_texture"] = mb / kTextureMB;
}

}  // namespace

int main(int argc, char** argv) {
    for (auto& [name, bytes] : fixtures::hostile_files())
        benchmark::RegisterBenchmark(("hostile/" + name).c_str(), hostile, bytes)
            ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
    benchmark::RegisterBenchmark("png_24mp/ours_libpng", png_ours)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("png_24mp/before_stb", png_stb_before)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("png_24mp/bare_libpng", png_bare_libpng)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("png_24mp/texture_path", png_texture_path)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("png_16k/texture_path", big_png, false)->Unit(benchmark::kMillisecond)->UseRealTime()
        ->Iterations(3);
    benchmark::RegisterBenchmark("png_16k/whole_then_reduced_before", big_png, true)->Unit(benchmark::kMillisecond)
        ->UseRealTime()->Iterations(3);
    benchmark::RegisterBenchmark("png_16k/stop_after_150ms", big_stop, png_16k)
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
    benchmark::RegisterBenchmark("png_16k/floor_rows_only", big_png_floor)->Unit(benchmark::kMillisecond)->UseRealTime()
        ->Iterations(3);
    for (const bool webp : {false, true}) {
        const std::string name = webp ? "webp_8k/" : "tiff_8k/";
        benchmark::RegisterBenchmark((name + "texture_path").c_str(), big_reduced, webp, false)
            ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
        benchmark::RegisterBenchmark((name + "whole_then_reduced_before").c_str(), big_reduced, webp, true)
            ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
        benchmark::RegisterBenchmark((name + "stop_after_150ms").c_str(), big_stop, webp ? big_webp : big_tiff)
            ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
