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

// The last component that names something, past trailing separators and "." components:
// "/home/u/Trip/" and "Trip/." give "Trip". Empty when that component is ".." or there is none
// (the root, an empty path).
std::filesystem::path last_name(const std::filesystem::path& p);

// The folder a user typed, absolute and canonical (links, "." and ".." resolved as far as the
// folder exists), without a trailing separator; the path unchanged when that fails.
std::filesystem::path absolute_folder(const std::filesystem::path& p);

}  // namespace util
