// Copying the selection to the system clipboard as one picture. One selected picture goes as
// the canvas shows it (colour check, board values or its own look; crop, turns, mirror), at the
// file's full size; several cards, or one card that is not a picture, go as the export draws
// them. The picture is made on the pool; the clipboard is set when the result arrives. The job
// holds its pictures, as an export does, so a clean-up meanwhile does not take them.
#include "app/core/app.hpp"
#include "app/paint/board_paint.hpp"

#include "export/render.hpp"
#include "export/shown.hpp"
#include "i18n/i18n.hpp"
#include "image/png_fast.hpp"

namespace app {

// The PNG the clipboard offers, made here on the pool and quickly: encoding a large picture
// when another program asks for it would hold the window that long.
static CopyResult with_png(CopyResult copy, jobs::Pool* pool) {
    const image::Spawn spawn = [pool](std::function<void()> job) { pool->start(std::move(job)); };
    if (copy.picture)
        if (auto png = image::encode_png_fast(*copy.picture, spawn)) copy.png = std::move(*png);
    return copy;
}

void QuillmereApp::copy_selection() {
    std::vector<board::Item> items;
    for (const auto& i : session.board.items)
        if (session.selection.contains(i.id)) items.push_back(i);
    if (items.empty()) {
        toast_tr("Select something to copy");
        return;
    }
    if (outputs.copying) return;
    outputs.copying = true;
    const auto images = session.store.root / "images";
    auto send = outputs.copies.receiver.sender();
    // let go before the report, as an export does: a clean-up that follows it finds them free
    board::PictureHold hold(session.store.root, items);
    if (items.size() == 1 && items[0].kind.is<board::Kind::Image>()) {
        const filters::Filter filter = display_filter(items[0], canvas.vision, canvas.board_values);
        pool.start([images, item = std::move(items[0]), filter, hold = std::move(hold), send, pool = &pool]() mutable {
            CopyResult copy = with_png(CopyResult{exports::shown_image(images, item, filter), 1}, pool);
            hold.release();
            send.send(std::move(copy));
        });
        return;
    }
    // Exactly the cards on the export background: no watermark text, no perspective lines.
    const board::Watermark plain{"", board::WatermarkPosition::BottomRight, 0.6f, false};
    const std::size_t count = items.size();
    pool.start([images, items = std::move(items), plain, hold = std::move(hold), send, count, pool = &pool]() mutable {
        CopyResult copy = with_png(CopyResult{exports::render(images, items, plain, pool), count}, pool);
        hold.release();
        send.send(std::move(copy));
    });
}

void QuillmereApp::finish_copy(CopyResult copy) {
    outputs.copying = false;
    if (!copy.picture) {
        toast(i18n::trf("Couldn't copy: {}", copy.picture.error()));
        return;
    }
    if (!services.clipboard) {
        toast(i18n::trf("Couldn't copy: {}", i18n::tr("no clipboard")));
        return;
    }
    if (!services.clipboard->set_picture(*copy.picture, copy.png)) {
        toast(i18n::trf("Couldn't copy: {}", "the clipboard refused the picture"));
        return;
    }
    if (copy.count == 1)
        toast_tr("Copied: paste it in any app");
    else
        toast(i18n::trf("Copied {} items as one picture", copy.count));
}

}  // namespace app
