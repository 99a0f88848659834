// update: what the program knows of its own newer versions: the manifest record and version
// comparison, and the check that fetches the manifest (check() blocks: background threads only).
#pragma once

#include "util/result.hpp"
#include "web/http.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace update {

// The running version, as the window title and the user agent carry it.
inline constexpr const char* running_version = "0.5.0";

// The update manifest: the newest version and its release notes.
struct Latest {
    std::string version;
    std::vector<std::string> notes;
    std::vector<std::string> notes_es;
    std::vector<std::string> notes_ca;
    std::optional<std::string> page;
    std::optional<std::string> windows_installer;  // read, not used

    bool operator==(const Latest&) const = default;
};

// The numeric pieces of a version text: "v1.2.3-beta" gives 1, 2, 3. A piece that is not a
// plain decimal number counts as 0.
std::vector<std::uint64_t> parts(std::string_view version);
// Whether version a is greater than version b, piece by piece, the shorter padded with zeros.
bool is_newer(std::string_view a, std::string_view b);

// Reads a manifest: an object with these keys, or an array of at most six values in their order.
util::Result<Latest> read_manifest(std::string_view text);

// QUILLMERE_UPDATE_URL when set (and valid UTF-8), else the download site's manifest.
std::string manifest_url();

// Fetches and reads the manifest.
util::Result<Latest> check(const web::Client& client = web::agent());

}  // namespace update
