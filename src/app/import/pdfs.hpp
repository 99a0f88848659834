// app::pdfs: PDF page import. A job renders the first pages off the main thread; the frame loop
// lays them out as a grid of captioned pictures centred where the PDF was dropped.
#pragma once

#include "board/model.hpp"
#include "jobs/channel.hpp"
#include "pdf/pdf.hpp"
#include "util/result.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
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

struct Pdfs {
    jobs::Receiver<PdfPages> results;
    jobs::PerBoard pending;  // jobs started and not yet received
};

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
