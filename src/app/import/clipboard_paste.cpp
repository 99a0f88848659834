// Clipboard pictures. A large picture takes seconds to cross from the other program and to turn
// into the PNG the board stores, so nothing of that happens on the main thread: the clipboard
// hands the bytes over when they have arrived, the job pool makes them a PNG (PNG bytes as they
// came; a JPEG written as a fast PNG while it decodes; anything else decoded, then written), and
// the loop imports the result.
#include "app/core/app.hpp"

#include "image/budget.hpp"
#include "image/codec.hpp"
#include "image/png_fast.hpp"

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

}  // namespace pasting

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
