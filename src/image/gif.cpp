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

// Decoded frame as the caller sees it: the composed canvas and its delay in seconds (unclamped).
using Sink = std::function<bool(const Image& canvas, float delay)>;  // false: stop reading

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

    Image canvas(sw, sh), saved;
    std::vector<GifByteType> indices;
    GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    std::size_t frames = 0;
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
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(g, &code, &ext) == GIF_ERROR) return fail(gif_error(g->Error));
            if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) DGifExtensionToGCB(ext[0], ext + 1, &gcb);
            while (ext) {
                if (DGifGetExtensionNext(g, &ext) == GIF_ERROR) return fail(gif_error(g->Error));
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) continue;

        if (DGifGetImageDesc(g) == GIF_ERROR) return fail(gif_error(g->Error));
        const GifImageDesc& d = g->Image;
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : g->SColorMap;
        if (!map) return fail("GIF: a frame has no colour table");
        if (d.Width <= 0 || d.Height <= 0) return fail("GIF: a frame has no pixels");
        // A frame may claim more than the screen; it is clipped, but its data must still fit the budget.
        if (std::uint64_t(d.Width) * std::uint64_t(d.Height) > canvas_bytes) return fail("GIF: a frame is too large");
        indices.assign(std::size_t(d.Width) * std::size_t(d.Height), 0);
        static constexpr int offsets[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
        bool ok = true;
        if (d.Interlace) {
            for (int pass = 0; pass < 4 && ok; ++pass)
                for (int y = offsets[pass]; y < d.Height && ok; y += steps[pass])
                    ok = DGifGetLine(g, indices.data() + std::size_t(y) * d.Width, d.Width) != GIF_ERROR;
        } else {
            for (int y = 0; y < d.Height && ok; ++y)
                ok = DGifGetLine(g, indices.data() + std::size_t(y) * d.Width, d.Width) != GIF_ERROR;
        }
        if (!ok) return fail(gif_error(g->Error));

        if (gcb.DisposalMode == DISPOSE_PREVIOUS) saved = canvas;
        const long x0 = std::max(0, d.Left), y0 = std::max(0, d.Top);
        const long x1 = std::min<long>(long(d.Left) + d.Width, sw), y1 = std::min<long>(long(d.Top) + d.Height, sh);
        for (long y = y0; y < y1; ++y) {
            const GifByteType* src = indices.data() + std::size_t(y - d.Top) * d.Width + (x0 - d.Left);
            std::uint8_t* dst = canvas.px(std::uint32_t(x0), std::uint32_t(y));
            for (long x = x0; x < x1; ++x, ++src, dst += 4) {
                if (*src == gcb.TransparentColor) continue;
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
        ++frames;
        if (!sink(canvas, float(gcb.DelayTime) * 10.0f / 1000.0f)) break;

        if (gcb.DisposalMode == DISPOSE_BACKGROUND) {
            // Browsers clear to transparent rather than to the background colour.
            for (long y = y0; y < y1; ++y)
                std::memset(canvas.px(std::uint32_t(x0), std::uint32_t(y)), 0, std::size_t(x1 - x0) * 4);
        } else if (gcb.DisposalMode == DISPOSE_PREVIOUS) {
            canvas = std::move(saved);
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
    auto n = walk(bytes, limits.max_pixels * 4, [&](const Image& c, float) {
        first = c;
        return false;
    }, &broken);
    if (!n) return util::error(n.error());
    return first;
}

}  // namespace image::detail

namespace image {

util::Result<std::vector<Frame>> decode_gif_frames(std::span<const std::uint8_t> bytes, const FrameLimits& limits) {
    std::vector<Frame> frames;
    std::uint64_t kept = 0;
    bool broken = false;
    auto n = detail::walk(bytes, limits.canvas_bytes, [&](const Image& canvas, float delay) {
        if (frames.size() >= limits.max_frames) return false;
        Image pic = limits.max_side ? reduce_to_fit(canvas, limits.max_side) : canvas;
        const std::uint64_t size = pic.pixels.size();
        if (kept + size > limits.total_bytes) return false;
        kept += size;
        frames.push_back({std::move(pic), std::max(delay, limits.min_delay)});
        return frames.size() < limits.max_frames;
    }, &broken);
    if (!n) return util::error(n.error());
    if (frames.size() < 2)
        return util::error(broken ? "GIF: the file is damaged after its first frame" : "GIF: not an animation");
    return frames;
}

}  // namespace image
