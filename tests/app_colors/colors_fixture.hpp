// The application on a board with pictures and palette cards, a clipboard the test reads, and
// helpers for sampling copies and palette-job results.
#pragma once

#include "app/fixture.hpp"
#include "app_paint/recording.hpp"

#include "app/colors/colors.hpp"
#include "image/codec.hpp"
#include "support/clipboard.hpp"

#include <thread>

namespace colortest {

using app::Input;
using app::Rect;
using board::Rgb;
using board::Vec2;

// A 4 x 2 picture, every pixel its own colour: (x * 60, y * 120, 7) at column x and row y.
inline image::Image quad() {
    image::Image img(4, 2);
    for (std::uint32_t y = 0; y < 2; ++y)
        for (std::uint32_t x = 0; x < 4; ++x) {
            auto* p = img.px(x, y);
            p[0] = std::uint8_t(x * 60), p[1] = std::uint8_t(y * 120), p[2] = 7, p[3] = 255;
        }
    return img;
}
inline Rgb quad_at(std::uint32_t x, std::uint32_t y) { return {std::uint8_t(x * 60), std::uint8_t(y * 120), 7}; }

class ColorTest : public apptest::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        open();
        auto cb = std::make_unique<support::FakeClipboard>();
        clipboard = cb.get();
        app->services.clipboard = std::move(cb);
        board().view = {{0.0f, 0.0f}, 1.0f};
        board().next_id = 100;
    }

    void add(board::Item i) { board().items.push_back(std::move(i)); }
    void give_sample(const std::string& file, image::Image img) { app->caches.textures.samples[file] = std::move(img); }

    // Stores `img` as a PNG picture of the board; returns its file name.
    std::string store_png(const image::Image& img) {
        auto png = image::encode_png(img);
        EXPECT_TRUE(png);
        auto name = store().import(*png, "png");
        EXPECT_TRUE(name);
        return *name;
    }

    // Frames until the palette jobs have sent `n` results and they were taken in, or 10 s.
    void wait_for_cards(std::size_t cards_before, std::size_t n) {
        for (int i = 0; i < 1000 && board().items.size() < cards_before + n; ++i) {
            frame(std::chrono::milliseconds(i));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    void send(app::PaletteResult r) { app->colors.palettes.sender().send(std::move(r)); }

    const Rect canvas{0, 0, 1280, 800};
    support::FakeClipboard* clipboard = nullptr;
};

}  // namespace colortest
