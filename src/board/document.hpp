// The board document (board.json): one writer and one reader.
// Both are pure: no state between calls, no I/O. The store does the file work.
#pragma once

#include "board/model.hpp"
#include "util/result.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace board {

// The longest document anything reads, from a board folder, a backup or a board file: a longer
// one is refused by its size before it is read.
inline constexpr std::uint64_t max_document_bytes = 512ull << 20;

// The document as pretty JSON (two-space indent, no final line end), or the error
// "path contains invalid UTF-8 characters".
util::Result<std::string> write_document(const Board& board);

// The board, or an error text ending in " at line L column C".
util::Result<Board> read_document(std::string_view bytes);

}  // namespace board
