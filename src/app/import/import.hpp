// Bringing material in: what the importers share. A picture entry is the bytes of one picture
// with the file it came from (none for clipboard pictures, downloads, snips and frames).
// The file tests here open only regular files, never blocking on a FIFO or a device, and read
// no more than the few leading bytes they need.
#pragma once

#include "board/model.hpp"
#include "util/result.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace app {

// A picture to import: its bytes, or a file read only when its turn comes, so that a dropped
// folder of hundreds of photos is never held in memory all at once.
struct PictureEntry {
    std::vector<std::uint8_t> bytes;
    std::optional<std::filesystem::path> path;
    bool unread = false;  // the bytes are still to be read from path
};

// True only for a regular file (links followed) whose first bytes carry a picture signature.
bool looks_like_picture(const std::filesystem::path& path);

// The whole of a regular file (links followed). Anything else is refused without being opened
// for reading, so a FIFO or a device node never stalls the window. A file over `limit` bytes is
// refused with "it's too big" (translated) by its size, before any of it is read, or as soon as
// it grows past the limit while it is read.
util::Result<std::vector<std::uint8_t>> read_regular_file(
    const std::filesystem::path& path, std::uint64_t limit = std::numeric_limits<std::uint64_t>::max());

// Where the files dropped on the window in one frame go. The toolkit tells a drop's source that
// it is done before the program sees the files, so a drop is never refused: whatever shows over
// the board (a window, a menu, the help, a file dialog, the focus view) it lands as it would with
// nothing showing, at the drop point.
enum class DropTo : std::uint8_t {
    Board,    // onto the open board, now
    Held,     // onto the board being read or gone to, once it is there
    Nowhere,  // the window is closing and takes no new input
};

struct DropState {
    bool loading = false;  // the board is still being read
    bool leaving = false;  // a switch or the close is ending this board
    bool closing = false;
};

DropTo drop_to(const DropState& s);

namespace pictures_in {

inline constexpr std::size_t max_pictures = 500;  // over every level of one walk together
inline constexpr int max_depth = 3;               // sub-folder levels below the dropped folder

// Appends the pictures under `folder` in path order, skipping names that begin with ".".
void walk(const std::filesystem::path& folder, int depth, std::vector<std::filesystem::path>& out);

}  // namespace pictures_in

namespace pdfs {

// True when the regular file begins with "%PDF".
bool is_pdf_file(const std::filesystem::path& path);

}  // namespace pdfs

namespace slots {

// The label of an image slot trimmed of white space; none when blank or not a slot.
std::optional<std::string> slot_label(const board::Item& item);
// Adds the label, as a normalised tag, unless the item already has that tag.
void tag_with(board::Item& item, const std::optional<std::string>& label);

}  // namespace slots

namespace cards {

inline constexpr board::Vec2 file_size{300.0f, 76.0f};
inline constexpr board::Vec2 video_size{320.0f, 180.0f};
inline constexpr float stack_gap = 12.0f;
inline constexpr board::Vec2 note_size{260.0f, 47.4f};
inline constexpr board::Vec2 slot_size{320.0f, 240.0f};
// Screen points between a batch of pictures and the file cards added with it.
inline constexpr float below_pictures = 40.0f;

// The File kind of a path: folder flag (links followed), canonical path as text.
board::Kind file_kind(const std::filesystem::path& path);

}  // namespace cards

}  // namespace app
