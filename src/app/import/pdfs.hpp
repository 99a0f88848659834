// app::pdfs: PDF page import. A job renders the first pages off the main thread; the frame loop
// lays them out as a grid of captioned pictures centred where the PDF was dropped.
#pragma once

#include "board/model.hpp"
#include "image/codec.hpp"
#include "jobs/channel.hpp"
#include "jobs/stop.hpp"
#include "pdf/pdf.hpp"
#include "util/result.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace app::pdfs {

// The one message of a PDF job.
struct PdfPages {
    std::uint64_t generation = 0;
    board::Vec2 point;  // board point the grid is centred on
    std::filesystem::path path;
    util::Result<pdf::Pages> result;
};

// Draws the pages: pdf::render_pages unless a test puts another.
using Render = std::function<util::Result<pdf::Pages>(std::span<const std::uint8_t> bytes, const pdf::ForEach& for_each,
                                                      std::size_t lanes, const std::function<bool()>& stopped)>;

struct Pdfs {
    jobs::Receiver<PdfPages> results;
    jobs::PerBoard pending;  // jobs started and not yet received
    // Requested when the board is left (a close, a switch): the jobs begin no further page, and
    // the pages already drawn land. The next board gets a fresh one.
    std::shared_ptr<jobs::Stop> stop = std::make_shared<jobs::Stop>();
    Render render = pdf::render_pages;
};

// A PDF is read whole, so it has a size limit like a picture's, checked before reading.
inline constexpr std::uint64_t max_bytes = image::max_file_bytes;

inline constexpr int max_columns = 8;
inline constexpr auto repaint = std::chrono::milliseconds(150);

// Where the pages go, in board units: each page as tall as the row, centred in a cell as wide
// as the widest page, the grid centred on `centre`.
struct Grid {
    board::Vec2 top_left;
    board::Vec2 size;
    std::vector<board::Vec2> pos;  // per page
    std::vector<board::Vec2> sizes;
};

// `aspects` are width / height per page; `height` and `zoom` are the canvas's.
Grid grid(std::span<const float> aspects, board::Vec2 centre, float canvas_height, float zoom);

}  // namespace app::pdfs
