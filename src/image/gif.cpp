// GIF through giflib, record by record, so a broken frame ends the animation instead of losing it
// and no frame is read past the limits.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "image/internal.hpp"

namespace image::detail {
namespace {

struct Reader {
    Bytes bytes;
    std::size_t pos = 0;
};

int read_bytes(GifFileType* g, GifByteType* buf, int n) {
    auto* r = static_cast<Reader*>(g->UserData);
    const std::size_t k = std::min<std::size_t>(std::size_t(std::max(n, 0)), r->bytes.size() - r->pos);
    std::memcpy(buf, r->bytes.data() + r->pos, k);
    r->pos += k;
    return int(k);
}

struct GifClose {
    void operator()(GifFileType* g) const {
        int err = 0;
        DGifCloseFile(g, &err);
    }
};
using Gif = std::unique_ptr<GifFileType, GifClose>;

std::string gif_error(int code) {
    const char* s = GifErrorString(code);
    return std::string("GIF: ") + (s ? s : "cannot decode");
}

util::Result<Gif> open(Reader& r) {
    int err = 0;
    Gif g(DGifOpen(&r, read_bytes, &err));
    if (!g) return util::error(gif_error(err));
    return g;
}

// The logical screen, stored row by row. A row nothing has been drawn on is not stored (it is
// transparent), so tiny frames on a large screen cost the rows they touch, not the whole screen.
class Canvas {
public:
    Canvas(std::uint32_t w, std::uint32_t h) : width(w), height(h), rows_(h) {}

    // Row y for writing, made (transparent) on first use.
    std::uint8_t* row(std::uint32_t y) {
        auto& r = rows_[y];
        if (!r) r = std::make_unique<std::uint8_t[]>(std::size_t(width) * 4);
        return r.get();
    }
    // Row y, or null while it is wholly transparent.
    const std::uint8_t* stored(std::uint32_t y) const { return rows_[y].get(); }

    Image picture() const {
        Image out(width, height);
        for (std::uint32_t y = 0; y < height; ++y)
            if (rows_[y]) std::memcpy(out.px(0, y), rows_[y].get(), std::size_t(width) * 4);
        return out;
    }

    const std::uint32_t width, height;

private:
    std::vector<std::unique_ptr<std::uint8_t[]>> rows_;
};

// Decoded frame as the caller sees it: the composed canvas, its delay in seconds (unclamped) and
// the canvas rows [y0, y1) that changed since the previous frame (nothing has changed on a canvas
// that is still wholly transparent).
struct Rows {
    std::uint32_t y0 = 0, y1 = 0;
    void add(long a, long b) {
        if (a >= b) return;
        if (y0 >= y1) y0 = std::uint32_t(a), y1 = std::uint32_t(b);
        else y0 = std::min(y0, std::uint32_t(a)), y1 = std::max(y1, std::uint32_t(b));
    }
};
// A sink that returns false stops the walk at once.
using Sink = std::function<bool(const Canvas& canvas, float delay, Rows changed)>;  // false: stop reading

// A frame's rectangle clipped to the screen; empty when the frame lies wholly outside it.
struct Rect {
    long x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    std::size_t row_bytes() const { return std::size_t(x1 - x0) * 4; }
};

Rect clipped(const GifImageDesc& d, std::uint32_t sw, std::uint32_t sh) {
    Rect r{std::max(0, d.Left), std::max(0, d.Top), std::min<long>(long(d.Left) + d.Width, sw),
           std::min<long>(long(d.Top) + d.Height, sh)};
    if (r.empty()) return {};
    return r;
}

// The pixels under a rectangle, for "restore to previous": one entry per row, empty where the
// row was transparent.
using Saved = std::vector<std::vector<std::uint8_t>>;

Saved save_rect(const Canvas& canvas, const Rect& r) {
    Saved saved(r.empty() ? 0 : std::size_t(r.y1 - r.y0));
    for (long y = r.y0; y < r.y1 && !r.empty(); ++y)
        if (const std::uint8_t* row = canvas.stored(std::uint32_t(y)))
            saved[std::size_t(y - r.y0)].assign(row + r.x0 * 4, row + r.x1 * 4);
    return saved;
}

void restore_rect(Canvas& canvas, const Rect& r, const Saved& saved) {
    for (long y = r.y0; y < r.y1 && !r.empty(); ++y) {
        const auto& line = saved[std::size_t(y - r.y0)];
        if (!line.empty())
            std::memcpy(canvas.row(std::uint32_t(y)) + r.x0 * 4, line.data(), r.row_bytes());
        else if (canvas.stored(std::uint32_t(y)))
            std::memset(canvas.row(std::uint32_t(y)) + r.x0 * 4, 0, r.row_bytes());
    }
}

void clear_rect(Canvas& canvas, const Rect& r) {
    // Browsers clear to transparent rather than to the background colour.
    for (long y = r.y0; y < r.y1 && !r.empty(); ++y)
        if (canvas.stored(std::uint32_t(y))) std::memset(canvas.row(std::uint32_t(y)) + r.x0 * 4, 0, r.row_bytes());
}

// One stored row of indices drawn onto canvas row y, inside the clipped rectangle. A row that
// draws nothing but transparent pixels leaves the canvas as it is.
void draw_row(Canvas& canvas, const GifImageDesc& d, const Rect& r, long y, const GifByteType* indices,
              const ColorMapObject* map, int transparent) {
    const GifByteType* src = indices + (r.x0 - d.Left);
    const long n = r.x1 - r.x0;
    if (std::all_of(src, src + n, [&](GifByteType i) { return int(i) == transparent; })) return;
    std::uint8_t* dst = canvas.row(std::uint32_t(y)) + r.x0 * 4;
    for (long x = 0; x < n; ++x, ++src, dst += 4) {
        if (*src == transparent) continue;
        if (*src >= map->ColorCount) {
            dst[0] = dst[1] = dst[2] = 0;  // out-of-table index: opaque black, as browsers do
        } else {
            const GifColorType c = map->Colors[*src];
            dst[0] = c.Red;
            dst[1] = c.Green;
            dst[2] = c.Blue;
        }
        dst[3] = 255;
    }
}

// Reads a frame's rows one at a time and draws those on the screen, so a frame that claims far
// more than the screen costs one row of memory, not its whole rectangle.
bool read_frame(GifFileType* g, Canvas& canvas, const Rect& r, const ColorMapObject* map, int transparent) {
    const GifImageDesc& d = g->Image;
    std::vector<GifByteType> line(std::size_t(d.Width));
    static constexpr int offsets[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
    auto one = [&](int y) {
        if (DGifGetLine(g, line.data(), d.Width) == GIF_ERROR) return false;
        const long cy = long(d.Top) + y;
        if (!r.empty() && cy >= r.y0 && cy < r.y1) draw_row(canvas, d, r, cy, line.data(), map, transparent);
        return true;
    };
    if (d.Interlace) {
        for (int pass = 0; pass < 4; ++pass)
            for (int y = offsets[pass]; y < d.Height; y += steps[pass])
                if (!one(y)) return false;
    } else {
        for (int y = 0; y < d.Height; ++y)
            if (!one(y)) return false;
    }
    return true;
}

// Reads one extension record, keeping the graphics control block when it is one.
bool read_extension(GifFileType* g, GraphicsControlBlock& gcb) {
    int code = 0;
    GifByteType* ext = nullptr;
    if (DGifGetExtension(g, &code, &ext) == GIF_ERROR) return false;
    if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) DGifExtensionToGCB(ext[0], ext + 1, &gcb);
    while (ext) {
        if (DGifGetExtensionNext(g, &ext) == GIF_ERROR) return false;
    }
    return true;
}

// Walks the frames, composing each on the canvas by the disposal rules.
// Returns the number of frames handed to the sink, or an error when it failed before the first one;
// a failure after that ends the walk quietly (*broken is set).
util::Result<std::size_t> walk(Bytes bytes, std::uint64_t canvas_bytes, const Sink& sink, bool* broken) {
    Reader r{bytes};
    auto opened = open(r);
    if (!opened) return util::error(opened.error());
    GifFileType* g = opened->get();
    const std::uint32_t sw = std::uint32_t(std::max(g->SWidth, 0)), sh = std::uint32_t(std::max(g->SHeight, 0));
    if (sw == 0 || sh == 0) return util::error("GIF: the picture has no pixels");
    if (std::uint64_t(sw) * sh * 4 > canvas_bytes)
        return util::error("GIF: picture too large: " + std::to_string(sw) + " x " + std::to_string(sh) + " pixels");

    Canvas canvas(sw, sh);
    Saved saved;
    GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    std::size_t frames = 0;
    Rows changed;
    auto fail = [&](std::string text) -> util::Result<std::size_t> {
        if (frames == 0) return util::error(std::move(text));
        *broken = true;
        return frames;
    };

    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(g, &type) == GIF_ERROR) return fail(gif_error(g->Error));
        if (type == TERMINATE_RECORD_TYPE) break;
        if (type == EXTENSION_RECORD_TYPE) {
            if (!read_extension(g, gcb)) return fail(gif_error(g->Error));
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) continue;

        if (DGifGetImageDesc(g) == GIF_ERROR) return fail(gif_error(g->Error));
        const GifImageDesc& d = g->Image;
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : g->SColorMap;
        if (!map) return fail("GIF: a frame has no colour table");
        if (d.Width <= 0 || d.Height <= 0) return fail("GIF: a frame has no pixels");
        const Rect rect = clipped(d, sw, sh);
        if (gcb.DisposalMode == DISPOSE_PREVIOUS) saved = save_rect(canvas, rect);
        if (!read_frame(g, canvas, rect, map, gcb.TransparentColor)) return fail(gif_error(g->Error));
        changed.add(rect.y0, rect.y1);

        ++frames;
        if (!sink(canvas, float(gcb.DelayTime) * 10.0f / 1000.0f, changed)) break;
        changed = {};

        if (gcb.DisposalMode == DISPOSE_BACKGROUND) {
            clear_rect(canvas, rect);
            changed.add(rect.y0, rect.y1);
        } else if (gcb.DisposalMode == DISPOSE_PREVIOUS) {
            restore_rect(canvas, rect, saved);
            changed.add(rect.y0, rect.y1);
        }
        gcb = GraphicsControlBlock{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    }
    if (frames == 0) return util::error("GIF: the file holds no picture");
    return frames;
}

}  // namespace

util::Result<Size> probe_gif(Bytes bytes) {
    Reader r{bytes};
    auto g = open(r);
    if (!g) return util::error(g.error());
    return Size{std::uint32_t(std::max((*g)->SWidth, 0)), std::uint32_t(std::max((*g)->SHeight, 0))};
}

util::Result<Image> decode_gif(Bytes bytes, const Limits& limits) {
    {
        auto size = probe_gif(bytes);
        if (!size) return util::error(size.error());
        if (auto ok = check_size(size->width, size->height, limits); !ok) return util::error(ok.error());
    }
    Image first;
    bool broken = false;
    auto n = walk(bytes, limits.max_pixels * 4, [&](const Canvas& c, float, detail::Rows) {
        first = c.picture();
        return false;
    }, &broken);
    if (!n) return util::error(n.error());
    return first;
}

}  // namespace image::detail

namespace image {

static util::Result<std::vector<Frame>> gif_frames(std::span<const std::uint8_t> bytes, const FrameLimits& limits) {
    std::vector<Frame> frames;
    std::uint64_t kept = 0;
    // Each kept frame is a whole reduced canvas even when only one pixel changed, so a few
    // kilobytes of tiny frames on a large screen may not claim the whole budget.
    const std::uint64_t budget =
        std::min<std::uint64_t>(limits.total_bytes, std::max<std::uint64_t>(48ull << 20, std::uint64_t(bytes.size()) * 1024));
    bool broken = false;
    Image reduced;  // the previous frame as kept; only rows under a changed band are made again
    std::vector<std::uint8_t> clear_row;
    auto n = detail::walk(bytes, limits.canvas_bytes, [&](const detail::Canvas& canvas, float delay, detail::Rows changed) {
        if (frames.size() >= limits.max_frames) return false;
        if (reduced.empty()) {
            const std::uint32_t side = limits.max_side ? limits.max_side : std::max(canvas.width, canvas.height);
            const Size s = std::max(canvas.width, canvas.height) <= side ? Size{canvas.width, canvas.height}
                                                                         : fit_size(canvas.width, canvas.height, side, side);
            if (std::uint64_t(s.width) * s.height * 4 > budget) return false;
            reduced = Image(s.width, s.height);  // a transparent canvas reduces to transparent
            clear_row.assign(std::size_t(canvas.width) * 4, 0);
        }
        const std::uint64_t size = reduced.pixels.size();
        if (kept + size > budget) return false;
        auto row = [&](std::uint32_t y) {
            const std::uint8_t* r = canvas.stored(y);
            return r ? r : clear_row.data();
        };
        detail::reduce_rows(canvas.width, canvas.height, row, reduced, changed.y0, changed.y1);
        kept += size;
        frames.push_back({reduced, std::max(delay, limits.min_delay)});
        return frames.size() < limits.max_frames;
    }, &broken);
    if (!n) return util::error(n.error());
    if (frames.size() < 2)
        return util::error(broken ? "GIF: the file is damaged after its first frame" : "GIF: not an animation");
    return frames;
}

util::Result<std::vector<Frame>> decode_gif_frames(std::span<const std::uint8_t> bytes, const FrameLimits& limits) {
    return detail::guarded([&] { return gif_frames(bytes, limits); });
}

}  // namespace image
