#include "startup/signals.hpp"

#include <gtest/gtest.h>

#include <csignal>

namespace {

// Sets a signal's disposition for one test and puts the one before back afterwards.
class Disposition {
public:
    Disposition(int sig, void (*handler)(int)) : sig_(sig) {
        struct sigaction set {};
        set.sa_handler = handler;
        sigemptyset(&set.sa_mask);
        sigaction(sig_, &set, &before_);
    }
    ~Disposition() { sigaction(sig_, &before_, nullptr); }
    Disposition(const Disposition&) = delete;
    Disposition& operator=(const Disposition&) = delete;

private:
    int sig_;
    struct sigaction before_ {};
};

void (*handler_of(int sig))(int) {
    struct sigaction now {};
    sigaction(sig, nullptr, &now);
    return now.sa_handler;
}

}  // namespace

// Started with nohup, or as a background job, a hang-up or an interrupt is meant to pass the
// process by: it stays ignored while the work runs, and one that is not ignored is noted
// instead of ending the process. Afterwards every disposition is what it was.
TEST(StopSignals, NotesRequestsToEndButKeepsThoseTheParentIgnored) {
    for (const int ignored : startup::stop_signals) {
        SCOPED_TRACE(ignored);
        Disposition keep_ignored(ignored, SIG_IGN);
        for (const int sig : startup::stop_signals) {
            if (sig == ignored) continue;
            Disposition normal(sig, SIG_DFL);
            startup::StopSignals stops;
            ASSERT_EQ(stops.noted(), 0);
            ASSERT_EQ(std::raise(ignored), 0);  // ends this test program if it was caught and let go
            EXPECT_EQ(stops.noted(), 0);
            EXPECT_EQ(handler_of(ignored), SIG_IGN);
            ASSERT_NE(handler_of(sig), SIG_DFL);  // else the raise below ends the test program
            ASSERT_EQ(std::raise(sig), 0);
            EXPECT_EQ(stops.release(), sig);
            EXPECT_EQ(handler_of(sig), SIG_DFL);
            EXPECT_EQ(handler_of(ignored), SIG_IGN);
        }
    }
}
