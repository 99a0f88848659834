// contact sheet: chosen pictures of a board on a printable PDF, each as the board shows it, in
// a grid of equal cells with their captions, under a header with the board's name, the date
// and the page number. Our own small PDF writer: standard Helvetica in WinAnsi, uncompressed
// page content, pictures as JPEG (DCTDecode). Runs on any thread with copies of its inputs;
// with a pool, the pictures are decoded and encoded on its workers.
#pragma once

#include "board/model.hpp"
#include "contact/options.hpp"
#include "image/image.hpp"
#include "util/result.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace jobs {
class Pool;
}

namespace contact {

struct PageSize {
    float width = 0;
    float height = 0;
};

PageSize page_size(Paper resolved);
// Letter or A4 for a locale name such as "en_US.UTF-8" (codeset and modifier are ignored);
// none or an empty name gives A4.
Paper paper_for_locale(std::optional<std::string_view> locale);
// The system's paper locale: LC_ALL, else LC_PAPER, else LANG.
std::optional<std::string> system_locale();
// Letter or A4: Auto resolved by the system locale.
Paper resolved(Paper paper);
// The Export window's name of a paper choice.
std::string label(Paper paper);

// One byte per character in the WinAnsi encoding; characters it lacks become "?".
std::string win_ansi(std::string_view text);
// A PDF literal string "(...)" of WinAnsi bytes, with ( ) and \ escaped.
std::string pdf_literal(std::string_view bytes);
// A PDF text string for the document information: a literal for plain ASCII, else UTF-16BE
// with a byte-order mark as a hex string, so any name shows in a reader.
std::string pdf_text_string(std::string_view utf8);

struct Layout {
    PageSize page;
    std::uint32_t columns = 1;
    float cell_width = 0;
    float picture_height = 0;
    float row_pitch = 0;
    std::uint32_t rows = 1;
    std::uint32_t per_page = 1;
    std::size_t caption_chars = 4;
    std::uint32_t raster_width = 1;
    std::uint32_t raster_height = 1;

    // Lower-left corner of the picture box of the k-th item of a page.
    float cell_x(std::size_t k) const;
    float cell_y(std::size_t k) const;
};

Layout layout(Paper resolved_paper, std::uint32_t columns);

// A caption cut into at most two lines of n characters, with "…" when something was left out.
std::vector<std::string> wrap_caption(std::string_view caption, std::size_t n);

// A picture as the sheet embeds it.
struct SheetPicture {
    std::vector<std::uint8_t> jpeg;
    image::Size size;
};

// make(0) .. make(n - 1), on the pool a batch at a time, so jobs others start meanwhile (the
// canvas's decodes) are not kept waiting for the whole sheet. The first failure in list order is
// the result; pictures after it are not made.
util::Result<std::vector<SheetPicture>> make_pictures(
    std::size_t n, jobs::Pool* pool, const std::function<util::Result<SheetPicture>(std::size_t)>& make);

// Writes the sheet to `out` (through "<out minus extension>.pdf.tmp" and a rename) and returns
// the page count. The first picture in the list that cannot be made fails the sheet.
util::Result<std::size_t> save(const std::filesystem::path& images_dir, std::span<const board::Item> items,
                               std::string_view title, std::string_view date, std::uint32_t columns, Paper paper,
                               const std::filesystem::path& out, jobs::Pool* pool = nullptr);

}  // namespace contact
