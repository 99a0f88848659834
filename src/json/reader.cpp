/*
 * Walks JSON text with one cursor, i_, and turns each value straight into the type the caller asks
 * for. A typed read peeks past white space at the first byte, then either consumes the value or
 * ends in invalid_type, which throws. Containers follow a fixed order: begin, then next_key or
 * next_element before each value, exactly one read or skip of that value, and end once next
 * returns false. depth_left_ limits the nesting and also picks the slot in first_ that tells
 * whether a comma is due. Strings and numbers go through parse_string_body and parse_number even
 * when skipped, so skipped text meets the same rules. The float writers at the top also supply the
 * number text in fault messages.
 */
#include "json/reader.hpp"

#include "util/utf8.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace json {

// ---------------------------------------------------------------------------------------------
// Positions and number texts
// ---------------------------------------------------------------------------------------------

std::string position(std::string_view text, std::size_t offset) {
    // An offset past the end counts as the end, so the loop below stays inside the text.
    if (offset > text.size()) offset = text.size();
    std::size_t line = 1, line_start = 0;
    for (std::size_t k = 0; k < offset; ++k) {
        if (text[k] == '\n') {
            ++line;
            line_start = k + 1;
        }
    }
    return " at line " + std::to_string(line) + " column " + std::to_string(offset - line_start);
}

std::string describe(std::string_view text, const ParseError& e) { return e.message + position(text, e.offset); }

// Shortest digits from the standard library, laid out the way people read them: plain decimals
// for everyday magnitudes, an exponent only for very large or very small values.
static void append_shortest(std::string& out, const char* sci, std::size_t n, int max_plain, int min_plain) {
    // Expects the scientific form of to_chars, such as "-1.25e+01". The sign is copied first, so
    // the rest handles only digits and an exponent.
    std::size_t k = 0;
    if (sci[0] == '-') {
        out.push_back('-');
        k = 1;
    }
    char digits[40];
    int len = 0;
    for (; k < n && sci[k] != 'e'; ++k)
        if (sci[k] != '.') digits[len++] = sci[k];
    int exp10 = 0;
    // from_chars takes a minus sign but rejects a plus, so a plus is stepped over by hand.
    if (k < n) std::from_chars(sci + k + 1 + (sci[k + 1] == '+' ? 1 : 0), sci + n, exp10);
    while (len > 1 && digits[len - 1] == '0') --len;  // to_chars already gives the shortest form
    const int e = exp10 - (len - 1);                   // value = digits * 10^e
    // For "1.25e+01" the digits are 125 and len is 3, so e is 1 - 2 = -1 and kk is 2: two digits
    // stand before the point, giving 12.5. A kk of zero or less means the value is below 1 and
    // needs -kk zeros after the point.
    const int kk = len + e;                            // decimal point position
    if (e >= 0 && kk <= max_plain) {
        out.append(digits, len);
        out.append(static_cast<std::size_t>(e), '0');
        // A whole number still gets a fraction, so parse_number reads it back as Float and not as
        // an integer kind.
        out.append(".0");
    } else if (kk > 0 && kk <= max_plain) {
        out.append(digits, kk);
        out.push_back('.');
        out.append(digits + kk, len - kk);
    } else if (kk > min_plain && kk <= 0) {
        // "1e-03" has e = -3 and kk = -2, so two zeros go before the digit: 0.001.
        out.append("0.");
        out.append(static_cast<std::size_t>(-kk), '0');
        out.append(digits, len);
    } else {
        out.push_back(digits[0]);
        if (len > 1) {
            out.push_back('.');
            out.append(digits + 1, len - 1);
        }
        out.push_back('e');
        // One digit stands before the point here, so the exponent is one less than kk: 1e20 has kk
        // = 21 and is written as "1e20".
        out.append(std::to_string(kk - 1));
    }
}

void append_f32(std::string& out, float v) {
    char buf[48];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    // These limits keep 1e12 plain (kk = 13) and write 1e13 with an exponent. At the small end
    // 1e-6 is plain (kk = -5) and 1e-7 is not.
    append_shortest(out, buf, static_cast<std::size_t>(r.ptr - buf), 13, -6);
}

void append_f64(std::string& out, double v) {
    // Infinities and NaN have no digits or exponent to lay out, so they are written as words
    // before to_chars is used.
    if (!std::isfinite(v)) {
        out.append(std::isnan(v) ? "NaN" : (v < 0 ? "-inf" : "inf"));
        return;
    }
    char buf[48];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    // The plain range differs from append_f32: 1e15 is the largest power of ten written plainly,
    // 1e-5 the smallest.
    append_shortest(out, buf, static_cast<std::size_t>(r.ptr - buf), 16, -5);
}

// ---------------------------------------------------------------------------------------------
// Faults
// ---------------------------------------------------------------------------------------------

void Reader::fail_here(std::string message) const { throw ParseError{std::move(message), i_}; }

// Counts the byte under the cursor without consuming it, which makes the column point at that
// byte. At the end of the text there is no such byte, so the offset stays at the size.
void Reader::fail_peek(std::string message) const {
    throw ParseError{std::move(message), i_ < s_.size() ? i_ + 1 : s_.size()};
}

void Reader::expect_end() {
    if (!at_end()) fail_peek("trailing characters");
}

// Names the number by the kind parse_number chose, not by its value: 3 gives "integer `3`" while
// 3.0 gives "floating point `3.0`".
std::string Reader::found_text(const Number& n) {
    std::string s;
    switch (n.kind) {
    case Number::Kind::Unsigned: return "integer `" + std::to_string(n.u) + "`";
    case Number::Kind::Signed: return "integer `" + std::to_string(n.i) + "`";
    case Number::Kind::Float:
        s = "floating point `";
        append_f64(s, n.f);
        s.push_back('`');
        return s;
    }
    return s;
}

static std::string debug_quoted(std::string_view v) {
    std::string s = "\"";
    for (unsigned char c : v) {
        switch (c) {
        case '"': s += "\\\""; break;
        case '\\': s += "\\\\"; break;
        case '\n': s += "\\n"; break;
        case '\r': s += "\\r"; break;
        case '\t': s += "\\t"; break;
        case '\0': s += "\\0"; break;
        default:
            if (c < 0x20 || c == 0x7f) {
                static const char hex[] = "0123456789abcdef";
                s += "\\u{";
                if (c >= 0x10) s += hex[c >> 4];
                s += hex[c & 15];
                s += '}';
            } else {
                s += static_cast<char>(c);
            }
        }
    }
    s += '"';
    return s;
}

// Scalars are consumed first, so the message can show them and the position falls at their end. If
// the value is itself malformed, its own parse fault is thrown instead. Arrays and objects are not
// read; the fault points at their opening bracket.
void Reader::invalid_type(std::string_view what) {
    std::string found;
    switch (peek()) {
    case '\0': fail_here("EOF while parsing a value");
    case 'n':
        read_null();
        found = "null";
        break;
    case 't':
    case 'f': found = read_bool() ? "boolean `true`" : "boolean `false`"; break;
    case '"': {
        std::string v;
        ++i_;
        parse_string_body(v);
        found = "string " + debug_quoted(v);
        break;
    }
    case '[': fail_peek("invalid type: sequence, expected " + std::string(what));
    case '{': fail_peek("invalid type: map, expected " + std::string(what));
    default: {
        char c = peek();
        if (c != '-' && (c < '0' || c > '9')) fail_peek("expected value");
        found = found_text(parse_number());
    }
    }
    fail_here("invalid type: " + found + ", expected " + std::string(what));
}

void Reader::invalid_type_number(const Number& n, std::string_view what) const {
    fail_here("invalid type: " + found_text(n) + ", expected " + std::string(what));
}

// ---------------------------------------------------------------------------------------------
// Containers
// ---------------------------------------------------------------------------------------------

void Reader::enter() {
    // The count drops before the test, so a limit of 128 allows 127 open containers. It also keeps
    // depth_left_ at 1 or more for an open container, a valid index into first_.
    if (--depth_left_ <= 0) fail_peek("recursion limit exceeded");
    ++i_;
}

void Reader::begin_object() {
    if (peek() != '{') invalid_type("a map");
    enter();
    // Siblings at the same depth share this slot, so it must be set again for every new container.
    // The slot of the enclosing container has a different index and keeps its state.
    first_[static_cast<std::size_t>(depth_left_)] = true;
}

// The caller must read or skip the value after each true result, because the next call expects a
// comma or the closing brace at the cursor. The key buffer is overwritten each time; repeated keys
// are handed out as they come.
bool Reader::next_key(std::string& key) {
    char c = peek();
    if (c == '}') return false;
    bool& first = first_[static_cast<std::size_t>(depth_left_)];
    // A separator is required only from the second member on. In "{,", the comma therefore falls
    // through to the key check and is reported as "key must be a string".
    if (!first) {
        if (c == ',') {
            ++i_;
            c = peek();
            // Looking past the comma here stops "{"a":1,}" from being taken as a normal end of the
            // object.
            if (c == '}') fail_peek("trailing comma");
        } else if (c == '\0') {
            fail_here("EOF while parsing an object");
        } else {
            fail_peek("expected `,` or `}`");
        }
    }
    first = false;
    if (c == '\0') fail_here("EOF while parsing an object");
    if (c != '"') fail_peek("key must be a string");
    ++i_;
    key.clear();
    parse_string_body(key);
    c = peek();
    if (c != ':') {
        if (c == '\0') fail_here("EOF while parsing an object");
        fail_peek("expected `:`");
    }
    ++i_;
    return true;
}

void Reader::end_object() {
    // next_key returned false, so the brace is next.
    ++i_;
    // Gives the level back, which also makes the enclosing container's first_ slot the current one
    // again.
    ++depth_left_;
}

void Reader::begin_array() {
    if (peek() != '[') invalid_type("a sequence");
    enter();
    first_[static_cast<std::size_t>(depth_left_)] = true;
}

// Leaves the cursor on the element itself, so the caller must consume one value before calling
// again; otherwise the same byte is met where a comma is expected.
bool Reader::next_element() {
    char c = peek();
    if (c == ']') return false;
    bool& first = first_[static_cast<std::size_t>(depth_left_)];
    if (!first) {
        if (c == ',') {
            ++i_;
            c = peek();
            if (c == ']') fail_peek("trailing comma");
        } else if (c == '\0') {
            fail_here("EOF while parsing a list");
        } else {
            fail_peek("expected `,` or `]`");
        }
    }
    first = false;
    if (c == '\0') fail_here("EOF while parsing a list");
    return true;
}

// Call only after next_element returned false or expect_array_close returned: the byte is stepped
// over without a check.
void Reader::end_array() {
    ++i_;
    ++depth_left_;
}

// ---------------------------------------------------------------------------------------------
// Scalars
// ---------------------------------------------------------------------------------------------

void Reader::parse_ident(std::string_view rest) {
    for (char want : rest) {
        if (i_ >= s_.size()) fail_here("EOF while parsing a value");
        // The byte is consumed before it is compared, so a mismatch is included in the reported
        // column.
        char c = s_[i_++];
        if (c != want) fail_here("expected ident");
    }
}

void Reader::read_null() {
    if (peek() != 'n') invalid_type("null");
    ++i_;
    parse_ident("ull");
}

bool Reader::read_bool(std::string_view what) {
    char c = peek();
    if (c == 't') {
        ++i_;
        parse_ident("rue");
        return true;
    }
    if (c == 'f') {
        ++i_;
        parse_ident("alse");
        return false;
    }
    invalid_type(what);
}

void Reader::read_string(std::string& out, std::string_view what) {
    // invalid_type does not return, so from here on the cursor is known to be on the opening
    // quote, which parse_string_body expects to be consumed already.
    if (peek() != '"') invalid_type(what);
    ++i_;
    out.clear();
    parse_string_body(out);
}

static int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Starts just after the opening quote and consumes the closing one. It appends to out without
// clearing it, so callers that reuse a buffer clear it first.
void Reader::parse_string_body(std::string& out) {
    const auto* p = reinterpret_cast<const unsigned char*>(s_.data());
    const std::size_t n = s_.size();
    for (;;) {
        // Plain ASCII is gathered into a run and copied in one go. The loop stops at a quote, a
        // backslash, a control byte or the start of a multi-byte sequence, each handled below.
        std::size_t run = i_;
        while (i_ < n) {
            unsigned char c = p[i_];
            if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
            ++i_;
        }
        out.append(s_.data() + run, i_ - run);
        if (i_ >= n) fail_here("EOF while parsing a string");
        unsigned char c = p[i_];
        if (c == '"') {
            ++i_;
            return;
        }
        if (c >= 0x80) {
            const std::size_t len = util::sequence_length(s_, i_);
            // A length of zero marks a bad sequence. Otherwise the whole sequence is copied
            // unchanged and the scan resumes after it.
            if (len == 0) fail_peek("invalid unicode code point");
            out.append(s_.data() + i_, len);
            i_ += len;
            continue;
        }
        if (c < 0x20) {
            ++i_;
            fail_here("control character (\\u0000-\\u001F) found while parsing a string");
        }
        // Escape.
        ++i_;
        if (i_ >= n) fail_here("EOF while parsing a string");
        char e = s_[i_++];
        switch (e) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
            auto hex4 = [&]() -> char32_t {
                char32_t v = 0;
                for (int k = 0; k < 4; ++k) {
                    if (i_ >= n) fail_here("EOF while parsing a string");
                    int h = hex_value(s_[i_++]);
                    if (h < 0) fail_here("invalid escape");
                    v = v * 16 + static_cast<char32_t>(h);
                }
                return v;
            };
            char32_t cp = hex4();
            // A trailing surrogate is valid only right after a leading one, where the branch below
            // consumes it, so meeting one here is a fault.
            if (cp >= 0xDC00 && cp <= 0xDFFF) fail_here("invalid unicode code point");
            if (cp >= 0xD800 && cp <= 0xDBFF) {
                if (i_ + 1 >= n || s_[i_] != '\\' || s_[i_ + 1] != 'u') {
                    if (i_ >= n) fail_here("EOF while parsing a string");
                    fail_here("lone leading surrogate in hex escape");
                }
                i_ += 2;
                char32_t lo = hex4();
                if (lo < 0xDC00 || lo > 0xDFFF) fail_here("lone leading surrogate in hex escape");
                cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
            }
            util::append_utf8(out, cp);
            break;
        }
        default: fail_here("invalid escape");
        }
    }
}

void Reader::skip_string() {
    // The text is decoded and thrown away, so bad escapes and bad UTF-8 are still reported in
    // skipped strings.
    std::string scratch;
    parse_string_body(scratch);
}

// The cursor must be on a minus sign or a digit, which callers check with peek. One pass checks
// the grammar and gathers the integer value; only fractions, exponents and integers too large for
// 64 bits go on to from_chars.
Number Reader::parse_number() {
    const std::size_t start = i_;
    const std::size_t n = s_.size();
    bool neg = false;
    if (s_[i_] == '-') {
        neg = true;
        ++i_;
    }
    if (i_ >= n) fail_here("EOF while parsing a value");
    std::uint64_t mant = 0;
    bool overflow = false;
    char c = s_[i_];
    if (c == '0') {
        ++i_;
        // A leading zero must stand alone, so "01" is a fault while "0", "0.5" and "0e1" pass.
        if (i_ < n && s_[i_] >= '0' && s_[i_] <= '9') fail_peek("invalid number");
    } else if (c >= '1' && c <= '9') {
        while (i_ < n && s_[i_] >= '0' && s_[i_] <= '9') {
            unsigned d = static_cast<unsigned>(s_[i_] - '0');
            // Tests before multiplying, so mant never wraps. The flag is never cleared, so once it
            // is set mant is ignored and the number becomes a Float.
            if (mant > (UINT64_MAX - d) / 10) overflow = true;
            else mant = mant * 10 + d;
            ++i_;
        }
    } else {
        ++i_;
        fail_here("invalid number");
    }
    bool is_float = false;
    if (i_ < n && s_[i_] == '.') {
        is_float = true;
        ++i_;
        if (i_ >= n) fail_here("EOF while parsing a value");
        if (s_[i_] < '0' || s_[i_] > '9') fail_peek("invalid number");
        while (i_ < n && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
    }
    if (i_ < n && (s_[i_] == 'e' || s_[i_] == 'E')) {
        is_float = true;
        ++i_;
        if (i_ < n && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
        if (i_ >= n) fail_here("EOF while parsing a value");
        if (s_[i_] < '0' || s_[i_] > '9') fail_peek("invalid number");
        while (i_ < n && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
    }
    Number num;
    if (!is_float && !overflow) {
        if (!neg) {
            num.kind = Number::Kind::Unsigned;
            num.u = mant;
            return num;
        }
        if (mant <= (std::uint64_t{1} << 63)) {
            num.kind = Number::Kind::Signed;
            // The magnitude 2^63 has no positive counterpart in int64_t, so it cannot be cast and
            // negated like the others. Larger negative magnitudes fall through to Float.
            num.i = mant == (std::uint64_t{1} << 63) ? INT64_MIN : -static_cast<std::int64_t>(mant);
            return num;
        }
    }
    num.kind = Number::Kind::Float;
    double v = 0.0;
    auto r = std::from_chars(s_.data() + start, s_.data() + i_, v);
    // from_chars reports both too large and too small as out of range, yet they are treated
    // differently: the first is a fault, the second becomes zero.
    if (r.ec == std::errc::result_out_of_range || std::isinf(v)) {
        // Tell overflow from underflow by the decimal exponent of the first significant digit.
        const char* q = s_.data() + start + (neg ? 1 : 0);
        const char* end = s_.data() + i_;
        long lead = 0;  // digits before the point, less leading zeros
        long zeros_after_point = 0;
        bool seen = false, after_point = false;
        const char* e = q;
        for (; e < end && *e != 'e' && *e != 'E'; ++e) {
            if (*e == '.') {
                after_point = true;
                continue;
            }
            // Leading zeros carry no magnitude, but those after the point push the first
            // significant digit down: 0.001 has lead 0 and zeros_after_point 2.
            if (!seen && *e == '0') {
                if (after_point) ++zeros_after_point;
                continue;
            }
            seen = true;
            if (!after_point) ++lead;
        }
        // The exponent saturates: any text can hold more digits than a long, and far beyond the
        // double range only its sign matters.
        long ex = 0;
        if (e < end) {
            const char* d = e + 1;
            const bool neg_ex = *d == '-';
            if (*d == '+' || *d == '-') ++d;
            for (; d < end; ++d) ex = std::min(ex * 10 + (*d - '0'), 1'000'000'000L);
            if (neg_ex) ex = -ex;
        }
        // "1e400" gives 1 + 400 = 401, positive, so it is refused. "0.001e-400" gives -2 - 400 =
        // -402 and becomes zero.
        long magnitude = (lead > 0 ? lead : -zeros_after_point) + ex;
        if (seen && magnitude > 0) fail_here("number out of range");
        v = 0.0;
    }
    // Keeps the sign of a negative zero, also for a negative value too small for a double.
    num.f = neg && v == 0.0 ? -0.0 : v;
    return num;
}

Number Reader::read_number(std::string_view what) {
    char c = peek();
    if (c != '-' && (c < '0' || c > '9')) invalid_type(what);
    return parse_number();
}

// An integer outside the range is an "invalid value", while a number written as a float is an
// "invalid type", even 3.0. An integer above the 64-bit range arrives as Float and so gets the
// second message.
std::uint64_t Reader::read_unsigned(std::uint64_t max, std::string_view what) {
    Number n = read_number(what);
    switch (n.kind) {
    case Number::Kind::Unsigned:
        if (n.u > max) fail_here("invalid value: " + found_text(n) + ", expected " + std::string(what));
        return n.u;
    case Number::Kind::Signed: fail_here("invalid value: " + found_text(n) + ", expected " + std::string(what));
    case Number::Kind::Float: break;
    }
    invalid_type_number(n, what);
}

std::int64_t Reader::read_signed(std::int64_t min, std::int64_t max, std::string_view what) {
    Number n = read_number(what);
    switch (n.kind) {
    case Number::Kind::Unsigned:
        // The comparison is unsigned, so max must be zero or more. Passing it also ensures that
        // the cast below keeps the value.
        if (n.u > static_cast<std::uint64_t>(max))
            fail_here("invalid value: " + found_text(n) + ", expected " + std::string(what));
        return static_cast<std::int64_t>(n.u);
    case Number::Kind::Signed:
        if (n.i < min || n.i > max)
            fail_here("invalid value: " + found_text(n) + ", expected " + std::string(what));
        return n.i;
    case Number::Kind::Float: break;
    }
    invalid_type_number(n, what);
}

float Reader::read_f32() {
    // Integers are accepted too, so "1" and "1.0" give the same float. All kinds pass through
    // double, which allows the range check before narrowing.
    Number n = read_number("f32");
    double d = n.kind == Number::Kind::Unsigned ? static_cast<double>(n.u)
               : n.kind == Number::Kind::Signed ? static_cast<double>(n.i)
                                                : n.f;
    // A finite number beyond single precision (another tool, a hand edit) takes the largest float
    // of its sign: infinity would make the board unsavable, refusing it would lose the whole board.
    if (d > double(FLT_MAX)) return FLT_MAX;
    if (d < -double(FLT_MAX)) return -FLT_MAX;
    return static_cast<float>(d);
}

// Nested values recurse, but each level goes through enter, so the recursion stops at the same
// depth limit as ordinary reading.
void Reader::skip_value() {
    switch (peek()) {
    case '\0': fail_here("EOF while parsing a value");
    case 'n': read_null(); return;
    case 't':
    case 'f': (void)read_bool(); return;
    case '"':
        ++i_;
        skip_string();
        return;
    case '[':
        begin_array();
        while (next_element()) skip_value();
        end_array();
        return;
    case '{': {
        begin_object();
        // Each nested object has its own key buffer; keys are decoded only to check them and find
        // the value that follows.
        std::string key;
        while (next_key(key)) skip_value();
        end_object();
        return;
    }
    default: {
        char c = peek();
        if (c != '-' && (c < '0' || c > '9')) fail_peek("expected value");
        (void)parse_number();
    }
    }
}

}  // namespace json

namespace json {

// Checks without consuming the bracket, so end_array must still follow to step over it and restore
// the depth.
void Reader::expect_array_close() {
    char c = peek();
    if (c == ']') return;
    if (c == ',') {
        ++i_;
        if (peek() == ']') fail_peek("trailing comma");
        // A comma followed by anything but the bracket means the array is longer than the caller
        // allows, so the fault points at what follows the comma.
        fail_peek("trailing characters");
    }
    if (c == '\0') fail_here("EOF while parsing a list");
    fail_peek("expected `,` or `]`");
}

}  // namespace json
