// Damaged files must give an error or a picture, never a crash or a read outside the buffer
// (this suite earns its keep under the sanitizer build).
#include <gtest/gtest.h>

#include <random>

#include "fixtures.hpp"
#include "image/codec.hpp"

using fixtures::Bytes;

namespace {

std::vector<std::pair<const char*, Bytes>> originals() {
    const image::Image pic = fixtures::distinct(5, 4, 200);
    // Twenty indices fill the 5 x 4 first frame, cycling through all four palette entries. The
    // second frame, 2 x 2 at (1,1), adds transparency (entry 0) and disposal 3.
    std::vector<std::uint8_t> idx(20);
    for (std::size_t i = 0; i < idx.size(); ++i) idx[i] = std::uint8_t(i % 4);
    const std::vector<std::uint8_t> palette = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9};
    return {
        {"png", fixtures::png(pic)},
        {"jpeg", fixtures::with_exif_orientation(fixtures::jpeg(pic), 6)},
        {"progressive jpeg", fixtures::progressive_jpeg(fixtures::distinct(40, 24))},
        {"gif", fixtures::gif(5, 4, palette, {{0, 0, 5, 4, idx, 1, 5, -1}, {1, 1, 2, 2, {0, 1, 2, 3}, 3, 5, 0}})},
        {"webp", fixtures::webp_lossless(pic)},
        {"tiff", fixtures::tiff(pic)},
        {"bmp", fixtures::bmp24(pic)},
    };
}

}  // namespace

// Each format gets 300 rounds, and each round starts from a fresh copy of the original, so at most
// four edits add up. A refusal is as good as a picture here; only when pixels come back must their
// byte count match width x height x 4.
TEST(Mutation, DamagedFilesNeverCrashAnyEntryPoint) {
    // The fixed seed repeats the same damage on each run. One generator serves all formats in
    // turn, so adding or reordering originals changes the edits of those that follow.
    std::mt19937 rng(20261216);
    for (const auto& [name, original] : originals()) {
        SCOPED_TRACE(name);
        for (int round = 0; round < 300; ++round) {
            Bytes b = original;
            const int edits = 1 + int(rng() % 4);
            for (int e = 0; e < edits; ++e) {
                const std::size_t at = rng() % b.size();
                switch (rng() % 3) {
                    case 0: b[at] = std::uint8_t(rng()); break;                          // change a byte
                    case 1: b[at] ^= std::uint8_t(1u << (rng() % 8)); break;             // flip a bit
                    // A cut at 0 still leaves one byte: with an empty buffer the next edit's rng()
                    // % b.size() would divide by zero.
                    default: b.resize(std::max<std::size_t>(at, 1)); break;              // cut the file
                }
            }
            const image::Limits small{.max_pixels = 1u << 20};
            (void)image::probe(b);
            auto still = image::decode(b, small);
            if (still) {
                EXPECT_EQ(still->pixels.size(), std::size_t(still->width) * still->height * 4);
            }
            auto tex = image::decode_texture(b, true, small);
            if (tex) {
                EXPECT_EQ(tex->texture.pixels.size(), std::size_t(tex->texture.width) * tex->texture.height * 4);
            }
            (void)image::decode_gif_frames(b, {.canvas_bytes = 4u << 20});
        }
    }
}
