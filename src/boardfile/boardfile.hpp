// boardfile: one board as one file, a ZIP archive "<name>.quillmere" holding board.json and the
// pictures its items name under "images/". Saving replaces the target only once the archive is
// complete; opening always makes a new board folder and never touches an existing one.
#pragma once

#include "board/document.hpp"
#include "board/model.hpp"
#include "image/codec.hpp"
#include "util/result.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace boardfile {

// What opening accepts; the defaults are the program's, tests pass small ones. An entry over a
// limit is refused by what its header claims before anything is written, and by what actually
// comes out of it while it is written, whichever says so first.
struct Limits {
    std::uint64_t document = board::max_document_bytes;  // bytes of board.json
    std::uint64_t picture = image::max_file_bytes;       // one picture entry
    std::uint64_t total = 4ull << 30;                    // all picture entries together
};

// True when the file name's extension is "quillmere" in any letter case.
bool is_board_file(const std::filesystem::path& path);

// Writes the board and its pictures to `target`; the number of pictures written. A board the
// open would refuse by `limits` is refused before anything is written, with a text that says
// what is too big and by how much. Each picture is measured first (`measured` hears of each)
// and written only if it is still that file, read no further than its measured size; a picture
// that can't be read when measured is left out. Saves to one target, in any process, take
// turns; each first removes the temporary files that saves to it killed mid-write left beside
// it. When only the final rename fails, the finished archive stays beside the target as
// "<target stem>.quillmere.tmp".
util::Result<std::size_t> save(const std::filesystem::path& board_dir, const board::Board& board,
                               const std::filesystem::path& target, const Limits& limits = {},
                               const std::function<void(const std::string&)>& measured = {});

// Unpacks a board file into a new folder "<Name>", "<Name> 2", ... under `boards_root`. The board
// is unpacked in a hidden folder there and takes its name only once it is whole, as a picture
// does inside it; the hidden folders of unpacks killed before that are removed by the next one.
// `stop` is asked between reads: once it says so the unpack ends and removes the folder it made,
// as after any failure.
util::Result<std::filesystem::path> open(const std::filesystem::path& file,
                                         const std::filesystem::path& boards_root, const Limits& limits = {},
                                         const std::function<bool()>& stop = {});

}  // namespace boardfile
