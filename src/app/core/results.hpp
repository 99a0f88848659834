// app results: the messages background jobs send to the per-frame loop, one per job.
// Messages that carry `generation` are dropped when another board was opened meanwhile.
#pragma once

#include "board/model.hpp"
#include "image/image.hpp"
#include "util/result.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace app {

struct Decoded {
    image::Image picture;
    std::optional<image::Image> sample;  // full-colour copy for colour sampling (plain filter only)
};

struct TextureResult {
    std::string key;   // texture key
    std::string file;  // picture file name
    util::Result<Decoded> result;
};

struct ThumbResult {
    std::filesystem::path path;
    util::Result<image::Image> result;  // fitted into 220 x 220
};

// Exports and contact sheets share one channel: the written file.
using ExportResult = util::Result<std::filesystem::path>;

struct PaletteResult {
    std::uint64_t generation = 0;
    std::uint64_t item = 0;
    util::Result<std::vector<board::Rgb>> colors;
};

struct PdfPages {
    std::vector<std::vector<std::uint8_t>> pages;  // encoded page pictures
    std::size_t total = 0;                         // pages in the document
};

struct PdfResult {
    std::uint64_t generation = 0;
    board::Vec2 point;  // board units
    std::filesystem::path pdf;
    util::Result<PdfPages> result;
};

}  // namespace app
