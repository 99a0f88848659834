// JPEG through the TurboJPEG API: header, DCT-scaled decoding, EXIF orientation, encoding.
#include <turbojpeg.h>

#include <algorithm>
#include <memory>
#include <string>

#include "image/internal.hpp"

namespace image::detail {
namespace {

struct TjFree {
    void operator()(void* h) const { tjDestroy(h); }
};
using Handle = std::unique_ptr<void, TjFree>;

std::string tj_error(tjhandle h) { return std::string("JPEG: ") + tjGetErrorStr2(h); }

std::uint32_t be_or_le(const std::uint8_t* p, int n, bool le) {
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i) v |= std::uint32_t(p[le ? i : n - 1 - i]) << (8 * i);
    return v;
}

// Orientation from a TIFF-structured EXIF block (after "Exif\0\0"); 1 when absent or malformed.
int orientation_in_tiff(Bytes t) {
    if (t.size() < 8) return 1;
    bool le;
    if (t[0] == 'I' && t[1] == 'I') le = true;
    else if (t[0] == 'M' && t[1] == 'M') le = false;
    else return 1;
    const std::uint32_t ifd = be_or_le(&t[4], 4, le);
    if (ifd > t.size() || t.size() - ifd < 2) return 1;
    const std::uint32_t count = be_or_le(&t[ifd], 2, le);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t e = std::size_t(ifd) + 2 + std::size_t(i) * 12;
        if (e + 12 > t.size()) return 1;
        if (be_or_le(&t[e], 2, le) != 0x0112) continue;
        if (be_or_le(&t[e + 2], 2, le) != 3) return 1;  // must be SHORT
        const std::uint32_t v = be_or_le(&t[e + 8], 2, le);
        return (v >= 1 && v <= 8) ? int(v) : 1;
    }
    return 1;
}

}  // namespace

int exif_orientation(Bytes b) {
    if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8) return 1;
    std::size_t p = 2;
    while (p + 4 <= b.size()) {
        if (b[p] != 0xFF) return 1;
        const std::uint8_t marker = b[p + 1];
        if (marker == 0xFF) {  // fill byte
            ++p;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) return 1;  // image data starts: no EXIF before it
        const std::size_t len = (std::size_t(b[p + 2]) << 8) | b[p + 3];
        if (len < 2 || p + 2 + len > b.size()) return 1;
        if (marker == 0xE1 && len >= 8) {
            const auto seg = b.subspan(p + 4, len - 2);
            static constexpr std::uint8_t tag[6] = {'E', 'x', 'i', 'f', 0, 0};
            if (std::equal(tag, tag + 6, seg.begin())) return orientation_in_tiff(seg.subspan(6));
        }
        p += 2 + len;
    }
    return 1;
}

Image orient(Image img, int orientation) {
    switch (orientation) {
        case 2: return flip_horizontal(img);
        case 3: return quarter_turns(img, 2);
        case 4: return flip_horizontal(quarter_turns(img, 2));
        case 5: return flip_horizontal(quarter_turns(img, 1));
        case 6: return quarter_turns(img, 1);
        case 7: return flip_horizontal(quarter_turns(img, 3));
        case 8: return quarter_turns(img, 3);
        default: return img;
    }
}

util::Result<Size> probe_jpeg(Bytes bytes) {
    Handle h(tjInitDecompress());
    if (!h) return util::error("JPEG: cannot start the decoder");
    int w = 0, ht = 0, sub = 0, cs = 0;
    if (tjDecompressHeader3(h.get(), bytes.data(), static_cast<unsigned long>(bytes.size()), &w, &ht, &sub, &cs) != 0)
        return util::error(tj_error(h.get()));
    const int o = exif_orientation(bytes);
    if (o >= 5) std::swap(w, ht);
    return Size{std::uint32_t(w), std::uint32_t(ht)};
}

util::Result<Jpeg> decode_jpeg(Bytes bytes, std::uint32_t max_side, const Limits& limits) {
    Handle h(tjInitDecompress());
    if (!h) return util::error("JPEG: cannot start the decoder");
    int w = 0, ht = 0, sub = 0, cs = 0;
    const auto size = static_cast<unsigned long>(bytes.size());
    if (tjDecompressHeader3(h.get(), bytes.data(), size, &w, &ht, &sub, &cs) != 0)
        return util::error(tj_error(h.get()));
    if (w <= 0 || ht <= 0) return util::error("JPEG: the picture has no pixels");

    int dw = w, dh = ht;
    if (max_side != 0 && std::uint32_t(std::max(w, ht)) > max_side) {
        const Size target = fit_size(std::uint32_t(w), std::uint32_t(ht), max_side, max_side);
        int n = 0;
        const tjscalingfactor* factors = tjGetScalingFactors(&n);
        // The smallest reduction whose output still covers the target on both sides.
        for (int i = 0; i < n; ++i) {
            const tjscalingfactor f = factors[i];
            if (f.num > f.denom) continue;
            const int sw = TJSCALED(w, f), sh = TJSCALED(ht, f);
            if (std::uint32_t(sw) >= target.width && std::uint32_t(sh) >= target.height && sw * std::int64_t(sh) < dw * std::int64_t(dh)) {
                dw = sw;
                dh = sh;
            }
        }
    }
    if (auto ok = check_size(std::uint32_t(dw), std::uint32_t(dh), limits); !ok) return util::error(ok.error());

    Jpeg out;
    out.full = {std::uint32_t(w), std::uint32_t(ht)};
    out.orientation = exif_orientation(bytes);
    out.picture = Image(std::uint32_t(dw), std::uint32_t(dh));
    const bool cmyk = cs == TJCS_CMYK || cs == TJCS_YCCK;
    const int rc = tjDecompress2(h.get(), bytes.data(), size, out.picture.pixels.data(), dw, dw * 4, dh,
                                 cmyk ? TJPF_CMYK : TJPF_RGBA, 0);
    // A warning (say a few missing bytes at the end) still leaves a usable picture.
    if (rc != 0 && tjGetErrorCode(h.get()) != TJERR_WARNING) return util::error(tj_error(h.get()));
    if (cmyk) {
        // Adobe-style CMYK JPEGs store inverted inks, so the ink amount is 255 - value.
        std::uint8_t* p = out.picture.pixels.data();
        for (std::size_t i = 0, n = std::size_t(dw) * dh; i < n; ++i, p += 4) {
            const unsigned k = p[3];
            p[0] = std::uint8_t((p[0] * k + 127) / 255);
            p[1] = std::uint8_t((p[1] * k + 127) / 255);
            p[2] = std::uint8_t((p[2] * k + 127) / 255);
            p[3] = 255;
        }
    }
    return out;
}

}  // namespace image::detail

namespace image {

util::Result<std::vector<std::uint8_t>> encode_jpeg(const Image& img, int quality) {
    if (img.empty()) return util::error("JPEG: cannot encode an empty picture");
    if (img.width > 65535 || img.height > 65535) return util::error("JPEG: picture too large for JPEG");
    detail::Handle h(tjInitCompress());
    if (!h) return util::error("JPEG: cannot start the encoder");
    unsigned char* buf = nullptr;
    unsigned long len = 0;
    const int rc = tjCompress2(h.get(), img.pixels.data(), int(img.width), int(img.width) * 4, int(img.height),
                               TJPF_RGBA, &buf, &len, TJSAMP_420, std::clamp(quality, 1, 100), 0);
    std::unique_ptr<unsigned char, void (*)(unsigned char*)> owned(buf, [](unsigned char* p) { tjFree(p); });
    if (rc != 0) return util::error(detail::tj_error(h.get()));
    return std::vector<std::uint8_t>(buf, buf + len);
}

}  // namespace image
