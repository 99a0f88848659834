// json::Writer: pretty JSON into one growing buffer, two spaces per level, every member and
// element on a line of its own, "[]" and "{}" when empty, no final line end.
#pragma once

#include "json/reader.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace json {

// Appends s as a JSON string: quote, reverse solidus and control characters escaped, all else raw.
void append_quoted(std::string& out, std::string_view s);

class Writer {
public:
    explicit Writer(std::size_t reserve = 0) { out_.reserve(reserve); }

    void begin_object() { open('{'); }
    void end_object() { close('}'); }
    void begin_array() { open('['); }
    void end_array() { close(']'); }

    // The key of the next object member.
    void key(std::string_view k) {
        separate();
        append_quoted(out_, k);
        out_.append(": ", 2);
        after_key_ = true;
    }

    void null() { scalar("null"); }
    void boolean(bool b) { scalar(b ? "true" : "false"); }
    void string(std::string_view s) {
        separate();
        append_quoted(out_, s);
    }
    void unsigned_int(std::uint64_t v);
    void signed_int(std::int64_t v);
    void f32(float v) {
        separate();
        append_f32(out_, v);
    }

    std::string& text() { return out_; }
    std::string take() { return std::move(out_); }

private:
    void open(char c) {
        separate();
        out_.push_back(c);
        stack_.push_back(true);
    }
    void close(char c) {
        const bool empty = stack_.back();
        stack_.pop_back();
        if (!empty) {
            out_.push_back('\n');
            indent();
        }
        out_.push_back(c);
    }
    void scalar(std::string_view s) {
        separate();
        out_.append(s);
    }
    // Before a value or key: the comma and line break that belong in front of it.
    void separate() {
        if (after_key_) {
            after_key_ = false;
            return;
        }
        if (stack_.empty()) return;
        if (stack_.back()) stack_.back() = false;
        else out_.push_back(',');
        out_.push_back('\n');
        indent();
    }
    void indent() { out_.append(stack_.size() * 2, ' '); }

    std::string out_;
    std::vector<bool> stack_;  // per open container: still empty
    bool after_key_ = false;
};

}  // namespace json
