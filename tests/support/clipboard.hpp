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

// A picture file put in `held_file` is offered as its bytes (as `held_type`), else
// `held_picture` as rows. What it offers is told at once, or with `offer_later` when the test
// calls answer_offer() (a clipboard whose owner never answers, when it never does); the picture
// comes at once, or with `answer_later` when the test calls answer(); the text likewise, or
// with `text_later` and answer_text(). Every question asked is counted. With `refuse` every
// copy fails, as when no program takes it.
class FakeClipboard : public app::Clipboard {
public:
    std::optional<image::Image> held_picture;
    std::vector<std::uint8_t> held_file;
    std::string held_type = "image/png";
    std::vector<std::uint8_t> held_png;  // what set_picture was given to offer as PNG
    std::optional<std::string> held_text;
    bool offer_later = false;
    bool answer_later = false;
    bool text_later = false;
    bool refuse = false;
    std::vector<OfferDone> offers_waiting;
    PictureDone waiting;
    std::vector<TextDone> texts_waiting;
    int offers_asked = 0;
    std::vector<std::string> pictures_asked;  // the format of each picture asked for
    int texts_asked = 0;

    void request_offer(OfferDone done) override {
        ++offers_asked;
        offers_waiting.push_back(std::move(done));
        if (!offer_later) answer_offer();
    }
    // Answers every question asked so far with what the clipboard holds now.
    void answer_offer() {
        for (auto& done : std::exchange(offers_waiting, {})) {
            app::ClipboardOffer offer;
            offer.picture = held_picture || !held_file.empty();
            if (!held_file.empty()) offer.picture_type = held_type;
            offer.text = held_text.has_value();
            done(offer);
        }
    }
    void request_picture(const app::ClipboardOffer& offer, PictureDone done) override {
        pictures_asked.push_back(offer.picture_type);
        waiting = std::move(done);
        if (!answer_later) answer();
    }
    void answer() {
        auto done = std::exchange(waiting, nullptr);
        if (!held_file.empty())
            done(app::ClipboardPicture{held_file, std::nullopt});
        else if (held_picture)
            done(app::ClipboardPicture{{}, held_picture});
        else
            done(std::nullopt);
    }
    void request_text(const app::ClipboardOffer&, TextDone done) override {
        ++texts_asked;
        texts_waiting.push_back(std::move(done));
        if (!text_later) answer_text();
    }
    void answer_text() {
        for (auto& done : std::exchange(texts_waiting, {})) done(held_text);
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
