/*
 * Paints the faces of non-picture board items straight onto the export canvas. draw_face picks a
 * painter by the item's kind; files and links go to draw_card, which tries to decode a thumbnail
 * and then chooses the video or the plain layout. Painters work back to front, background before
 * text, because later pixels cover earlier ones. Sizes are floats taken from ctx.scale or from the
 * rectangle itself, and become whole pixels through count and pixel. No painter reports an error:
 * a thumbnail that fails to load just leads to a layout without it.
 */
#include "export/faces.hpp"

#include "board/card_face.hpp"
#include "board/store.hpp"
#include "i18n/i18n.hpp"
#include "image/codec.hpp"
#include "util/utf8.hpp"
#include "web/web.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

namespace exports {

namespace {

struct NoteScheme {
    board::Rgb background;
    board::Rgb text;
};

// Indexed by note.color % 5 in draw_note, so the table size and that modulus must change together.
constexpr std::array<NoteScheme, 5> note_schemes{{{{0xF7, 0xE2, 0x7C}, {0x28, 0x24, 0x14}},
                                                  {{0xF6, 0xB2, 0xC4}, {0x30, 0x16, 0x1E}},
                                                  {{0xA0, 0xCE, 0xF6}, {0x12, 0x22, 0x34}},
                                                  {{0xAE, 0xDE, 0xAA}, {0x14, 0x2C, 0x16}},
                                                  {{0x2B, 0x2D, 0x31}, {0xE4, 0xE4, 0xE6}}}};
constexpr board::Rgb white{255, 255, 255};
constexpr board::Rgb black{0, 0, 0};

// A float to an unsigned pixel count: rounding is the caller's, NaN and negatives give 0, huge values saturate.
std::uint32_t count(float v) {
    // Written as a negated test so that NaN, which fails every comparison, also lands here.
    if (!(v > 0.0f)) return 0;
    // As a float this limit is 2^32, so whatever passes on to the cast is below it and fits;
    // casting a larger float would be undefined.
    if (v >= 4294967295.0f) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(v);
}

// The signed counterpart of count, for offsets: it drops the fraction towards zero, so 12.9 gives
// 12 and -0.5 gives 0. NaN is handled first because std::clamp would let it through, and the clamp
// keeps the cast within int64.
std::int64_t pixel(float v) {
    if (std::isnan(v)) return 0;
    return static_cast<std::int64_t>(std::clamp(v, -1e15f, 1e15f));
}

// fx and fu make the conversion to float explicit; whole numbers are exact up to 2^24, far beyond
// the size of a normal canvas.
float fx(std::int64_t v) { return static_cast<float>(v); }
float fu(std::uint32_t v) { return static_cast<float>(v); }

// Counts code points, not bytes, so that "é" stored as two bytes counts once. The loop relies on
// next_code_point moving i forward.
std::size_t char_count(std::string_view s) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size();) {
        util::next_code_point(s, i);
        ++n;
    }
    return n;
}

// The first n characters of s.
std::string_view first_chars(std::string_view s, std::size_t n) {
    // i ends on a code point boundary, so the cut cannot split a multi-byte character. The result
    // is a view into s and must not outlive it; an n beyond the end gives all of s.
    std::size_t i = 0;
    for (std::size_t k = 0; k < n && i < s.size(); ++k) util::next_code_point(s, i);
    return s.substr(0, i);
}

// Removes trailing blanks but keeps leading ones: the end is found from where the fully trimmed
// view sits inside s. For "  ab  " the trimmed view starts at 2 and is 2 long, so the first 4
// bytes, "  ab", are returned. A blank string returns the empty view before any pointer
// arithmetic.
std::string_view trim_end(std::string_view s) {
    const std::string_view t = util::trim(s);
    return t.empty() ? t : s.substr(0, static_cast<std::size_t>(t.data() - s.data()) + t.size());
}

void draw_palette_label(image::Image& canvas, const Font& font, board::Rgb color, const PixelRect& cell) {
    const float side = fu(std::min(cell.width, cell.height));
    // Cells whose shorter side is under 52 pixels stay plain colour, as the two lines of text
    // would not fit well.
    if (side < 52.0f) return;
    const float l = lightness(color);
    // The text grows with the cell between fixed limits: a side of 52 gives 6.76, raised to 9; 100
    // gives 13; from about 216 on it stays at 28.
    const float size = std::clamp(0.13f * side, 9.0f, 28.0f);
    char hex_text[16], lum_text[32];
    std::snprintf(hex_text, sizeof hex_text, "#%02X%02X%02X", color[0], color[1], color[2]);
    std::snprintf(lum_text, sizeof lum_text, "L* %.0f", static_cast<double>(l));
    const Line hex = Line::layout(font, hex_text, size);
    const Line lum = Line::layout(font, lum_text, size);
    // Dark ink on light colours and light ink on dark ones, split at L* 60.
    const board::Rgb ink = l > 60.0f ? board::Rgb{0x14, 0x14, 0x14} : board::Rgb{0xF5, 0xF5, 0xF5};
    const float x = fx(cell.left) + size / 2.0f;
    // The two lines are stacked upwards from the bottom: lightness ends half a text size above the
    // edge, and the hex code sits directly on top of it.
    const float lum_top = fx(cell.top) + fu(cell.height) - size / 2.0f - lum.height;
    hex.draw(font, canvas, ink, x, lum_top - hex.height, 0.9f);
    lum.draw(font, canvas, ink, x, lum_top, 0.9f);
}

// An empty result covers no file name, a refused name and a failed decode alike; the card painters
// then draw without a picture.
std::optional<image::Image> thumbnail(const FaceContext& ctx, const board::Item& item) {
    // Only a plain name inside the images folder: a board from elsewhere must not point outside it.
    if (item.file.empty() || !board::is_plain_file_name(item.file)) return std::nullopt;
    auto decoded = image::decode_file(ctx.images_dir / item.file);
    if (!decoded) return std::nullopt;
    return std::move(decoded).value();
}

// The dark fill goes first and stays visible when there is no thumbnail. The title band is blended
// over the picture, so the picture still shows through by a third.
void draw_video(image::Image& canvas, const FaceContext& ctx, const board::CardFace& face,
                const std::optional<image::Image>& thumb, const PixelRect& r) {
    fill_rect(canvas, r, {0x14, 0x15, 0x18});
    if (thumb) {
        // A rectangle side of 0 is raised to 1 so that the resize is not asked for an empty
        // picture.
        const image::Image filled = image::resize_fill(*thumb, std::max(r.width, 1u), std::max(r.height, 1u),
                                                       image::Sampling::CatmullRom);
        overlay(canvas, filled, r.left, r.top);
    }
    // All measures follow the card height, with 180 pixels as unit size: at 360 high u is 2, the
    // text size 30.6 and the padding 16.
    const float u = fu(r.height) / 180.0f;
    const float size = 17.0f * 0.9f * u, p = 8.0f * u;
    const Line title = fit_text(ctx.font, face.title, fu(r.width) - 2.0f * p, size);
    const std::uint32_t band = count(title.height + 2.0f * p);
    blend_rect(canvas, {r.left, r.top + r.height - band, r.width, band}, black, 2.0f / 3.0f);
    title.draw(ctx.font, canvas, {0xF0, 0xF0, 0xF0}, fx(r.left) + p, fx(r.top) + fu(r.height) - p - title.height, 1.0f);
}

// Draws a badge or thumbnail at the left with title and subtitle beside it. Everything scales with
// the height through k, where 76 pixels is unit size: at 152 high k is 2 and P is 24, so the badge
// box is 104 high and 89 wide.
void draw_plain_card(image::Image& canvas, const FaceContext& ctx, const board::CardFace& face,
                     const std::optional<image::Image>& thumb, const PixelRect& r) {
    fill_rect(canvas, r, {0x26, 0x28, 0x2D});
    const float x = fx(r.left), y = fx(r.top), w = fu(r.width), h = fu(r.height);
    const float k = h / 76.0f, P = 12.0f * k;
    // V becomes the right edge of the badge or thumbnail; both branches must set it, because the
    // text column starts P to its right.
    float V = 0;
    if (!thumb) {
        const std::uint32_t bh = count(std::max(h - 2.0f * P, 1.0f));
        const std::uint32_t bw = count(0.86f * fu(bh));
        const PixelRect box{r.left + pixel(std::trunc(P)), r.top + pixel(std::trunc(P)), bw, bh};
        fill_rect(canvas, box, face.color);
        // Counting at least two characters keeps a one-letter badge from growing too large and
        // avoids dividing by zero for an empty one.
        const float n = static_cast<float>(std::max<std::size_t>(char_count(face.badge), 2));
        // Long badges shrink to the box width: with bw 89 and k 2, three characters are held at 30
        // by the upper limit, while five get 89 / 3.4, about 26.2.
        const float size = std::min(fu(bw) / (0.68f * n), 15.0f * k);
        const Line badge = Line::layout(ctx.font, face.badge, size);
        badge.draw(ctx.font, canvas, white, fx(box.left) + (fu(bw) - badge.width) / 2.0f,
                   fx(box.top) + (fu(bh) - badge.height) / 2.0f, 1.0f);
        V = fx(box.left) + fu(bw);
    } else {
        const float N = 6.0f * k;
        const std::uint32_t th = count(std::max(h - 2.0f * N, 1.0f));
        const std::uint32_t tw = count(1.5f * fu(th));
        const image::Image small =
            image::resize_fill(*thumb, std::max(tw, 1u), std::max(th, 1u), image::Sampling::CatmullRom);
        overlay(canvas, small, r.left + pixel(std::trunc(N)), r.top + pixel(std::trunc(N)));
        V = x + N + fu(tw);
    }
    // The width left for text, with P kept free on the right. On a narrow card it can drop below
    // zero; fit_text then stops at its shortest form.
    const float tx = V + P, a = (x + w) - P - tx;
    const Line title = fit_text(ctx.font, face.title, a, 17.0f * k);
    const Line subtitle = fit_text(ctx.font, face.subtitle, a, 12.5f * k);
    // Title, gap and subtitle are centred as one block, so their heights must be measured before
    // either is drawn.
    const float block = title.height + 3.0f * k + subtitle.height;
    const float S = y + (h - block) / 2.0f;
    title.draw(ctx.font, canvas, {0xEE, 0xEE, 0xEE}, tx, S, 1.0f);
    subtitle.draw(ctx.font, canvas, {0x96, 0x96, 0x96}, tx, S + title.height + 3.0f * k, 1.0f);
}

}  // namespace

// Undoes the sRGB curve per channel, weights the channels into a luminance y from 0 to 1, then
// maps y to L*. White gives 116 - 16 = 100 and black gives 0.
float lightness(board::Rgb color) {
    auto linear = [](std::uint8_t c) {
        const float v = static_cast<float>(c) / 255.0f;
        return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
    };
    const float y = 0.2126f * linear(color[0]) + 0.7152f * linear(color[1]) + 0.0722f * linear(color[2]);
    // The cube root curve and the straight line for dark colours meet at this threshold, where
    // both give 8, so there is no jump.
    return y > 0.008856452f ? 116.0f * std::cbrt(y) - 16.0f : y * 24389.0f / 27.0f;
}

Line fit_text(const Font& font, std::string_view text, float width, float size) {
    Line line = Line::layout(font, text, size);
    std::string working(text);
    // Each pass drops one code point from working and measures again with the ellipsis. Blanks are
    // trimmed for the layout alone, so "ab cd" is tried as "ab c…", "ab…", "ab…" and "a…". Text
    // that fits at once gets no ellipsis.
    while (line.width > width) {
        if (char_count(working) < 2) break;
        working = first_chars(working, char_count(working) - 1);
        line = Line::layout(font, std::string(trim_end(working)) + "…", size);
    }
    return line;
}

void draw_palette(image::Image& canvas, const FaceContext& ctx, const board::Kind::Palette& palette,
                  const PixelRect& r) {
    const std::size_t n = palette.colors.size();
    // An empty palette would divide by zero below.
    if (n == 0) return;
    const float w = fu(r.width), h = fu(r.height), nf = static_cast<float>(n);
    for (std::size_t i = 0; i < n; ++i) {
        const float fi = static_cast<float>(i);
        // Cells run along the longer side, across for a square. Starts are rounded and sizes
        // rounded up, so neighbours overlap rather than leave gaps: three colours over 100 pixels
        // start at 0, 33 and 67, each 34 wide, and the next cell paints over the shared column.
        const PixelRect cell = r.width >= r.height
                                   ? PixelRect{r.left + pixel(std::round(fi * w / nf)), r.top, count(std::ceil(w / nf)),
                                               r.height}
                                   : PixelRect{r.left, r.top + pixel(std::round(fi * h / nf)), r.width,
                                               count(std::ceil(h / nf))};
        fill_rect(canvas, cell, palette.colors[i]);
        draw_palette_label(canvas, ctx.font, palette.colors[i], cell);
    }
}

void draw_note(image::Image& canvas, const FaceContext& ctx, const board::Kind::Note& note, const PixelRect& r) {
    // The modulus keeps larger colour numbers inside the table: 7 uses entry 2.
    const NoteScheme& scheme = note_schemes[note.color % 5];
    fill_rect(canvas, r, scheme.background);
    const float s = ctx.scale, size = 18.0f * s;
    const float bottom = fx(r.top) + fu(r.height) - 6.0f * s;
    // The wrap width leaves 12 units free on both sides, matching the left offset used when
    // drawing.
    const auto lines = wrap(ctx.font, note.text, size, fu(r.width) - 24.0f * s);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line line = Line::layout(ctx.font, lines[i], size);
        const float top = fx(r.top) + 12.0f * s + 22.5f * s * static_cast<float>(i);
        if (top + line.height > bottom) break;
        line.draw(ctx.font, canvas, scheme.text, fx(r.left) + 12.0f * s, top, 1.0f);
    }
}

void draw_frame(image::Image& canvas, const FaceContext& ctx, const board::Kind::Frame& frame, const PixelRect& r) {
    const float s = ctx.scale;
    // The border is at least one pixel, so it survives small scales: 2 at scale 1, and 1 at scale
    // 0.25 where rounding gives 0.
    const std::uint32_t b = std::max(1u, count(std::round(1.5f * s)));
    const std::uint32_t bar = std::min(count(std::round(34.0f * s)), r.height);
    // Both fills are translucent, so what is already on the canvas shows through; the bar lies
    // over the body fill and ends up lighter.
    blend_rect(canvas, r, white, 10.0f / 255.0f);
    blend_rect(canvas, {r.left, r.top, r.width, bar}, white, 22.0f / 255.0f);
    const board::Rgb edge{0x5F, 0x5F, 0x5F};
    // The four edges overlap at the corners, which is harmless because fill_rect is opaque.
    fill_rect(canvas, {r.left, r.top, r.width, b}, edge);
    fill_rect(canvas, {r.left, r.top + r.height - b, r.width, b}, edge);
    fill_rect(canvas, {r.left, r.top, b, r.height}, edge);
    fill_rect(canvas, {r.left + r.width - b, r.top, b, r.height}, edge);
    const Line title = Line::layout(ctx.font, frame.title, 19.0f * s);
    title.draw(ctx.font, canvas, {0xEB, 0xEB, 0xEB}, fx(r.left) + 10.0f * s,
               fx(r.top) + (fu(bar) - title.height) / 2.0f, 1.0f);
}

void draw_slot(image::Image& canvas, const FaceContext& ctx, const board::Kind::Placeholder& slot, const PixelRect& r) {
    const float s = ctx.scale;
    const std::uint32_t b = std::max(1u, count(std::round(1.5f * s)));
    const std::uint32_t dash = std::max(2u, count(std::trunc(8.0f * s)));
    // One dash plus one gap. The lower limits keep it at 4 or more, so the loops below advance at
    // any scale; at scale 1 it is 8 + 6 = 14.
    const std::uint32_t period = dash + std::max(2u, count(std::trunc(6.0f * s)));
    blend_rect(canvas, r, white, 9.0f / 255.0f);
    const board::Rgb ink{0x8C, 0x8C, 0x8C};
    // The 64-bit offset cannot wrap when period is added near the top of the 32-bit range. The
    // last dash is cut at the edge: a width of 30 at scale 1 gives dashes at 0, 14 and 28, the
    // last 2 long.
    for (std::uint64_t o = 0; o < r.width; o += period) {
        const auto len = static_cast<std::uint32_t>(std::min<std::uint64_t>(dash, r.width - o));
        fill_rect(canvas, {r.left + static_cast<std::int64_t>(o), r.top, len, b}, ink);
        fill_rect(canvas, {r.left + static_cast<std::int64_t>(o), r.top + r.height - b, len, b}, ink);
    }
    for (std::uint64_t o = 0; o < r.height; o += period) {
        const auto len = static_cast<std::uint32_t>(std::min<std::uint64_t>(dash, r.height - o));
        fill_rect(canvas, {r.left, r.top + static_cast<std::int64_t>(o), b, len}, ink);
        fill_rect(canvas, {r.left + r.width - b, r.top + static_cast<std::int64_t>(o), b, len}, ink);
    }
    const std::string_view trimmed = util::trim(slot.label);
    // A label of nothing but blanks counts as missing and gets the translated default text.
    const std::string_view label = trimmed.empty() ? i18n::tr("Image to find") : trimmed;
    const Line line = Line::layout(ctx.font, label, 18.0f * s);
    line.draw(ctx.font, canvas, {0xD2, 0xD2, 0xD2}, fx(r.left) + (fu(r.width) - line.width) / 2.0f,
              fx(r.top) + (fu(r.height) - line.height) / 2.0f, 1.0f);
}

void draw_card(image::Image& canvas, const FaceContext& ctx, const board::Item& item, const PixelRect& r) {
    const std::optional<image::Image> thumb = thumbnail(ctx, item);
    const auto* link = item.kind.get<board::Kind::Link>();
    const bool video = link && web::youtube_id(link->url).has_value();
    const std::optional<board::CardFace> face = item.kind.card_face();
    if (!face) return;
    // The video layout needs room for its title band: a card 300 wide must be at least 120 high,
    // or it is drawn as a plain card.
    if (video && fu(r.height) >= 0.4f * fu(r.width))
        draw_video(canvas, ctx, *face, thumb, r);
    else
        draw_plain_card(canvas, ctx, *face, thumb, r);
}

// Kinds without a branch here draw nothing and cause no compile error, so a new kind needs its own
// branch. A drawing holds one mark, passed to draw_marks as a span of one.
void draw_face(image::Image& canvas, const FaceContext& ctx, const board::Item& item, const PixelRect& r) {
    std::visit(
        [&](const auto& kind) {
            using K = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<K, board::Kind::Palette>) draw_palette(canvas, ctx, kind, r);
            else if constexpr (std::is_same_v<K, board::Kind::Note>) draw_note(canvas, ctx, kind, r);
            else if constexpr (std::is_same_v<K, board::Kind::Frame>) draw_frame(canvas, ctx, kind, r);
            else if constexpr (std::is_same_v<K, board::Kind::Placeholder>) draw_slot(canvas, ctx, kind, r);
            else if constexpr (std::is_same_v<K, board::Kind::Drawing>)
                draw_marks(canvas, r, std::span(&kind.mark, 1), ctx.scale);
            else if constexpr (std::is_same_v<K, board::Kind::File> || std::is_same_v<K, board::Kind::Link>)
                draw_card(canvas, ctx, item, r);
        },
        item.kind.value);
}

}  // namespace exports
