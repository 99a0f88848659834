// Every string literal that the sources under src/ pass straight to tr() or trf() must be a
// translation key, or it would silently show in English in every language.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "key_list.hpp"
#include "util/utf8.hpp"

namespace {

struct Token {
  enum Kind { Identifier, String, Punct, Other } kind;
  std::string text;  // a string literal's decoded value
  int line;
};

bool ident_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool ident_char(char c) { return ident_start(c) || (c >= '0' && c <= '9'); }
bool digit(char c) { return c >= '0' && c <= '9'; }
int hex_value(char c) {
  if (digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A small C++ lexer: enough to skip comments, character literals and raw strings, and to decode
// ordinary string literals. Unfinished code (a file mid-edit) ends a token at the line's end.
class Lexer {
 public:
  explicit Lexer(std::string_view src) : s_(src) {}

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
      const std::string close = ")" + std::string(s_.substr(i_, paren - i_)) + "\"";
      const std::size_t end = s_.find(close, paren + 1);
      const std::size_t stop = end == std::string_view::npos ? s_.size() : end;
      t.text = std::string(s_.substr(paren + 1, stop - paren - 1));
      for (char ch : t.text) line_ += ch == '\n';
      i_ = end == std::string_view::npos ? s_.size() : end + close.size();
    } else {
      while (i_ < s_.size() && s_[i_] != '"' && s_[i_] != '\n') {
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
  std::size_t i_ = 0;
  int line_ = 1;
};

struct Call {
  int line;
  std::string literal;
};

// String literals passed as the first argument of i18n::tr / i18n::trf (or unqualified tr / trf,
// as inside namespace i18n or after a using-declaration), and of the application's toast_tr,
// which translates its argument. Member functions and other namespaces' tr are not ours;
// adjacent literals are joined as the compiler joins them.
std::vector<Call> translated_literals(std::string_view source) {
  const std::vector<Token> t = Lexer(source).run();
  std::vector<Call> calls;
  for (std::size_t i = 0; i + 2 < t.size(); ++i) {
    if (t[i].kind != Token::Identifier) continue;
    const bool toast = t[i].text == "toast_tr";
    if (!toast && t[i].text != "tr" && t[i].text != "trf") continue;
    if (t[i + 1].kind != Token::Punct || t[i + 1].text != "(") continue;
    if (t[i + 2].kind != Token::String) continue;
    if (!toast && i > 0 && t[i - 1].kind == Token::Punct) {
      const std::string& before = t[i - 1].text;
      if (before == "." || before == "->") continue;
      if (before == "::" && (i < 2 || t[i - 2].text != "i18n")) continue;
    }
    Call call{t[i + 2].line, ""};
    for (std::size_t k = i + 2; k < t.size() && t[k].kind == Token::String; ++k) call.literal += t[k].text;
    calls.push_back(std::move(call));
  }
  return calls;
}

std::set<std::string> keys() {
  const std::vector<std::string> list = load_keys();
  return {list.begin(), list.end()};
}

std::string shown(std::string_view text) {
  std::string out;
  for (char c : text) out += c == '\n' ? std::string("\\n") : std::string(1, c);
  return "\"" + out + "\"";
}

TEST(SourceScan, FindsTheLiteralsPassedToTrAndTrf) {
  struct Case {
    const char* name;
    std::string_view source;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"qualified and unqualified", R"(a = i18n::tr("Crop"); b = tr ( "Note" ); c = i18n::trf("Saved to {}", p);)",
       {"Crop", "Note", "Saved to {}"}},
      {"call split over lines", "toast(i18n::trf(\n    \"Opacity {}%\",\n    42));", {"Opacity {}%"}},
      {"toast_tr, member or not", R"(toast_tr("Locked"); app.toast_tr("Crop done"); p->toast_tr("Pinned");)",
       {"Locked", "Crop done", "Pinned"}},
      {"escapes", R"(tr("Similar\nvalues"); tr("\"q\" \\ \x41\101\u00e9");)",
       {"Similar\nvalues", "\"q\" \\ AA\xC3\xA9"}},
      {"adjacent literals join", R"(tr("Sav" "ed"); tr(u8"Surprise" " me");)", {"Saved", "Surprise me"}},
      {"raw string", "tr(R\"x(a \"b\" )\" c)x\");", {"a \"b\" )\" c"}},
      {"user-defined suffix", R"(tr("Done"sv);)", {"Done"}},
      {"comments are skipped", "// tr(\"one\")\n/* tr(\"two\")\n tr(\"three\") */ tr(\"four\");", {"four"}},
      {"literals inside strings are skipped", R"c(x = "tr(\"no\")"; y = R"(tr("no"))";)c", {}},
      {"char literals and digit separators", R"(c = '"'; n = 1'000; tr("yes"); d = '\'';)", {"yes"}},
      {"other functions and members", R"(obj.tr("a"); p->tr("b"); other::tr("c"); xtr("d"); tr_x("e");)", {}},
      {"no literal first", R"(tr(text); trf(name, "x"); tr(cond ? "a" : "b");)", {}},
      {"declarations", "std::string_view tr(std::string_view english) noexcept;", {}},
      {"unfinished file", "tr(\"open string\n tr(\"after\");", {"open string", "after"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    for (const Call& call : translated_literals(c.source)) got.push_back(call.literal);
    EXPECT_EQ(got, c.expected) << c.name;
  }
  const auto lines = translated_literals("\n/* \n */ \"\"\nR\"(\n)\" tr(\n\"k\");");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].line, 6);
}

TEST(SourceScan, EveryLiteralInTheSourcesIsAKey) {
  const std::set<std::string> known = keys();
  ASSERT_EQ(known.size(), 456u);
  const std::filesystem::path root = std::filesystem::path(QUILLMERE_SOURCE_DIR) / "src";
  std::error_code ec;
  std::size_t files = 0;
  for (auto it = std::filesystem::recursive_directory_iterator(
           root,
           std::filesystem::directory_options::skip_permission_denied |
               std::filesystem::directory_options::follow_directory_symlink,
           ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    const std::string ext = it->path().extension().string();
    if (!it->is_regular_file(ec) ||
        (ext != ".cpp" && ext != ".hpp" && ext != ".h" && ext != ".cc" && ext != ".inl")) {
      continue;
    }
    std::ifstream in(it->path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    ++files;
    for (const Call& call : translated_literals(text.str())) {
      if (known.count(call.literal) == 0) {
        ADD_FAILURE() << std::filesystem::relative(it->path(), root.parent_path()).string() << ":"
                      << call.line << ": " << shown(call.literal) << " is not a translation key";
      }
    }
  }
  EXPECT_FALSE(ec) << ec.message();
  EXPECT_GT(files, 0u);
}

}  // namespace
