// web: what the program reads out of links and pages, as pure text functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace web {

// The host shown on a link card: the part after "://" up to the first '#', '/' or '?',
// without leading "www." (repeated prefixes too). May be empty.
std::string domain(std::string_view url);

// The 11-character video id of a YouTube link (watch, short, music, no-cookie, /v/, /live/,
// /embed/ and /shorts/ forms; the scheme may be missing), or none.
std::optional<std::string> youtube_id(std::string_view url);

}  // namespace web
