// helpers: the two helper windows of this program, each run in a child process of the board
// window and each a GTK window holding a WebKitGTK web view. Only start-up in src/platform
// calls these; what they decide is in src/frames and src/player.
#pragma once

#include <string>

namespace frames {

// The frame grabber: steps through `video` and writes grabbed frames into `folder`. Returns
// when its window closes, or at once after handing the video to its default application when
// the window or the web view cannot be made.
void run(const std::string& video, const std::string& folder);

}  // namespace frames

namespace player {

// The video player: shows the page at `url` in a window titled `title`. Returns when the
// window closes, or at once after opening the link in the browser when it cannot be shown.
void run(const std::string& url, const std::string& title);

}  // namespace player
