// Per-pixel filters: value bands, saturation, grey, adjustment, colour vision, and alpha.
#include "filters/color.hpp"
#include "filters/filters.hpp"
#include "pictures.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

using board::Analysis;
using filters::Filter;
using filters::Vision;
using testpic::Rgba;

// Runs a filter on a single-pixel picture, so a colour can be checked without its neighbours.
Rgba one(const Filter& f, Rgba c) { return testpic::at(filters::apply(testpic::flat(1, 1, c), f), 0, 0); }

TEST(ValueBands, ToneTablesRunFromDarkToLightGrey) {
    // A ramp of lightness hits every band once; the tones are the ones painters calibrate against.
    struct Case {
        std::uint32_t n;
        std::vector<std::uint8_t> tones;
    };
    const Case cases[] = {{3, {24, 123, 241}}, {5, {24, 70, 123, 180, 241}}};
    for (const Case& c : cases) {
        image::Image ramp = testpic::make(256, 1, [](std::uint32_t x, std::uint32_t) {
            auto v = static_cast<std::uint8_t>(x);
            return Rgba{v, v, v, 255};
        });
        filters::value_bands(ramp, c.n);
        // Collects a tone only when it differs from the previous one. A tone that came back later
        // in the ramp would be listed twice, so the comparison proves the order and the lack of
        // gaps as well as the set of tones.
        std::vector<std::uint8_t> seen;
        for (std::uint32_t x = 0; x < 256; ++x) {
            auto p = testpic::at(ramp, x, 0);
            EXPECT_TRUE(p[0] == p[1] && p[1] == p[2]);
            if (seen.empty() || seen.back() != p[0]) seen.push_back(p[0]);
        }
        EXPECT_EQ(seen, c.tones) << "n = " << c.n;
    }
}

TEST(ValueBands, BlackAndWhiteTakeTheEndTones) {
    EXPECT_EQ(one(Filter::study(Analysis::Values3), {0, 0, 0, 255}), (Rgba{24, 24, 24, 255}));
    // White's band index n is capped to n - 1.
    EXPECT_EQ(one(Filter::study(Analysis::Values3), {255, 255, 255, 255}), (Rgba{241, 241, 241, 255}));
    // Lightness 100 gives index 5 here, one past the last of the five tones, so the cap is needed
    // for this count too.
    EXPECT_EQ(one(Filter::study(Analysis::Values5), {255, 255, 255, 255}), (Rgba{241, 241, 241, 255}));
}

TEST(Saturation, SpreadOverMaximum) {
    struct Case {
        Rgba in;
        std::uint8_t s;
    };
    // The result is (max - min) / max scaled to 255: for 204, 102, 51 that is 153 / 204 = 0.75, or
    // 191.25, stored as 191. Black has a maximum of zero and must give 0 instead of dividing by
    // it. A dark pure green such as 0, 10, 0 still counts as fully saturated.
    const Case cases[] = {
        {{0, 0, 0, 255}, 0},      {{128, 128, 128, 255}, 0}, {{255, 255, 255, 9}, 0},
        {{255, 0, 0, 255}, 255},  {{0, 10, 0, 255}, 255},    {{204, 102, 51, 255}, 191},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(one(Filter::study(Analysis::Saturation), c.in), (Rgba{c.s, c.s, c.s, c.in[3]}))
            << int(c.in[0]) << "," << int(c.in[1]) << "," << int(c.in[2]);
    }
}

TEST(StudyNone, ShowsThePlainPicture) {
    image::Image pic = testpic::noise(7, 5, 1);
    EXPECT_EQ(filters::apply(pic, Filter::study(Analysis::None)), pic);
    EXPECT_EQ(filters::apply(pic, Filter::none()), pic);
}

TEST(Gray, UsesTheIntegerRec709Weights) {
    // (1063 R + 3576 G + 361 B) / 5000, truncated.
    EXPECT_EQ(one(Filter::gray(), {255, 0, 0, 77}), (Rgba{54, 54, 54, 77}));
    // The sum is 10630 + 715200 + 10830 = 736660, and a 5000th of it is 147.33, which becomes 147.
    EXPECT_EQ(one(Filter::gray(), {10, 200, 30, 255}), (Rgba{147, 147, 147, 255}));
}

TEST(Adjust, ContrastAndSaturationExtremes) {
    struct Case {
        board::Adjust adjust;
        Rgba in;
        Rgba out;
    };
    // Contrast scales the distance from 128 and the brightness offset is added unscaled. That is
    // why brightness 50 with contrast -100 gives 128 + 64 = 192; scaling the offset as well would
    // leave 128. Results are clamped to a byte at the end, and alpha passes through.
    const Case cases[] = {
        // Contrast -100 flattens everything to mid grey plus the brightness offset.
        {{0, -100, 0}, {255, 0, 30, 200}, {128, 128, 128, 200}},
        {{50, -100, 0}, {3, 99, 250, 255}, {192, 192, 192, 255}},
        {{-100, -100, 0}, {3, 99, 250, 255}, {0, 0, 0, 255}},
        // Saturation -100 turns the pixel into its luma (0.299 * 255 = 76.245).
        {{0, 0, -100}, {255, 0, 0, 255}, {76, 76, 76, 255}},
        // Brightness alone shifts by b / 100 * 128.
        {{100, 0, 0}, {0, 0, 0, 255}, {128, 128, 128, 255}},
        {{-50, 0, 0}, {200, 100, 64, 255}, {136, 36, 0, 255}},
        // Contrast +100 quadruples the distance from 128.
        {{0, 100, 0}, {130, 120, 128, 255}, {136, 96, 128, 255}},
    };
    for (const Case& c : cases) {
        // The small integer fields are cast to int because a stream would print them as
        // characters.
        EXPECT_EQ(one(Filter::adjusted(Filter::None{}, c.adjust), c.in), c.out)
            << int(c.adjust.brightness) << "," << int(c.adjust.contrast) << "," << int(c.adjust.saturation);
    }
}

TEST(Adjust, ValuesOutsideTheRangeAreClamped) {
    image::Image pic = testpic::noise(16, 16, 2);
    // The fields can hold -128 to 127, but the filter works with -100 to 100. Both ends of each
    // field are covered by the two comparisons, with the signs swapped in the second.
    EXPECT_EQ(filters::apply(pic, Filter::adjusted(Filter::None{}, {127, -128, 127})),
              filters::apply(pic, Filter::adjusted(Filter::None{}, {100, -100, 100})));
    EXPECT_EQ(filters::apply(pic, Filter::adjusted(Filter::None{}, {-128, 127, -128})),
              filters::apply(pic, Filter::adjusted(Filter::None{}, {-100, 100, -100})));
}

TEST(Adjust, ZeroAdjustmentGivesTheBasePixels) {
    image::Image pic = testpic::noise(16, 9, 3);
    const Filter::Base bases[] = {Filter::None{}, Filter::Gray{}, Filter::Analysis{Analysis::Values5},
                                  Filter::Analysis{Analysis::Detail}};
    for (const auto& base : bases) {
        // Turns the base variant into a filter with no adjustment. The lambda returns a Filter for
        // every alternative, as std::visit needs one common result type.
        Filter plain = std::visit([](const auto& b) { return Filter{b}; }, base);
        // A zero adjustment must leave each byte as it was. Even one rounding step would show in
        // the Values5 and Detail bases, which can turn a small change of input into another tone.
        EXPECT_EQ(filters::apply(pic, Filter::adjusted(base, {})), filters::apply(pic, plain)) << plain.key("x");
    }
}

TEST(Adjust, ComesBeforeTheBaseFilter) {
    image::Image pic = testpic::noise(12, 12, 4);
    image::Image adjusted = filters::apply(pic, Filter::adjusted(Filter::None{}, {30, -20, 40}));
    // The combined filter has to equal two separate calls, byte for byte, so adjusted colours must
    // reach the base filter as if already rounded to bytes. In the other order the Values3 tones
    // 24, 123 and 241 would themselves be shifted by the adjustment.
    EXPECT_EQ(filters::apply(pic, Filter::adjusted(Filter::Gray{}, {30, -20, 40})),
              filters::apply(adjusted, Filter::gray()));
    EXPECT_EQ(filters::apply(pic, Filter::adjusted(Filter::Analysis{Analysis::Values3}, {30, -20, 40})),
              filters::apply(adjusted, Filter::study(Analysis::Values3)));
}

TEST(Vision, MatrixRowsSumToOne) {
    for (Vision v : {Vision::Deuteranopia, Vision::Protanopia, Vision::Tritanopia}) {
        // With a row sum of 1 an equal red, green and blue value v maps to v again, which keeps
        // greys neutral. The tolerance allows for float rounding in the coefficients.
        for (const auto& row : filters::matrix(v)) EXPECT_NEAR(row[0] + row[1] + row[2], 1.0f, 2e-6f);
    }
}

TEST(Vision, GreysStayGreyAndTablesMatchExactPath) {
    for (Vision v : {Vision::Deuteranopia, Vision::Protanopia, Vision::Tritanopia}) {
        EXPECT_EQ(one(Filter::vision(v), {255, 255, 255, 255}), (Rgba{255, 255, 255, 255}));
        EXPECT_EQ(one(Filter::vision(v), {0, 0, 0, 255}), (Rgba{0, 0, 0, 255}));
        EXPECT_EQ(filters::see(v, {255, 255, 255}), (board::Rgb{255, 255, 255}));
        EXPECT_EQ(filters::see(v, {0, 0, 0}), (board::Rgb{0, 0, 0}));

        // The table path may differ from the exact one by a step, never more.
        image::Image pic = testpic::noise(64, 64, 5);
        image::Image seen = filters::apply(pic, Filter::vision(v));
        // Steps over whole pixels and compares three channels, so alpha is left to its own test.
        // The noise gives 4096 colours for each kind of vision.
        for (std::size_t i = 0; i < pic.pixels.size(); i += 4) {
            board::Rgb exact = filters::see(v, {pic.pixels[i], pic.pixels[i + 1], pic.pixels[i + 2]});
            for (std::size_t c = 0; c < 3; ++c) ASSERT_LE(std::abs(int(seen.pixels[i + c]) - int(exact[c])), 1);
        }
    }
    // Red and green become hard to tell apart for a deuteranope.
    board::Rgb red = filters::see(Vision::Deuteranopia, {200, 40, 40});
    board::Rgb green = filters::see(Vision::Deuteranopia, {60, 140, 40});
    // The two colours start 140 apart in red; the simulated pair must be less than 40 apart in
    // that channel.
    EXPECT_LT(std::abs(int(red[0]) - int(green[0])), 40);
}

TEST(Alpha, KeptByEveryFilter) {
    // Colour channels vary, alpha runs 0..255 including fully transparent pixels.
    image::Image pic = testpic::make(40, 30, [](std::uint32_t x, std::uint32_t y) {
        // The first five columns are fully transparent but keep varied colours, so a filter that
        // skips or alters alpha at zero would be caught. The masks wrap the larger products into a
        // byte.
        return Rgba{std::uint8_t(x * 6), std::uint8_t(y * 8), std::uint8_t((x * y) & 0xff),
                    std::uint8_t(x < 5 ? 0 : (x * 7 + y * 3) & 0xff)};
    });
    const Filter filters_kept[] = {
        Filter::none(),
        Filter::gray(),
        Filter::study(Analysis::None),
        Filter::study(Analysis::Values3),
        Filter::study(Analysis::Values5),
        Filter::study(Analysis::Saturation),
        Filter::study(Analysis::Detail),
        Filter::vision(Vision::Deuteranopia),
        Filter::vision(Vision::Protanopia),
        Filter::vision(Vision::Tritanopia),
        Filter::adjusted(Filter::None{}, {40, 40, 40}),
        Filter::adjusted(Filter::Analysis{Analysis::Saturation}, {-40, 10, -90}),
    };
    for (const Filter& f : filters_kept) {
        image::Image out = filters::apply(pic, f);
        // Sizes are asserted first because the loop below indexes both pixel buffers with the same
        // offset.
        ASSERT_EQ(out.width, pic.width);
        ASSERT_EQ(out.height, pic.height);
        for (std::size_t i = 3; i < pic.pixels.size(); i += 4) ASSERT_EQ(out.pixels[i], pic.pixels[i]) << f.key("x");
    }
    // Squint blurs all four channels; a transparent picture still stays transparent.
    image::Image clear = testpic::flat(30, 20, {200, 10, 10, 0});
    image::Image squinted = filters::apply(clear, Filter::study(Analysis::Squint));
    for (std::size_t i = 3; i < squinted.pixels.size(); i += 4) ASSERT_EQ(squinted.pixels[i], 0);
}

TEST(Filters, EmptyPicturesPassThrough) {
    const Filter all[] = {Filter::none(),
                          Filter::gray(),
                          Filter::study(Analysis::Values3),
                          Filter::study(Analysis::Saturation),
                          Filter::study(Analysis::Detail),
                          Filter::study(Analysis::Squint),
                          Filter::vision(Vision::Protanopia),
                          Filter::adjusted(Filter::Analysis{Analysis::Detail}, {5, 5, 5})};
    for (const Filter& f : all) {
        // Covers no pixels at all, no columns, and no rows. The side that is not zero must
        // survive, so a filter may not replace an empty picture with a 0 x 0 one.
        for (auto [w, h] : {std::pair{0u, 0u}, std::pair{0u, 7u}, std::pair{9u, 0u}}) {
            image::Image out = filters::apply(image::Image(w, h), f);
            EXPECT_EQ(out.width, w);
            EXPECT_EQ(out.height, h);
            EXPECT_TRUE(out.pixels.empty());
        }
    }
}

TEST(ValueGray, LightnessGreyAndQuantisedTones) {
    struct Case {
        board::Rgb in;
        bool quantise;
        std::uint32_t n;
        std::uint8_t grey;
    };
    // With quantise off, n is ignored. With it on, the colour takes the tone of its lightness
    // band: 128 gives 123, the middle of three, so its lightness lies between one and two thirds
    // of the scale. A grey input comes back unchanged when no bands apply.
    const Case cases[] = {
        {{255, 255, 255}, false, 3, 255}, {{255, 255, 255}, true, 3, 241}, {{0, 0, 0}, false, 3, 0},
        {{0, 0, 0}, true, 3, 24},         {{128, 128, 128}, true, 3, 123}, {{255, 255, 255}, true, 5, 241},
        // n of 0 or 1 gives the plain grey of the colour.
        {{255, 255, 255}, true, 1, 255},  {{0, 0, 0}, true, 0, 0},          {{77, 77, 77}, true, 1, 77},
        {{77, 77, 77}, false, 0, 77},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(filters::value_gray(c.in, c.quantise, c.n), (board::Rgb{c.grey, c.grey, c.grey}))
            << int(c.in[0]) << " q=" << c.quantise << " n=" << c.n;
    }
    // A light yellow reads light, a saturated blue dark.
    EXPECT_GT(filters::value_gray({255, 255, 120}, false, 0)[0], 220);
    EXPECT_LT(filters::value_gray({0, 0, 255}, false, 0)[0], 90);
}

TEST(ValueGray, MatchesTheValueBandsOfPictures) {
    image::Image pic = testpic::noise(32, 32, 6);
    image::Image banded = filters::apply(pic, Filter::study(Analysis::Values3));
    for (std::size_t i = 0; i < pic.pixels.size(); i += 4) {
        board::Rgb g = filters::value_gray({pic.pixels[i], pic.pixels[i + 1], pic.pixels[i + 2]}, true, 3);
        // Comparing red is enough, as both sides are greys. The test ties the single-colour path
        // to the whole-picture path, which must agree on tones wherever both are shown.
        ASSERT_EQ(g[0], banded.pixels[i]);
    }
}

}  // namespace

namespace {

TEST(ToByte, RoundsHalfAwayFromZeroAndClamps) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The value just below 0.5 must give 0, yet adding 0.5 to it in float rounds up to 1, so a
    // simple add and truncate fails. 2.5 must give 3, which rules out rounding halves to even.
    // Clamping has to come before the integer conversion, since converting NaN or 1e30 directly is
    // undefined.
    const std::pair<float, int> cases[] = {
        {0.0f, 0},     {0.49999997f, 0}, {0.5f, 1},      {1.5f, 2},       {2.5f, 3},     {127.49f, 127},
        {127.5f, 128}, {254.49f, 254},   {254.5f, 255},  {255.0f, 255},   {300.0f, 255}, {-0.4f, 0},
        {-0.5f, 0},    {-7.0f, 0},       {nan, 0},       {1e30f, 255},    {-1e30f, 0},   {191.25f, 191},
    };
    for (auto [v, expected] : cases) EXPECT_EQ(filters::to_byte(v), expected) << v;
}

}  // namespace

namespace {

TEST(ValueBands, EveryColourTakesTheBandOfItsLightness) {
    // All 2^24 colours, against the lightness computed directly for each.
    image::Image all(4096, 4096);
    // The index itself is the colour, with red in the high byte and blue in the low one, so 4096 x
    // 4096 pixels hold each colour exactly once. The picture takes 64 MiB, and the copy made below
    // doubles that.
    for (std::size_t i = 0; i < std::size_t(1) << 24; ++i) {
        all.pixels[i * 4] = std::uint8_t(i >> 16);
        all.pixels[i * 4 + 1] = std::uint8_t(i >> 8);
        all.pixels[i * 4 + 2] = std::uint8_t(i);
        all.pixels[i * 4 + 3] = 255;
    }
    for (std::uint32_t n : {3u, 5u}) {
        const std::vector<std::uint8_t> tones = n == 3 ? std::vector<std::uint8_t>{24, 123, 241}
                                                       : std::vector<std::uint8_t>{24, 70, 123, 180, 241};
        // The banding works in place, so each count starts from a fresh copy while the original
        // keeps the input colours.
        image::Image banded = all;
        filters::value_bands(banded, n);
        for (std::size_t i = 0; i < std::size_t(1) << 24; ++i) {
            const std::uint8_t* p = all.pixels.data() + i * 4;
            const float l = filters::lightness(p[0], p[1], p[2]);
            // Lightness 50 with three bands gives 1.5, hence band 1; lightness 100 gives 3 and is
            // capped to 2. The lower bound stops a slightly negative lightness from turning into a
            // huge unsigned index.
            const auto band = std::min<std::size_t>(std::size_t(std::max(0.0f, std::floor(l / 100.0f * float(n)))), n - 1);
            // Stops at the first mismatch, which matters with over 16 million checks per count.
            // The reported index, read as a 24-bit number, is the failing colour.
            ASSERT_EQ(banded.pixels[i * 4], tones[band]) << "n " << n << " colour " << i;
        }
    }
}

}  // namespace
