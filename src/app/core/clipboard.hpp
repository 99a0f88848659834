// app::Clipboard: the system clipboard as the application sees it. The window shell gives the
// application one (GTK on Linux); tests give their own. Every call may fail quietly: a
// clipboard that cannot be reached holds neither picture nor text.
#pragma once

#include "image/image.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace app {

// A clipboard picture as it arrives: the bytes of a picture file as the other program offered
// them (PNG whenever it offers PNG), or RGBA rows when it offered no format read directly.
struct ClipboardPicture {
    std::vector<std::uint8_t> file;
    std::optional<image::Image> rows;
};

class Clipboard {
public:
    using PictureDone = std::function<void(std::optional<ClipboardPicture>)>;

    virtual ~Clipboard() = default;
    // A picture on the clipboard as RGBA rows (the byte count may be short of width x height x 4
    // when the source lied; the caller checks).
    virtual std::optional<image::Image> picture() = 0;
    // Whether the clipboard offers a picture at all; a quick question, not the picture itself.
    virtual bool offers_picture() { return picture().has_value(); }
    // Asks for the picture without waiting for it: `done` runs later on the main thread (or at
    // once), with none when no picture came. A large picture takes a while to cross from the
    // other program, and the window must not freeze meanwhile.
    virtual void request_picture(PictureDone done) {
        auto rows = picture();
        if (!rows) return done(std::nullopt);
        done(ClipboardPicture{{}, std::move(rows)});
    }
    // Plain text; files copied in a file manager come as their paths, one a line.
    virtual std::optional<std::string> text() = 0;
    // `png` is the picture encoded beforehand, off the frame (none when that failed): other
    // programs mostly ask for PNG, and encoding a large picture when they ask holds the window.
    virtual bool set_picture(const image::Image& picture, std::span<const std::uint8_t> png) = 0;
    virtual bool set_text(std::string_view text) = 0;
};

}  // namespace app
