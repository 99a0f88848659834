#include "jobs/background.hpp"
#include "jobs/channel.hpp"
#include "jobs/pool.hpp"
#include "support/gate.hpp"
#include "support/held_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Spins (briefly sleeping) until cond holds; fails the test after a generous limit so a lost
// message shows as a failure rather than a hang.
template <class F>
bool eventually(F cond) {
    for (int i = 0; i < 5000; ++i) {
        if (cond()) return true;
        std::this_thread::sleep_for(1ms);
    }
    return cond();
}

}  // namespace

TEST(Channel, KeepsOrderAndNeverBlocksWhenEmpty) {
    auto ch = jobs::make_channel<int>();
    EXPECT_FALSE(ch.receiver.try_receive());
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(ch.sender.send(i));
    std::vector<int> got;
    EXPECT_EQ(ch.receiver.drain([&](int v) { got.push_back(v); }), 5u);
    EXPECT_EQ(got, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_FALSE(ch.receiver.try_receive());
}

TEST(Channel, EveryMessageWakesTheLoopOnce) {
    std::atomic<int> wakes{0};
    jobs::Wake wake;
    wake.connect([&] { ++wakes; });
    auto ch = jobs::make_channel<std::string>(wake);
    ch.sender.send("a");
    ch.receiver.sender().send("b");
    EXPECT_EQ(wakes.load(), 2);

    // Disconnected (the window system is gone): sending still works, nothing is called.
    wake.disconnect();
    ch.sender.send("c");
    EXPECT_EQ(wakes.load(), 2);
    EXPECT_EQ(ch.receiver.drain([](std::string) {}), 3u);
}

TEST(Channel, MessagesToAGoneReceiverAreDropped) {
    jobs::Sender<std::vector<int>> sender;
    EXPECT_FALSE(sender.send({1}));  // never connected
    {
        auto ch = jobs::make_channel<std::vector<int>>();
        sender = ch.receiver.sender();
        EXPECT_TRUE(sender.send({1, 2}));
    }
    EXPECT_FALSE(sender.send({3}));
}

TEST(Channel, ManySendersFromManyThreadsLoseNothing) {
    auto ch = jobs::make_channel<int>();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([s = ch.receiver.sender(), t] {
            for (int i = 0; i < 500; ++i) s.send(t * 1000 + i);
        });
    std::multiset<int> got;
    std::size_t taken = 0;
    while (taken < 4000) taken += ch.receiver.drain([&](int v) { got.insert(v); });
    for (auto& th : threads) th.join();
    EXPECT_EQ(got.size(), 4000u);
    EXPECT_EQ(std::set<int>(got.begin(), got.end()).size(), 4000u);
}

TEST(Channel, GenerationStampDecidesWhatIsApplied) {
    auto ch = jobs::make_channel<jobs::Stamped<int>>();
    ch.sender.send({0, 10});
    ch.sender.send({1, 11});
    ch.sender.send({0, 12});
    const std::uint64_t generation = 1;  // one board switch happened meanwhile
    std::vector<int> applied;
    ch.receiver.drain([&](jobs::Stamped<int> m) {
        if (jobs::is_current(m.generation, generation)) applied.push_back(m.value);
    });
    EXPECT_EQ(applied, std::vector<int>{11});
}

TEST(Pool, SizedFromTheCoresWithinBounds) {
    const auto n = jobs::Pool::default_size();
    EXPECT_GE(n, 2u);
    EXPECT_LE(n, 8u);
    jobs::Pool pool;
    EXPECT_EQ(pool.size(), n);
}

TEST(Pool, RunsEveryJobOnceAndNeverMoreAtOnceThanItsSize) {
    std::atomic<int> running{0}, most{0}, done{0};
    auto ch = jobs::make_channel<int>();
    {
        jobs::Pool pool(3);
        for (int i = 0; i < 40; ++i)
            pool.start([&, s = ch.receiver.sender(), i] {
                const int now = ++running;
                int seen = most.load();
                while (now > seen && !most.compare_exchange_weak(seen, now)) {}
                std::this_thread::sleep_for(1ms);
                --running;
                ++done;
                s.send(i);
            });
        EXPECT_TRUE(eventually([&] { return done.load() == 40; }));
    }
    EXPECT_LE(most.load(), 3);
    std::set<int> got;
    ch.receiver.drain([&](int v) { got.insert(v); });
    EXPECT_EQ(got.size(), 40u);
}

TEST(Pool, AThrowingJobDoesNotStopTheWorkers) {
    jobs::Pool pool(1);
    std::atomic<bool> after{false};
    pool.start([] { throw std::runtime_error("boom"); });
    pool.start([&] { after = true; });
    EXPECT_TRUE(eventually([&] { return after.load(); }));
}

TEST(Pool, MoveOnlyJobsAreAccepted) {
    jobs::Pool pool(1);
    auto ch = jobs::make_channel<std::unique_ptr<int>>();
    auto payload = std::make_unique<int>(7);
    pool.start([p = std::move(payload), s = ch.receiver.sender()]() mutable { s.send(std::move(p)); });
    std::unique_ptr<int> got;
    EXPECT_TRUE(eventually([&] {
        if (auto m = ch.receiver.try_receive()) got = std::move(*m);
        return got != nullptr;
    }));
    EXPECT_EQ(*got, 7);
}

// The window closes while jobs are still running and more are queued: the receiver goes first,
// then the pool. Nothing may touch freed state (the sanitizers watch) and nothing may hang.
TEST(Pool, ShutdownWithJobsInFlightIsClean) {
    std::atomic<int> started{0};
    std::atomic<bool> release{false};
    auto ch = std::make_unique<jobs::Channel<std::string>>(jobs::make_channel<std::string>());
    auto pool = std::make_unique<jobs::Pool>(2);
    for (int i = 0; i < 10; ++i)
        pool->start([&, s = ch->receiver.sender()] {
            ++started;
            while (!release) std::this_thread::sleep_for(1ms);
            s.send(std::string(1000, 'x'));
        });
    EXPECT_TRUE(eventually([&] { return started.load() == 2; }));
    ch.reset();  // the application state is gone
    std::thread releaser([&] {
        std::this_thread::sleep_for(20ms);
        release = true;
    });
    pool.reset();  // waits for the two running jobs, drops the eight queued ones
    releaser.join();
    EXPECT_EQ(started.load(), 2);
}

TEST(Pool, RunAllCallsEveryIndexOnceAndReturnsWhenAllHaveFinished) {
    jobs::Pool pool(3);
    for (const std::size_t n : {0u, 1u, 2u, 37u}) {
        std::vector<std::atomic<int>> calls(n);
        std::atomic<int> finished{0};
        pool.run_all(n, [&](std::size_t i) {
            std::this_thread::sleep_for(1ms);
            ++calls[i];
            ++finished;
        });
        EXPECT_EQ(finished.load(), int(n));
        for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(calls[i].load(), 1) << n << " " << i;
    }
}

// Every worker is stuck in another job: the caller does the whole batch itself instead of waiting.
TEST(Pool, RunAllFinishesWhileEveryWorkerIsBusy) {
    jobs::Pool pool(2);
    std::atomic<bool> release{false};
    std::atomic<int> stuck{0};
    for (int i = 0; i < 2; ++i)
        pool.start([&] {
            ++stuck;
            while (!release) std::this_thread::sleep_for(1ms);
        });
    EXPECT_TRUE(eventually([&] { return stuck.load() == 2; }));
    const auto caller = std::this_thread::get_id();
    std::set<std::thread::id> threads;
    pool.run_all(5, [&](std::size_t) { threads.insert(std::this_thread::get_id()); });
    EXPECT_EQ(threads, std::set<std::thread::id>{caller});
    release = true;
}

TEST(Pool, RunAllRethrowsAfterTheOtherCallsHaveFinished) {
    jobs::Pool pool(2);
    std::atomic<int> done{0};
    EXPECT_THROW(pool.run_all(8,
                              [&](std::size_t i) {
                                  if (i == 1) throw std::runtime_error("broken");
                                  std::this_thread::sleep_for(2ms);
                                  ++done;
                              }),
                 std::runtime_error);
    EXPECT_EQ(done.load(), 7);
}

// Each batch has finished before `after` sees it; false there stops the rest, pool or not.
TEST(Pool, RunBatchesHandsEachFinishedBatchOnAndStopsWhenTold) {
    jobs::Pool pool(3);
    for (jobs::Pool* on : {static_cast<jobs::Pool*>(nullptr), &pool}) {
        std::vector<std::atomic<int>> calls(10);
        std::vector<std::pair<std::size_t, std::size_t>> seen;
        jobs::run_batches(
            on, calls.size(), 4, [&](std::size_t i) { ++calls[i]; },
            [&](std::size_t first, std::size_t count) {
                for (std::size_t i = 0; i < first + count; ++i) EXPECT_EQ(calls[i].load(), 1) << i;
                seen.emplace_back(first, count);
                return first == 0;
            });
        EXPECT_EQ(seen, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 4}, {4, 4}}));
        for (std::size_t i = 8; i < calls.size(); ++i) EXPECT_EQ(calls[i].load(), 0) << i;
    }
}

using support::Gate;

// A kept job queued when the pool goes still runs to its end, its run_all included, on the
// workers; the other queued jobs are dropped without running.
TEST(Pool, KeptJobsRunWhenThePoolGoesBeforeTheyStart) {
    auto pool = std::make_unique<jobs::Pool>(3);
    testing_support::hold_until_the_pool_goes(*pool);
    std::atomic<bool> dropped_ran{false};
    std::vector<std::atomic<int>> calls(12);
    std::set<std::thread::id> threads;
    std::mutex threads_mutex;
    pool->start([&] { dropped_ran = true; });
    pool->start_kept([&, p = pool.get()] {
        p->run_all(calls.size(), [&](std::size_t i) {
            ++calls[i];
            std::lock_guard lock(threads_mutex);
            threads.insert(std::this_thread::get_id());
        });
    });
    pool->start([&] { dropped_ran = true; });
    pool.reset();
    EXPECT_FALSE(dropped_ran.load());
    for (std::size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i].load(), 1) << i;
    EXPECT_FALSE(threads.contains(std::this_thread::get_id()));
}

// More jobs than a pool has workers all wait at once: each has a thread of its own, and each
// still sends its one message.
TEST(Background, EveryJobRunsAtOnceOnAThreadOfItsOwn) {
    const int n = int(jobs::Pool::default_size()) + 4;
    auto gate = std::make_shared<Gate>();
    auto ch = jobs::make_channel<std::thread::id>();
    jobs::Background background;
    for (int i = 0; i < n; ++i)
        background.start([gate, n, send = ch.sender] {
            gate->arrive();
            if (gate->wait_arrived(n)) send.send(std::this_thread::get_id());
        });
    std::set<std::thread::id> threads;
    EXPECT_TRUE(eventually([&] {
        ch.receiver.drain([&](std::thread::id t) { threads.insert(t); });
        return threads.size() == std::size_t(n);
    }));
    EXPECT_FALSE(threads.count(std::this_thread::get_id()));
}

// stop() wakes the jobs that wait on the Stop and returns once they have ended; nothing starts
// after it, and a hook sees the request once, or never when it was gone before.
TEST(Background, StopWakesTheJobsAndWaitsForThemToEnd) {
    jobs::Background background;
    auto gate = std::make_shared<Gate>();
    std::atomic<int> woken{0};
    for (int i = 0; i < 3; ++i)
        background.start([gate, &woken](const jobs::Stop& stop) {
            gate->arrive();
            if (stop.wait_for(std::chrono::hours(1))) ++woken;
        });
    ASSERT_TRUE(gate->wait_arrived(3));
    int hooked = 0, unhooked = 0;
    const auto hook = background.stop_flag()->on_request([&] { ++hooked; });
    (void)background.stop_flag()->on_request([&] { ++unhooked; });  // a Hook dropped at once

    EXPECT_TRUE(background.stop(std::chrono::hours(1)));
    EXPECT_EQ(woken.load(), 3);
    EXPECT_EQ(background.running(), 0u);
    EXPECT_EQ(hooked, 1);
    EXPECT_EQ(unhooked, 0);
    background.stop_flag()->request();
    EXPECT_EQ(hooked, 1);

    bool ran = false;
    background.start([&ran] { ran = true; });
    EXPECT_EQ(background.running(), 0u);
    EXPECT_FALSE(ran);
    int late = 0;
    const auto after = background.stop_flag()->on_request([&] { ++late; });
    EXPECT_EQ(late, 1);  // already requested: called at once
}

// A job that ignores the request is left running after the grace; it finishes later on its own,
// and its message to a receiver that is gone is dropped.
TEST(Background, StopGivesUpOnAJobThatDoesNotEnd) {
    auto gate = std::make_shared<Gate>();
    auto finished = std::make_shared<std::atomic<bool>>(false);
    {
        auto ch = jobs::make_channel<int>();
        jobs::Background background;
        background.start([gate, finished, send = ch.sender] {
            gate->arrive();
            gate->wait_open();
            send.send(1);
            *finished = true;
        });
        ASSERT_TRUE(gate->wait_arrived(1));
        EXPECT_FALSE(background.stop(std::chrono::milliseconds(10)));
        EXPECT_EQ(background.running(), 1u);
    }  // the receiver and the Background are gone; the job still runs
    gate->let_through();
    EXPECT_TRUE(eventually([&] { return finished->load(); }));
}
