// json::Writer: pretty JSON into one buffer, two spaces per level, every member and element on a
// line of its own, "[]" and "{}" when empty, no final line end. Written for speed: the board
// document is written on the frame loop, so the buffer grows in large steps and every piece is
// copied in with one memcpy.
#pragma once

#include "json/reader.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace json {

// Appends s as a JSON string: quote, reverse solidus and control characters escaped, all else raw.
void append_quoted(std::string& out, std::string_view s);

class Writer {
public:
    explicit Writer(std::size_t reserve = 4096) { grow_to(reserve < 64 ? 64 : reserve); }

    void begin_object() { open('{'); }
    void end_object() { close('}'); }
    void begin_array() { open('['); }
    void end_array() { close(']'); }

    // The key of the next member: a plain ASCII name that needs no escaping.
    void key(std::string_view k) {
        separate();
        char* p = room(k.size() + 4);
        *p++ = '"';
        std::memcpy(p, k.data(), k.size());
        p += k.size();
        *p++ = '"';
        *p++ = ':';
        *p++ = ' ';
        len_ = static_cast<std::size_t>(p - buf_.data());
        after_key_ = true;
    }

    void null() { raw("null"); }
    void boolean(bool b) { raw(b ? std::string_view("true") : std::string_view("false")); }
    void string(std::string_view s);
    void unsigned_int(std::uint64_t v);
    void signed_int(std::int64_t v);
    void f32(float v);

    std::string take() {
        buf_.resize(len_);
        len_ = 0;
        return std::move(buf_);
    }

private:
    char* room(std::size_t n) {
        if (len_ + n > buf_.size()) [[unlikely]]
            grow(n);
        return buf_.data() + len_;
    }
    void grow(std::size_t n);
    void grow_to(std::size_t size);
    void put(std::string_view s) {
        std::memcpy(room(s.size()), s.data(), s.size());
        len_ += s.size();
    }
    void raw(std::string_view s) {
        separate();
        put(s);
    }
    void open(char c) {
        separate();
        *room(1) = c;
        ++len_;
        empty_.push_back(1);
    }
    void close(char c) {
        const bool was_empty = empty_.back() != 0;
        empty_.pop_back();
        if (!was_empty) newline();
        *room(1) = c;
        ++len_;
    }
    void newline() {
        static constexpr char spaces[] = "\n                                ";  // line end + 32 spaces
        const std::size_t n = 1 + empty_.size() * 2;
        if (n <= 33) {
            // A fixed-size copy is a couple of stores; only n bytes count.
            std::memcpy(room(33), spaces, 33);
        } else {
            char* p = room(n);
            *p = '\n';
            std::memset(p + 1, ' ', n - 1);
        }
        len_ += n;
    }
    // Before a value or key: the comma and line break that belong in front of it.
    void separate() {
        if (after_key_) {
            after_key_ = false;
            return;
        }
        if (empty_.empty()) return;
        if (empty_.back()) {
            empty_.back() = 0;
        } else {
            *room(1) = ',';
            ++len_;
        }
        newline();
    }

    std::string buf_;
    std::size_t len_ = 0;
    std::vector<std::uint8_t> empty_;  // per open container: nothing written in it yet
    bool after_key_ = false;
};

}  // namespace json
