/*
 * Compares the first bytes of a buffer with a fixed table of masked patterns and accepts it at the
 * first entry that fits.
 */
#include "image/signature.hpp"

#include <array>
#include <string_view>

namespace image {

namespace {

using namespace std::string_view_literals;

struct Signature {
    // The sv literals keep embedded zero bytes, so "MM\0*" counts as 4 bytes.
    std::string_view bytes;
    // When not empty it must be as long as bytes, since one index walks both.
    std::string_view mask;  // empty: every byte counts; else 0xFF where a byte counts
};

// Masked bytes are "any byte".
const std::array<Signature, 16> signatures = {{
    {"\x89PNG\r\n\x1a\n"sv, {}},
    {"\xff\xd8\xff"sv, {}},
    {"GIF89a"sv, {}},
    {"GIF87a"sv, {}},
    {"RIFF\0\0\0\0WEBP"sv, "\xff\xff\xff\xff\0\0\0\0\xff\xff\xff\xff"sv},
    {"MM\0*"sv, {}},
    {"II*\0"sv, {}},
    {"DDS "sv, {}},
    {"BM"sv, {}},
    {"\0\0\1\0"sv, {}},
    {"#?RADIANCE"sv, {}},
    {"\0\0\0\0ftypavif"sv, "\xff\xff\0\0\xff\xff\xff\xff\xff\xff\xff\xff"sv},
    {"v/1\x01"sv, {}},
    {"qoif"sv, {}},
    {"P1"sv, "\xff\0"sv},  // P1 to P7, checked below
    {"farbfeld"sv, {}},
}};

}  // namespace

bool has_picture_signature(std::span<const std::uint8_t> head) {
    for (const auto& sig : signatures) {
        // Skips only this entry: a 2-byte head can still match "BM", while an empty one matches
        // nothing.
        if (head.size() < sig.bytes.size()) continue;
        bool ok = true;
        for (std::size_t i = 0; ok && i < sig.bytes.size(); ++i) {
            const std::uint8_t m = sig.mask.empty() ? 0xFF : std::uint8_t(sig.mask[i]);
            ok = (head[i] & m) == (std::uint8_t(sig.bytes[i]) & m);
        }
        // The mask let any second byte through, so the digit is tested here: "P6" passes, "P8"
        // does not. The length check above guarantees head[1] exists.
        if (ok && sig.bytes == "P1"sv) ok = head[1] >= '1' && head[1] <= '7';
        if (ok) return true;
    }
    return false;
}

}  // namespace image
