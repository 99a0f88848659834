// The clipboard pasted. The paste first asks what the clipboard offers; the moment that answer
// comes it asks for the picture and the text together, straight from the offer. The program
// holding the clipboard may never answer any of these, so each question is given up give_up
// after it was asked, and what it asked for counts as not there. A large picture takes seconds to cross
// from the other program and to turn into the PNG the board stores, so nothing of that happens
// on the main thread: the clipboard hands the bytes over when they have arrived, the job pool
// makes them a PNG (PNG bytes as they came; a JPEG written as a fast PNG while it decodes;
// anything else decoded, then written), and the loop imports the result.
#include "app/core/app.hpp"

#include "image/budget.hpp"
#include "image/codec.hpp"
#include "image/png_fast.hpp"

#include <algorithm>
#include <chrono>
#include <functional>

namespace app {

namespace pasting {

// png_of with the PNG's bands deflated on the threads spawn starts.
static std::optional<std::vector<std::uint8_t>> png_through(ClipboardPicture picture, const image::Spawn& spawn) {
    if (!picture.file.empty()) {
        const auto format = image::detect(picture.file);
        if (format == image::Format::Png) {
            if (!image::probe(picture.file)) return std::nullopt;
            return std::move(picture.file);
        }
        if (!format) return std::nullopt;
        if (format == image::Format::Jpeg) {
            const auto held = image::reserve_decode(picture.file);
            auto png = image::png_fast_of_jpeg(picture.file, spawn);
            if (!png) return std::nullopt;
            return std::move(*png);
        }
        auto decoded = [&] {
            const auto held = image::reserve_decode(picture.file);
            return image::decode(picture.file);
        }();
        if (!decoded) return std::nullopt;
        picture.rows = std::move(*decoded);
    }
    if (!picture.rows || picture.rows->empty()) return std::nullopt;
    image::Image& rows = *picture.rows;
    const std::size_t need = std::size_t(rows.width) * rows.height * 4;
    if (rows.pixels.size() < need) return std::nullopt;
    rows.pixels.resize(need);
    auto png = image::encode_png_fast(rows, spawn);
    if (!png) return std::nullopt;
    return std::move(*png);
}

std::optional<std::vector<std::uint8_t>> png_of(ClipboardPicture picture) { return png_through(std::move(picture), {}); }

PasteWith paste_with(const ClipboardOffer& offer, bool text_given) {
    return {offer.picture, !text_given && (offer.text || offer.files)};
}

bool waits_on_clipboard(const Asking& a) { return !a.offered || (a.picture && !a.token->picture_came) || a.text; }

std::vector<std::uint64_t> give_up_late(std::vector<Asking>& asking, Instant now) {
    std::vector<std::uint64_t> out;
    for (Asking& a : asking) {
        if (!waits_on_clipboard(a) || now - a.since < give_up) continue;
        a.offered = true;
        if (!a.token->picture_came) a.picture = false;
        a.text = false;
        out.push_back(a.id);
    }
    return out;
}

std::optional<Millis> next_give_up(const std::vector<Asking>& asking, Instant now) {
    std::optional<Millis> next;
    for (const auto& a : asking) {
        if (!waits_on_clipboard(a)) continue;
        const auto left = std::max(Millis(0), give_up - std::chrono::duration_cast<Millis>(now - a.since));
        if (!next || left < *next) next = left;
    }
    return next;
}

}  // namespace pasting

// The picture as it crossed, made a PNG on the pool. A picture that comes after the paste gave
// up is left alone.
static Clipboard::PictureDone when_picture_came(std::uint64_t id, std::shared_ptr<pasting::Token> token,
                                                jobs::Sender<pasting::Made> out, image::Spawn run) {
    return [id, token = std::move(token), out = std::move(out),
            run = std::move(run)](std::optional<ClipboardPicture> picture) {
        if (token->over) return;
        token->picture_came = true;
        if (!picture) {
            out.send({id, std::nullopt});
            return;
        }
        run([id, out, run, picture = std::move(*picture)]() mutable {
            out.send({id, pasting::png_through(std::move(picture), run)});
        });
    };
}

// Once the clipboard says what it offers, the picture and the text are asked for there and then,
// not a frame later, and together: a text that never comes does not hold up the picture.
Clipboard::OfferDone QuillmereApp::when_offered(std::uint64_t id, std::shared_ptr<pasting::Token> token,
                                                bool text_given) {
    // The PNG's row bands are deflated on the whole pool too: one thread alone takes seconds at 24 MP.
    image::Spawn run = [this](std::function<void()> job) { pool.start(std::move(job)); };
    return [&clipboard = *services.clipboard, id, token = std::move(token), text_given,
            answers = imports.pastes.answers.sender, made = imports.pastes.channel.sender,
            run = std::move(run)](ClipboardOffer offer) {
        if (token->over) return;
        const pasting::PasteWith with = pasting::paste_with(offer, text_given);
        answers.send({id, with, std::nullopt});
        if (with.picture) clipboard.request_picture(offer, when_picture_came(id, token, made, run));
        if (with.text)
            clipboard.request_text(offer, [id, token, answers](std::optional<std::string> text) {
                if (!token->over) answers.send({id, std::nullopt, std::move(text)});
            });
    };
}

void QuillmereApp::ask_clipboard(const Rect& canvas, std::optional<std::string> text, board::Vec2 point) {
    auto& pastes = imports.pastes;
    if (!pastes.answers.sender.connected()) pastes.answers = jobs::make_channel<pasting::Answer>(services.wake);
    if (!pastes.channel.sender.connected()) pastes.channel = jobs::make_channel<pasting::Made>(services.wake);
    const std::uint64_t id = pastes.next_question++;
    const bool text_given = text.has_value();
    auto token = std::make_shared<pasting::Token>();
    pastes.asking.push_back({id, now_, pasting::Pasted{canvas, std::move(text), point, session.generation}, token});
    pastes.pending.started(session.generation);
    services.clipboard->request_offer(when_offered(id, std::move(token), text_given));
    Effects answered_at_once;
    take_clipboard_answers(answered_at_once);
}

static std::vector<pasting::Asking>::iterator asked(std::vector<pasting::Asking>& asking, std::uint64_t id) {
    return std::find_if(asking.begin(), asking.end(), [&](const auto& a) { return a.id == id; });
}

// Takes the paste out of those on their way, so that answers still to come add nothing; the
// paste as made when it was made on the board shown now.
static std::optional<pasting::Pasted> end_paste(QuillmereApp& app, std::vector<pasting::Asking>::iterator it) {
    pasting::Pasted paste = std::move(it->paste);
    it->token->over = true;
    app.imports.pastes.asking.erase(it);
    app.imports.pastes.pending.answered(paste.generation);
    if (!jobs::is_current(paste.generation, app.session.generation)) return std::nullopt;  // pasted on the board left
    return paste;
}

// The paste ends once nothing it asked for is still to come: with the text when no picture
// landed.
void QuillmereApp::go_on_with_paste(std::uint64_t id) {
    const auto it = asked(imports.pastes.asking, id);
    if (it == imports.pastes.asking.end() || !it->offered || it->picture || it->text) return;
    if (auto paste = end_paste(*this, it)) paste_text(paste->canvas, std::move(paste->text), paste->point);
}

void QuillmereApp::take_clipboard_answers(Effects& fx) {
    auto& asking = imports.pastes.asking;
    imports.pastes.answers.receiver.drain([&](pasting::Answer a) {
        const auto it = asked(asking, a.id);
        if (it == asking.end()) return;  // the paste has ended: the late answer is dropped
        if (a.offered && !it->offered) {
            // a board open in another window takes no picture: the paste ends here, saying so
            if (a.offered->picture && refuses_pictures()) return (void)end_paste(*this, it);
            it->offered = true;
            it->since = now_;
            it->picture = a.offered->picture;
            it->text = a.offered->text;
        } else if (!a.offered && it->text) {
            it->text = false;
            if (!it->paste.text) it->paste.text = std::move(a.text);
        }
        go_on_with_paste(a.id);
    });
    for (const std::uint64_t id : pasting::give_up_late(asking, now_)) go_on_with_paste(id);
    if (auto next = pasting::next_give_up(asking, now_)) fx.repaint_in(*next);
}

// A picture made ready lands, and the text is no longer needed; one that turned out unusable
// leaves the paste to its text.
void QuillmereApp::take_pastes() {
    auto& asking = imports.pastes.asking;
    imports.pastes.channel.receiver.drain([&](pasting::Made m) {
        const auto it = asked(asking, m.id);
        if (it == asking.end() || !it->picture) return;
        it->picture = false;
        if (!m.png) return go_on_with_paste(m.id);
        const auto paste = end_paste(*this, it);
        if (!paste) return;
        std::vector<PictureEntry> entries;
        entries.push_back({std::move(*m.png), std::nullopt});
        import_all(paste->canvas, std::move(entries), paste->point);
    });
}

}  // namespace app
