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

std::filesystem::path last_name(const std::filesystem::path& p) {
    std::filesystem::path last;
    for (const auto& part : p.relative_path())
        if (!part.empty() && part != ".") last = part;
    if (last == "..") return {};
    return last;
}

std::filesystem::path absolute_folder(const std::filesystem::path& p) {
    if (p.empty()) return p;
    std::error_code ec;
    std::filesystem::path out = std::filesystem::weakly_canonical(std::filesystem::absolute(p, ec), ec);
    if (ec || out.empty()) return p;
    // weakly_canonical keeps the trailing separator of a folder that does not exist yet
    if (!out.has_filename() && out.has_relative_path()) out = out.parent_path();
    return out;
}

}  // namespace util
