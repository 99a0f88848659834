// Boards on disk for the library tests: a temporary folder with board folders holding real PNG
// pictures under their content names and a board.json naming them.
#pragma once

#include "board/document.hpp"
#include "board/model.hpp"
#include "board/store.hpp"
#include "image/codec.hpp"
#include "image/image.hpp"
#include "support/files.hpp"
#include "support/items.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace librarytest {

namespace fs = std::filesystem;

inline std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// A w x h picture whose pixel (x, y) is fn(x, y) as {r, g, b}.
template <class F>
image::Image picture(std::uint32_t w, std::uint32_t h, F fn) {
    image::Image img(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            const board::Rgb c = fn(x, y);
            auto* p = img.px(x, y);
            p[0] = c[0], p[1] = c[1], p[2] = c[2], p[3] = 255;
        }
    return img;
}

inline image::Image flat(board::Rgb c, std::uint32_t w = 16, std::uint32_t h = 16) {
    return picture(w, h, [&](std::uint32_t, std::uint32_t) { return c; });
}

// A picture with a light left part and a dark right part, uneven so its mirror differs.
inline image::Image split(bool mirrored = false) {
    return picture(64, 48, [&](std::uint32_t x, std::uint32_t y) {
        const std::uint32_t mx = mirrored ? 63 - x : x;
        const auto v = std::uint8_t(mx < 20 ? 240 : 20 + (y * 3) % 40);
        return board::Rgb{v, std::uint8_t(v / 2), 30};
    });
}

// One board folder with pictures stored as the store stores them.
class BoardDir {
public:
    explicit BoardDir(fs::path dir) : dir_(std::move(dir)) { fs::create_directories(dir_ / "images"); }

    // Stores the picture as a PNG and adds an Image item for it; returns its key.
    std::string add(const image::Image& img) {
        auto png = image::encode_png(img);
        EXPECT_TRUE(png) << png.error();
        const std::string key = board::content_name(*png, "png");
        std::ofstream(dir_ / "images" / key, std::ios::binary).write(reinterpret_cast<const char*>(png->data()),
                                                                     std::streamsize(png->size()));
        add_item(key);
        return key;
    }
    // An Image item naming `key`, whether or not the file exists.
    void add_item(const std::string& key) {
        board_.items.push_back(support::picture(board_.next_id++).file(key).size({100, 100}));
        save();
    }
    void clear_items() {
        board_.items.clear();
        save();
    }
    void save() {
        auto doc = board::write_document(board_);
        ASSERT_TRUE(doc);
        write(dir_ / "board.json", *doc);
    }
    const fs::path& dir() const { return dir_; }
    fs::path cache() const { return dir_ / "signatures.json"; }

private:
    fs::path dir_;
    board::Board board_;
};

class TempTest : public ::testing::Test {
protected:
    const support::TempDir temp{"qm-library-"};
    const fs::path tmp = temp.path();
};

}  // namespace librarytest
