// startup: what the process does before the window exists. It picks the role from the first
// argument (board window, video player, frame grabber), chooses the board folder, opens its
// store and hands over to the window. Every outside service comes in as a function, so the
// rules here are tested without disks, settings or a display; src/platform wires the real ones.
#pragma once

#include "util/result.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace startup {

inline constexpr const char* version = "0.5.0";

// "Quillmere 0.5.0 — {folder}".
std::string window_title(const std::filesystem::path& folder);

enum class Helper { PlayVideo, GrabFrames };

struct HelperCall {
    Helper mode;
    std::string first;   // page address or video file; empty when missing
    std::string second;  // window title or frames folder; empty when missing
    bool operator==(const HelperCall&) const = default;
};

// The helper mode named exactly by args[1] ("--play-video", "--grab-frames"), else none.
// args[0] is the program path.
std::optional<HelperCall> helper_mode(std::span<const std::string> args);

// The services the board choice needs.
struct BoardSources {
    std::function<bool(const std::filesystem::path&)> is_board_file;
    std::function<std::filesystem::path()> boards_root;
    // Unpacks a board file under the root and returns the new folder.
    std::function<util::Result<std::filesystem::path>(const std::filesystem::path& file,
                                                      const std::filesystem::path& root)>
        open_board_file;
    std::function<std::vector<std::filesystem::path>()> recent;  // most recent first
    std::function<std::filesystem::path()> default_board_dir;
};

// The board folder for these arguments: an unpacked board file, the folder argument made
// absolute and canonical,
// else the most recent board, else the default board. A board file that cannot be unpacked
// writes "quillmere: {file}: {error}" to err and falls back as if no argument was given.
std::filesystem::path choose_board(std::span<const std::string> args, const BoardSources& sources,
                                   std::ostream& err);

struct Launch {
    std::function<void(const std::string& url, const std::string& title)> play_video;
    std::function<void(const std::string& video, const std::string& folder)> grab_frames;
    // Reads the settings and sets the interface language from them.
    std::function<void()> set_language;
    BoardSources sources;
    // Opens the folder's store and keeps it for the window; the error text on failure.
    std::function<util::Status(const std::filesystem::path&)> open_store;
    // Runs the window until it closes; the toolkit's error when it cannot start.
    std::function<util::Status(const std::filesystem::path& folder, const std::string& title)> run_window;
};

// The whole start-up; returns the process exit status.
int run(std::span<const std::string> args, const Launch& launch, std::ostream& err);

}  // namespace startup
