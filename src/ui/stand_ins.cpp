#include "ui/stand_ins.hpp"

#include "util/utf8.hpp"

#include <deque>
#include <unordered_map>
#include <vector>

namespace ui::stand_ins {

namespace {

constexpr char32_t kFirst = 0xE000, kLast = 0xF8FF;  // the Private Use Area of the first plane

bool needs_stand_in(char32_t c) { return c > 0xFFFF || (c >= kFirst && c <= kLast); }

// Stand-ins handed out so far, in both directions; only the main thread draws fields.
struct Table {
    std::unordered_map<char32_t, char32_t> of;  // character -> stand-in
    std::vector<char32_t> back;                 // stand-in - kFirst -> character

    char32_t stand_in(char32_t c) {
        if (auto it = of.find(c); it != of.end()) return it->second;
        if (back.size() > kLast - kFirst) return 0xFFFD;  // all 6400 taken: as the toolkit would do
        const char32_t s = kFirst + char32_t(back.size());
        back.push_back(c);
        of.emplace(c, s);
        return s;
    }
};

Table& table() {
    static Table t;
    return t;
}

// The text with each character `swap` gives another for replaced; bytes that are not UTF-8 stay.
template <class Swap>
std::string swapped(std::string_view text, Swap swap) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = util::sequence_length(text, i);
        if (n == 0) {
            out += text[i++];
            continue;
        }
        std::size_t at = i;
        const char32_t c = util::next_code_point(text, at);
        if (const char32_t other = swap(c); other != c)
            util::append_utf8(out, other);
        else
            out.append(text.substr(i, n));
        i += n;
    }
    return out;
}

}  // namespace

std::string to_field(std::string_view text) {
    return swapped(text, [](char32_t c) { return needs_stand_in(c) ? table().stand_in(c) : c; });
}

namespace {
constexpr char32_t kMark = 0xFDD0;

std::deque<char32_t>& waiting() {
    static std::deque<char32_t> w;
    return w;
}
}  // namespace

std::string typed_marks(std::string_view typed) {
    return swapped(typed, [](char32_t c) {
        if (!needs_stand_in(c)) return c;
        waiting().push_back(table().stand_in(c));
        return kMark;
    });
}

std::string typed_marks_ahead(std::string_view typed) {
    std::deque<char32_t> later;
    later.swap(waiting());
    std::string marks = typed_marks(typed);
    waiting().insert(waiting().end(), later.begin(), later.end());
    return marks;
}

char32_t take_typed(char32_t c) {
    if (c != kMark || waiting().empty()) return c;
    const char32_t s = waiting().front();
    waiting().pop_front();
    return s;
}

void forget_typed() { waiting().clear(); }

std::string from_field(std::string_view text) {
    const Table& t = table();
    return swapped(text, [&](char32_t c) {
        return c >= kFirst && c <= kLast && c - kFirst < t.back.size() ? t.back[c - kFirst] : c;
    });
}

}  // namespace ui::stand_ins
