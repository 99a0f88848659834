// web: what the program reads out of links and pages, as pure text functions.
#pragma once

#include <string>
#include <string_view>

namespace web {

// The host shown on a link card: the part after "://" up to the first '#', '/' or '?',
// without leading "www." (repeated prefixes too). May be empty.
std::string domain(std::string_view url);

}  // namespace web
