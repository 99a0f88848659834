// A clipboard in memory for the application tests: it offers what the test put there and keeps
// what the application copied.
#pragma once

#include "app/core/clipboard.hpp"
#include "image/image.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace support {

// A picture file put in `held_file` is offered as its bytes; with `answer_later` the answer waits
// until the test calls answer(). With `refuse` every copy fails, as when no program takes it.
class FakeClipboard : public app::Clipboard {
public:
    std::optional<image::Image> held_picture;
    std::vector<std::uint8_t> held_file;
    std::vector<std::uint8_t> held_png;  // what set_picture was given to offer as PNG
    std::optional<std::string> held_text;
    bool answer_later = false;
    bool refuse = false;
    PictureDone waiting;

    std::optional<image::Image> picture() override { return held_picture; }
    bool offers_picture() override { return held_picture || !held_file.empty(); }
    void request_picture(PictureDone done) override {
        if (held_file.empty()) return app::Clipboard::request_picture(std::move(done));
        waiting = std::move(done);
        if (!answer_later) answer();
    }
    void answer() {
        auto done = std::move(waiting);
        done(app::ClipboardPicture{held_file, std::nullopt});
    }
    std::optional<std::string> text() override { return held_text; }
    bool set_picture(const image::Image& p, std::span<const std::uint8_t> png) override {
        if (refuse) return false;
        held_picture = p;
        held_png.assign(png.begin(), png.end());
        return true;
    }
    bool set_text(std::string_view t) override {
        if (refuse) return false;
        held_text = std::string(t);
        return true;
    }
};

}  // namespace support
