// player: the video player's pure side. The player is this program started again with
// "--play-video URL TITLE": a window whose web view shows the linked video page. Here: which
// addresses it takes, its title, its log lines and starting it. The window lives in src/helpers.
#pragma once

#include "util/result.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace player {

// The environment variable naming the file the player appends its events to.
inline constexpr const char* log_variable = "QUILLMERE_PLAYER_LOG";

// Only http and https addresses are loaded (scheme compared ignoring ASCII case).
bool web_address(std::string_view url);

// The title given, or "Quillmere video" when it is empty.
std::string window_title(std::string_view title);

// Appends `line` and a line break to the file at `path` (created read-write for everybody,
// less the umask). Every failure is ignored: a lost log line never stops the player.
void log_line(const std::optional<std::string>& path, std::string_view line);
// The log path from the environment, none when unset.
std::optional<std::string> log_path();

// Starts this program as a player for the link, without waiting.
util::Status open(const std::string& url, const std::string& title);

}  // namespace player
