// settings.json as anyone may have left it. A file the reader accepts must come back unchanged
// through our own writer.
#include "boards/boards.hpp"
#include "check.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto settings = boards::parse_settings(text);
    if (!settings) return 0;
    const std::string written = boards::write_settings(*settings);
    auto again = boards::parse_settings(written);
    fuzzcheck::require(again.has_value(), "written settings do not read back", written);
    fuzzcheck::require(*again == *settings, "written settings read back differently", written);
    return 0;
}
