// Format detection, the decode entry points and the texture path.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "i18n/i18n.hpp"
#include "image/internal.hpp"
#include "util/files.hpp"

namespace image {
namespace {

// A signature that would run past the end counts as no match, so short input never reaches memcmp:
// "WEBP" at offset 8 needs at least 12 bytes.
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
    // RIFF is a container that other kinds of file use too, so the form name at bytes 8 to 11 has
    // to match as well; the four length bytes between are not looked at.
    if (starts_with(b, "RIFF"sv) && starts_with(b, "WEBP"sv, 8)) return Format::WebP;
    // The sv suffix keeps the zero bytes inside the signature. As plain C strings these would end
    // at the zero, and "MM" alone would pass for TIFF.
    if (starts_with(b, "MM\x00\x2A"sv) || starts_with(b, "II\x2A\x00"sv)) return Format::Tiff;
    // Two letters are the weakest of these signatures, so they are tried last.
    if (starts_with(b, "BM"sv)) return Format::Bmp;
    return std::nullopt;
}

// Only what follows the last dot counts: "a.tar.PNG" gives png, while "photo." leaves an empty
// extension that matches nothing.
std::optional<Format> format_from_name(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return std::nullopt;
    std::string ext(name.substr(dot + 1));
    // The parameter is unsigned char because std::tolower is undefined for negative values, which
    // a plain char holding a non-ASCII byte may have.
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
    // Reached only by a value outside the enumerators, since each of them returns above.
    return "?";
}

static util::Result<Format> format_of(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return util::error("the file is empty");
    if (auto f = detect(bytes)) return *f;
    return util::error("unknown picture format");
}

// The JPEG decoder returns the picture as stored with its EXIF orientation beside it, so turning
// happens here; the 0 asks for no reduction. The other decoders' results are passed on as they
// are.
static util::Result<Image> decode_any(std::span<const std::uint8_t> bytes, const Limits& limits) {
    auto f = format_of(bytes);
    if (!f) return util::error(f.error());
    switch (*f) {
        case Format::Jpeg: {
            auto j = detail::decode_jpeg(bytes, 0, limits);
            if (!j) return util::error(j.error());
            return detail::orient(std::move(j->picture), j->orientation);
        }
        case Format::Png: return detail::decode_png(bytes, limits);
        case Format::Bmp: return detail::decode_bmp(bytes, limits);
        case Format::Gif: return detail::decode_gif(bytes, limits);
        case Format::WebP: return detail::decode_webp(bytes, limits);
        case Format::Tiff: return detail::decode_tiff(bytes, limits);
    }
    return util::error("unknown picture format");
}

util::Result<Image> decode(std::span<const std::uint8_t> bytes, const Limits& limits) {
    return detail::guarded([&] { return decode_any(bytes, limits); });
}

util::Result<std::string> read_picture(const std::filesystem::path& path, std::stop_token stop) {
    int err = 0;
    auto bytes = util::read_file_within(path, max_file_bytes, [&] { return stop.stop_requested(); }, &err);
    // These two causes get fixed texts in place of the reader's own, so a caller can recognise a
    // cancelled read by comparing with kCancelled. Other failures leave through `bytes` with the
    // text they came with.
    if (err == EFBIG) return util::error(std::string(i18n::tr("it's too big")));
    if (err == ECANCELED) return util::error(std::string(kCancelled));
    return bytes;
}

util::Result<Image> decode_file(const std::filesystem::path& path, const Limits& limits) {
    auto bytes = read_picture(path);
    if (!bytes) return util::error(bytes.error());
    // The span only borrows the string's memory, so `bytes` has to outlive the decode call.
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes->data());
    return decode(std::span(p, bytes->size()), limits);
}

static util::Result<Size> probe_any(std::span<const std::uint8_t> bytes) {
    auto f = format_of(bytes);
    if (!f) return util::error(f.error());
    switch (*f) {
        case Format::Jpeg: return detail::probe_jpeg(bytes);
        case Format::Png: return detail::probe_png(bytes);
        case Format::Bmp: return detail::probe_bmp(bytes);
        case Format::Gif: return detail::probe_gif(bytes);
        case Format::WebP: return detail::probe_webp(bytes);
        case Format::Tiff: return detail::probe_tiff(bytes);
    }
    return util::error("unknown picture format");
}

util::Result<Size> probe(std::span<const std::uint8_t> bytes) {
    auto size = detail::guarded([&] { return probe_any(bytes); });
    // A header that names no size at all (a download cut off inside a large EXIF block) is no
    // picture; one zero side still makes a card.
    if (size && size->width == 0 && size->height == 0) return util::error("the picture has no pixels");
    return size;
}

// The texture of a picture that has no row decoder: decoded whole, then reduced.
static util::Result<Image> whole_then_reduced(std::span<const std::uint8_t> bytes, const TextureAsk& ask,
                                              const Limits& limits) {
    auto img = decode(bytes, limits);
    if (!img) return util::error(img.error());
    // decode() takes no stop token, so a request made while it runs is first noticed here, before
    // the reduction is paid for.
    if (ask.stop.stop_requested()) return util::error(std::string(kCancelled));
    // With max_side 4096, a 4096 x 3000 picture is moved out untouched and a 6000 x 3000 one is
    // reduced.
    if (std::max(img->width, img->height) <= ask.max_side) return std::move(*img);
    return reduce_to_fit(*img, ask.max_side);
}

static util::Result<TexturePictures> texture_pictures(std::span<const std::uint8_t> bytes, const TextureAsk& ask,
                                                      const Limits& limits) {
    // Zero has to be refused here because further down it means full size: decode_webp_fitting
    // skips scaling for it.
    if (ask.max_side == 0) return util::error("no size asked for");
    TexturePictures out;
    int orientation = 1;
    detail::ReducingSink sink(ask.max_side, limits, ask.want_sample ? kSampleSide : 0);
    // Unknown or empty input gives no format and falls to the last branch, where decode() reports
    // the reason.
    const auto format = detect(bytes);
    if (format == Format::Jpeg) {
        // Decoded at a DCT scale and averaged down while decoding; sizes follow the stored picture
        // exactly as a full decode would give them. The fit is square, so turning can come last.
        auto j = detail::decode_jpeg(bytes, ask.max_side, limits, &sink, detail::DctScale::Near, &ask.stop);
        if (!j) return util::error(j.error());
        out.texture = sink.take();
        orientation = j->orientation;
    } else if (format == Format::Png || format == Format::Tiff) {
        // With a sink the rows go there and the returned image is not the picture, so `done` is
        // checked only for failure. The sink's texture is taken only after that check.
        auto done = format == Format::Png ? detail::decode_png(bytes, limits, &sink, &ask.stop)
                                          : detail::decode_tiff(bytes, limits, &sink, &ask.stop);
        if (!done) return util::error(done.error());
        out.texture = sink.take();
    } else if (format == Format::WebP) {
        // libwebp scales while it decodes; the sampling copy is made from its result below.
        auto fitted = detail::decode_webp_fitting(bytes, ask.max_side, limits, &ask.stop);
        if (!fitted) return util::error(fitted.error());
        out.texture = std::move(*fitted);
    } else {
        auto img = whole_then_reduced(bytes, ask, limits);
        if (!img) return util::error(img.error());
        out.texture = std::move(*img);
    }
    if (ask.want_sample) {
        // The sample comes before the texture is turned: the fallback reads out.texture, and both
        // are then turned once by the same orientation. Formats that never fed the sink use the
        // fallback, so a 4096 x 2048 WebP texture gives a 1024 x 512 sample.
        auto sample = sink.take_sample();
        out.sample = detail::orient(sample ? std::move(*sample) : detail::reduce_to_fit_here(out.texture, kSampleSide),
                                    orientation);
    }
    // Orientation is still 1, upright, for everything but JPEG.
    out.texture = detail::orient(std::move(out.texture), orientation);
    return out;
}

util::Result<TexturePictures> decode_texture(std::span<const std::uint8_t> bytes, const TextureAsk& ask,
                                             const Limits& limits) {
    return detail::guarded([&] { return texture_pictures(bytes, ask, limits); });
}

util::Result<TexturePictures> decode_texture(std::span<const std::uint8_t> bytes, bool want_sample,
                                             const Limits& limits) {
    // The fields not named keep their defaults: kTextureSide, and an empty stop token, which never
    // reports a request.
    return decode_texture(bytes, TextureAsk{.want_sample = want_sample}, limits);
}

// The result is not reduced afterwards, so it can exceed `side`: a 4000 x 3000 JPEG asked for at
// 900 comes out at scale 1/4 as 1000 x 750, because 1/8 would give only 500 x 375.
util::Result<Image> decode_covering(std::span<const std::uint8_t> bytes, std::uint32_t side, const Limits& limits) {
    if (detect(bytes) != Format::Jpeg) return decode(bytes, limits);
    // The return type is spelled out because the two returns differ in type, an error and an
    // Image, and could not be deduced.
    return detail::guarded([&]() -> util::Result<Image> {
        auto j = detail::decode_jpeg(bytes, side, limits);
        if (!j) return util::error(j.error());
        return detail::orient(std::move(j->picture), j->orientation);
    });
}

}  // namespace image
