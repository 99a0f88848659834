// The whole program started on an empty board until its first painted frame
// (QUILLMERE_EXIT_AFTER_FIRST_FRAME), with the fallback fonts for Chinese, Japanese and Korean
// installed, against the same start with them hidden (the floor: what the fonts may cost is what
// is left over). Reports the wall time and peak resident memory of each and, pair by pair, the
// wall and processor time ratios and the memory difference. Goal: ratio within 1.2, difference
// within 20 MiB.
// Needs an X server (run under xvfb-run) and `unshare` with user namespaces: the fonts are hidden
// by mounting an empty folder over theirs in a namespace of the program's own.
#include "scratch.hpp"
#include "ui/fonts.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <X11/Xlib.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

extern char** environ;

namespace {

struct Run {
    double ms = 0, cpu_ms = 0, mib = 0;
    bool ok = false;
};

// One start of the program under `unshare`; with `hide`, the fallback fonts' folders are covered
// first. Both starts go through the same namespace so only the fonts differ.
Run start_once(const bench::Scratch& scratch, bool hide) {
    std::string script;
    if (hide) {
        std::set<fs::path> folders;
        for (const auto& font : ui::ExtraGlyphs::default_fallbacks()) folders.insert(font.parent_path());
        for (const auto& folder : folders)
            script += "mount --bind '" + (scratch.path / "empty").string() + "' '" + folder.string() + "' || exit 99; ";
    }
    script += "exec \"$0\" \"$@\"";
    std::vector<std::string> args = {"unshare", "-Urm", "sh", "-c", script, QUILLMERE_EXE, (scratch.path / "board").string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    const auto started = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execvp("unshare", argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return {};
    Run r;
    r.ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    const auto ms_of = [](timeval t) { return double(t.tv_sec) * 1000.0 + double(t.tv_usec) / 1000.0; };
    r.cpu_ms = ms_of(usage.ru_utime) + ms_of(usage.ru_stime);
    r.mib = double(usage.ru_maxrss) / 1024.0;
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return r;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

void BM_StartToFirstFrame(benchmark::State& state) {
    // Held open all along: an X server resets when its last client goes, and drops whoever
    // connects meanwhile.
    ::Display* held = XOpenDisplay(nullptr);
    if (!held) {
        state.SkipWithError("needs an X server: xvfb-run -a -s '-screen 0 1600x1000x24' scripts/bench startup");
        return;
    }
    struct Close {
        ::Display* d;
        ~Close() { XCloseDisplay(d); }
    } close_held{held};
    bench::Scratch scratch;
    fs::create_directories(scratch.path / "empty");
    fs::create_directories(scratch.path / "board");
    setenv("QUILLMERE_EXIT_AFTER_FIRST_FRAME", "1", 1);
    setenv("QUILLMERE_UPDATE_URL", "http://127.0.0.1:9/never", 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);
    // Without a session bus GTK would start one for each run (seconds, and noisy); the desktop's
    // own is there at once.
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);

    const int pairs = int(state.range(0));
    std::vector<double> with_ms, without_ms, ratios, cpu_ratios, with_mib, without_mib, extra_mib;
    for (auto _ : state) {
        start_once(scratch, false);  // warm-up: files and the GL driver in the page cache
        start_once(scratch, true);
        for (int i = 0; i < pairs; ++i) {
            // in turn which goes first, so neither gains from what the other left warm
            Run with, without;
            if (i % 2 == 0) {
                with = start_once(scratch, false);
                without = start_once(scratch, true);
            } else {
                without = start_once(scratch, true);
                with = start_once(scratch, false);
            }
            if (!with.ok || !without.ok) {
                state.SkipWithError("the program did not start and exit cleanly (or unshare failed)");
                return;
            }
            with_ms.push_back(with.ms);
            without_ms.push_back(without.ms);
            ratios.push_back(with.ms / without.ms);
            cpu_ratios.push_back(with.cpu_ms / without.cpu_ms);
            with_mib.push_back(with.mib);
            without_mib.push_back(without.mib);
            extra_mib.push_back(with.mib - without.mib);
        }
        state.SetIterationTime(median(with_ms) / 1000.0);
    }
    state.counters["with_fonts_ms"] = median(with_ms);
    state.counters["floor_without_ms"] = median(without_ms);
    state.counters["ratio"] = median(ratios);
    state.counters["cpu_ratio"] = median(cpu_ratios);  // steadier than the wall time on a busy machine
    state.counters["with_fonts_MiB"] = median(with_mib);
    state.counters["floor_without_MiB"] = median(without_mib);
    state.counters["extra_MiB"] = median(extra_mib);
}

}  // namespace

BENCHMARK(BM_StartToFirstFrame)->Arg(15)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
