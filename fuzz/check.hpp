// What a fuzz target does when a property it checks does not hold: say which, then abort, so
// libFuzzer keeps the input as a crash artifact.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace fuzzcheck {

[[noreturn]] inline void fail(std::string_view what, std::string_view detail = {}) {
    std::fprintf(stderr, "\nproperty failed: %.*s\n%.*s\n", static_cast<int>(what.size()), what.data(),
                 static_cast<int>(detail.size()), detail.data());
    std::abort();
}

inline void require(bool ok, std::string_view what, std::string_view detail = {}) {
    if (!ok) fail(what, detail);
}

// Every reader error ends in " at line L column C".
inline bool has_position(std::string_view message) {
    std::size_t at = message.rfind(" at line ");
    if (at == std::string_view::npos) return false;
    std::string_view rest = message.substr(at + 9);
    std::size_t col = rest.find(" column ");
    if (col == 0 || col == std::string_view::npos) return false;
    auto digits = [](std::string_view s) {
        if (s.empty()) return false;
        for (char c : s)
            if (c < '0' || c > '9') return false;
        return true;
    };
    return digits(rest.substr(0, col)) && digits(rest.substr(col + 8));
}

}  // namespace fuzzcheck
