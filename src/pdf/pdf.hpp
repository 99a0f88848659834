// pdf: the pages of a PDF as JPEG pictures. The only code that talks to poppler. Pure: no
// application state, no files; safe to call from several threads at once (each call and each
// lane of one call opens its own poppler document over the same bytes).
// Poppler's own messages never reach standard error: they go through its error callback.
#pragma once

#include "util/result.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace pdf {

inline constexpr int max_pages = 40;       // only the first pages are drawn
inline constexpr double longer_side = 1800.0;  // pixels of a page's longer side
inline constexpr double max_scale = 4.0;   // a small page is never enlarged more than this
inline constexpr int jpeg_quality = 90;

struct Pages {
    std::vector<std::vector<std::uint8_t>> jpegs;  // the first pages, in order
    int total = 0;                                 // pages in the document (may exceed max_pages)
};

// Calls fn(0) .. fn(n - 1), in any order and possibly on several threads, and returns when all
// have finished. Left empty, the calls run one after another on the calling thread.
using ForEach = std::function<void(std::size_t n, const std::function<void(std::size_t)>& fn)>;

// Pixels per point for a page of w x h points: its longer side becomes about 1800 pixels, and
// a degenerate page (a side of at most 1/4096 point) is drawn as if it were A4.
double page_scale(double w, double h);

// The first pages drawn on opaque white and encoded as JPEG (quality 90). Errors: the
// translated "it's password-protected", "it couldn't be read" or "it has no pages", or the
// library's text when a page cannot be drawn or encoded (no pages are returned then).
// `lanes` pages are drawn at once through `for_each`. Once `stopped` says so, no further page is
// begun, and the result holds the first pages drawn before it, in order (none when it came
// before the first page).
util::Result<Pages> render_pages(std::span<const std::uint8_t> bytes, const ForEach& for_each = {},
                                 std::size_t lanes = 1, const std::function<bool()>& stopped = {});

}  // namespace pdf
