// frames: the frame grabber's pure side. The grabber is this program started again with
// "--grab-frames VIDEO FOLDER": a window whose web view steps through a local video and posts
// the current frame back as a PNG data URL, which lands in the board's ".incoming-frames"
// folder. Here: which files are videos, the grab page, the byte ranges the page's video is
// served in (the server itself in server.hpp), turning a posted message into a frame file, and
// starting the grabber.
// The window itself lives in src/helpers; the board window's inbox step in src/app/import.
#pragma once

#include "util/result.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace frames {

// A posted frame whose PNG would be larger than this is refused before it is decoded.
inline constexpr std::size_t max_frame_bytes = 200u << 20;
// The folder inside a board folder that the grabber writes into.
inline constexpr const char* inbox_folder = ".incoming-frames";

// mp4, m4v, mov, ogv, webm, by the last component's extension, ignoring ASCII case.
bool is_video(const std::filesystem::path& path);
// The content type the video is served with ("video/mp4" for anything unknown).
std::string mime(const std::filesystem::path& path);
// The last component of the path as text (invalid UTF-8 replaced); empty when there is none.
std::string video_name(const std::filesystem::path& path);
// The grabber window's title, "Quillmere · {name}".
std::string window_title(const std::filesystem::path& video);

// '&', '<' and '>' as entities; quotes stay as they are (the texts go in element content).
std::string escape_html(std::string_view text);
// The grab page for the video named `name`, in the current interface language.
std::string page(std::string_view name);

// Inclusive byte positions.
struct Span {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    bool operator==(const Span&) const = default;
};
// The bytes a Range header asks of a file of `length` bytes; none for no header, an empty file,
// a malformed or unsatisfiable range.
std::optional<Span> range(std::optional<std::string_view> header, std::uint64_t length);

// The PNG bytes of a "data:image/png;base64," message, or none: anything else, invalid
// Base64, bytes without the PNG signature or more than max_frame_bytes.
std::optional<std::string> frame_png(std::string_view message);

// Writes a frame as "frame-{ns}.png" through "frame-{ns}.part" and a rename; the final path.
// A failed write leaves no ".part" behind.
util::Result<std::filesystem::path> save_frame(const std::filesystem::path& folder, std::string_view png);

// The frames waiting in the folder: regular files named "frame-*.png" (links are not
// followed), sorted by path, which is the order they were grabbed in. Empty when the folder
// cannot be listed.
std::vector<std::filesystem::path> waiting(const std::filesystem::path& folder);

// Creates the folder, then starts this program as a grabber for the video, without waiting.
util::Status open(const std::filesystem::path& video, const std::filesystem::path& folder);

}  // namespace frames
