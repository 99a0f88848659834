#include "json/writer.hpp"

#include "util/pages.hpp"

#include <array>
#include <charconv>
#include <cmath>

namespace json {

namespace {

// 0: copy as is; otherwise the character after the backslash ('u' for \u00XX).
constexpr std::array<char, 256> kEscape = [] {
    std::array<char, 256> t{};
    for (int c = 0; c < 0x20; ++c) t[static_cast<std::size_t>(c)] = 'u';
    t['"'] = '"';
    t['\\'] = '\\';
    t['\b'] = 'b';
    t['\f'] = 'f';
    t['\n'] = 'n';
    t['\r'] = 'r';
    t['\t'] = 't';
    return t;
}();

// Whether any of the eight bytes needs escaping: a control character, quote or reverse solidus.
bool any_escaped(std::uint64_t v) {
    constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    const auto zero_in = [](std::uint64_t x) { return (x - ones) & ~x & highs; };
    const std::uint64_t below_space = (v - ones * 0x20) & ~v & highs;
    return (below_space | zero_in(v ^ (ones * '"')) | zero_in(v ^ (ones * '\\'))) != 0;
}

template <class Sink>
void quote_into(Sink&& put, std::string_view s) {
    static const char hex[] = "0123456789abcdef";
    put(std::string_view("\"", 1));
    std::size_t run = 0;
    for (std::size_t k = 0; k < s.size(); ++k) {
        // long notes are mostly plain text: skip it eight bytes at a time
        while (k + 8 <= s.size()) {
            std::uint64_t v;
            std::memcpy(&v, s.data() + k, 8);
            if (any_escaped(v)) break;
            k += 8;
        }
        if (k == s.size()) break;
        const char e = kEscape[static_cast<unsigned char>(s[k])];
        if (e == 0) continue;
        put(s.substr(run, k - run));
        run = k + 1;
        if (e == 'u') {
            const auto c = static_cast<unsigned char>(s[k]);
            const char u[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
            put(std::string_view(u, 6));
        } else {
            const char two[2] = {'\\', e};
            put(std::string_view(two, 2));
        }
    }
    put(s.substr(run));
    put(std::string_view("\"", 1));
}

}  // namespace

void append_quoted(std::string& out, std::string_view s) {
    quote_into([&](std::string_view piece) { out.append(piece); }, s);
}

void Writer::string(std::string_view s) {
    separate();
    quote_into([&](std::string_view piece) { put(piece); }, s);
}

void Writer::grow(std::size_t n) { grow_to(std::max(buf_.size() * 2, len_ + n + 4096)); }

// A big board's document is hundreds of megabytes: in 4 KB pages, the faults that zero the new
// buffer cost more than writing the whole document into it.
void Writer::grow_to(std::size_t size) {
    buf_.reserve(size);
    util::advise_huge_pages(buf_.data() + buf_.size(), buf_.capacity() - buf_.size());
    buf_.resize(size);
}

void Writer::unsigned_int(std::uint64_t v) {
    separate();
    char* p = room(24);
    len_ = static_cast<std::size_t>(std::to_chars(p, p + 24, v).ptr - buf_.data());
}

void Writer::signed_int(std::int64_t v) {
    separate();
    char* p = room(24);
    len_ = static_cast<std::size_t>(std::to_chars(p, p + 24, v).ptr - buf_.data());
}

void Writer::f32(float v) {
    separate();
    char* p = room(48);
    // Whole numbers are common (sizes, crops of 0 and 1): digits and ".0".
    if (v == std::trunc(v) && std::fabs(v) < 1e7f && !(v == 0.0f && std::signbit(v))) {
        char* end = std::to_chars(p, p + 24, static_cast<std::int64_t>(v)).ptr;
        end[0] = '.';
        end[1] = '0';
        len_ = static_cast<std::size_t>(end + 2 - buf_.data());
        return;
    }
    // The standard library's shortest form is the one we want whenever it is plain decimals.
    char* end = std::to_chars(p, p + 48, v).ptr;
    bool has_point = false, has_exp = false;
    for (const char* q = p; q < end; ++q) {
        has_point |= *q == '.';
        has_exp |= *q == 'e';
    }
    if (has_point && !has_exp) {
        len_ = static_cast<std::size_t>(end - buf_.data());
        return;
    }
    std::string s;
    append_f32(s, v);
    std::memcpy(p, s.data(), s.size());
    len_ += s.size();
}

}  // namespace json
