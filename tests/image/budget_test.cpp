// The decode budget: decodes that would together pass it wait for each other, one above it runs
// alone, waiters go in the order they asked, and every decode finishes.
#include "fixtures.hpp"
#include "image/budget.hpp"
#include "image/codec.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Polls until the budget has `n` waiters (a decode blocked in acquire), failing after 10 s.
bool until_waiting(const image::Budget& b, std::size_t n) {
    for (int i = 0; i < 2000; ++i) {
        if (b.waiting() == n) return true;
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

// Fake decoders on threads of their own: each takes its size from the budget and records how
// much is decoding at once.
struct Recorder {
    std::atomic<std::uint64_t> in_flight{0};
    std::atomic<std::uint64_t> peak{0};
    std::atomic<int> running{0};
    std::atomic<int> most_running{0};
    std::atomic<int> done{0};

    void decode(image::Budget& budget, std::uint64_t size) {
        auto lease = budget.acquire(size);
        const std::uint64_t now = in_flight += size;
        const int r = ++running;
        std::uint64_t p = peak.load();
        while (now > p && !peak.compare_exchange_weak(p, now)) {}
        int m = most_running.load();
        while (r > m && !most_running.compare_exchange_weak(m, r)) {}
        std::this_thread::sleep_for(2ms);
        --running;
        in_flight -= size;
        ++done;
    }
};

TEST(DecodeBudget, ManyDecodesStayWithinTheBudgetAndAllFinish) {
    struct Case {
        std::vector<std::uint64_t> sizes;
        std::uint64_t peak_at_most;
    };
    const Case cases[] = {
        {std::vector<std::uint64_t>(16, 40), 100},           // two at a time
        {{90, 10, 90, 10, 50, 50, 50, 1, 99, 100}, 100},     // mixed, exactly the budget included
        {{250, 30, 30, 250, 30}, 250},                       // the huge ones alone
    };
    for (const Case& c : cases) {
        image::Budget budget(100);
        Recorder rec;
        std::vector<std::thread> threads;
        for (std::uint64_t size : c.sizes) threads.emplace_back([&, size] { rec.decode(budget, size); });
        for (auto& t : threads) t.join();
        EXPECT_EQ(rec.done, int(c.sizes.size()));  // no picture is lost
        EXPECT_LE(rec.peak, c.peak_at_most);
        EXPECT_EQ(budget.held(), 0u);
        EXPECT_EQ(budget.waiting(), 0u);
    }
}

TEST(DecodeBudget, DecodesThatFitRunTogetherAndTheNextWaits) {
    image::Budget budget(100);
    auto a = budget.acquire(40);
    auto b = budget.acquire(40);  // fits beside the first: no wait
    EXPECT_EQ(budget.held(), 80u);
    std::atomic<bool> third{false};
    std::thread t([&] {
        auto c = budget.acquire(40);
        third = true;
    });
    ASSERT_TRUE(until_waiting(budget, 1));
    EXPECT_FALSE(third);
    a.release();
    t.join();
    EXPECT_TRUE(third);
    b.release();
    EXPECT_EQ(budget.held(), 0u);
}

TEST(DecodeBudget, APictureAboveTheBudgetDecodesAlone) {
    image::Budget budget(100);
    auto small = budget.acquire(10);
    std::atomic<bool> huge_running{false}, after{false};
    image::Budget::Lease huge;
    std::thread t([&] {
        huge = budget.acquire(300);
        huge_running = true;
    });
    ASSERT_TRUE(until_waiting(budget, 1));
    EXPECT_FALSE(huge_running);  // not beside another decode
    small.release();
    t.join();
    EXPECT_EQ(budget.held(), 300u);
    std::thread u([&] {
        auto tiny = budget.acquire(1);
        after = true;
    });
    ASSERT_TRUE(until_waiting(budget, 1));
    EXPECT_FALSE(after);  // nothing beside it either
    huge.release();
    u.join();
    EXPECT_TRUE(after);
}

TEST(DecodeBudget, WaitersGoInTheOrderTheyAsked) {
    image::Budget budget(100);
    auto first = budget.acquire(90);
    std::atomic<int> order{0}, big_at{0}, small_at{0};
    // so large that the small one cannot also fit until it is released: the order of their
    // turns then follows from the budget alone
    std::thread big([&] {
        auto l = budget.acquire(96);
        big_at = ++order;
    });
    ASSERT_TRUE(until_waiting(budget, 1));
    std::thread small([&] {
        auto l = budget.acquire(5);  // would fit now, but the larger one asked first
        small_at = ++order;
    });
    ASSERT_TRUE(until_waiting(budget, 2));
    EXPECT_EQ(order, 0);
    first.release();
    big.join();
    small.join();
    EXPECT_EQ(big_at, 1);
    EXPECT_EQ(small_at, 2);
}

TEST(DecodeBudget, ReservesTheDecodedSizeOfAPicture) {
    auto png = image::encode_png(image::Image(300, 200));
    ASSERT_TRUE(png);
    const auto before = image::decode_budget().held();
    {
        const auto lease = image::reserve_decode(*png);
        EXPECT_EQ(lease.amount(), 300u * 200u * 4u);
        EXPECT_EQ(image::decode_budget().held(), before + 300u * 200u * 4u);
    }
    EXPECT_EQ(image::decode_budget().held(), before);
    const std::uint8_t junk[] = {1, 2, 3};
    EXPECT_EQ(image::reserve_decode(junk).amount(), 0u);
    EXPECT_EQ(image::decode_budget().capacity(), std::uint64_t(2) << 30);
}

TEST(DecodeBudget, ATextureDecodeReservesWhatItHolds) {
    const std::uint64_t big_whole = 8192ull * 8192 * 4;
    const auto grey = [](std::uint32_t, std::uint32_t) { return std::uint8_t(9); };
    const struct {
        const char* name;
        fixtures::Bytes file;
        std::uint64_t at_least, at_most;
    } cases[] = {
        // reduced while decoding: the 4096 result and a band of rows, far from the 256 MB
        {"big png", fixtures::grey_png(8192, 8192, grey), 4096ull * 4096 * 4, big_whole / 3},
        {"big jpeg", fixtures::jpeg(fixtures::solid(8192, 2000, 1, 2, 3)), 4096ull * 1000 * 4, 8192ull * 2000 * 4 * 2 / 3},
        // every Adam7 pass adds to every row, so the picture is held whole
        {"big interlaced png", fixtures::png_interlaced(fixtures::solid(5000, 40, 1, 2, 3)), 5000ull * 40 * 4,
         5000ull * 40 * 4},
        {"small png", fixtures::png(fixtures::solid(300, 200, 1, 2, 3)), 300ull * 200 * 4, 300ull * 200 * 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto lease = image::reserve_texture_decode(c.file, image::kTextureSide);
        EXPECT_GE(lease.amount(), c.at_least);
        EXPECT_LE(lease.amount(), c.at_most);
    }
}

// The reservation is what the decode then holds: the picture at the DCT scale it chose.
TEST(DecodeBudget, ACoveringDecodeReservesThePictureItMakes) {
    const auto wide = fixtures::jpeg(fixtures::distinct(1600, 1200), 80);
    const struct {
        const char* name;
        fixtures::Bytes file;
        std::uint32_t side;
        std::uint64_t pixels;
    } cases[] = {
        {"an eighth", wide, 196, 200 * 150},
        {"a quarter", wide, 300, 400 * 300},
        {"whole at its own size", wide, 1600, 1600 * 1200},
        {"whole when asked for nothing less", wide, 0, 1600 * 1200},
        {"turned by EXIF", fixtures::with_exif_orientation(wide, 6), 196, 150 * 200},
        {"odd sides round up", fixtures::jpeg(fixtures::distinct(1003, 755), 80), 130, 251 * 189},
        {"other formats whole", fixtures::png(fixtures::distinct(1600, 1200)), 196, 1600 * 1200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto lease = image::reserve_covering_decode(c.file, c.side);
        EXPECT_EQ(lease.amount(), c.pixels * 4);
        const auto decoded = image::decode_covering(c.file, c.side);
        ASSERT_TRUE(decoded) << decoded.error();
        EXPECT_EQ(std::uint64_t(decoded->width) * decoded->height, c.pixels);
    }
}

}  // namespace
