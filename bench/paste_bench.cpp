// Ctrl+V of a 24 MP picture that another program (xclip) offers on the clipboard, until the
// picture is an item on the board and the board is saved, through the real GTK clipboard and the
// app's frame loop, against decoding that picture once. Offered as PNG (taken as it is) and as
// JPEG (decoded and written as a fast PNG). Needs an X server (run under xvfb-run) and xclip.
#include "app/core/app.hpp"
#include "board/store.hpp"
#include "image/codec.hpp"
#include "image/png_fast.hpp"
#include "platform/clipboard_gtk.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// A photo-like 6000 x 4000 picture: smooth gradients with grain.
image::Image make_photo() {
    image::Image img(6000, 4000);
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> grain(-12, 12);
    for (std::uint32_t y = 0; y < img.height; ++y)
        for (std::uint32_t x = 0; x < img.width; ++x) {
            auto* p = img.px(x, y);
            const int g = grain(rng);
            p[0] = std::uint8_t(std::clamp(int(x * 255 / img.width) + g, 0, 255));
            p[1] = std::uint8_t(std::clamp(int(y * 255 / img.height) + g, 0, 255));
            p[2] = std::uint8_t(std::clamp(128 + g + int((x / 40 ^ y / 40) & 63), 0, 255));
            p[3] = 255;
        }
    return img;
}

const std::vector<std::uint8_t>& photo(bool png) {
    static const auto pictures = [] {
        const auto img = make_photo();
        // fast settings only to keep the set-up short; the bytes offered are larger for it
        return std::pair(*image::encode_png_fast(img), *image::encode_jpeg(img, 90));
    }();
    return png ? pictures.first : pictures.second;
}

// xclip offering the bytes as `type` until it is stopped.
struct Offer {
    pid_t pid = -1;
    Offer(const std::string& type, const std::vector<std::uint8_t>& bytes) {
        int fds[2];
        if (pipe(fds) != 0) std::abort();
        pid = fork();
        if (pid == 0) {
            dup2(fds[0], 0);
            close(fds[1]);
            execlp("xclip", "xclip", "-quiet", "-selection", "clipboard", "-t", type.c_str(), "-i", (char*)nullptr);
            _exit(127);
        }
        close(fds[0]);
        std::size_t at = 0;
        while (at < bytes.size()) {
            const ssize_t n = write(fds[1], bytes.data() + at, bytes.size() - at);
            if (n <= 0) std::abort();
            at += std::size_t(n);
        }
        close(fds[1]);
    }
    ~Offer() {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
};

void BM_PasteFromAnotherProgram(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) return state.SkipWithError("no X server (run under xvfb-run)");
    const bool png = state.range(0) == 1;
    const auto& bytes = photo(png);
    const fs::path home = fs::temp_directory_path() / "qm-bench-paste";
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);

    double paste_total = 0, decode_total = 0;
    for (auto _ : state) {
        const auto d0 = Clock::now();
        if (!image::decode(bytes)) std::abort();
        decode_total += std::chrono::duration<double>(Clock::now() - d0).count();

        Offer offer(png ? "image/png" : "image/jpeg", bytes);
        const fs::path root = home / "board";
        fs::remove_all(root);
        auto store = board::Store::open(root);
        if (!store) std::abort();
        app::QuillmereApp app(std::move(*store), app::Clock::now());
        app.services.clipboard = platform::gtk_clipboard();
        if (!app.services.clipboard) std::abort();
        // xclip takes the clipboard a moment after it starts
        for (bool offered = false; !offered;) {
            auto got = std::make_shared<std::optional<bool>>();
            app.services.clipboard->request_offer([got](app::ClipboardOffer o) { *got = o.picture; });
            while (!*got) {
                platform::pump_gtk();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            offered = **got;
            if (!offered) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        app::Input in;
        in.canvas = {0, 0, 1280, 800};

        const auto t0 = Clock::now();
        app.paste(in.canvas, std::nullopt, {640, 400});
        while (app.session.board.items.empty()) {
            platform::pump_gtk();
            app.frame(in, app::Clock::now(), nullptr, nullptr);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (!app.save_now()) std::abort();
        const double pasted = std::chrono::duration<double>(Clock::now() - t0).count();
        paste_total += pasted;
        state.SetIterationTime(pasted);
    }
    const double n = double(state.iterations());
    state.counters["paste_to_saved_s"] = paste_total / n;
    state.counters["one_decode_s"] = decode_total / n;
    state.counters["ratio"] = paste_total / decode_total;
    state.counters["offered_MB"] = double(bytes.size()) / 1e6;
}

}  // namespace

BENCHMARK(BM_PasteFromAnotherProgram)->Arg(1)->Arg(0)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(2);

BENCHMARK_MAIN();
