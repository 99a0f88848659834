// app::link_prompt: the small floating prompt that turns a typed or pasted web address into a
// link card, or a path into a file card, on the spot of the board chosen when it opened. The
// pure parts here decide what a text becomes and where the prompt sits; the window itself is
// link_prompt_window (link_prompt_ui.cpp).
#pragma once

#include "app/core/input.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace app::link_prompt {

struct FileCard {
    std::filesystem::path path;
};
struct LinkCard {
    std::string url;
};
struct Refused {};  // neither an existing path nor a web address: say so, keep the prompt
struct Nothing {};  // an empty text: the prompt simply closes
using Outcome = std::variant<Nothing, FileCard, LinkCard, Refused>;

// The local path a text names: an absolute path, "~" or "~/..." under `home`, or a "file://"
// URL (empty or "localhost" host, percent escapes decoded). None for anything else; a
// relative path is never taken against the working folder, which is no folder the user chose.
std::optional<std::filesystem::path> local_path(std::string_view text, const std::filesystem::path& home);

// What Add makes of the prompt's text. An existing file or folder (the text trimmed, then
// unquoted) becomes a file card, else an http(s) address a link card.
Outcome decide(std::string_view text, const std::filesystem::path& home);

// The top-left corner of a prompt of `size` asked to sit at `at`, moved so that it stays
// inside the canvas (its top-left corner wins when the canvas is too small).
board::Vec2 place(board::Vec2 at, board::Vec2 size, const Rect& canvas);

// The user's home folder for "~", empty when $HOME is not set to an absolute path.
std::filesystem::path home_folder();

}  // namespace app::link_prompt
