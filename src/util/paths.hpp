// util::paths: the program's one place that knows where per-user folders are.
// Data: $XDG_DATA_HOME/quillmere (default ~/.local/share/quillmere); configuration:
// $XDG_CONFIG_HOME/quillmere (default ~/.config/quillmere). Nothing is created here.
#pragma once

#include <filesystem>
#include <optional>

namespace util {

inline constexpr const char* app_name = "quillmere";

// None when neither the XDG variable (absolute) nor $HOME gives a folder.
std::optional<std::filesystem::path> data_dir();
std::optional<std::filesystem::path> config_dir();

}  // namespace util
