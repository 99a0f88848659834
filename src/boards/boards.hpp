// boards: what lies above one board folder: the boards root, folder and display names, the
// global settings ("settings.json") and the recent boards ("recent.json") in the configuration
// folder. Every failure here is silent: reads give defaults or an empty list, writes are skipped.
// No state in memory; safe to call from any thread (the two files are last-writer-wins).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace boards {

struct Settings {
    bool animations = true;
    bool minimap = true;
    bool check_updates = true;
    std::string language = "auto";  // "en", "es", "ca"; anything else follows the system locale
    bool operator==(const Settings&) const = default;
};

inline constexpr std::size_t max_recent = 12;
// settings.json and recent.json are read whole: a larger one counts as invalid, unread.
inline constexpr std::uint64_t max_file_bytes = 1u << 20;

// The folder holding the default board and every board made by name.
std::filesystem::path boards_root();
// A typed name cleaned to letters, digits, space, "-" and "_"; none when nothing usable is left.
std::optional<std::string> folder_name(std::string_view text);
// The board's name as shown: its folder name (trailing separators and "." ignored), or the
// whole path when it has none.
std::string display_name(const std::filesystem::path& board_dir);

Settings settings();
void save_settings(const Settings& s);

// Recent board folders, most recent first, those that no longer exist left out.
std::vector<std::filesystem::path> recent();
// Puts the board at the head of the recent list (canonical path, at most 12 entries); a row
// that leads to the same folder another way, through a link, goes.
void remember(const std::filesystem::path& board_dir);

// The file forms, for callers that already hold the bytes (and for tests).
std::optional<Settings> parse_settings(std::string_view json);
std::string write_settings(const Settings& s);
std::optional<std::vector<std::filesystem::path>> parse_recent(std::string_view json);

}  // namespace boards
