// app::Clipboard: the system clipboard as the application sees it. The window shell gives the
// application one (GTK on Linux); tests give their own. Every call may fail quietly: a
// clipboard that cannot be reached holds neither picture nor text. Nothing here waits for the
// program holding the clipboard: questions are answered later, on the main thread, and one
// that never answers may never be answered (the paste gives up on it by itself).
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

// What the clipboard holds for a paste, as one quick question tells: the formats the other
// program offers, not what it holds in them.
struct ClipboardOffer {
    bool picture = false;
    // The picture's format to ask for, as the other program names it ("image/png" whenever it
    // offers PNG); empty when it offers none read directly, only one the window system decodes.
    std::string picture_type;
    bool text = false;   // plain text
    bool files = false;  // files copied in a file manager
};

class Clipboard {
public:
    using OfferDone = std::function<void(ClipboardOffer)>;
    using PictureDone = std::function<void(std::optional<ClipboardPicture>)>;
    using TextDone = std::function<void(std::optional<std::string>)>;

    virtual ~Clipboard() = default;
    // Asks what the clipboard holds without waiting: `done` runs later on the main thread (or at
    // once); an empty offer when the clipboard holds nothing usable.
    virtual void request_offer(OfferDone done) = 0;
    // Asks for the picture `offer` told of, in its format, without asking again what is offered
    // and without waiting for it: `done` runs later on the main thread (or at once), with none
    // when no picture came. A large picture takes a while to cross from the other program, and
    // the window must not freeze meanwhile. Rows may be short of width x height x 4 bytes when
    // the source lied; the caller checks.
    virtual void request_picture(const ClipboardOffer& offer, PictureDone done) = 0;
    // Asks for the text `offer` told of without waiting for it: files copied in a file manager
    // as their paths, one a line, else the plain text; `done` runs later on the main thread (or
    // at once), with none when no text came.
    virtual void request_text(const ClipboardOffer& offer, TextDone done) = 0;
    // `png` is the picture encoded beforehand, off the frame (none when that failed): other
    // programs mostly ask for PNG, and encoding a large picture when they ask holds the window.
    virtual bool set_picture(const image::Image& picture, std::span<const std::uint8_t> png) = 0;
    virtual bool set_text(std::string_view text) = 0;
};

}  // namespace app
