/*
 * Notes the first stop signal in one atomic for the process. The StopSignals constructor clears
 * it, saves each disposition and installs the handler; release, which the destructor also runs,
 * puts back those it replaced.
 */
#include "startup/signals.hpp"

#include <atomic>

namespace startup {

namespace {

std::atomic<int> noted_signal{0};

extern "C" void note_stop_signal(int sig) {
    int none = 0;
    // Succeeds only while the value is 0: SIGINT (2) followed by SIGTERM (15) leaves 2.
    noted_signal.compare_exchange_strong(none, sig);
}

// A request to end the parent set to be ignored stays ignored.
bool catches(const struct sigaction& inherited) {
    return (inherited.sa_flags & SA_SIGINFO) != 0 || inherited.sa_handler != SIG_IGN;
}

}  // namespace

StopSignals::StopSignals() {
    // Cleared before any handler is installed, or a signal arriving in between would be lost.
    noted_signal.store(0);
    struct sigaction noted {};
    noted.sa_handler = note_stop_signal;
    sigemptyset(&noted.sa_mask);
    for (std::size_t i = 0; i < std::size(stop_signals); ++i) {
        if (sigaction(stop_signals[i], nullptr, &before_[i]) != 0 || !catches(before_[i])) continue;
        caught_[i] = sigaction(stop_signals[i], &noted, nullptr) == 0;
    }
}

StopSignals::~StopSignals() { release(); }

int StopSignals::noted() const { return noted_signal.load(); }

int StopSignals::release() {
    if (!released_) {
        for (std::size_t i = 0; i < std::size(stop_signals); ++i)
            if (caught_[i]) sigaction(stop_signals[i], &before_[i], nullptr);
        // A second release must not overwrite dispositions set since the first.
        released_ = true;
    }
    return noted();
}

}  // namespace startup
