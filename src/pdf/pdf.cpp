#include "pdf/pdf.hpp"

#include "i18n/i18n.hpp"
#include "image/codec.hpp"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace pdf {

namespace {

// Poppler reports trouble through one process-wide callback. The last message of each thread
// is kept to explain a page that fails; nothing is printed.
thread_local std::string last_message;

void keep_message(const std::string& message, void*) { last_message = message; }

void route_messages() {
    static std::once_flag once;
    std::call_once(once, [] { poppler::set_debug_error_function(keep_message, nullptr); });
}

using Document = std::unique_ptr<poppler::document>;

// The bytes are not copied: they must outlive the document.
Document open(std::span<const std::uint8_t> bytes) {
    return Document(poppler::document::load_from_raw_data(reinterpret_cast<const char*>(bytes.data()),
                                                          int(bytes.size()), std::string(), std::string()));
}

// Poppler's 32-bit pixels (0xAARRGGBB in native order) as RGBA bytes on white.
image::Image to_rgb(const poppler::image& raster) {
    image::Image out(std::uint32_t(raster.width()), std::uint32_t(raster.height()));
    const char* data = raster.const_data();
    for (std::uint32_t y = 0; y < out.height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * raster.bytes_per_row());
        for (std::uint32_t x = 0; x < out.width; ++x) {
            const std::uint32_t v = row[x];
            std::uint8_t* p = out.px(x, y);
            p[0] = std::uint8_t(v >> 16);
            p[1] = std::uint8_t(v >> 8);
            p[2] = std::uint8_t(v);
            p[3] = 255;
        }
    }
    return out;
}

util::Result<std::vector<std::uint8_t>> render_one(const poppler::document& doc, int index) {
    last_message.clear();
    const std::unique_ptr<poppler::page> page(doc.create_page(index));
    const auto failed = [&] {
        return util::error(last_message.empty() ? "page " + std::to_string(index + 1) + " couldn't be drawn"
                                                : last_message);
    };
    if (!page) return failed();
    const poppler::rectf box = page->page_rect();
    const double dpi = 72.0 * page_scale(box.width(), box.height());
    poppler::page_renderer renderer;
    renderer.set_render_hints(poppler::page_renderer::antialiasing | poppler::page_renderer::text_antialiasing |
                              poppler::page_renderer::text_hinting);
    renderer.set_paper_color(0xffffffff);
    renderer.set_image_format(poppler::image::format_argb32);
    const poppler::image raster = renderer.render_page(page.get(), dpi, dpi);
    if (!raster.is_valid() || raster.width() <= 0 || raster.height() <= 0) return failed();
    return image::encode_jpeg(to_rgb(raster), jpeg_quality);
}

// An empty 8-point page.
constexpr std::string_view blank_page =
    "%PDF-1.4\n"
    "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
    "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
    "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 8 8] >>\nendobj\n"
    "xref\n0 4\n0000000000 65535 f \n0000000009 00000 n \n0000000058 00000 n \n0000000115 00000 n \n"
    "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n182\n%%EOF\n";

// Poppler makes its shared colour profiles when the process draws its first page, without a
// lock: two threads drawing their first pages at once both make them, and one frees the
// other's. A blank page drawn alone, before any other, makes them once for the whole process.
void make_shared_profiles() {
    static std::once_flag once;
    std::call_once(once, [] {
        const auto* data = reinterpret_cast<const std::uint8_t*>(blank_page.data());
        if (const Document doc = open({data, blank_page.size()})) (void)render_one(*doc, 0);
    });
}

}  // namespace

double page_scale(double w, double h) {
    constexpr double tiny = 1.0 / 4096.0;
    constexpr double a4_height = 841.89;
    const bool degenerate = !(w > tiny) || !(h > tiny);
    const double longer = degenerate ? a4_height : std::max({w, h, 1.0});
    return std::min(longer_side / longer, max_scale);
}

util::Result<Pages> render_pages(std::span<const std::uint8_t> bytes, const ForEach& for_each, std::size_t lanes,
                                 const std::function<bool()>& stopped) {
    route_messages();
    make_shared_profiles();
    if (bytes.empty() || bytes.size() > std::size_t(INT_MAX)) return util::error(i18n::tr("it couldn't be read"));
    const Document doc = open(bytes);
    if (!doc) return util::error(i18n::tr("it couldn't be read"));
    if (doc->is_locked()) return util::error(i18n::tr("it's password-protected"));
    const int total = doc->pages();
    if (total <= 0) return util::error(i18n::tr("it has no pages"));

    const int n = std::min(total, max_pages);
    lanes = std::clamp<std::size_t>(lanes, 1, std::size_t(n));
    if (!for_each) lanes = 1;
    using Page = util::Result<std::vector<std::uint8_t>>;
    std::vector<std::optional<Page>> done(static_cast<std::size_t>(n));

    // Lane l draws pages l, l + lanes, ... with a document of its own: one poppler document is
    // not drawn from two threads at once.
    const auto lane = [&](std::size_t l) {
        Document own;
        const poppler::document* d = doc.get();
        if (lanes > 1) {
            own = open(bytes);
            d = own.get();
        }
        for (std::size_t k = l; k < std::size_t(n); k += lanes) {
            if (stopped && stopped()) return;
            done[k] = d ? render_one(*d, int(k)) : Page(util::error(i18n::tr("it couldn't be read")));
            if (!*done[k]) return;  // the whole job fails anyway
        }
    };
    if (lanes > 1)
        for_each(lanes, lane);
    else
        lane(0);

    Pages out;
    out.total = total;
    for (auto& page : done) {
        // A lane ends at its first failure, so a page missing without an error before it in
        // order was never begun for the stop: the pages before it are kept, none after it.
        if (!page) break;
        if (!*page) return util::error(page->error());
        out.jpegs.push_back(std::move(page->value()));
    }
    return out;
}

}  // namespace pdf
