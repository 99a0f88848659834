// PDF page import: import_pdf starts one background job per PDF, whose pages are drawn in
// parallel lanes on threads of its own (never on the picture pool); receive_pdf_pages takes the
// finished jobs in and lays each one out as a grid.
#include "app/import/pdfs.hpp"

#include "app/core/view.hpp"
#include "app/core/app.hpp"

#include "i18n/i18n.hpp"
#include "image/codec.hpp"
#include "util/files.hpp"
#include "util/utf8.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <exception>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace app {

namespace fs = std::filesystem;

pdfs::Grid pdfs::grid(std::span<const float> aspects, board::Vec2 centre, float canvas_height, float zoom) {
    Grid g;
    const std::size_t n = aspects.size();
    if (n == 0) return g;
    const float widest = *std::max_element(aspects.begin(), aspects.end());
    // never more columns than pages: a single page sits on the point, not half a cell beside it
    const int cols = std::clamp(int(std::ceil(std::sqrt(1.3 * double(n)))), 1, std::min(max_columns, int(n)));
    const int rows = int((n + std::size_t(cols) - 1) / std::size_t(cols));
    const float h = 0.42f * canvas_height / zoom / std::sqrt(float(rows));
    const float cell = widest * h;
    const float col_gap = 0.06f * h, row_gap = 0.06f * h + 31.4f;
    const float pitch_x = cell + col_gap, pitch_y = h + row_gap;
    g.size = {float(cols) * pitch_x - col_gap, float(rows) * pitch_y - row_gap};
    g.top_left = {centre.x - g.size.x / 2.0f, centre.y - g.size.y / 2.0f};
    for (std::size_t k = 0; k < n; ++k) {
        const float w = aspects[k] * h;
        const float col = float(k % std::size_t(cols)), row = float(k / std::size_t(cols));
        g.pos.push_back({g.top_left.x + col * pitch_x + (cell - w) / 2.0f, g.top_left.y + row * pitch_y});
        g.sizes.push_back({w, h});
    }
    return g;
}

namespace {

// Pages drawn at once by one job. Text pages gained nothing from more: poppler serialises part
// of their drawing, and 4 or 8 lanes measured slower than one.
constexpr std::size_t max_lanes = 2;

// Calls fn(0) .. fn(n - 1), each on a thread of its own but the first, which runs here. The
// first exception is rethrown once every call has ended.
void on_own_threads(std::size_t n, const std::function<void(std::size_t)>& fn) {
    std::vector<std::exception_ptr> errors(n);
    const auto call = [&](std::size_t i) {
        try {
            fn(i);
        } catch (...) {
            errors[i] = std::current_exception();
        }
    };
    {
        std::vector<std::jthread> others;
        for (std::size_t i = 1; i < n; ++i) others.emplace_back(call, i);
        call(0);
    }
    for (const auto& e : errors)
        if (e) std::rethrow_exception(e);
}

// The bytes of the PDF, refused by their size before any is read; none when a stop came first.
util::Result<std::optional<std::string>> read_pdf(const fs::path& path, const std::function<bool()>& stopped) {
    int err = 0;
    auto bytes = util::read_file_within(path, pdfs::max_bytes, stopped, &err);
    if (err == ECANCELED) return std::optional<std::string>();
    if (err == EFBIG) return util::error(std::string(i18n::tr("it's too big")));
    if (!bytes) return util::error(bytes.error());
    return std::optional<std::string>(std::move(*bytes));
}

pdfs::PdfPages render_job(std::uint64_t generation, board::Vec2 point, const fs::path& path, const pdfs::Render& render,
                          const std::function<bool()>& stopped) {
    pdfs::PdfPages m{generation, point, path, util::error("")};
    try {
        auto bytes = read_pdf(path, stopped);
        if (!bytes || !*bytes) {
            m.result = bytes ? util::Result<pdf::Pages>(pdf::Pages{}) : util::error(bytes.error());
            return m;
        }
        const std::string& b = **bytes;
        m.result = render({reinterpret_cast<const std::uint8_t*>(b.data()), b.size()}, on_own_threads, max_lanes, stopped);
    } catch (const std::exception& e) {
        // the one message is sent whatever happened, so the pending count comes down
        m.result = util::error(e.what());
    }
    return m;
}

// The pages to store, as pictures without a source file.
std::vector<PictureEntry> page_entries(std::vector<std::vector<std::uint8_t>> jpegs) {
    std::vector<PictureEntry> out;
    for (auto& jpeg : jpegs) out.push_back({std::move(jpeg), std::nullopt});
    return out;
}

}  // namespace

void QuillmereApp::import_pdf(const fs::path& path, board::Vec2 corner, board::Vec2 point) {
    if (refuses_pictures()) return;
    auto sender = imports.pdfs.results.sender();
    const std::uint64_t generation = session.generation;
    imports.pdfs.pending.started(generation);
    toast_tr("Opening the PDF…");
    const board::Vec2 p = view::to_board(session.board.view, corner, point);
    background.start([sender, generation, p, path, render = imports.pdfs.render,
                      left = imports.pdfs.stop](const jobs::Stop& stop) {
        sender.send(render_job(generation, p, path, render, [&] { return stop.requested() || left->requested(); }));
    });
}

// Glides the view out so the whole grid shows, never zooming in.
static void show_grid(QuillmereApp& app, const Rect& c, board::Vec2 top_left, board::Vec2 size) {
    const board::View& v = app.session.board.view;
    const float zoom = view::zoom(v);
    const board::Vec2 off = view::offset(v);
    const board::Vec2 seen0{-off.x / zoom, -off.y / zoom};
    const board::Vec2 seen1{(c.width() - off.x) / zoom, (c.height() - off.y) / zoom};
    if (top_left.x >= seen0.x && top_left.y >= seen0.y && top_left.x + size.x <= seen1.x && top_left.y + size.y <= seen1.y)
        return;
    const float z = 0.9f * std::min({c.width() / std::max(size.x, 1.0f), c.height() / std::max(size.y, 1.0f), zoom});
    const board::Vec2 mid{top_left.x + size.x / 2.0f, top_left.y + size.y / 2.0f};
    app.fly_view(board::View{{c.width() / 2.0f - mid.x * z, c.height() / 2.0f - mid.y * z}, z});
}

static void lay_out_pages(QuillmereApp& app, const Rect& c, board::Vec2 point, const std::string& name, int total,
                          std::vector<importing::Stored> stored) {
    // a page that could not be stored is left out
    std::erase_if(stored, [](const auto& p) { return p.outcome != importing::Stored::Outcome::Stored; });
    if (stored.empty()) return;
    std::vector<float> aspects;
    for (const auto& page : stored)
        aspects.push_back(float(page.size.width) / float(std::max<std::uint32_t>(page.size.height, 1)));
    const float zoom = view::zoom(app.session.board.view);
    const pdfs::Grid g = pdfs::grid(aspects, point, c.height(), zoom);
    app.checkpoint();
    app.session.selection.clear();
    for (std::size_t k = 0; k < stored.size(); ++k) {
        board::Item item;
        item.id = app.session.board.next_id++;
        item.file = std::move(stored[k].name);
        item.pos = g.pos[k];
        item.size = g.sizes[k];
        item.kind = board::Kind::Image{};
        item.caption = name + " · " + std::to_string(k + 1);  // not translated
        app.session.selection.insert(item.id);
        app.session.board.items.push_back(std::move(item));
    }
    app.mark_dirty();
    show_grid(app, c, g.top_left, g.size);

    const std::size_t n = stored.size();
    if (std::size_t(total) > n)
        app.toast(i18n::trf("Added the first {} of {} pages from {}", n, total, name));
    else
        app.toast(i18n::trf("Added {} pages from {}", n, name));
}

static void take_pdf_pages(QuillmereApp& app, const Rect& c, pdfs::PdfPages m) {
    const board::Vec2 corner{c.x0, c.y0};
    const std::string name = util::path_text(m.path.filename());
    if (!m.result || m.result->jpegs.empty()) {
        // the PDF is kept on the board as a card, where its pages would have gone (also when
        // the board was left before its first page was drawn)
        app.add_file_cards({m.path}, corner, view::to_screen(app.session.board.view, corner, m.point));
        if (!m.result) app.toast(i18n::trf("Couldn't show the PDF's pages: {}", m.result.error()));
        return;
    }
    // stored on the pool; the grid is laid out once they all are
    const int total = m.result->total;
    app.store_all(page_entries(std::move(m.result->jpegs)),
              [&app, c, point = m.point, name, total](std::vector<importing::Stored> pages) {
                  lay_out_pages(app, c, point, name, total, std::move(pages));
              });
}

void QuillmereApp::receive_pdf_pages(const Rect& canvas_rect, Effects& fx) {
    if (imports.pdfs.pending.total() > 0) fx.repaint_in(pdfs::repaint);
    imports.pdfs.results.drain([&](pdfs::PdfPages m) {
        imports.pdfs.pending.answered(m.generation);
        if (!jobs::is_current(m.generation, session.generation)) return;
        take_pdf_pages(*this, canvas_rect, std::move(m));
    });
}

}  // namespace app
