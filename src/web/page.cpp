// Page reading: pure text functions over a downloaded page.
#include "web/web.hpp"

#include "util/utf8.hpp"

#include <array>
#include <vector>

namespace web {

namespace {

// Counted in code points, not bytes.
constexpr std::size_t title_limit = 120;

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Changes ASCII letters only and keeps the length, so an offset found in the copy is valid in the
// original. attr() and title_element() search the copy and cut from the original that way.
std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = lower(c);
    return out;
}

bool equals_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// The code point that ends at byte `end` (exclusive), decoded from its start.
char32_t code_point_before(std::string_view s, std::size_t end) {
    // Steps back over continuation bytes, to four bytes at most, the longest UTF-8 sequence. `end`
    // must be at least 1, which attr() checks before it calls.
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    std::size_t i = start;
    const char32_t c = util::next_code_point(s, i);
    // When decoding doesn't stop exactly at `end`, the bytes are malformed and the replacement
    // character stands for them.
    return i == end ? c : U'\uFFFD';
}

// Skips white space from byte i on; returns the first byte that is not.
std::size_t skip_space(std::string_view s, std::size_t i) {
    while (i < s.size()) {
        // Decodes on a copy of the index, so i stays at the start of the first character that is
        // not white space.
        std::size_t j = i;
        if (!util::is_space(util::next_code_point(s, j))) break;
        i = j;
    }
    return i;
}

// One pass from left to right that never looks again at text it has put in: replacing "&amp;" in
// "&amp;amp;" gives "&amp;". `from` must not be empty, or the search would hit the same place for
// ever.
void replace_all(std::string& s, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(s.size());
    std::size_t pos = 0;
    for (;;) {
        const std::size_t hit = s.find(from, pos);
        if (hit == std::string::npos) break;
        out.append(s, pos, hit - pos);
        out.append(to);
        pos = hit + from.size();
    }
    out.append(s, pos);
    s = std::move(out);
}

// The tag texts of the page: what follows each '<' up to the next one (and what precedes the first).
std::vector<std::string_view> tag_texts(std::string_view page) {
    // The entries are views into the page, which must outlive them. "a<b>c<d" gives "a", "b>c" and
    // "d".
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t next = page.find('<', start);
        out.push_back(page.substr(start, next == std::string_view::npos ? std::string_view::npos : next - start));
        if (next == std::string_view::npos) break;
        start = next + 1;
    }
    return out;
}

// Without a '>' the whole text is kept, since find() then gives npos.
std::string_view attribute_part(std::string_view tag) { return tag.substr(0, tag.find('>')); }

// A rough filter by the first four letters; the attribute checks in page_image() decide which tags
// count.
bool is_meta_or_link(std::string_view tag) {
    return tag.size() >= 4 && (equals_nocase(tag.substr(0, 4), "meta") || equals_nocase(tag.substr(0, 4), "link"));
}

std::string first_code_points(std::string_view s, std::size_t n) {
    std::size_t i = 0;
    for (std::size_t k = 0; k < n && i < s.size(); ++k) util::next_code_point(s, i);
    return std::string(s.substr(0, i));
}

// unescape() has turned "&amp;" into "&" before the other entities are replaced, so "&amp;lt;"
// ends as "<". Splitting and joining then makes each run of white space, line breaks included, one
// space; a title with nothing left is none.
std::optional<std::string> clean_title(std::string_view raw) {
    std::string t = unescape(raw);
    replace_all(t, "&#39;", "'");
    replace_all(t, "&#x27;", "'");
    replace_all(t, "&lt;", "<");
    replace_all(t, "&gt;", ">");
    std::string joined;
    for (std::string_view piece : util::split_whitespace(t)) {
        if (!joined.empty()) joined.push_back(' ');
        joined.append(piece);
    }
    if (joined.empty()) return std::nullopt;
    return first_code_points(joined, title_limit);
}

// The content of the first meta tag naming og:title; none also when that tag has no content.
std::optional<std::string> meta_title(std::string_view page) {
    for (std::string_view tag : tag_texts(page)) {
        if (tag.size() < 4 || !equals_nocase(tag.substr(0, 4), "meta")) continue;
        const std::string_view part = attribute_part(tag);
        auto key = attr(part, "property");
        const bool hit = (key && equals_nocase(*key, "og:title")) ||
                         [&] {
                             auto name = attr(part, "name");
                             return name && equals_nocase(*name, "og:title");
                         }();
        if (!hit) continue;
        return attr(part, "content");
    }
    return std::nullopt;
}

// Looks for the end of the opening tag separately because it may carry attributes: <TITLE
// lang="en">Hi</TITLE> gives "Hi". An element that is never closed gives none.
std::optional<std::string> title_element(std::string_view page) {
    const std::string low = ascii_lower(page);
    const std::size_t open = low.find("<title");
    if (open == std::string::npos) return std::nullopt;
    const std::size_t gt = low.find('>', open);
    if (gt == std::string::npos) return std::nullopt;
    const std::size_t close = low.find("</title", gt + 1);
    if (close == std::string::npos) return std::nullopt;
    return std::string(page.substr(gt + 1, close - gt - 1));
}

// A tag whose attribute `select` equals `value`, ignoring ASCII case, offers its attribute `take`
// as the picture link.
struct PictureRule {
    std::string_view select, value, take;
};

// The order is the priority: page_image() tries a rule on the whole page before it goes to the
// next.
constexpr std::array<PictureRule, 7> picture_rules = {{
    {"property", "og:image:secure_url", "content"},
    {"property", "og:image", "content"},
    {"name", "og:image", "content"},
    {"name", "twitter:image", "content"},
    {"property", "twitter:image", "content"},
    {"name", "twitter:image:src", "content"},
    {"rel", "image_src", "href"},
}};

}  // namespace

// Tries each place where the name occurs until one reads as an attribute: at the start of the tag
// or after white space, and followed by '='. In `meta data-content="x" content="y"` the first
// "content" follows a '-', so the answer is "y".
std::optional<std::string> attr(std::string_view tag, std::string_view name) {
    if (name.empty()) return std::nullopt;
    const std::string low = ascii_lower(tag);
    for (std::size_t from = 0;;) {
        const std::size_t at = low.find(name, from);
        if (at == std::string::npos) return std::nullopt;
        // Set before the checks, so each `continue` below resumes just past this hit.
        from = at + 1;
        if (at > 0 && !util::is_space(code_point_before(tag, at))) continue;
        std::size_t i = skip_space(tag, at + name.size());
        if (i >= tag.size() || tag[i] != '=') continue;
        i = skip_space(tag, i + 1);
        if (i < tag.size() && (tag[i] == '"' || tag[i] == '\'')) {
            // Only the same kind of quote closes the value, so "it's" in double quotes stays
            // whole. Without a closing quote the value runs to the end of the tag text.
            const std::size_t end = tag.find(tag[i], i + 1);
            return std::string(tag.substr(i + 1, end == std::string_view::npos ? std::string_view::npos : end - i - 1));
        }
        std::size_t end = i;
        while (end < tag.size()) {
            std::size_t j = end;
            if (util::is_space(util::next_code_point(tag, j))) break;
            end = j;
        }
        std::string value(tag.substr(i, end - i));
        // An unquoted value may have the slash of a self-closing tag stuck to it: `href=a.png/`
        // gives "a.png". A value that is just "/" is kept.
        if (value.size() >= 2)
            while (!value.empty() && value.back() == '/') value.pop_back();
        return value;
    }
}

std::string unescape(std::string_view text) {
    std::string s(util::trim(text));
    // Comes first, so an entity that was itself escaped is decoded by the lines below:
    // "&amp;quot;" ends as a quote mark.
    replace_all(s, "&amp;", "&");
    replace_all(s, "&#38;", "&");
    replace_all(s, "&quot;", "\"");
    replace_all(s, "&#x2F;", "/");
    replace_all(s, "&#47;", "/");
    return s;
}

std::optional<std::string> html_title(std::string_view page) {
    // <title> is read only when meta_title() gives none; an og:title with blank content makes the
    // result none.
    if (auto raw = meta_title(page)) return clean_title(*raw);
    auto raw = title_element(page);
    if (!raw) return std::nullopt;
    return clean_title(*raw);
}

std::optional<std::string> page_image(std::string_view page) {
    std::vector<std::string_view> tags;
    for (std::string_view tag : tag_texts(page))
        if (is_meta_or_link(tag)) tags.push_back(attribute_part(tag));
    // Rules outside, tags inside: an og:image late in the page beats a twitter:image before it. A
    // tag with a missing or empty link doesn't end the search.
    for (const PictureRule& rule : picture_rules) {
        for (std::string_view tag : tags) {
            auto sel = attr(tag, rule.select);
            if (!sel || !equals_nocase(*sel, rule.value)) continue;
            auto value = attr(tag, rule.take);
            if (!value) continue;
            std::string link = unescape(*value);
            if (!link.empty()) return link;
        }
    }
    return std::nullopt;
}

std::string resolve(std::string_view page, std::string_view link) {
    if (link.find("://") != std::string_view::npos) return std::string(link);
    const std::size_t sep = page.find("://");
    const std::string_view scheme = page.substr(0, sep);
    // Must come before the test for a single '/', which such a link would also pass.
    if (link.starts_with("//")) return std::string(scheme) + "://" + std::string(link.substr(2));
    const std::size_t host_start = sep == std::string_view::npos ? 0 : sep + 3;
    const std::size_t slash = page.find('/', host_start);
    const std::string_view origin = page.substr(0, slash);
    if (link.starts_with('/')) return std::string(origin) + std::string(link);
    std::string_view path = slash == std::string_view::npos ? std::string_view() : page.substr(slash);
    // The query and fragment go first, so a '/' inside them isn't taken for the end of the
    // directory.
    path = path.substr(0, path.find_first_of("?#"));
    const std::size_t last = path.rfind('/');
    const std::string_view dir = last == std::string_view::npos ? std::string_view("/") : path.substr(0, last + 1);
    return std::string(origin) + std::string(dir) + std::string(link);
}

}  // namespace web
