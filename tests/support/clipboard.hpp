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

// A picture file put in `held_file` is offered as its bytes, else `held_picture` as rows. What
// it holds is told at once, or with `offer_later` when the test calls answer_offer() (a
// clipboard whose owner never answers, when it never does); the picture comes at once, or with
// `answer_later` when the test calls answer(). With `refuse` every copy fails, as when no
// program takes it.
class FakeClipboard : public app::Clipboard {
public:
    std::optional<image::Image> held_picture;
    std::vector<std::uint8_t> held_file;
    std::vector<std::uint8_t> held_png;  // what set_picture was given to offer as PNG
    std::optional<std::string> held_text;
    bool offer_later = false;
    bool answer_later = false;
    bool refuse = false;
    std::vector<OfferDone> offers_waiting;
    PictureDone waiting;

    void request_offer(OfferDone done) override {
        offers_waiting.push_back(std::move(done));
        if (!offer_later) answer_offer();
    }
    // Answers every question asked so far with what the clipboard holds now.
    void answer_offer() {
        for (auto& done : std::exchange(offers_waiting, {}))
            done(app::ClipboardOffer{held_picture || !held_file.empty(), held_text});
    }
    void request_picture(PictureDone done) override {
        waiting = std::move(done);
        if (!answer_later) answer();
    }
    void answer() {
        auto done = std::move(waiting);
        if (!held_file.empty())
            done(app::ClipboardPicture{held_file, std::nullopt});
        else if (held_picture)
            done(app::ClipboardPicture{{}, held_picture});
        else
            done(std::nullopt);
    }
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
