// Small picture files and a canvas for the import tests. Pictures are GIF headers: the importer
// reads only the header, and a header is a few bytes of any size we like.
#pragma once

#include "app/fixture.hpp"
#include "support/items.hpp"

#include "board/store.hpp"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace importtest {

using namespace apptest;

// A GIF of w x h with no frames; `salt` makes pictures of one size differ in content.
inline std::vector<std::uint8_t> gif(std::uint16_t w, std::uint16_t h, std::uint8_t salt = 0) {
    std::vector<std::uint8_t> b = {'G', 'I', 'F', '8', '9', 'a'};
    b.push_back(std::uint8_t(w & 0xFF));
    b.push_back(std::uint8_t(w >> 8));
    b.push_back(std::uint8_t(h & 0xFF));
    b.push_back(std::uint8_t(h >> 8));
    b.insert(b.end(), {0x00, 0x00, 0x00, 0x3B, salt});
    return b;
}

inline std::string as_text(const std::vector<std::uint8_t>& b) { return std::string(b.begin(), b.end()); }

inline app::PictureEntry entry(std::vector<std::uint8_t> bytes, std::optional<fs::path> path = std::nullopt) {
    return app::PictureEntry{std::move(bytes), std::move(path)};
}

inline board::Vec2 centre(const board::Item& i) { return {i.pos.x + i.size.x / 2.0f, i.pos.y + i.size.y / 2.0f}; }

class ImportTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        open();
        board().next_id = 1;
    }

    // A canvas at (100, 50) of 1000 x 800, as a window with a side bar would have.
    app::Rect canvas{100.0f, 50.0f, 1100.0f, 850.0f};
    board::Vec2 corner() const { return {canvas.x0, canvas.y0}; }

    std::size_t import(std::vector<app::PictureEntry> entries, board::Vec2 point) {
        std::size_t added = 0;
        app->import_all(canvas, std::move(entries), point, [&](std::size_t n) { added = n; });
        settle_imports();
        return added;
    }
    // Screen point of a board point under the current view.
    board::Vec2 screen(board::Vec2 b) const {
        const auto& v = board().view;
        return {canvas.x0 + v.offset.x + b.x * v.zoom, canvas.y0 + v.offset.y + b.y * v.zoom};
    }
    const board::Item& item(std::uint64_t id) const {
        for (const auto& i : board().items)
            if (i.id == id) return i;
        throw std::runtime_error("no item " + std::to_string(id));
    }
    // Puts the item on the board and keeps the next id past it, as a loaded board would.
    void place(board::Item i) {
        board().next_id = std::max(board().next_id, i.id + 1);
        board().items.push_back(std::move(i));
    }
    bool stored(const std::string& file) const { return fs::exists(root / "images" / file); }
};

#define EXPECT_VEC_NEAR(a, b)                       \
    do {                                            \
        EXPECT_NEAR((a).x, (b).x, 1e-3f) << #a;     \
        EXPECT_NEAR((a).y, (b).y, 1e-3f) << #a;     \
    } while (0)

}  // namespace importtest
