// app::watch: the watched folder. Pictures that appear there later are imported once their
// size has settled, in rows inside a frame card; the ones already there when watching began
// are left for the Boards window to import on request.
#pragma once

#include "app/core/input.hpp"
#include "board/model.hpp"
#include "image/codec.hpp"
#include "image/image.hpp"
#include "util/result.hpp"

#include <array>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace app::watch {

inline constexpr auto poll_every = std::chrono::milliseconds(1500);
inline constexpr auto settle = std::chrono::milliseconds(900);  // same size for this long
// Files larger than this are not imported.
inline constexpr std::uintmax_t max_bytes = image::max_file_bytes;

// Placement inside the frame, board units.
inline constexpr float picture_height = 320.0f;
inline constexpr float row_limit = 1600.0f;
inline constexpr float gap = 20.0f;
inline constexpr board::Vec2 inset{24.0f, 58.0f};  // the frame's inner origin below its title bar
inline constexpr float margin = 24.0f;
inline constexpr board::Vec2 frame_size{368.0f, 402.0f};
inline constexpr float frame_gap = 80.0f;  // right of the rightmost item

struct Listed {
    std::string name;
    std::uintmax_t size = 0;
    std::timespec modified{};
};

// Regular files of `folder` (symbolic links and hidden names skipped) with a picture
// extension, oldest first. Entries that cannot be read are skipped; a folder that cannot be
// listed gives the error.
util::Result<std::vector<Listed>> image_files(const std::filesystem::path& folder);

// A new file in the watched folder, waiting for its size to settle.
struct Pending {
    std::uintmax_t size = 0;
    Instant since;
};

// A watched file stored on the job pool: its name in the folder, its content name and size.
struct Picture {
    std::string name;
    std::string file;
    image::Size size;
};

// The files one import_watched handed to the job pool. Calls land in the order they were made,
// so the rows fill in the order the files came whichever finishes storing first. Their names
// are marked seen only as they land: until then a crash leaves them to be found again.
struct Call {
    std::filesystem::path folder;
    std::vector<std::string> names;
    std::optional<std::vector<Picture>> stored;  // once the pool is done: the ones that are pictures
};

struct Watching {
    std::unordered_map<std::string, Pending> pending;
    Instant last_poll;
    std::optional<std::string> error;  // the last listing error, shown by the Boards window
    std::map<std::uint64_t, Call> storing;  // the open board's calls not landed yet, by number
    std::uint64_t next_call = 0;

    // Whether the file is in a call not landed yet: it is not to be handed on again meanwhile.
    bool on_its_way(const std::filesystem::path& folder, std::string_view name) const;
};

// Where the next picture of width `w` (at picture_height) goes inside the frame, relative to
// its inner origin; moves `cursor` (x, y, row height) on past it.
board::Vec2 place(std::array<float, 3>& cursor, float w);

}  // namespace app::watch
