// signatures.json as a crashed writer or a hand edit may have left it: the reader gives a map or
// nothing, and a map it accepts is written back and read again unchanged.
#include "check.hpp"
#include "library/library.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto map = library::parse_signatures(text);
    if (!map) return 0;
    const std::string again = library::write_signatures(*map);
    const auto back = library::parse_signatures(again);
    fuzzcheck::require(back.has_value(), "the writer's own text is rejected", again);
    fuzzcheck::require(*back == *map, "a signature map changes when written and read again", again);
    return 0;
}
