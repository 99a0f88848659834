// The clipboard pasted. The paste first asks what the clipboard holds and acts on the answer
// when it comes, in a later frame or at once; the program holding the clipboard may never
// answer, so after give_up the clipboard counts as empty. A large picture takes seconds to cross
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

PasteWith paste_with(ClipboardOffer offer, std::optional<std::string> given) {
    return {offer.picture, given ? std::move(given) : std::move(offer.text)};
}

std::vector<Asking> given_up(std::vector<Asking>& asking, Instant now) {
    std::vector<Asking> out;
    std::erase_if(asking, [&](Asking& a) {
        if (now - a.since < give_up) return false;
        out.push_back(std::move(a));
        return true;
    });
    return out;
}

std::optional<Millis> next_give_up(const std::vector<Asking>& asking, Instant now) {
    std::optional<Millis> next;
    for (const auto& a : asking) {
        const auto left = std::max(Millis(0), give_up - std::chrono::duration_cast<Millis>(now - a.since));
        if (!next || left < *next) next = left;
    }
    return next;
}

}  // namespace pasting

void QuillmereApp::ask_clipboard(const Rect& canvas, std::optional<std::string> text, board::Vec2 point) {
    auto& pastes = imports.pastes;
    if (!pastes.offers.sender.connected()) pastes.offers = jobs::make_channel<pasting::Offered>(services.wake);
    const std::uint64_t id = pastes.next_question++;
    pastes.asking.push_back({id, now_, pasting::Pasted{canvas, std::move(text), point, std::nullopt, session.generation}});
    pastes.pending.started(session.generation);
    services.clipboard->request_offer(
        [id, out = pastes.offers.sender](ClipboardOffer offer) { out.send({id, std::move(offer)}); });
    Effects answered_at_once;
    take_clipboard_offers(answered_at_once);
}

// The paste goes on with what the clipboard said, on the board it was made on.
static void go_on_with(QuillmereApp& app, pasting::Asking asked, ClipboardOffer offer) {
    app.imports.pastes.pending.answered(asked.paste.generation);
    if (!jobs::is_current(asked.paste.generation, app.session.generation)) return;
    auto with = pasting::paste_with(std::move(offer), std::move(asked.paste.text));
    if (with.picture)
        app.paste_picture(asked.paste.canvas, std::move(with.text), asked.paste.point);
    else
        app.paste_text(asked.paste.canvas, std::move(with.text), asked.paste.point);
}

void QuillmereApp::take_clipboard_offers(Effects& fx) {
    auto& asking = imports.pastes.asking;
    imports.pastes.offers.receiver.drain([&](pasting::Offered o) {
        const auto it = std::find_if(asking.begin(), asking.end(), [&](const auto& a) { return a.id == o.id; });
        if (it == asking.end()) return;  // given up on already: the late answer is dropped
        pasting::Asking asked = std::move(*it);
        asking.erase(it);
        go_on_with(*this, std::move(asked), std::move(o.offer));
    });
    for (auto& asked : pasting::given_up(asking, now_)) go_on_with(*this, std::move(asked), ClipboardOffer{});
    if (auto next = pasting::next_give_up(asking, now_)) fx.repaint_in(*next);
}

void QuillmereApp::paste_picture(const Rect& canvas, std::optional<std::string> text, board::Vec2 point) {
    if (refuses_pictures()) return;
    auto& pastes = imports.pastes;
    if (!pastes.channel.sender.connected()) pastes.channel = jobs::make_channel<pasting::Pasted>(services.wake);
    pastes.pending.started(session.generation);
    pasting::Pasted base{canvas, std::move(text), point, std::nullopt, session.generation};
    // The PNG's row bands are deflated on the whole pool too: one thread alone takes seconds at 24 MP.
    image::Spawn run = [this](std::function<void()> job) { pool.start(std::move(job)); };
    services.clipboard->request_picture(
        [base = std::move(base), out = pastes.channel.sender, run](std::optional<ClipboardPicture> picture) mutable {
            if (!picture) {
                out.send(std::move(base));
                return;
            }
            run([base = std::move(base), out, run, picture = std::move(*picture)]() mutable {
                base.png = pasting::png_through(std::move(picture), run);
                out.send(std::move(base));
            });
        });
}

void QuillmereApp::take_pastes() {
    imports.pastes.channel.receiver.drain([&](pasting::Pasted p) {
        imports.pastes.pending.answered(p.generation);
        if (!jobs::is_current(p.generation, session.generation)) return;  // pasted on the board left
        if (!p.png) return paste_text(p.canvas, std::move(p.text), p.point);
        std::vector<PictureEntry> entries;
        entries.push_back({std::move(*p.png), std::nullopt});
        import_all(p.canvas, std::move(entries), p.point);
    });
}

}  // namespace app
