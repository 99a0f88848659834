// Update manifests as a server may answer. An accepted manifest compares sanely with itself and
// with the running version; a rejected one says where.
#include "check.hpp"
#include "update/update.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto m = update::read_manifest(text);
    if (!m) {
        fuzzcheck::require(fuzzcheck::has_position(m.error()), "manifest error without a position", m.error());
        return 0;
    }
    fuzzcheck::require(!update::parts(m->version).empty(), "a version without pieces", m->version);
    fuzzcheck::require(!update::is_newer(m->version, m->version), "a version newer than itself", m->version);
    fuzzcheck::require(!(update::is_newer(m->version, update::running_version) &&
                         update::is_newer(update::running_version, m->version)),
                       "two versions each newer than the other", m->version);
    return 0;
}
