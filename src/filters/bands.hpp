// Splits per-row work over the machine's cores. Local to the filters: each call starts and joins
// its own threads, so nothing outlives the function that asked for it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace filters::detail {

// Calls fn(begin, end) over disjoint ranges covering [0, count). Small jobs stay on this thread:
// `cost` is a rough count of elementary steps per unit, to keep thread start-up worth it.
template <class F>
void for_bands(std::size_t count, std::size_t cost, F&& fn) {
    constexpr std::size_t min_work = 1 << 16;
    std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    std::size_t by_work = count * std::max<std::size_t>(cost, 1) / min_work;
    std::size_t parts = std::min({cores, by_work, count});
    if (parts <= 1) {
        fn(std::size_t{0}, count);
        return;
    }
    std::vector<std::jthread> workers;
    workers.reserve(parts - 1);
    std::size_t begin = 0;
    for (std::size_t i = 0; i < parts; ++i) {
        std::size_t end = count * (i + 1) / parts;
        if (i + 1 == parts) {
            fn(begin, end);
        } else {
            try {
                workers.emplace_back([&fn, begin, end] { fn(begin, end); });
            } catch (const std::system_error&) {
                fn(begin, end);  // no thread to be had: do this share here
            }
        }
        begin = end;
    }
}

}  // namespace filters::detail
