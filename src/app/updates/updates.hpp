// app::updates: what the running window knows of newer versions: the last check's outcome
// for the Boards window's update rows and the banner.
#pragma once

#include "update/update.hpp"

#include <optional>
#include <string>

namespace app::updates {

struct Updates {
    std::optional<update::Latest> latest;  // newer than the running version
    std::optional<std::string> status;      // the update rows' text
    bool checking = false;
    bool dismissed = false;     // "Later" pressed on the banner
    bool auto_checked = false;  // the first frame's automatic check was considered
};

}  // namespace app::updates
