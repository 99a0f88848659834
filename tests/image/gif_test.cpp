#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "image/codec.hpp"

using fixtures::Bytes;
using fixtures::GifFrame;
using image::Image;

namespace {

// Palette: 0 red, 1 blue, 2 green, 3 white (used as the transparent index where a frame asks).
const std::vector<std::uint8_t> kPalette = {255, 0, 0, 0, 0, 255, 0, 255, 0, 255, 255, 255};

enum Px { T, R, B, G };  // T: transparent

std::vector<Px> row(const Image& img) {
    std::vector<Px> out;
    for (std::uint32_t x = 0; x < img.width; ++x) {
        const std::uint8_t* p = img.px(x, 0);
        if (p[3] == 0) out.push_back(T);
        else if (p[0] == 255 && p[1] == 0 && p[2] == 0) out.push_back(R);
        else if (p[2] == 255 && p[0] == 0) out.push_back(B);
        else if (p[1] == 255 && p[0] == 0) out.push_back(G);
        else ADD_FAILURE() << "unexpected colour at " << x;
    }
    return out;
}

// 3 x 1 screen, four frames exercising each disposal:
//  1. full red, keep                 -> R R R
//  2. blue at x=1, restore background -> R B R, then x=1 cleared
//  3. green at x=2, restore previous  -> R T G, then back to R T R
//  4. one transparent pixel at x=0    -> R T R
std::vector<GifFrame> disposal_frames() {
    return {
        {0, 0, 3, 1, {0, 0, 0}, 1, 10, -1},
        {1, 0, 1, 1, {1}, 2, 1, -1},
        {2, 0, 1, 1, {2}, 3, 0, -1},
        {0, 0, 1, 1, {3}, 0, 30, 3},
    };
}

}  // namespace

TEST(GifFrames, ComposedByDisposalWithDelays) {
    auto frames = image::decode_gif_frames(fixtures::gif(3, 1, kPalette, disposal_frames()));
    ASSERT_TRUE(frames.ok()) << frames.error();
    ASSERT_EQ(frames->size(), 4u);
    EXPECT_EQ(row((*frames)[0].picture), (std::vector<Px>{R, R, R}));
    EXPECT_EQ(row((*frames)[1].picture), (std::vector<Px>{R, B, R}));
    EXPECT_EQ(row((*frames)[2].picture), (std::vector<Px>{R, T, G}));
    EXPECT_EQ(row((*frames)[3].picture), (std::vector<Px>{R, T, R}));
    // 100 ms; 10 ms and 0 ms are raised to 20 ms; 300 ms.
    const float delays[] = {0.1f, 0.02f, 0.02f, 0.3f};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ((*frames)[i].delay, delays[i]) << i;
}

TEST(GifFrames, StillDecodeShowsTheFirstFrame) {
    auto img = image::decode(fixtures::gif(3, 1, kPalette, disposal_frames()));
    ASSERT_TRUE(img.ok()) << img.error();
    EXPECT_EQ(row(*img), (std::vector<Px>{R, R, R}));
}

TEST(GifFrames, TruncatedFileKeepsTheFramesThatDecoded) {
    const Bytes whole = fixtures::gif(3, 1, kPalette, disposal_frames());
    // Cut inside the last frame's data: three whole frames survive.
    auto three = image::decode_gif_frames(Bytes(whole.begin(), whole.end() - 4));
    ASSERT_TRUE(three.ok()) << three.error();
    EXPECT_EQ(three->size(), 3u);
    EXPECT_EQ(row(three->back().picture), (std::vector<Px>{R, T, G}));

    // A file broken before its second frame has nothing to animate.
    const Bytes two = fixtures::gif(3, 1, kPalette, {disposal_frames()[0], disposal_frames()[1]});
    auto one = image::decode_gif_frames(Bytes(two.begin(), two.end() - 4));
    EXPECT_FALSE(one.ok());
    // ...but its first frame still shows as a still picture.
    EXPECT_TRUE(image::decode(Bytes(two.begin(), two.end() - 4)).ok());
}

TEST(GifFrames, SingleFrameIsNotAnAnimation) {
    auto r = image::decode_gif_frames(fixtures::gif(3, 1, kPalette, {disposal_frames()[0]}));
    EXPECT_FALSE(r.ok());
}

TEST(GifFrames, LimitsStopTheWalk) {
    std::vector<GifFrame> many;
    for (int i = 0; i < 7; ++i) many.push_back({0, 0, 3, 1, {std::uint8_t(i % 3), 0, 1}, 1, 5, -1});
    const Bytes file = fixtures::gif(3, 1, kPalette, many);

    struct Case {
        image::FrameLimits limits;
        std::size_t frames;
    };
    const Case cases[] = {
        {{}, 7},
        {{.max_frames = 3}, 3},
        {{.total_bytes = 3 * 3 * 4}, 3},  // room for three 3 x 1 frames
        {{.max_frames = 400, .total_bytes = 12 * 7}, 7},
    };
    for (const Case& c : cases) {
        auto r = image::decode_gif_frames(file, c.limits);
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(r->size(), c.frames);
    }
    EXPECT_FALSE(image::decode_gif_frames(file, {.canvas_bytes = 11}).ok());  // 3 x 1 x 4 = 12 bytes
    EXPECT_FALSE(image::decode_gif_frames(file, {.total_bytes = 12}).ok());    // room for one frame only
}

TEST(GifFrames, LargeFramesAreReducedToTheSideLimit) {
    std::vector<std::uint8_t> idx(40 * 20, 1);
    const Bytes file = fixtures::gif(40, 20, kPalette, {{0, 0, 40, 20, idx, 1, 10, -1}, {0, 0, 40, 20, idx, 1, 10, -1}});
    auto r = image::decode_gif_frames(file, {.max_side = 10});
    ASSERT_TRUE(r.ok()) << r.error();
    for (const auto& f : *r) {
        EXPECT_EQ(f.picture.width, 10u);
        EXPECT_EQ(f.picture.height, 5u);
        EXPECT_EQ(f.picture.px(3, 3)[2], 255);
    }
}

TEST(GifFrames, FrameOutsideTheScreenIsClipped) {
    // A frame hanging over the right and bottom edges draws only its visible part.
    const Bytes file = fixtures::gif(3, 1, kPalette, {{0, 0, 3, 1, {0, 0, 0}, 1, 10, -1}, {2, 0, 2, 2, {1, 1, 1, 1}, 1, 10, -1}});
    auto r = image::decode_gif_frames(file);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(row((*r)[1].picture), (std::vector<Px>{R, R, B}));
}

TEST(GifFrames, InterlacedRowsComeBackInPictureOrder) {
    // 1 x 10 column, row y uses palette index y % 3; stored in interlaced pass order.
    std::vector<std::uint8_t> idx;
    for (int y = 0; y < 10; ++y) idx.push_back(std::uint8_t(y % 3));
    GifFrame frame{0, 0, 1, 10, idx, 1, 10, -1};
    frame.interlaced = true;
    auto img = image::decode(fixtures::gif(1, 10, kPalette, {frame}));
    ASSERT_TRUE(img.ok()) << img.error();
    for (std::uint32_t y = 0; y < 10; ++y) {
        const std::uint8_t* p = img->px(0, y);
        const std::uint8_t* want = &kPalette[(y % 3) * 3];
        EXPECT_EQ((std::vector<int>{p[0], p[1], p[2]}), (std::vector<int>{want[0], want[1], want[2]})) << y;
    }
}
