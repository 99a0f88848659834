// The environment the real program runs in under test: every per-user folder inside the test's
// temporary folder, and the update address at a closed loopback port.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace support {

inline std::vector<std::string> program_env(const std::string& display, const std::filesystem::path& tmp) {
    std::vector<std::string> env = {
        "DISPLAY=" + display,
        "HOME=" + (tmp / "home").string(),
        "XDG_CONFIG_HOME=" + (tmp / "config").string(),
        "XDG_DATA_HOME=" + (tmp / "data").string(),
        "QUILLMERE_UPDATE_URL=http://127.0.0.1:9/never",
        "LIBGL_ALWAYS_SOFTWARE=1",
        "GSETTINGS_BACKEND=memory",
        "PATH=/usr/bin:/bin",
        // Mesa and GTK keep allocations until exit; the program's own are checked by the unit
        // tests.
        "ASAN_OPTIONS=detect_leaks=0",
    };
    // xvfb-run guards its display with a cookie file
    if (const char* auth = std::getenv("XAUTHORITY")) env.push_back(std::string("XAUTHORITY=") + auth);
    return env;
}

}  // namespace support
