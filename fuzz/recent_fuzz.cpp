// recent.json as anyone may have left it: the reader gives a list or nothing, never more entries
// than the file holds strings, and only paths the writer can store again (else the list could
// never be updated).
#include "boards/boards.hpp"
#include "check.hpp"
#include "util/utf8.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto list = boards::parse_recent(text);
    if (!list) return 0;
    const auto quotes = static_cast<std::size_t>(std::count(text.begin(), text.end(), '"'));
    fuzzcheck::require(list->size() * 2 + 2 <= quotes, "more recent boards than strings in the file");
    for (const auto& path : *list)
        fuzzcheck::require(util::valid_utf8(path.native()), "a recent board path that is not UTF-8", path.native());
    return 0;
}
