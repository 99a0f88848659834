// startup::StopSignals: while the process works before the window exists, the signals that ask
// it to end (SIGTERM, SIGINT, SIGHUP) are noted instead of ending it at once, so the work can
// stop and tidy up. A signal the parent set to be ignored (nohup, a background job) stays
// ignored: catching it would turn a hang-up the user asked to survive into an end.
#pragma once

#include <csignal>
#include <iterator>

namespace startup {

inline constexpr int stop_signals[] = {SIGTERM, SIGINT, SIGHUP};

// One at a time: the signals noted are kept in one place for the process.
class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The first signal noted so far, or 0.
    int noted() const;
    // Puts back the dispositions found at the start; the signal noted until then, or 0.
    int release();

private:
    struct sigaction before_[std::size(stop_signals)] {};
    bool caught_[std::size(stop_signals)] {};
    bool released_ = false;
};

}  // namespace startup
