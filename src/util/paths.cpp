#include "util/paths.hpp"

#include <cstdlib>

namespace util {

// A relative XDG value is invalid by the XDG base directory rules and is ignored.
static std::optional<std::filesystem::path> user_dir(const char* xdg_var, const char* home_suffix) {
    if (const char* xdg = std::getenv(xdg_var); xdg && *xdg) {
        std::filesystem::path p(xdg);
        if (p.is_absolute()) return p / app_name;
    }
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / home_suffix / app_name;
    return std::nullopt;
}

std::optional<std::filesystem::path> data_dir() { return user_dir("XDG_DATA_HOME", ".local/share"); }
std::optional<std::filesystem::path> config_dir() { return user_dir("XDG_CONFIG_HOME", ".config"); }

}  // namespace util
