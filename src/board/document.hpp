// The board document (board.json): one writer and one reader.
// Both are pure: no state between calls, no I/O. The store does the file work.
#pragma once

#include "board/model.hpp"
#include "util/result.hpp"

#include <string>
#include <string_view>

namespace board {

// The document as pretty JSON (two-space indent, no final line end), or the error
// "path contains invalid UTF-8 characters".
util::Result<std::string> write_document(const Board& board);

// The board, or an error text ending in " at line L column C".
util::Result<Board> read_document(std::string_view bytes);

}  // namespace board
