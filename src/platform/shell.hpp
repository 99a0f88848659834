// platform shell: the one window. SDL2 makes it (1280 x 800, transparent where the window
// system allows), OpenGL 3 draws it, Dear ImGui builds each frame. The loop turns SDL's events
// into one app::Input per frame, runs QuillmereApp::frame and applies the Effects it returns.
// It sleeps while nothing is due and wakes for input, for the repaint time the frame asked
// for, and for every background result (jobs::Wake pushes an SDL event).
#pragma once

#include "board/store.hpp"
#include "util/result.hpp"

#include <string>

namespace platform {

// Runs the window until it closes. The error text when the window or its renderer cannot start.
util::Status run_window(board::Store store, const std::string& title);

}  // namespace platform
