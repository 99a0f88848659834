// app::Clipboard: the system clipboard as the application sees it. The window shell gives the
// application one (GTK on Linux); tests give their own. Every call may fail quietly: a
// clipboard that cannot be reached holds neither picture nor text.
#pragma once

#include "image/image.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace app {

class Clipboard {
public:
    virtual ~Clipboard() = default;
    // A picture on the clipboard as RGBA rows (the byte count may be short of width x height x 4
    // when the source lied; the caller checks).
    virtual std::optional<image::Image> picture() = 0;
    // Plain text; files copied in a file manager come as their paths, one a line.
    virtual std::optional<std::string> text() = 0;
    virtual bool set_picture(const image::Image& picture) = 0;
    virtual bool set_text(std::string_view text) = 0;
};

}  // namespace app
