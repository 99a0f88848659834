// The first PDF a process draws, on two threads at once, under ThreadSanitizer. What could race
// is made once per process, so each try runs in a process of its own: this program started again
// with --draw, which draws and exits, and ThreadSanitizer fails it if the threads raced.
#include "pdf/pdf.hpp"
#include "support/child.hpp"
#include "support/pdf_files.hpp"

#include <gtest/gtest.h>

#include <barrier>
#include <string_view>
#include <thread>

namespace {

constexpr std::string_view draw_flag = "--draw";

// Two small pages on two lanes, the lanes let go together so that both begin their first page
// at the same moment.
int draw() {
    const std::string doc = support::make_pdf(2, {100, 60});
    const std::vector<std::uint8_t> bytes(doc.begin(), doc.end());
    const auto each = [](std::size_t n, const std::function<void(std::size_t)>& fn) {
        std::barrier start{std::ptrdiff_t(n)};
        std::vector<std::jthread> lanes;
        for (std::size_t k = 0; k < n; ++k)
            lanes.emplace_back([&, k] {
                start.arrive_and_wait();
                fn(k);
            });
    };
    const auto pages = pdf::render_pages(bytes, each, 2);
    return pages && pages->jpegs.size() == 2 ? 0 : 1;
}

}  // namespace

TEST(PdfThreads, TheFirstPagesAProcessDrawsOnTwoThreadsDoNotRace) {
    // one try races about half the time without the fix
    for (int run = 1; run <= 8; ++run) {
        support::Child child({"/proc/self/exe", std::string(draw_flag)});
        ASSERT_TRUE(child.started());
        EXPECT_EQ(child.wait(std::chrono::minutes(5)), 0) << "process " << run << " (its report is above)";
    }
}

int main(int argc, char** argv) {
    if (argc == 2 && argv[1] == draw_flag) return draw();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
