/*
 * Builds a contact sheet as a PDF in memory and writes it out in one go. save() resolves the
 * paper, has layout() turn it and the column count into cell sizes in points, and renders every
 * picture to JPEG before any PDF object is made, so a failed picture leaves nothing written. Then,
 * page by page, it adds the image objects, gathers the drawing operators for header, pictures and
 * captions, and adds the page itself. PdfWriter notes where each object starts and ends the file
 * with the table of those offsets. The object numbers in save() and the fixed references in the
 * trailer and page dictionaries must agree.
 */
#include "contact/sheet.hpp"

#include "export/shown.hpp"
#include "filters/filters.hpp"
#include "i18n/i18n.hpp"
#include "image/codec.hpp"
#include "jobs/pool.hpp"
#include "util/files.hpp"
#include "util/utf8.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace contact {

// ---- Paper ---------------------------------------------------------------------------------------

PageSize page_size(Paper resolved_paper) {
    // In PDF points, 72 to the inch: Letter is 8.5 x 11 inches, 612 x 792. Auto would come out as
    // A4, so callers resolve it first.
    return resolved_paper == Paper::Letter ? PageSize{612.0f, 792.0f} : PageSize{595.28f, 841.89f};
}

Paper paper_for_locale(std::optional<std::string_view> locale) {
    if (!locale) return Paper::A4;
    // "en_US.UTF-8" is cut to "en_US", raised to "EN_US" and matched by its last three characters,
    // "_US". Without "." or "@", find_first_of gives npos and the whole name is kept.
    std::string name(locale->substr(0, locale->find_first_of(".@")));
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // Short names such as "C" stop here; the subtraction below would wrap around for them.
    if (name.size() < 3) return Paper::A4;
    const std::string_view tail = std::string_view(name).substr(name.size() - 3);
    // Only the hyphen forms count for Mexico and the Philippines.
    for (const char* letter : {"-US", "-CA", "_US", "_CA", "-MX", "-PH"})
        if (tail == letter) return Paper::Letter;
    return Paper::A4;
}

std::optional<std::string> system_locale() {
    for (const char* var : {"LC_ALL", "LC_PAPER", "LANG"})
        if (const char* v = std::getenv(var); v && *v) return std::string(v);
    return std::nullopt;
}

Paper resolved(Paper paper) { return paper == Paper::Auto ? paper_for_locale(system_locale()) : paper; }

std::string label(Paper paper) {
    switch (paper) {
        case Paper::Auto: return i18n::trf("Automatic ({})", resolved(paper) == Paper::Letter ? "Letter" : "A4");
        case Paper::Letter: return std::string(i18n::tr("Letter"));
        // A4 leaves the switch for the return below; its name is the same in every language.
        case Paper::A4: break;
    }
    return "A4";
}

// ---- Text encodings ------------------------------------------------------------------------------

std::string win_ansi(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = util::next_code_point(text, i);
        int b = '?';
        // In these two ranges the WinAnsi byte equals the code point. Control characters, tab and
        // newline included, stay "?".
        if ((c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF)) b = static_cast<int>(c);
        // These characters sit in WinAnsi's 128 to 159 block, away from their code points: "…" is
        // U+2026, three bytes in UTF-8, and becomes the single byte 133. Each character gives
        // exactly one byte, which page_header relies on to count characters.
        switch (c) {
            case 0x20AC: b = 128; break;
            case 0x201A: b = 130; break;
            case 0x201E: b = 132; break;
            case 0x2026: b = 133; break;
            case 0x2018: b = 145; break;
            case 0x2019: b = 146; break;
            case 0x201C: b = 147; break;
            case 0x201D: b = 148; break;
            case 0x2022: b = 149; break;
            case 0x2013: b = 150; break;
            case 0x2014: b = 151; break;
            default: break;
        }
        out.push_back(static_cast<char>(b));
    }
    return out;
}

std::string pdf_literal(std::string_view bytes) {
    std::string out = "(";
    for (char c : bytes) {
        // An unescaped parenthesis or backslash could change where the string ends: a(b) is
        // written as (a\(b\)).
        if (c == '(' || c == ')' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    out.push_back(')');
    return out;
}

std::string pdf_text_string(std::string_view utf8) {
    // Bytes of 0x80 and up fail this test whether char is signed or not, so any non-ASCII
    // character takes the hex form, as do control characters.
    const bool ascii = std::all_of(utf8.begin(), utf8.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
    if (ascii) return pdf_literal(utf8);
    std::string out = "<FEFF";
    char hex[8];
    auto unit = [&](unsigned u) {
        std::snprintf(hex, sizeof hex, "%04X", u);
        out += hex;
    };
    for (std::size_t i = 0; i < utf8.size();) {
        const char32_t c = util::next_code_point(utf8, i);
        // Code points above U+FFFF need two UTF-16 units, ten bits in each. U+1F600 minus 0x10000
        // is 0xF600, which gives D83D and DE00.
        if (c >= 0x10000) {
            const char32_t v = c - 0x10000;
            unit(0xD800 + static_cast<unsigned>(v >> 10));
            unit(0xDC00 + static_cast<unsigned>(v & 0x3FF));
        } else {
            unit(static_cast<unsigned>(c));
        }
    }
    return out + ">";
}

// ---- Geometry ------------------------------------------------------------------------------------

namespace {

// Lengths are in points; density is raster pixels per point, so 2.5 gives 180 pixels to the inch.
constexpr float margin = 36.0f, gutter = 14.0f, header = 30.0f, caption_band = 25.25f, density = 2.5f;

// At least 1, so a raster side is never zero.
std::uint32_t rounded(float v) { return static_cast<std::uint32_t>(std::max(std::round(v), 1.0f)); }

}  // namespace

Layout layout(Paper resolved_paper, std::uint32_t columns) {
    Layout l;
    l.page = page_size(resolved_paper);
    l.columns = std::clamp<std::uint32_t>(columns, 1, 6);
    const float c = static_cast<float>(l.columns);
    // What is left between the margins after the gaps between columns, shared equally. A4 with 3
    // columns: (595.28 - 72 - 28) / 3 = 165.09 wide, with pictures 140.33 high and a row pitch of
    // 179.58.
    l.cell_width = (l.page.width - 2 * margin - (c - 1) * gutter) / c;
    l.picture_height = 0.85f * l.cell_width;
    l.row_pitch = l.picture_height + caption_band + gutter;
    // The last row needs no gutter below it, so one is added back before dividing: 753.89 / 179.58
    // = 4.2 gives 4 rows on that A4 page, 12 pictures. At least one row keeps per_page above zero,
    // as save() divides by it.
    l.rows = static_cast<std::uint32_t>(
        std::max(1.0f, std::floor((l.page.height - 2 * margin - header + gutter) / l.row_pitch)));
    l.per_page = l.rows * l.columns;
    // 4.42 is 8.5 * 0.52: the caption's font size times the average character width that
    // page_header also assumes. A cell 165.09 wide takes 37 characters.
    l.caption_chars = std::max<std::size_t>(static_cast<std::size_t>(std::floor(l.cell_width / 4.42f)), 4);
    l.raster_width = rounded(l.cell_width * density);
    l.raster_height = rounded(l.picture_height * density);
    return l;
}

float Layout::cell_x(std::size_t k) const {
    return margin + static_cast<float>(k % columns) * (cell_width + gutter);
}

float Layout::cell_y(std::size_t k) const {
    // PDF's y axis runs up from the bottom of the page, so later rows subtract more. 66 is margin
    // plus header and has to change with them.
    return page.height - 66.0f - static_cast<float>(k / columns) * row_pitch - picture_height;
}

// ---- Captions ------------------------------------------------------------------------------------

namespace {

// Counts code points, not bytes, so an accented letter counts once.
std::size_t chars(std::string_view s) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); ++n) util::next_code_point(s, i);
    return n;
}

// Cuts only between code points; a shorter string comes back whole.
std::string first_chars(std::string_view s, std::size_t n) {
    std::size_t i = 0;
    for (std::size_t k = 0; k < n && i < s.size(); ++k) util::next_code_point(s, i);
    return std::string(s.substr(0, i));
}

}  // namespace

// Fills lines greedily by words and stops once a word is left over after two full lines. With n =
// 5, "aa bb cc dd ee" makes "aa bb" and "cc dd"; "ee" is left over, so the second becomes "cc d…".
// An empty caption gives no lines.
std::vector<std::string> wrap_caption(std::string_view caption, std::size_t n) {
    std::vector<std::string> lines;
    std::string current;
    bool stopped = false;
    for (std::string_view word : util::split_whitespace(util::trim(caption))) {
        std::string candidate = current.empty() ? std::string(word) : current + " " + std::string(word);
        if (chars(candidate) <= n) {
            current = std::move(candidate);
            continue;
        }
        if (!current.empty()) lines.push_back(std::move(current));
        // current was just moved from, so it must be set again here. A word longer than n gets
        // here too and starts a line of its own.
        current = word;
        if (lines.size() == 2) {
            stopped = true;
            break;
        }
    }
    if (!stopped && !current.empty() && lines.size() < 2) lines.push_back(current);
    const bool cut = stopped || std::any_of(lines.begin(), lines.end(), [&](const auto& l) { return chars(l) > n; });
    if (cut && !lines.empty()) {
        std::string& last = lines.back();
        // Keeps n - 1 characters to leave room for "…"; the n > 0 test keeps the unsigned n - 1
        // from wrapping.
        if (n > 0 && chars(last) > n - 1) last = first_chars(last, n - 1);
        const std::string_view t = util::trim(last);
        // Drops spaces the cut left at the end, so "…" follows a word directly. t is a view into
        // last, so its offset plus its length is the new size; leading text stays.
        last.resize(t.empty() ? 0 : static_cast<std::size_t>(t.data() - last.data()) + t.size());
        last += "…";
    }
    return lines;
}

// ---- The PDF ------------------------------------------------------------------------------------

namespace {

// Fixed notation, since PDF numbers have no exponent form. Trailing zeros and a bare point go:
// 36.0000 becomes "36", and a tiny negative "-0" becomes "0".
std::string num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4f", v);
    std::string s = buf;
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.') s.pop_back();
    return s == "-0" ? "0" : s;
}

// Objects are numbered from 1 in the order they are added; the cross-reference table needs
// each one's byte offset.
class PdfWriter {
public:
    // The second line is a PDF comment of bytes above 127, which marks the file as binary for
    // tools that would otherwise treat it as text.
    PdfWriter() { out_ = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n"; }
    // The caller picks the number, and order is free: save() adds images 7 and up before page 5.
    // Skipped slots hold 0 until their object arrives, so every number up to the highest must be
    // added before finish().
    void object(std::size_t number, std::string_view body) {
        if (offsets_.size() < number) offsets_.resize(number, 0);
        offsets_[number - 1] = out_.size();
        out_ += std::to_string(number) + " 0 obj\n";
        out_ += body;
        out_ += "\nendobj\n";
    }
    // The caller's dict must already hold /Length as the size of data alone; the newline before
    // endstream is not part of it.
    void stream(std::size_t number, std::string dict, std::string_view data) {
        dict += "\nstream\n";
        dict += data;
        dict += "\nendstream";
        object(number, dict);
    }
    // Call it once, last: it moves the buffer out. The table's own offset is taken before anything
    // is appended, because startxref must point at the word "xref".
    std::string finish() {
        const std::size_t xref = out_.size();
        out_ += "xref\n0 " + std::to_string(offsets_.size() + 1) + "\n0000000000 65535 f \n";
        char line[32];
        for (std::size_t off : offsets_) {
            // Each entry must be exactly 20 bytes, space and newline included, because readers
            // find an entry by multiplying its number.
            std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
            out_ += line;
        }
        out_ += "trailer\n<< /Size " + std::to_string(offsets_.size() + 1) + " /Root 1 0 R /Info 4 0 R >>\n";
        out_ += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
        return std::move(out_);
    }

private:
    std::string out_;
    std::vector<std::size_t> offsets_;
};

// The picture as shown, no larger than the raster box, as JPEG.
util::Result<SheetPicture> sheet_picture(const std::filesystem::path& images_dir, const board::Item& item,
                                         const Layout& l) {
    auto shown =
        exports::shown_image_within(images_dir, item, filters::item_filter(item), l.raster_width, l.raster_height);
    if (!shown) return util::error(shown.error());
    // the encoder drops alpha and keeps each pixel's colour as it is
    auto jpeg = image::encode_jpeg(*shown, 88);
    if (!jpeg) return util::error(jpeg.error());
    // The size is that of the encoded raster, not of the file on disk; save() writes it as /Width
    // and /Height, which must match the JPEG.
    return SheetPicture{std::move(jpeg).value(), {shown->width, shown->height}};
}

}  // namespace

util::Result<std::vector<SheetPicture>> make_pictures(
    std::size_t n, jobs::Pool* pool, const std::function<util::Result<SheetPicture>(std::size_t)>& make) {
    // Optional, because slots after a failure can stay empty. Each call writes only its own slot,
    // so the vector needs no lock.
    std::vector<std::optional<util::Result<SheetPicture>>> made(n);
    // n stands for "none failed", as no index reaches it.
    std::atomic<std::size_t> first_failed = n;
    auto one = [&](std::size_t i) {
        // Pictures after a failed one are not made. The pool hands out indices in order, so every
        // one before it still is, and the error is the one a sheet made picture by picture gives.
        if (i > first_failed.load()) return;
        made[i] = make(i);
        if (*made[i]) return;
        std::size_t seen = first_failed.load();
        // Lowers first_failed to i unless a smaller index is already there; a failed exchange
        // reloads seen. If 7 and 4 fail at the same time, 4 is left whichever comes first.
        while (i < seen && !first_failed.compare_exchange_weak(seen, i)) {
        }
    };
    // Sheet pictures are small: a few per worker keep them all busy through a batch.
    const std::size_t batch = pool ? 2 * pool->size() : n;
    jobs::run_batches(pool, n, batch, one, [&](std::size_t, std::size_t) { return first_failed.load() == n; });
    std::vector<SheetPicture> pictures;
    pictures.reserve(n);
    for (auto& picture : made) {
        // Going in list order reaches the first failure before any empty slot, so *picture is
        // never read from an unset optional.
        if (!*picture) return util::error(picture->error());
        pictures.push_back(std::move(*picture).value());
    }
    return pictures;
}

namespace {

// x and y place the start of the baseline. The bytes must already be WinAnsi, the encoding
// declared for the font /F1 refers to.
std::string text_object(float size, float x, float y, std::string_view win_ansi_bytes) {
    return "BT /F1 " + num(size) + " Tf " + num(x) + " " + num(y) + " Td " + pdf_literal(win_ansi_bytes) + " Tj ET\n";
}

std::string page_header(const Layout& l, std::string_view title, std::string_view date, std::size_t page,
                        std::size_t pages) {
    const float W = l.page.width, H = l.page.height;
    std::string c = "0.1 g\n" + text_object(13, 36, H - 49, win_ansi(title));
    const std::string label = win_ansi(i18n::trf("{}  ·  page {} of {}", date, page, pages));
    // The width is estimated at 0.52 of the font size per character, as no font metrics are at
    // hand: 40 characters at size 8 take 166.4 points. This sets where the right-aligned label
    // starts.
    const float width = static_cast<float>(label.size()) * 8.0f * 0.52f;
    c += "0.45 g\n" + text_object(8, W - 36 - width, H - 49, label);
    c += "0.8 G 0.5 w 36 " + num(H - 58) + " m " + num(W - 36) + " " + num(H - 58) + " l S\n";
    return c;
}

std::string place_picture(const Layout& l, std::size_t k, image::Size size, std::size_t image_number) {
    const float x = l.cell_x(k), y = l.cell_y(k);
    const float w = static_cast<float>(size.width), h = static_cast<float>(size.height);
    // The smaller ratio fits the whole picture in the box, enlarging small ones too. In a box of
    // 165.09 x 140.33, a 400 x 200 raster is scaled by 0.4127 to 165.09 x 82.55 and raised 28.89
    // to sit in the middle.
    const float s = std::min(l.cell_width / w, l.picture_height / h);
    const float dw = w * s, dh = h * s;
    // PDF draws an image as a unit square, so the matrix holds the final width and height. q and Q
    // keep that scale from reaching the caption drawn next.
    return "q " + num(dw) + " 0 0 " + num(dh) + " " + num(x + (l.cell_width - dw) / 2) + " " +
           num(y + (l.picture_height - dh) / 2) + " cm /Im" + std::to_string(image_number) + " Do Q\n";
}

std::string place_caption(const Layout& l, std::size_t k, std::string_view caption) {
    const auto lines = wrap_caption(caption, l.caption_chars);
    if (lines.empty()) return {};
    std::string c = "0.2 g\n";
    // Baselines lie 11.625 and 22.25 below the picture box, so both lines fit in caption_band.
    // Wrapping comes before the conversion, while the text is still UTF-8.
    for (std::size_t i = 0; i < lines.size(); ++i)
        c += text_object(8.5f, l.cell_x(k), l.cell_y(k) - 1 - 10.625f * static_cast<float>(i + 1), win_ansi(lines[i]));
    return c;
}

std::filesystem::path tmp_name(const std::filesystem::path& out) {
    std::filesystem::path tmp = out;
    // Only the last extension is replaced, so the temporary file lies in the same folder as the
    // target and the rename stays within one file system.
    tmp.replace_extension("pdf.tmp");
    return tmp;
}

}  // namespace

util::Result<std::size_t> save(const std::filesystem::path& images_dir, std::span<const board::Item> items,
                               std::string_view title, std::string_view date, std::uint32_t columns, Paper paper,
                               const std::filesystem::path& out, jobs::Pool* pool) {
    if (items.empty()) return util::error(std::string(i18n::tr("no pictures to put on it")));
    const Layout l = layout(resolved(paper), columns);
    // Rounds up: 25 pictures at 12 to a page need 3 pages.
    const std::size_t pages = (items.size() + l.per_page - 1) / l.per_page;
    auto pictures =
        make_pictures(items.size(), pool, [&](std::size_t i) { return sheet_picture(images_dir, items[i], l); });
    if (!pictures) return util::error(pictures.error());

    PdfWriter pdf;
    std::vector<std::size_t> page_objects;
    // Numbers 1 to 4 are kept for the catalog, page tree, font and document information, added at
    // the end. Each page then takes p for itself, p + 1 for its content and p + 2 onwards for its
    // images: with 12 pictures the first page uses 5 to 18 and the next starts at 19.
    std::size_t next = 5;
    for (std::size_t page = 0; page < pages; ++page) {
        const std::size_t first = page * l.per_page, count = std::min<std::size_t>(l.per_page, items.size() - first);
        const std::size_t p = next;
        std::string content = page_header(l, title, date, page + 1, pages);
        std::string xobjects;
        for (std::size_t k = 0; k < count; ++k) {
            const auto& [jpeg, size] = (*pictures)[first + k];
            const std::size_t obj = p + 2 + k;
            pdf.stream(obj,
                       "<< /Type /XObject /Subtype /Image /Width " + std::to_string(size.width) + " /Height " +
                           std::to_string(size.height) + " /ColorSpace /DeviceRGB /BitsPerComponent 8" +
                           " /Filter /DCTDecode /Length " + std::to_string(jpeg.size()) + " >>",
                       std::string_view(reinterpret_cast<const char*>(jpeg.data()), jpeg.size()));
            // Image names start again at /Im1 on each page, as they are looked up in that page's
            // own resources.
            xobjects += " /Im" + std::to_string(k + 1) + " " + std::to_string(obj) + " 0 R";
            content += place_picture(l, k, size, k + 1);
            content += place_caption(l, k, items[first + k].caption);
        }
        pdf.object(p, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + num(l.page.width) + " " + num(l.page.height) +
                          "] /Contents " + std::to_string(p + 1) + " 0 R /Resources << /Font << /F1 3 0 R >>" +
                          " /XObject <<" + xobjects + " >> >> >>");
        pdf.stream(p + 1, "<< /Length " + std::to_string(content.size()) + " >>", content);
        page_objects.push_back(p);
        next = p + 2 + count;
    }
    // Kids follow the order of the pages, which is the order a reader shows them in.
    std::string kids;
    for (std::size_t p : page_objects) kids += std::to_string(p) + " 0 R ";
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    pdf.object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    // The title here isn't drawn with the font, so it keeps characters that win_ansi would turn
    // into "?".
    pdf.object(4, "<< /Title " + pdf_text_string(title) + " /Creator (Quillmere) >>");
    if (auto written = util::write_file_then_rename(out, pdf.finish(), tmp_name(out)); !written)
        return util::error(std::string(i18n::tr(written.error())));
    return pages;
}

}  // namespace contact
