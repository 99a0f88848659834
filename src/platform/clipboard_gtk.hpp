// platform clipboard: the system clipboard through GTK 3 on the main thread. What it holds, a
// pasted picture and its text are asked for without waiting (GTK's callbacks answer while
// pump_gtk runs); the picture arrives as the bytes of the file format the other program offers
// (PNG first), or as RGBA rows for formats only GTK reads; pictures are written from
// image::Image; text is read and written as UTF-8, and files copied in a file manager
// (text/uri-list) are read as their paths, one a line, percent-decoded here.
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
// A question or a picture asked for is still on its way: the loop runs GTK every few
// milliseconds meanwhile, as its transfer goes on only while GTK runs.
bool clipboard_receiving();
// GTK handled events a moment ago, as it does for each piece of a large picture another program
// is taking from us: the loop runs GTK every few milliseconds meanwhile.
bool clipboard_transferring();

// The lines the paste reads for a text/uri-list: file URIs as decoded paths, other URIs as
// they are. Empty when no entry is a file URI (then the clipboard's plain text is used).
std::string uri_list_paths(const std::vector<std::string>& uris);

}  // namespace platform
