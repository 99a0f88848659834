// The board document reader on arbitrary bytes. Besides surviving them, a document it accepts
// must survive a save: writing the board never fails, reads back as the same board, and is a
// fixed point of write-then-read. Id repair must leave the ids unique.
#include "board/document.hpp"
#include "board/store.hpp"
#include "check.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_set>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using fuzzcheck::require;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    auto board = board::read_document(text);
    if (!board) {
        require(fuzzcheck::has_position(board.error()), "reader error without a position", board.error());
        return 0;
    }

    auto doc = board::write_document(*board);
    require(doc.ok(), "a board the reader accepted cannot be written", doc ? "" : doc.error());
    auto again = board::read_document(*doc);
    require(again.ok(), "the written document does not read back", again ? *doc : again.error());
    require(*again == *board, "the written document reads back as another board", *doc);
    auto doc2 = board::write_document(*again);
    require(doc2.ok() && *doc2 == *doc, "writing is not a fixed point of write-then-read", *doc);

    board::Board repaired = std::move(board).value();
    board::repair_ids(repaired);
    std::unordered_set<std::uint64_t> ids;
    for (const board::Item& item : repaired.items)
        require(ids.insert(item.id).second, "repair_ids left a repeated item id", *doc);
    return 0;
}
