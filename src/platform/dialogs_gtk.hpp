// platform dialogs: the system's file-open, file-save and folder dialogs through GTK 3
// (GtkFileChooserNative, so a desktop portal is used where there is one). A dialog runs beside
// the SDL window, which keeps drawing while it shows: GTK's events are run by pump_gtk each
// time the loop wakes, and the loop wakes often while dialog_showing says so.
#pragma once

#include "app/core/dialogs.hpp"

#include <memory>

namespace platform {

// None when GTK cannot reach the display. The dialogs stay above `parent`, the program's X11
// window (0: none).
std::unique_ptr<app::Dialogs> gtk_dialogs(unsigned long parent = 0);

bool dialog_showing();
// True once after a dialog closed: the shell then forgets the input it was holding, so the
// click that closed the dialog does not reach the canvas.
bool take_dialog_closed();

}  // namespace platform
