// The shown picture: decode, filter, crop in the unturned picture, quarter turns, mirror.
#include "export/shown.hpp"
#include "image/codec.hpp"
#include "support/files.hpp"
#include "support/items.hpp"
#include "support/photos.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

namespace fs = std::filesystem;

namespace {

using board::Analysis;
using filters::Filter;

// Checks how a stored picture becomes the one shown on a card: decoded, filtered whole, cropped by
// fractions, turned in quarters and then mirrored. Tests write PNG, JPEG or deliberately damaged
// files into a temporary folder and call shown_image on it, or shown_image_within, which must
// agree with the first one's result shrunk into a box. Written grid pictures hold each pixel's
// column and row as its colour, so a result reveals where a pixel came from. crop_rect, which
// turns the fractions into pixels, is also tested on its own.
class ShownImage : public ::testing::Test {
protected:

    // Every pixel names its own position: R = x, G = y.
    std::string write_png(const std::string& name, std::uint32_t w, std::uint32_t h) {
        image::Image img(w, h);
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x) {
                std::uint8_t* p = img.px(x, y);
                // A byte holds 0 to 255, so positions repeat in pictures larger than 256 a side;
                // tests that trace pixels back use small ones, and the large ones are checked for
                // size only.
                p[0] = std::uint8_t(x);
                p[1] = std::uint8_t(y);
                p[2] = std::uint8_t(x * 3 + y * 5);
                p[3] = 255;
            }
        write_bytes(name, image::encode_png(img).value());
        return name;
    }
    // Stores the bytes unchanged under any name, so a test can give a file contents that don't
    // match its extension. The stream closes on return, before the file is read.
    void write_bytes(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        std::ofstream out(dir_ / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    // Has to come before dir_, whose initialiser uses it.
    const support::TempDir temp_{"quillmere-shown-"};
    const fs::path dir_ = temp_.path();
};

TEST_F(ShownImage, CropTurnAndMirrorInThatOrder) {
    const std::uint32_t W = 8, H = 6;
    const std::string file = write_png("grid.png", W, H);
    struct Crop {
        board::Rect4 fractions;
        std::uint32_t x, y, w, h;  // the part of the unturned picture expected
    };
    // Fractions are left, top, right and bottom. In the last row 0.1 * 8 = 0.8 and 0.2 * 6 = 1.2
    // both round to 1, and the size is 0.5 * 8 = 4 by 0.7 * 6 = 4.2, so 4. The sliver would round
    // to no width at all and is kept at one column.
    const Crop crops[] = {
        {board::full_crop, 0, 0, 8, 6},
        {{0.25f, 0.0f, 0.75f, 1.0f}, 2, 0, 4, 6},
        {{0.5f, 0.5f, 1.0f, 1.0f}, 4, 3, 4, 3},
        {{0.0f, 0.0f, 0.0001f, 1.0f}, 0, 0, 1, 6},
        {{0.1f, 0.2f, 0.6f, 0.9f}, 1, 1, 4, 4},
    };
    for (const Crop& c : crops) {
        // Rotations 4 to 7 must act like 0 to 3, so stored values beyond one full turn still work.
        for (std::uint8_t rotation = 0; rotation < 8; ++rotation) {
            for (bool flip : {false, true}) {
                auto shown = exports::shown_image(
                    dir_, support::picture().file(file).crop(c.fractions).rotation(rotation).flip_x(flip),
                    Filter::none());
                ASSERT_TRUE(shown.ok()) << shown.error();
                const int turns = rotation % 4;
                // An odd number of quarter turns swaps width and height.
                const std::uint32_t ow = turns % 2 ? c.h : c.w, oh = turns % 2 ? c.w : c.h;
                ASSERT_EQ(shown->width, ow);
                ASSERT_EQ(shown->height, oh);
                for (std::uint32_t v = 0; v < oh; ++v)
                    for (std::uint32_t u = 0; u < ow; ++u) {
                        // Undo the mirror, then the clockwise turn, to find the cropped pixel.
                        const std::uint32_t tu = flip ? ow - 1 - u : u, tv = v;
                        std::uint32_t i = 0, j = 0;
                        // Maps a shown pixel back to the crop. After one clockwise turn of a 4 by
                        // 3 crop the result is 3 by 4, and its top left pixel comes from i 0, j 2,
                        // the crop's bottom left.
                        switch (turns) {
                            case 0: i = tu, j = tv; break;
                            case 1: i = tv, j = c.h - 1 - tu; break;
                            case 2: i = c.w - 1 - tu, j = c.h - 1 - tv; break;
                            case 3: i = c.w - 1 - tv, j = tu; break;
                        }
                        const std::uint8_t* p = shown->px(u, v);
                        // Red holds the source column and green the source row, so these two
                        // checks prove the pixel came from the right place, not just that the size
                        // is right.
                        ASSERT_EQ(p[0], c.x + i) << "rotation " << int(rotation) << " flip " << flip << " at " << u << "," << v;
                        ASSERT_EQ(p[1], c.y + j) << "rotation " << int(rotation) << " flip " << flip << " at " << u << "," << v;
                    }
            }
        }
    }
}

TEST_F(ShownImage, SizesOfLargerPictures) {
    const std::string wide = write_png("wide.png", 1000, 800);
    auto band =
        exports::shown_image(dir_, support::picture().file(wide).crop({0.25f, 0.0f, 0.75f, 1.0f}), Filter::none());
    ASSERT_TRUE(band.ok());
    EXPECT_EQ(band->width, 500u);
    EXPECT_EQ(band->height, 800u);
    auto sliver =
        exports::shown_image(dir_, support::picture().file(wide).crop({0.0f, 0.0f, 0.0001f, 1.0f}), Filter::none());
    ASSERT_TRUE(sliver.ok());
    EXPECT_EQ(sliver->width, 1u);
    EXPECT_EQ(sliver->height, 800u);

    const std::string small = write_png("small.png", 200, 100);
    // The turn makes 200 by 100 into 100 by 200; the mirror leaves the size alone.
    auto turned = exports::shown_image(dir_, support::picture().file(small).rotation(1).flip_x(), Filter::none());
    ASSERT_TRUE(turned.ok());
    EXPECT_EQ(turned->width, 100u);
    EXPECT_EQ(turned->height, 200u);
}

TEST_F(ShownImage, FilterRunsOnTheWholePictureBeforeTheCrop) {
    // Squint spreads pixels, so filtering the crop alone would give other edge pixels.
    const std::string file = write_png("squint.png", 60, 40);
    auto whole = exports::shown_image(dir_, support::picture().file(file), Filter::study(Analysis::Squint));
    auto part = exports::shown_image(dir_, support::picture().file(file).crop({0.5f, 0.25f, 1.0f, 0.75f}).rotation(2),
                                     Filter::study(Analysis::Squint));
    ASSERT_TRUE(whole.ok());
    ASSERT_TRUE(part.ok());
    // The fractions give x 0.5 * 60 = 30, y 0.25 * 40 = 10 and a size of 30 by 20. Cutting that
    // out of the filtered whole and turning it twice must match exactly.
    EXPECT_EQ(*part, image::quarter_turns(image::crop(*whole, 30, 10, 30, 20), 2));

    auto grey = exports::shown_image(dir_, support::picture().file(file), Filter::gray());
    ASSERT_TRUE(grey.ok());
    // The source pixel has red 5 and green 7, so equal channels show that the filter ran.
    EXPECT_EQ(grey->px(5, 7)[0], grey->px(5, 7)[1]);
}

TEST_F(ShownImage, ErrorsNameTheFile) {
    auto missing = exports::shown_image(dir_, support::picture().file("nope.png"), Filter::none());
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().rfind("nope.png: ", 0), 0u) << missing.error();
    // The prefix alone isn't enough; a reason must follow it.
    EXPECT_GT(missing.error().size(), std::string("nope.png: ").size());

    // A valid PNG signature with almost nothing after it: recognised as a PNG, but impossible to
    // decode.
    write_bytes("broken.png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0});
    auto broken = exports::shown_image(dir_, support::picture().file("broken.png"), Filter::none());
    ASSERT_FALSE(broken.ok());
    EXPECT_EQ(broken.error().rfind("broken.png: ", 0), 0u) << broken.error();

    write_bytes("notes.png", {'h', 'e', 'l', 'l', 'o'});
    auto text = exports::shown_image(dir_, support::picture().file("notes.png"), Filter::none());
    ASSERT_FALSE(text.ok());
    EXPECT_EQ(text.error().rfind("notes.png: ", 0), 0u) << text.error();

    // larger than any picture: refused before any of it is read
    support::write_sparse(dir_ / "huge.png", std::uintmax_t(2) << 30, "\x89PNG\r\n\x1a\n");
    // The counter is a running total, so the test compares the reading before and after. Less than
    // 1 MiB of the 2 GiB file may be read, though it starts with a PNG signature.
    const std::uint64_t before = support::bytes_read_so_far();
    auto huge = exports::shown_image(dir_, support::picture().file("huge.png"), Filter::none());
    EXPECT_LT(support::bytes_read_so_far() - before, 1u << 20);
    ASSERT_FALSE(huge.ok());
    EXPECT_EQ(huge.error(), "huge.png: it's too big");
}

// Fitted into a box, the picture has the size the full-size shown picture shrunk into it has, and
// pixels close to that one's, though a JPEG was decoded at a fraction of its size; a picture
// within the box, or of another format, is exactly that one.
TEST_F(ShownImage, WithinABoxAsTheFullPictureShrunk) {
    write_bytes("wide.jpg", support::photo_jpeg(1600, 1200));
    write_bytes("turned.jpg", support::photo_jpeg(1600, 1200, 6));
    write_bytes("small.jpg", support::photo_jpeg(150, 100));
    write_bytes("flat.png", image::encode_png(support::photo(1000, 500)).value());
    const struct {
        const char* name;
        board::Item item;
        Filter filter;
        double mean_at_most;  // mean difference per colour sample, 0: the same bytes
    } cases[] = {
        {"plain", support::picture().file("wide.jpg"), Filter::none(), 3.0},
        {"turned by EXIF, cropped, turned and mirrored",
         support::picture().file("turned.jpg").crop({0.1f, 0.2f, 0.6f, 0.9f}).rotation(1).flip_x(), Filter::gray(), 3.0},
        {"squinted", support::picture().file("wide.jpg"), Filter::study(Analysis::Squint), 3.0},
        {"adjusted", support::picture().file("wide.jpg"), Filter::adjusted(Filter::None{}, {20, 30, -40}), 3.0},
        {"within the box", support::picture().file("small.jpg"), Filter::none(), 0},
        {"a PNG", support::picture().file("flat.png"), Filter::gray(), 0},
    };
    const std::uint32_t box_w = 196, box_h = 166;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto full = exports::shown_image(dir_, c.item, c.filter);
        ASSERT_TRUE(full) << full.error();
        // Pictures already within the box are not enlarged. The same sampling as the boxed path is
        // needed here, or the PNG case couldn't match exactly.
        const image::Image expected = full->width > box_w || full->height > box_h
                                          ? image::resize_fit(*full, box_w, box_h, image::Sampling::CatmullRom)
                                          : *full;
        auto within = exports::shown_image_within(dir_, c.item, c.filter, box_w, box_h);
        ASSERT_TRUE(within) << within.error();
        ASSERT_EQ(within->width, expected.width);
        ASSERT_EQ(within->height, expected.height);
        // Sums differences over red, green and blue and skips every fourth byte, the alpha; the
        // divisor counts the same three samples per pixel. With a limit of 0, a single differing
        // sample fails the case.
        double total = 0;
        for (std::size_t i = 0; i < expected.pixels.size(); ++i)
            if (i % 4 != 3) total += std::abs(int(within->pixels[i]) - int(expected.pixels[i]));
        EXPECT_LE(total / double(expected.pixels.size() / 4 * 3), c.mean_at_most);
    }
}

TEST_F(ShownImage, WithinABoxFailsAsTheFullPicture) {
    std::vector<std::uint8_t> cut = support::photo_jpeg(1600, 1200);
    // Half a JPEG keeps its header and size but ends in the middle of the image data, so the
    // failure comes only during decoding. Both paths must report it in the same words, although
    // one may decode at a reduced size.
    cut.resize(cut.size() / 2);
    write_bytes("cut.jpg", cut);
    write_bytes("notes.png", {'h', 'e', 'l', 'l', 'o'});
    for (const char* file : {"cut.jpg", "notes.png", "nope.png", "../x.png"}) {
        const board::Item item = support::picture().file(file);
        const auto full = exports::shown_image(dir_, item, Filter::none());
        const auto within = exports::shown_image_within(dir_, item, Filter::none(), 196, 166);
        ASSERT_FALSE(full);
        ASSERT_FALSE(within) << file;
        EXPECT_EQ(within.error(), full.error());
    }
}

TEST(CropRect, FractionsToPixels) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        board::Rect4 crop;
        std::uint32_t w, h;
        exports::CropRect expected;
    };
    // Start and size are rounded separately, and the size comes from the fractions before the
    // start is clamped: -0.5 to 0.5 is a whole width, so it gives 10 columns from 0, not 5.
    // Reversed, 0.6 to 0.2 starts at column 6 with a negative width, raised to 1. A start of 1.0
    // would be column 10, so it moves back to 9 to leave room for one column.
    const Case cases[] = {
        {{0.25f, 0.0f, 0.75f, 1.0f}, 1000, 800, {250, 0, 500, 800}},
        {{0.0f, 0.0f, 0.0001f, 1.0f}, 1000, 800, {0, 0, 1, 800}},
        {{0.0f, 0.0f, 1.0f, 1.0f}, 10, 10, {0, 0, 10, 10}},
        // Rounding is half away from zero: 0.25 * 10 = 2.5 -> 3.
        {{0.25f, 0.25f, 0.75f, 0.75f}, 10, 10, {3, 3, 5, 5}},
        // Negative starts count as 0; the rectangle is clamped to the picture.
        {{-0.5f, -0.1f, 0.5f, 2.0f}, 10, 10, {0, 0, 10, 10}},
        // A reversed or NaN crop still keeps a pixel instead of an empty picture.
        {{0.6f, 0.0f, 0.2f, 1.0f}, 10, 10, {6, 0, 1, 10}},
        {{nan, nan, nan, nan}, 10, 10, {0, 0, 1, 1}},
        // Starting at the far edge keeps the last column.
        {{1.0f, 0.0f, 1.0f, 1.0f}, 10, 4, {9, 0, 1, 4}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(exports::crop_rect(c.crop, c.w, c.h), c.expected)
            << c.crop[0] << "," << c.crop[1] << "," << c.crop[2] << "," << c.crop[3];
    }
}

}  // namespace
