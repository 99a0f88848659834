// A small C++ lexer for tests that read the program's own sources: it skips comments,
// character literals and raw strings, and decodes ordinary string literals.
#pragma once

#include "util/utf8.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace support {

// One piece of source as run() reports it. Identifiers and punctuation keep their spelling and
// strings their decoded value; numbers and character literals become Other with empty text, so
// they still separate their neighbours. Comments leave no token at all.
struct Token {
  enum Kind { Identifier, String, Punct, Other } kind;
  std::string text;  // a string literal's decoded value
  // Taken when the token is made; for a raw string over several lines it is the line of the
  // opening quote.
  int line;
};

// Plain ASCII ranges, independent of the locale. A byte outside them, such as part of a UTF-8
// letter, ends up in run() as a Punct of its own.
inline bool ident_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
inline bool ident_char(char c) { return ident_start(c) || (c >= '0' && c <= '9'); }
inline bool digit(char c) { return c >= '0' && c <= '9'; }
// The -1 doubles as the stop test in escape(), which reads digits while the result is not
// negative. 'F' gives 5 + 10 = 15.
inline int hex_value(char c) {
  if (digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A small C++ lexer: enough to skip comments, character literals and raw strings, and to decode
// ordinary string literals. Unfinished code (a file mid-edit) ends a token at the line's end.
class Lexer {
 public:
  // Only a view is kept, so the source text must outlive the call to run(). The tokens own their
  // text and may outlive both.
  explicit Lexer(std::string_view src) : s_(src) {}

  // One pass from the current position to the end, each turn consuming at least one character. A
  // second call on the same Lexer finds nothing left and returns an empty list.
  std::vector<Token> run() {
    std::vector<Token> out;
    while (i_ < s_.size()) {
      const char c = s_[i_];
      if (c == '\n') {
        ++line_;
        ++i_;
      } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
        ++i_;
      } else if (s_.substr(i_, 2) == "//") {
        while (i_ < s_.size() && s_[i_] != '\n') ++i_;
      } else if (s_.substr(i_, 2) == "/*") {
        const std::size_t end = s_.find("*/", i_ + 2);
        const std::size_t stop = end == std::string_view::npos ? s_.size() : end + 2;
        for (; i_ < stop; ++i_) line_ += s_[i_] == '\n';
      } else if (ident_start(c)) {
        const std::size_t start = i_;
        while (i_ < s_.size() && ident_char(s_[i_])) ++i_;
        const std::string_view word = s_.substr(start, i_ - start);
        // A prefix counts only when it touches the quote: `L"x"` is one String, while `L "x"` is
        // an Identifier and then a String.
        if (i_ < s_.size() && s_[i_] == '"' && is_string_prefix(word)) {
          out.push_back(string_literal(word.ends_with('R')));
        } else if (i_ < s_.size() && s_[i_] == '\'' && is_string_prefix(word) && !word.ends_with('R')) {
          skip_quoted('\'');
          out.push_back({Token::Other, "", line_});
        } else {
          out.push_back({Token::Identifier, std::string(word), line_});
        }
      } else if (digit(c) || (c == '.' && i_ + 1 < s_.size() && digit(s_[i_ + 1]))) {
        // pp-number, digit separators included (1'000)
        ++i_;
        // A sign belongs to the number only right after e, E, p or P: `1e-5` is one token, `1+2`
        // is three. A quote must have a letter, digit or underscore after it, or it is left to
        // start a character literal.
        while (i_ < s_.size()) {
          const char d = s_[i_];
          if ((d == '+' || d == '-') && std::string_view("eEpP").find(s_[i_ - 1]) != std::string_view::npos) {
            ++i_;
          } else if (ident_char(d) || d == '.' || (d == '\'' && i_ + 1 < s_.size() && ident_char(s_[i_ + 1]))) {
            ++i_;
          } else {
            break;
          }
        }
        out.push_back({Token::Other, "", line_});
      } else if (c == '"') {
        out.push_back(string_literal(false));
      } else if (c == '\'') {
        skip_quoted('\'');
        out.push_back({Token::Other, "", line_});
      } else if (s_.substr(i_, 2) == "::" || s_.substr(i_, 2) == "->") {
        // Only these two operators stay whole; others come out one character at a time, so `<<` is
        // two tokens.
        out.push_back({Token::Punct, std::string(s_.substr(i_, 2)), line_});
        i_ += 2;
      } else {
        out.push_back({Token::Punct, std::string(1, c), line_});
        ++i_;
      }
    }
    return out;
  }

 private:
  static bool is_string_prefix(std::string_view w) {
    for (std::string_view p : {"L", "u", "U", "u8", "R", "LR", "uR", "UR", "u8R"}) {
      if (w == p) return true;
    }
    return false;
  }

  void skip_quoted(char quote) {
    ++i_;
    while (i_ < s_.size() && s_[i_] != quote && s_[i_] != '\n') i_ += s_[i_] == '\\' ? 2 : 1;
    // A newline that ended the literal early is left for run() to count.
    if (i_ < s_.size() && s_[i_] == quote) ++i_;
  }

  // At the opening quote. Decodes the literal and skips a user-defined suffix.
  Token string_literal(bool raw) {
    Token t{Token::String, "", line_};
    ++i_;
    if (raw) {
      const std::size_t paren = s_.find('(', i_);
      if (paren == std::string_view::npos) {
        i_ = s_.size();
        return t;
      }
      // The closing mark repeats the delimiter: for `R"ab(x)ab"` it is `)ab"`, so a plain `)"`
      // inside the text does not end it.
      const std::string close = ")" + std::string(s_.substr(i_, paren - i_)) + "\"";
      const std::size_t end = s_.find(close, paren + 1);
      const std::size_t stop = end == std::string_view::npos ? s_.size() : end;
      t.text = std::string(s_.substr(paren + 1, stop - paren - 1));
      // run() never sees the newlines inside the literal, so they are counted here to keep later
      // tokens on the right line.
      for (char ch : t.text) line_ += ch == '\n';
      i_ = end == std::string_view::npos ? s_.size() : end + close.size();
    } else {
      while (i_ < s_.size() && s_[i_] != '"' && s_[i_] != '\n') {
        // escape() reads a character without checking, so it is called only when one follows; a
        // backslash ending the source is kept as text.
        if (s_[i_] == '\\' && i_ + 1 < s_.size()) {
          ++i_;
          escape(t.text);
        } else {
          t.text += s_[i_++];
        }
      }
      if (i_ < s_.size() && s_[i_] == '"') ++i_;
    }
    while (i_ < s_.size() && ident_char(s_[i_])) ++i_;
    return t;
  }

  // After the backslash.
  void escape(std::string& out) {
    const char e = s_[i_++];
    switch (e) {
      case 'n': out += '\n'; return;
      case 't': out += '\t'; return;
      case 'r': out += '\r'; return;
      case 'a': out += '\a'; return;
      case 'b': out += '\b'; return;
      case 'f': out += '\f'; return;
      case 'v': out += '\v'; return;
      case 'x': {
        // Takes as many hex digits as follow and keeps the low byte: `\x141` becomes 0x41, 'A'.
        unsigned value = 0;
        while (i_ < s_.size() && hex_value(s_[i_]) >= 0) value = value * 16 + unsigned(hex_value(s_[i_++]));
        out += static_cast<char>(value & 0xff);
        return;
      }
      case 'u':
      case 'U': {
        const int digits = e == 'u' ? 4 : 8;
        char32_t cp = 0;
        for (int k = 0; k < digits && i_ < s_.size() && hex_value(s_[i_]) >= 0; ++k) {
          cp = cp * 16 + char32_t(hex_value(s_[i_++]));
        }
        util::append_utf8(out, cp);
        return;
      }
      default:
        if (e >= '0' && e <= '7') {
          unsigned value = unsigned(e - '0');
          // Up to two more octal digits: `\101` goes 1, 8, 65 and gives 'A', and `\0` adds a zero
          // byte.
          for (int k = 0; k < 2 && i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '7'; ++k) {
            value = value * 8 + unsigned(s_[i_++] - '0');
          }
          out += static_cast<char>(value & 0xff);
        } else {
          out += e;  // \" \' \\ \?
        }
    }
  }

  std::string_view s_;
  // The next unread character. skip_quoted() can leave it one past the end after a final
  // backslash, so compare it with `<`, not `!=`.
  std::size_t i_ = 0;
  int line_ = 1;
};

}  // namespace support
