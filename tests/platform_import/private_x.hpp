// An X server for this test alone, even when the tests run under a shared one: the clipboard
// and the pointer are per server, and tests running side by side must not share them.
#pragma once

#include "platform/xserver.hpp"

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

inline std::unique_ptr<XServer> private_xserver() {
    std::optional<std::string> shared;
    if (const char* d = std::getenv("DISPLAY")) shared = d;
    unsetenv("DISPLAY");
    auto x = std::make_unique<XServer>();
    if (shared) setenv("DISPLAY", shared->c_str(), 1);
    return x;
}
