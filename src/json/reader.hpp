// json::Reader: the program's one JSON reading layer. A pull reader over bytes held in memory:
// the caller walks the document and asks for the types it expects, so records are read in one
// pass without building a tree. Every fault is a json::ParseError carrying a message and the
// byte offset it was found at; position() turns that into " at line L column C".
//
// Positions follow one rule: the column counts the bytes of the line up to and including the
// byte the reader stood on when it noticed the fault (0 at the very start of a line).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace json {

struct ParseError {
    std::string message;
    std::size_t offset;  // bytes counted for the position
};

struct Number {
    enum class Kind : std::uint8_t { Unsigned, Signed, Float } kind = Kind::Unsigned;
    std::uint64_t u = 0;
    std::int64_t i = 0;
    double f = 0.0;
};

// " at line L column C" for a byte offset into text.
std::string position(std::string_view text, std::size_t offset);
// The message with its position appended.
std::string describe(std::string_view text, const ParseError& e);

// Shortest text that reads back to the same value, always with a fraction or an exponent.
void append_f32(std::string& out, float v);
void append_f64(std::string& out, double v);

class Reader {
public:
    // Containers may nest max_depth - 1 deep; the next level is "recursion limit exceeded".
    // A leading UTF-8 byte-order mark (some editors write one) is skipped.
    explicit Reader(std::string_view text, int max_depth = 128)
        : s_(text), i_(text.starts_with("\xEF\xBB\xBF") ? 3 : 0),
          depth_left_(max_depth < 1 ? 1 : (max_depth > 128 ? 128 : max_depth)) {}

    // Next significant byte after white space, not consumed; '\0' at the end of the text.
    char peek() {
        skip_ws();
        return i_ < s_.size() ? s_[i_] : '\0';
    }
    bool at_end() {
        skip_ws();
        return i_ >= s_.size();
    }
    std::size_t offset() const { return i_; }
    std::string_view text() const { return s_; }
    // Moves the cursor; the kind reader uses it to read held-aside members later.
    void seek(std::size_t offset) { i_ = offset; }

    // Faults: at the bytes consumed so far, or including the byte about to be read.
    [[noreturn]] void fail_here(std::string message) const;
    [[noreturn]] void fail_peek(std::string message) const;
    // After a whole document: anything but white space is "trailing characters".
    void expect_end();
    // After the last value a fixed-length array may hold: its closing bracket must follow.
    void expect_array_close();

    // Containers. begin_* consume the bracket (depth-checked). next_* return false, without
    // consuming it, when the closing bracket is next; end_* consume it.
    void begin_object();
    bool next_key(std::string& key);  // the key, with the colon after it consumed
    void end_object();
    void begin_array();
    bool next_element();
    void end_array();

    // Plain values; a value of another JSON type is "invalid type: <found>, expected <what>".
    void read_null();
    bool read_bool(std::string_view what = "a boolean");
    void read_string(std::string& out, std::string_view what = "a string");
    std::string read_string(std::string_view what = "a string") {
        std::string s;
        read_string(s, what);
        return s;
    }
    Number read_number(std::string_view what);
    std::uint64_t read_unsigned(std::uint64_t max, std::string_view what);
    std::int64_t read_signed(std::int64_t min, std::int64_t max, std::string_view what);
    float read_f32();

    // Skips one well-formed value of any type (depth counted).
    void skip_value();
    // Reads the value at the cursor and throws "invalid type: <found>, expected <what>".
    [[noreturn]] void invalid_type(std::string_view what);
    // "invalid type: <found>, expected <what>" for a value already read.
    [[noreturn]] void invalid_type_number(const Number& n, std::string_view what) const;

    static std::string found_text(const Number& n);

private:
    void skip_ws() {
        while (i_ < s_.size()) {
            char c = s_[i_];
            if (c != ' ' && c != '\n' && c != '\t' && c != '\r') break;
            ++i_;
        }
    }
    void enter();
    void parse_ident(std::string_view rest);
    void parse_string_body(std::string& out);
    Number parse_number();
    void skip_string();

    std::string_view s_;
    std::size_t i_ = 0;
    int depth_left_;
    std::array<bool, 130> first_{};  // per depth: the open container has no member yet
};

}  // namespace json
