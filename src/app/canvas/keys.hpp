// Keyboard commands of the canvas: one frame's key events turned into commands.
#pragma once

#include "app/core/input.hpp"

namespace app {

class QuillmereApp;

namespace keys {

// Works through the frame's key events in order. Does nothing while a text field of the
// toolkit has the keyboard.
void handle(QuillmereApp& app, const Input& in);

}  // namespace keys
}  // namespace app
