// Palette extraction: a job per selected picture finds its colours inside its crop; the loop
// adds one palette card under each picture, all cards of one frame in one undo step.
#include "app/colors/colors.hpp"

#include "app/core/app.hpp"
#include "filters/filters.hpp"
#include "i18n/i18n.hpp"
#include "image/codec.hpp"

#include <cmath>
#include <limits>

namespace app {

// ---- the pure parts ---------------------------------------------------------------------------

namespace {

// A fraction of a side as a pixel count: truncated toward zero, negative (and NaN) as 0,
// beyond the range as its largest value.
std::uint32_t to_pixels(float v) {
    if (!(v > 0.0f)) return 0;
    // As a float this constant rounds up to 4294967296, one past the largest value, so whatever
    // passes below it fits the cast. Casting an out-of-range float would be undefined.
    if (v >= 4294967295.0f) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(v);
}

}  // namespace

util::Result<std::vector<board::Rgb>> colors::extract(const std::filesystem::path& picture, const board::Rect4& crop,
                                                      std::size_t k) {
    if (!image::format_from_name(picture.filename().string())) return util::error("unsupported image format");
    auto decoded = image::decode_file(picture);
    if (!decoded) return util::error(decoded.error());
    const float w0 = float(decoded->width), h0 = float(decoded->height);
    const auto [x0, y0, x1, y1] = crop;
    // The origin is clamped first, so that width - x below can't wrap around. The size is then
    // raised to at least one pixel and cut at the far edge: a picture 1000 wide with a crop from
    // 0.25 to 0.75 gives x 250 and w 500.
    const std::uint32_t x = std::min(to_pixels(x0 * w0), decoded->width);
    const std::uint32_t y = std::min(to_pixels(y0 * h0), decoded->height);
    const std::uint32_t w = std::min(std::max(to_pixels((x1 - x0) * w0), 1u), decoded->width - x);
    const std::uint32_t h = std::min(std::max(to_pixels((y1 - y0) * h0), 1u), decoded->height - y);
    return filters::palette(image::crop(*decoded, x, y, w, h), k);
}

board::Rect4 colors::palette_card(board::Vec2 pos, board::Vec2 size, std::size_t n) {
    // Counting at least one stripe avoids dividing by zero. A picture 300 wide with 6 colours gets
    // stripes of 50, a gap of 7.5 and a card of 300 by 50.
    const float stripe = size.x / float(std::max<std::size_t>(n, 1));
    return {pos.x, pos.y + size.y + 0.15f * stripe, size.x, stripe};
}

// ---- the commands -----------------------------------------------------------------------------

void QuillmereApp::extract_palettes(std::size_t k) {
    std::vector<const board::Item*> pictures;
    for (const auto& i : session.board.items)
        if (session.selection.contains(i.id) && i.kind.is<board::Kind::Image>()) pictures.push_back(&i);
    if (pictures.empty()) {
        toast_tr("Select images to extract colors from");
        return;
    }
    for (const auto* i : pictures) {
        // The job gets copies of the id, path and crop, not the item pointer, because the board
        // may change while it runs. An unresolved path becomes an empty one, and the job still
        // answers through the channel.
        pool.start([out = colors.palettes.sender(), generation = session.generation, id = i->id,
                    path = session.store.picture_path(i->file).value_or(std::filesystem::path()), crop = i->crop, k] {
            out.send(PaletteResult{generation, id, colors::extract(path, crop, k)});
        });
    }
    toast_tr("Extracting colors\xE2\x80\xA6");
}

void QuillmereApp::take_palettes() {
    bool first_card = true;
    colors.palettes.drain([&](PaletteResult r) {
        // A result from another generation is dropped silently, as its item id may mean nothing on
        // the present board.
        if (!jobs::is_current(r.generation, session.generation)) return;
        if (!r.colors) {
            toast(i18n::trf("Color extraction failed: {}", r.colors.error()));
            return;
        }
        const auto* picture = board::find_item(session.board.items, r.item);
        if (r.colors->empty() || !picture) return;
        // The card's place is worked out before emplace_back, which may move the items and leave
        // picture dangling.
        const auto [x, y, w, h] = colors::palette_card(picture->pos, picture->size, r.colors->size());
        // The first card that is really placed takes the checkpoint and clears the selection;
        // later cards of this drain only add to it. Failed or empty results therefore cost no undo
        // step and leave the selection alone.
        if (first_card) {
            checkpoint();
            session.selection.clear();
            first_card = false;
        }
        board::Item& card = session.board.items.emplace_back();
        card.id = session.board.next_id++;
        card.pos = {x, y};
        card.size = {w, h};
        card.kind = board::Kind::Palette{std::move(*r.colors)};
        session.selection.insert(session.board.items.back().id);
        mark_dirty();
    });
}

}  // namespace app
