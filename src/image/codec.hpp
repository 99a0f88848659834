// image codecs: the only code that talks to libpng, libjpeg-turbo, giflib, libwebp and libtiff
// (BMP has a small reader of its own).
// Everything decodes to image::Image (8-bit RGBA, straight alpha); 16-bit samples are rounded to 8 bits.
// Decoders read the picture's size first and refuse it against Limits before allocating anything.
// All functions are thread-safe and keep no state between calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stop_token>
#include <string_view>
#include <vector>

#include "image/image.hpp"
#include "util/result.hpp"

namespace image {

enum class Format { Png, Jpeg, Gif, WebP, Tiff, Bmp };

// The format named by the first bytes (magic numbers), none for anything this layer cannot decode.
std::optional<Format> detect(std::span<const std::uint8_t> bytes);
// The format named by a file name's extension (case-insensitive: png, jpg, jpeg, gif, webp, tif, tiff, bmp).
std::optional<Format> format_from_name(std::string_view file_name);
std::string_view format_name(Format f);  // "PNG", "JPEG", ...

struct Limits {
    // width * height of one stored picture (1 GiB of RGBA), on every path: a picture reduced while
    // decoding still reads all of its data.
    std::uint64_t max_pixels = 1ull << 28;
    // A JPEG whose data ends early or does not decode fails instead of coming out with the
    // missing part grey, as a viewer shows a cut-off download.
    bool strict = false;
};

// The largest picture file read or imported, the largest a board file carries too: anything
// larger is refused by its size before a byte of it is read.
inline constexpr std::uint64_t max_file_bytes = 512ull << 20;

// The bytes of a picture file of at most max_file_bytes; a larger one fails with "it's too big"
// (translated) at once. A stop request ends the read between chunks with kCancelled; a read
// error gives the system's text, and so does anything but a regular file.
util::Result<std::string> read_picture(const std::filesystem::path& path, std::stop_token stop = {});

// Decodes the first picture (the first frame of a GIF, composed as shown) with the format from the content.
// JPEG EXIF orientation is applied, so the picture comes out upright.
util::Result<Image> decode(std::span<const std::uint8_t> bytes, const Limits& limits = {});
// read_picture, then decode().
util::Result<Image> decode_file(const std::filesystem::path& path, const Limits& limits = {});
// The picture's size (after EXIF orientation) without decoding its pixels.
util::Result<Size> probe(std::span<const std::uint8_t> bytes);

util::Result<std::vector<std::uint8_t>> encode_png(const Image& img);
// quality 1..100 (clamped); alpha is dropped.
util::Result<std::vector<std::uint8_t>> encode_jpeg(const Image& img, int quality);

// ---- Texture path -------------------------------------------------------------------------------------

inline constexpr std::uint32_t kTextureSide = 4096;
inline constexpr std::uint32_t kSampleSide = 1024;

// The error text of a decode ended by its stop request.
inline constexpr std::string_view kCancelled = "the decode was cancelled";

// What the texture path is asked for.
struct TextureAsk {
    std::uint32_t max_side = kTextureSide;  // the texture fits max_side x max_side
    bool want_sample = false;               // the sampling copy fits the smaller of max_side and kSampleSide
    std::stop_token stop;  // asked to stop, the decode ends within a band of rows with kCancelled
};

struct TexturePictures {
    Image texture;              // fits max_side (unchanged when already within)
    std::optional<Image> sample;  // fits kSampleSide, made from texture; only when asked for
};

// One pass from file bytes to the texture picture and (when want_sample) the sampling copy.
// Pictures are reduced while they decode, so the full-size picture is never held: PNG rows, and
// TIFF rows a strip or a row of tiles at a time, are averaged down as they arrive (an interlaced
// PNG, or a TIFF not stored top row first, is built whole first); JPEGs are decoded at the smallest
// of the DCT scales 1/8, 1/4, 1/2, 1 that covers the texture size or comes within 1/16 of it, and
// averaged down (or stretched those few per cent) row by row; WebP is scaled by libwebp as it
// decodes. Other formats are decoded whole, then reduced. Sizes are exactly those of reduce_to_fit
// on a full decode, and so are the pixels except for JPEG and WebP, whose are close to it. The
// texture's buffer may be handed back with recycle().
util::Result<TexturePictures> decode_texture(std::span<const std::uint8_t> bytes, const TextureAsk& ask,
                                             const Limits& limits = {});
// The same at kTextureSide with no way to stop it.
util::Result<TexturePictures> decode_texture(std::span<const std::uint8_t> bytes, bool want_sample,
                                             const Limits& limits = {});

// For measuring a picture at about side x side: a JPEG at the smallest of the DCT scales 1/8, 1/4,
// 1/2, 1 whose result still covers the fit into side x side, any other format at full size (and
// any format with side 0). Upright.
util::Result<Image> decode_covering(std::span<const std::uint8_t> bytes, std::uint32_t side,
                                    const Limits& limits = {});

// ---- Animated GIF -------------------------------------------------------------------------------------

struct Frame {
    Image picture;  // the whole composed canvas, reduced to fit max_side
    float delay = 0;  // seconds, at least min_delay
};

struct FrameLimits {
    std::size_t max_frames = 400;
    std::uint64_t canvas_bytes = 50'000'000;  // logical screen as RGBA; larger GIFs are refused
    // Kept frames together; decoding stops when reached. A file under 48 KB gets at most 48 MB,
    // a larger one 1024 times its size.
    std::uint64_t total_bytes = 512ull << 20;
    std::uint32_t max_side = 1024;
    float min_delay = 0.02f;
};

// Frames composed by their disposal rules. Decoding stops at max_frames or total_bytes; a frame
// that fails to decode (a truncated file) ends the list there. Fewer than two frames is an error,
// so a single picture, or a file broken before its second frame, is shown still.
util::Result<std::vector<Frame>> decode_gif_frames(std::span<const std::uint8_t> bytes,
                                                   const FrameLimits& limits = {});

}  // namespace image
