// app::updates: what the running window knows of newer versions: the last check's outcome
// for the Boards window's update rows and the banner.
#pragma once

#include "jobs/channel.hpp"
#include "update/update.hpp"
#include "util/result.hpp"

#include <optional>
#include <string>
#include <vector>

namespace app::updates {

// What a check sends back; `manual` when the user asked for it.
struct UpdateMsg {
    util::Result<update::Latest> result;
    bool manual = false;
};

struct Updates {
    jobs::Channel<UpdateMsg> channel;
    std::optional<update::Latest> latest;  // newer than the running version
    std::optional<std::string> status;      // the update rows' text
    bool checking = false;
    bool dismissed = false;     // "Later" pressed on the banner
    bool auto_checked = false;  // the first frame's automatic check was considered
};

// The download and release-notes pages on the download site, for a manifest without a page.
std::string download_page();
std::string release_page();

// The release-note lines in the interface language (0 English, 1 Spanish, 2 Catalan): Spanish
// and Catalan only when the manifest has them, at most three.
std::vector<std::string> banner_notes(const update::Latest& latest, std::uint8_t language);

// What a banner button does: a page to open, or (none) hiding the banner.
enum class BannerButton : std::uint8_t { Download, WhatsNew, Later };
std::optional<std::string> banner_page(const update::Latest& latest, BannerButton button);

}  // namespace app::updates
