// platform clipboard: the system clipboard through GTK 3 on the main thread. Pictures are read
// as RGBA rows (the paste re-encodes them as PNG) and written from image::Image; text is read
// and written as UTF-8, and files copied in a file manager (text/uri-list) are read as their
// paths, one a line, percent-decoded here.
//
// GTK serves what we put on the clipboard only while its events run: pump_gtk runs them, and
// the window loop calls it every time it wakes, waking at least every 100 ms while
// clipboard_serving says another program may ask.
#pragma once

#include "app/core/clipboard.hpp"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Starts GTK once (without the program's arguments or locale); false when it cannot reach the
// display.
bool gtk_ready();

// None when GTK cannot reach the display.
std::unique_ptr<app::Clipboard> gtk_clipboard();

void pump_gtk();
bool clipboard_serving();

// The lines the paste reads for a text/uri-list: file URIs as decoded paths, other URIs as
// they are. Empty when no entry is a file URI (then the clipboard's plain text is used).
std::string uri_list_paths(const std::vector<std::string>& uris);

}  // namespace platform
