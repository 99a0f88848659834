// update: what the program knows of its own newer versions: the manifest record and version
// comparison. Pure; the check itself runs on a background thread of the application.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace update {

// The running version, as the window title and the user agent carry it.
inline constexpr const char* running_version = "0.5.0";

// The update manifest: the newest version and its release notes.
struct Latest {
    std::string version;
    std::vector<std::string> notes;
    std::vector<std::string> notes_es;
    std::vector<std::string> notes_ca;
    std::optional<std::string> page;
    std::optional<std::string> windows_installer;  // read, not used

    bool operator==(const Latest&) const = default;
};

}  // namespace update
