// Picture files written byte by byte, so that every field, chunk and checksum can be got wrong on
// purpose; and the small hostile files that each once made a decoder crash, hang or allocate what
// the bytes could not fill. Shared by the image tests, the decoder benchmarks and the fuzz corpus.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace fixtures {

using Bytes = std::vector<std::uint8_t>;

// ---- PNG ----------------------------------------------------------------------------------------

std::uint32_t crc32(const std::uint8_t* p, std::size_t n);
void chunk(Bytes& out, const char* type, const Bytes& data);  // length, type, data, CRC
Bytes zlib_stored(const Bytes& raw);                           // stored deflate blocks, Adler-32

struct PngParts {
    std::uint32_t width = 2, height = 2;
    std::uint8_t depth = 8, colour = 3;  // palette
    Bytes plte = {255, 0, 0, 0, 0, 255};
    Bytes trns;
    Bytes rows;  // filtered rows: a filter byte then the samples
};
Bytes ihdr(const PngParts& p);
// The file split at `split` bytes of zlib data into two IDAT chunks, with `between` (whole
// chunks) placed between them when given.
Bytes png_file(const PngParts& p, std::size_t split = 0, const Bytes& between = {});

// ---- BMP ----------------------------------------------------------------------------------------

struct BmpParts {
    std::uint32_t header = 40;  // 12, 40, 56, 108, 124 ...
    std::int32_t width = 2, height = 2;
    std::uint16_t bpp = 8;
    std::uint32_t compression = 0;
    std::uint32_t colours_used = 0;
    std::vector<std::array<std::uint8_t, 3>> palette;  // RGB
    std::array<std::uint32_t, 4> masks{};           // in the header (52 bytes and up) or after it
    bool masks_after = false;                          // BITFIELDS after a 40-byte header
    Bytes pixels;
};
Bytes bmp_file(const BmpParts& p);

// ---- Surgery on files the libraries wrote --------------------------------------------------------

// The last scan (SOS header and its entropy-coded data) repeated `times` more times before EOI.
Bytes repeat_last_scan(const Bytes& jpeg, int times);
// The size in the image descriptor of frame `index` whose size is now oldw x oldh, rewritten.
Bytes gif_frame_size(Bytes gif, int index, std::uint16_t w, std::uint16_t h, std::uint16_t oldw, std::uint16_t oldh);
// The frame header (baseline or progressive) rewritten to claim w x h.
Bytes jpeg_with_size(Bytes jpeg, std::uint16_t w, std::uint16_t h);

// A TIFF with its ImageWidth and ImageLength rewritten.
Bytes tiff_with_size(Bytes tiff, std::uint32_t w, std::uint32_t h);

// ---- The hostile files ---------------------------------------------------------------------------

// Each small file named by what it does to a decoder that trusts it.
std::vector<std::pair<std::string, Bytes>> hostile_files();

}  // namespace fixtures
