// app::snip: the screen snip. The window steps aside, an interactive capture tool lets the user
// drag a rectangle, and the picture lands in the middle of the canvas when the window returns.
#pragma once

#include "jobs/channel.hpp"
#include "util/result.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace app::snip {

// The picture file's bytes, nothing when the user cancelled, or why the tool could not run.
using Snipped = util::Result<std::optional<std::vector<std::uint8_t>>>;

inline constexpr auto wait_before = std::chrono::milliseconds(350);  // for the window to get out of the way
inline constexpr auto repaint = std::chrono::milliseconds(250);

struct Snipping {
    jobs::Receiver<Snipped> results;
    bool active = false;    // from the start of a snip until its result is taken in
    bool minimise = false;  // the window command still to send this frame
    // The capture tool; the file to write is added as its last argument.
    std::vector<std::string> command{"maim", "-s"};
};

// Runs the tool on a file in a private new temporary folder and returns what it wrote. An empty
// or missing file is a cancelled snip. Blocking; the folder is removed afterwards.
Snipped snip(const std::vector<std::string>& command);

}  // namespace app::snip
