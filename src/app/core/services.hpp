// app::Services: what the application asks of the world outside it: waking the idle loop,
// the system clipboard, the file dialogs, opening files with their default application, and
// randomness.
// The window shell fills them in; tests put fakes in their place.
#pragma once

#include "app/core/clipboard.hpp"
#include "app/core/dialogs.hpp"
#include "app/focus/focus.hpp"
#include "jobs/channel.hpp"
#include "util/result.hpp"

#include <filesystem>
#include <functional>
#include <memory>

namespace app {

struct Services {
    jobs::Wake wake;                       // called once per job result so the idle loop wakes
    std::unique_ptr<Clipboard> clipboard;  // none when the system clipboard cannot be opened
    // Hands a file or folder to its default application without waiting for it.
    std::function<util::Status(const std::filesystem::path&)> open_path;
    focus::Dice dice;  // the picks of practice and surprise
    std::unique_ptr<Dialogs> dialogs;      // none: every dialog counts as cancelled
};

}  // namespace app
