// One capped fetch of a 60 MiB body over loopback: time and the memory it takes at its peak
// (the rise of the process's resident high-water mark over the resident size before it), with
// and without a Content-Length. The server runs in a child process so its copy of the body
// does not count.
#include "support/http_server.hpp"
#include "web/http.hpp"

#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <string>

namespace {

constexpr std::size_t body_size = web::picture_cap;  // exactly at the cap

// A kB field of /proc/self/status.
long status_kb(const std::string& field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    return 0;
}

void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct ServerProcess {
    pid_t pid = -1;
    int port = 0;
    ServerProcess() {
        int fds[2];
        if (::pipe(fds) != 0) throw std::runtime_error("pipe");
        pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            test::HttpServer s;
            const std::string body(body_size, 'q');
            s.route("/length", test::Reply{200, {}, body, test::Reply::Send::Length});
            s.route("/chunked", test::Reply{200, {}, body, test::Reply::Send::Chunked});
            const int port_out = s.port();
            if (::write(fds[1], &port_out, sizeof port_out) != sizeof port_out) ::_exit(1);
            ::pause();
            ::_exit(0);
        }
        ::close(fds[1]);
        if (::read(fds[0], &port, sizeof port) != sizeof port) throw std::runtime_error("server did not start");
        ::close(fds[0]);
    }
    ~ServerProcess() {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
};

ServerProcess& server() {
    static ServerProcess s;
    return s;
}

void fetch(benchmark::State& state, const char* path) {
    const std::string url = "http://127.0.0.1:" + std::to_string(server().port) + path;
    double peak_mib = 0;
    for (auto _ : state) {
        const long before = status_kb("VmRSS");
        reset_peak();
        auto r = web::get(web::agent(), url, web::picture_cap);
        if (!r || r->body.size() != body_size) state.SkipWithError("fetch failed");
        peak_mib = double(status_kb("VmHWM") - before) / 1024.0;
        benchmark::DoNotOptimize(r);
    }
    state.counters["peak_MiB"] = peak_mib;
    state.counters["body_MiB"] = double(body_size) / (1 << 20);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(body_size));
}

void BM_Fetch60MiBWithLength(benchmark::State& state) { fetch(state, "/length"); }
void BM_Fetch60MiBChunked(benchmark::State& state) { fetch(state, "/chunked"); }

BENCHMARK(BM_Fetch60MiBWithLength)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fetch60MiBChunked)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    web::init();
    server();  // forked before the benchmark library starts any thread
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
