/*
 * Decodes, checks, repairs, re-cases and splits UTF-8 text. The strict decoder at the top decides
 * what is valid; next_code_point wraps it, turning a failure into U+FFFD while still advancing, so
 * the loops built on it end on broken input too. The case functions handle ASCII by arithmetic and
 * ask a private locale about other letters. trim and split_whitespace return views into the
 * caller's text, which must outlive them.
 */
#include "util/utf8.hpp"

#include <cstdint>
#include <cstring>

#include <locale.h>
#include <wctype.h>

namespace util {

// Decodes the sequence at s[i]; returns its length, or 0 when it is not valid UTF-8.
static std::size_t decode(std::string_view s, std::size_t i, char32_t& out) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const std::size_t avail = s.size() - i;
    const unsigned char c = b(0);
    if (c < 0x80) {
        out = c;
        return 1;
    }
    std::size_t n;
    // These bound the second byte alone. E0 and F0 raise the lower bound to refuse overlong forms,
    // ED lowers the upper one to refuse surrogates, and F4 does so to stop at U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;
    char32_t cp;
    // C0 and C1 could only begin overlong forms of ASCII, so two-byte leads start at C2.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        cp = c & 0x0F;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        cp = c & 0x07;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (avail < 2 || b(1) < lo || b(1) > hi) return 0;
    // Each further byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    cp = (cp << 6) | (b(1) & 0x3F);
    for (std::size_t k = 2; k < n; ++k) {
        // The length test comes first, so a sequence cut off by the end of s is refused without
        // reading past it.
        if (k >= avail || b(k) < 0x80 || b(k) > 0xBF) return 0;
        cp = (cp << 6) | (b(k) & 0x3F);
    }
    out = cp;
    return n;
}

std::size_t sequence_length(std::string_view s, std::size_t i) {
    char32_t c;
    return i < s.size() ? decode(s, i, c) : 0;
}

bool valid_utf8(std::string_view s) {
    std::size_t i = 0;
    char32_t c;
    while (i < s.size()) {
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            // ASCII runs eight bytes at a time: a board's text is mostly ASCII
            std::uint64_t v;
            while (i + 8 <= s.size() && (std::memcpy(&v, s.data() + i, 8), (v & 0x8080808080808080ull) == 0)) i += 8;
            continue;
        }
        std::size_t n = decode(s, i, c);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

char32_t next_code_point(std::string_view s, std::size_t& i) {
    char32_t c = 0xFFFD;
    std::size_t n = decode(s, i, c);
    if (n == 0) {
        // Skip the lead byte and the continuation bytes that belong to the same broken sequence.
        ++i;
        return 0xFFFD;
    }
    i += n;
    return c;
}

// Takes the shortest form that holds c: U+00E9 needs two bytes, 0xC0 | 3 and 0x80 | 0x29, giving
// C3 A9.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string lossy_utf8(std::string_view s) {
    if (valid_utf8(s)) return std::string(s);
    std::string out;
    // U+FFFD takes three bytes and may replace a single one, so the result can outgrow the input;
    // the 8 spares a few such repairs a reallocation.
    out.reserve(s.size() + 8);
    std::size_t i = 0;
    while (i < s.size()) append_utf8(out, next_code_point(s, i));
    return out;
}

std::string path_text(const std::filesystem::path& p) { return lossy_utf8(p.native()); }

bool is_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// The C.UTF-8 locale carries the Unicode simple case mappings; it is opened once and never
// installed as the process locale, so nothing else changes behaviour.
static locale_t unicode_locale() {
    // newlocale gives a null locale when the system lacks C.UTF-8, so users test for it before
    // calling the _l functions.
    static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    return loc;
}

static bool is_cased_letter(char32_t c, locale_t loc) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return loc && (iswupper_l(static_cast<wint_t>(c), loc) || iswlower_l(static_cast<wint_t>(c), loc));
}

// Only s is folded, so an upper-case letter in prefix can never match.
bool starts_with_nocase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

std::string to_lower(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    const locale_t loc = unicode_locale();
    std::size_t i = 0;
    // The source code point before the current one, 0 at the start; only the sigma rule reads it.
    char32_t prev = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            out.push_back(b >= 'A' && b <= 'Z' ? static_cast<char>(b + 32) : static_cast<char>(b));
            prev = b;
            ++i;
            continue;
        }
        char32_t c = next_code_point(s, i);
        char32_t lower = c;
        if (c == 0x130) {
            // Capital I with dot lowers to i followed by a combining dot above.
            out.push_back('i');
            append_utf8(out, 0x307);
            prev = c;
            continue;
        }
        if (c == 0x3A3) {
            // Capital sigma at the end of a word takes the final form.
            std::size_t j = i;
            // Looks ahead through the copy j, so i stays put and the next letter is still
            // converted in its own turn.
            char32_t next = j < s.size() ? next_code_point(s, j) : 0;
            // In "ΟΣ" the sigma follows a letter and nothing comes after, so it becomes ς; in "ΣΟ"
            // or standing alone it becomes σ.
            const bool final_form = is_cased_letter(prev, loc) && !(next && is_cased_letter(next, loc));
            lower = final_form ? 0x3C2 : 0x3C3;
        } else if (loc) {
            lower = static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), loc));
        }
        append_utf8(out, lower);
        prev = c;
    }
    return out;
}

std::string to_upper(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    const locale_t loc = unicode_locale();
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            out.push_back(b >= 'a' && b <= 'z' ? static_cast<char>(b - 32) : static_cast<char>(b));
            ++i;
            continue;
        }
        const char32_t c = next_code_point(s, i);
        if (c == 0xDF) {
            out += "SS";  // sharp s has no single upper-case letter
            continue;
        }
        // Without the locale the code point is written back unchanged.
        append_utf8(out, loc ? static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), loc)) : c);
    }
    return out;
}

std::string_view trim(std::string_view s) {
    std::size_t i = 0, first = std::string_view::npos, end = 0;
    while (i < s.size()) {
        const std::size_t at = i;
        if (!is_space(next_code_point(s, i))) {
            if (first == std::string_view::npos) first = at;
            // end moves past each code point that is not white space, so inner spaces survive: " a
            // b " gives first 1 and end 4, hence "a b".
            end = i;
        }
    }
    return first == std::string_view::npos ? std::string_view() : s.substr(first, end - first);
}

std::vector<std::string_view> split_whitespace(std::string_view s) {
    std::vector<std::string_view> pieces;
    std::size_t i = 0, start = 0;
    bool in_piece = false;
    while (i < s.size()) {
        const std::size_t at = i;
        const char32_t c = next_code_point(s, i);
        if (is_space(c)) {
            // The piece stops at `at`, where the space begins, since i is already past it and a
            // space may be several bytes long.
            if (in_piece) pieces.push_back(s.substr(start, at - start));
            in_piece = false;
        } else if (!in_piece) {
            in_piece = true;
            start = at;
        }
    }
    // Text that does not end in white space leaves its last piece open.
    if (in_piece) pieces.push_back(s.substr(start));
    return pieces;
}

}  // namespace util
