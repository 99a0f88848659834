// Screenshots of the real program's window for the screenshot tests: grabbed from the X server and
// read pixel by pixel. The program is started, and its window found, with the helpers in support/.
#pragma once

#include "image/codec.hpp"
#include "image/image.hpp"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

namespace window_shot {

using Rgb = std::array<int, 3>;

struct Shot {
    image::Image picture;
    // x and y must lie inside the picture: the casts turn a negative one into a huge unsigned
    // value. Alpha is dropped, and the channels become int so that near() can subtract them and
    // get a negative difference.
    Rgb at(int x, int y) const {
        const auto* p = picture.px(std::uint32_t(x), std::uint32_t(y));
        return {p[0], p[1], p[2]};
    }
    int width() const { return int(picture.width); }
    int height() const { return int(picture.height); }
};

inline std::optional<Shot> grab(::Display* d, Window w) {
    XWindowAttributes attrs;
    // XGetImage on a window that isn't viewable is a BadMatch error, which Xlib's default handler
    // answers by ending the process. Returning nothing instead lets a caller that polls for the
    // window simply try again.
    if (!XGetWindowAttributes(d, w, &attrs) || attrs.map_state != IsViewable) return std::nullopt;
    XImage* xi = XGetImage(d, w, 0, 0, unsigned(attrs.width), unsigned(attrs.height), AllPlanes, ZPixmap);
    if (!xi) return std::nullopt;
    Shot s{image::Image(std::uint32_t(attrs.width), std::uint32_t(attrs.height))};
    for (int y = 0; y < attrs.height; ++y)
        for (int x = 0; x < attrs.width; ++x) {
            const unsigned long px = XGetPixel(xi, x, y);
            auto* out = s.picture.px(std::uint32_t(x), std::uint32_t(y));
            // The shifts fit the layout with red in bits 16 to 23, green in 8 to 15 and blue in 0
            // to 7: a pixel of 0xF7E27C gives 247, 226, 124.
            out[0] = std::uint8_t((px & xi->red_mask) >> 16);
            out[1] = std::uint8_t((px & xi->green_mask) >> 8);
            out[2] = std::uint8_t(px & xi->blue_mask);
            out[3] = 255;
        }
    // Frees the pixel data along with the XImage. The Shot has its own copy by now, and nothing
    // between XGetImage and here returns early.
    XDestroyImage(xi);
    return s;
}

// Each channel is judged alone and the tolerance itself still passes: with 3, a red of 33 matches
// 30 but 34 doesn't, however close green and blue are.
inline bool near(const Rgb& a, const Rgb& b, int tolerance) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > tolerance) return false;
    return true;
}

// Returns an AssertionResult, not a bool, so that a failing EXPECT_TRUE prints the position and
// both colours.
inline ::testing::AssertionResult pixel_is(const Shot& s, int x, int y, Rgb want, int tolerance = 3) {
    const Rgb got = s.at(x, y);
    if (near(got, want, tolerance)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << got[0] << "," << got[1] << ","
                                         << got[2] << ", wanted " << want[0] << "," << want[1] << "," << want[2];
}

// A picture of one flat colour.
inline image::Image flat(std::uint32_t w, std::uint32_t h, Rgb c) {
    image::Image out(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            auto* p = out.px(x, y);
            p[0] = std::uint8_t(c[0]), p[1] = std::uint8_t(c[1]), p[2] = std::uint8_t(c[2]), p[3] = 255;
        }
    return out;
}

// Written where QUILLMERE_SCREENSHOT names, to look at by eye.
inline void keep(const Shot& s, const std::string& suffix = "") {
    // Without the variable no file is written. The suffix goes after the whole name, extension
    // included, and a picture that can't be encoded is passed over silently, so keeping a shot
    // never fails a test.
    const char* where = std::getenv("QUILLMERE_SCREENSHOT");
    if (!where) return;
    if (auto png = image::encode_png(s.picture))
        std::ofstream(std::string(where) + suffix, std::ios::binary)
            .write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
}

}  // namespace window_shot
