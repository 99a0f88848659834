// app::Services: what the application asks of the world outside it: waking the idle loop,
// the system clipboard, the file dialogs, opening files with their default application, and
// randomness.
// The window shell fills them in; tests put fakes in their place.
#pragma once

#include "app/core/clipboard.hpp"
#include "app/core/dialogs.hpp"
#include "app/core/dice.hpp"
#include "jobs/channel.hpp"
#include "jobs/stop.hpp"
#include "update/update.hpp"
#include "util/result.hpp"
#include "web/fetch.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace app {

// The network as the application reaches it; each runs on a background job thread. The window
// shell connects them. Without them the window is offline: pasted links fail, cards are not
// previewed and no update check starts.
struct WebAccess {
    std::function<util::Result<web::Fetched>(const std::string& url)> fetch;
    std::function<web::Preview(const std::string& url)> preview;
    std::function<util::Result<update::Latest>()> check;
};

// The real network, whose transfers end at once when `stop` is requested.
WebAccess network(std::shared_ptr<jobs::Stop> stop);

struct Services {
    jobs::Wake wake;                       // called once per job result so the idle loop wakes
    std::unique_ptr<Clipboard> clipboard;  // none when the system clipboard cannot be opened
    // Hands a file or folder to its default application without waiting for it.
    std::function<util::Status(const std::filesystem::path&)> open_path;
    // Start the frame grabber on a video (frames into `folder`) and the video player on a link.
    std::function<util::Status(const std::filesystem::path& video, const std::filesystem::path& folder)> open_grabber;
    std::function<util::Status(const std::string& url, const std::string& title)> open_player;
    focus::Dice dice;  // the picks of practice and surprise
    WebAccess web;
    std::unique_ptr<Dialogs> dialogs;      // none: every dialog counts as cancelled
};

}  // namespace app
