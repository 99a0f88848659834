// Format detection, the decode entry points and the texture path.
#include <algorithm>
#include <cstring>

#include "image/internal.hpp"
#include "util/files.hpp"

namespace image {
namespace {

bool starts_with(std::span<const std::uint8_t> b, std::string_view sig, std::size_t at = 0) {
    if (b.size() < at + sig.size()) return false;
    return std::memcmp(b.data() + at, sig.data(), sig.size()) == 0;
}

}  // namespace

std::optional<Format> detect(std::span<const std::uint8_t> b) {
    using namespace std::string_view_literals;
    if (starts_with(b, "\x89PNG\r\n\x1a\n"sv)) return Format::Png;
    if (starts_with(b, "\xFF\xD8\xFF"sv)) return Format::Jpeg;
    if (starts_with(b, "GIF89a"sv) || starts_with(b, "GIF87a"sv)) return Format::Gif;
    if (starts_with(b, "RIFF"sv) && starts_with(b, "WEBP"sv, 8)) return Format::WebP;
    if (starts_with(b, "MM\x00\x2A"sv) || starts_with(b, "II\x2A\x00"sv)) return Format::Tiff;
    if (starts_with(b, "BM"sv)) return Format::Bmp;
    return std::nullopt;
}

std::optional<Format> format_from_name(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return std::nullopt;
    std::string ext(name.substr(dot + 1));
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (ext == "png") return Format::Png;
    if (ext == "jpg" || ext == "jpeg") return Format::Jpeg;
    if (ext == "gif") return Format::Gif;
    if (ext == "webp") return Format::WebP;
    if (ext == "tif" || ext == "tiff") return Format::Tiff;
    if (ext == "bmp") return Format::Bmp;
    return std::nullopt;
}

std::string_view format_name(Format f) {
    switch (f) {
        case Format::Png: return "PNG";
        case Format::Jpeg: return "JPEG";
        case Format::Gif: return "GIF";
        case Format::WebP: return "WebP";
        case Format::Tiff: return "TIFF";
        case Format::Bmp: return "BMP";
    }
    return "?";
}

static util::Result<Format> format_of(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return util::error("the file is empty");
    if (auto f = detect(bytes)) return *f;
    return util::error("unknown picture format");
}

util::Result<Image> decode(std::span<const std::uint8_t> bytes, const Limits& limits) {
    auto f = format_of(bytes);
    if (!f) return util::error(f.error());
    switch (*f) {
        case Format::Jpeg: {
            auto j = detail::decode_jpeg(bytes, 0, limits);
            if (!j) return util::error(j.error());
            return detail::orient(std::move(j->picture), j->orientation);
        }
        case Format::Png:
        case Format::Bmp: return detail::decode_stb(bytes, *f, limits);
        case Format::Gif: return detail::decode_gif(bytes, limits);
        case Format::WebP: return detail::decode_webp(bytes, limits);
        case Format::Tiff: return detail::decode_tiff(bytes, limits);
    }
    return util::error("unknown picture format");
}

util::Result<Image> decode_file(const std::filesystem::path& path, const Limits& limits) {
    auto bytes = util::read_file(path);
    if (!bytes) return util::error(bytes.error());
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes->data());
    return decode(std::span(p, bytes->size()), limits);
}

util::Result<Size> probe(std::span<const std::uint8_t> bytes) {
    auto f = format_of(bytes);
    if (!f) return util::error(f.error());
    switch (*f) {
        case Format::Jpeg: return detail::probe_jpeg(bytes);
        case Format::Png:
        case Format::Bmp: return detail::probe_stb(bytes, *f);
        case Format::Gif: return detail::probe_gif(bytes);
        case Format::WebP: return detail::probe_webp(bytes);
        case Format::Tiff: return detail::probe_tiff(bytes);
    }
    return util::error("unknown picture format");
}

namespace {

Size texture_size(Size full) {
    return std::max(full.width, full.height) > kTextureSide ? fit_size(full.width, full.height, kTextureSide, kTextureSide)
                                                             : full;
}

// Averages the JPEG down to the texture while its rows are still being decoded.
struct TextureRows final : detail::RowObserver {
    std::optional<detail::StreamingResize> resize;
    Image texture;
    bool resized = false;

    void started(const Image& picture, Size full) override {
        // Sizes follow the stored picture exactly as a full decode would give them; the DCT
        // scale only saves work on the way there.
        const Size target = texture_size(full);
        if (target != Size{picture.width, picture.height}) resize.emplace(picture, target.width, target.height);
    }
    void rows(std::uint32_t done) override {
        if (resize) resize->rows_ready(done);
    }
    void finished(bool ok) override {
        if (!resize) return;
        if (ok) {
            texture = resize->finish();
            resized = true;
        } else {
            resize->abandon();
        }
        resize.reset();
    }
};

}  // namespace

util::Result<TexturePictures> decode_texture(std::span<const std::uint8_t> bytes, bool want_sample,
                                             const Limits& limits) {
    TexturePictures out;
    int orientation = 1;
    if (detect(bytes) == Format::Jpeg) {
        TextureRows rows;
        auto j = detail::decode_jpeg(bytes, kTextureSide, limits, &rows);
        if (!j) return util::error(j.error());
        out.texture = rows.resized ? std::move(rows.texture) : std::move(j->picture);
        orientation = j->orientation;  // the fit is square, so turning can come last
    } else {
        auto img = decode(bytes, limits);
        if (!img) return util::error(img.error());
        out.texture = reduce_to_fit(*img, kTextureSide);
    }
    if (want_sample) out.sample = detail::orient(reduce_to_fit(out.texture, kSampleSide), orientation);
    out.texture = detail::orient(std::move(out.texture), orientation);
    return out;
}

}  // namespace image
