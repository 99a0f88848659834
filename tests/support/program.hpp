// The environment the real program runs in under test: every per-user folder inside the test's
// temporary folder, and the update address at a closed loopback port.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <sstream>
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
        "DBUS_SESSION_BUS_ADDRESS=disabled:",
        // Mesa and GTK keep allocations until exit; the program's own are checked by the unit
        // tests.
        "ASAN_OPTIONS=detect_leaks=0",
    };
    // xvfb-run guards its display with a cookie file
    if (const char* auth = std::getenv("XAUTHORITY")) env.push_back(std::string("XAUTHORITY=") + auth);
    return env;
}

// The program's standard error without the update check's line: the check at the closed port
// fails at once, but whether a frame reports that before the window closes is up to timing.
inline std::string errors_but_update_check(const std::string& err) {
    std::istringstream in(err);
    std::string out, line;
    while (std::getline(in, line))
        if (line.rfind("quillmere: update check: ", 0) != 0) out += line + "\n";
    return out;
}

}  // namespace support
