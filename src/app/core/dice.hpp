// focus::Dice: where the application draws its random picks (gesture practice and the
// surprise), kept in Services so tests can choose them. Its own header so the services need not
// include the focus view; random_below is defined with the practice in focus/practice.cpp.
#pragma once

#include <cstdint>
#include <functional>

namespace app::focus {

// A uniform index in [0, n), n > 0, from a per-thread generator seeded by the system's random
// source.
std::uint64_t random_below(std::uint64_t n);

// Where the application draws its random picks; tests replace `fixed` to choose the picks.
struct Dice {
    std::function<std::uint64_t(std::uint64_t)> fixed;
    std::uint64_t below(std::uint64_t n) const { return fixed ? fixed(n) % n : random_below(n); }
};

}  // namespace app::focus
