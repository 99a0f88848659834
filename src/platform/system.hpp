// platform system: handing a link or a file to the desktop's default application.
#pragma once

#include "util/result.hpp"

#include <string>

namespace platform {

// Runs xdg-open with the target as its one argument (no shell), waits for it and reports
// its failure. A target starting with "-" is refused so it can never be read as an option.
util::Status open_with_system(const std::string& target);

}  // namespace platform
