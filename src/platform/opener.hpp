// platform opener: handing files, folders and web addresses to the desktop (xdg-open).
// The program is started with an argument list, never through a shell, and never waited for;
// the children that have ended are collected by reap_children, which the window loop calls
// each frame and every open calls too, so no finished opener lingers as a zombie.
#pragma once

#include "util/result.hpp"

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace platform {

// Opens an http or https address in the default browser; any other address is refused, so a
// link from a pasted text or a board file can never start a local program or open a file.
util::Status open_url(std::string_view url);

// Opens a file or folder with its default application. The path is made absolute first, so a
// name beginning with "-" reaches xdg-open as a path, not as an option.
util::Status open_path(const std::filesystem::path& path);

// Collects the openers that have ended, without waiting; returns how many are still running.
std::size_t reap_children();

}  // namespace platform
