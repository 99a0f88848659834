/*
 * Reads the text of a PO file into checked entries and writes such entries out as C++ source
 * holding a constexpr table. The parser goes line by line, collecting a msgid and its msgstr with
 * their continuation strings, and checks an entry only once the next msgid or the end of the text
 * shows that it is complete. Syntax errors stop the parsing, while faults in a complete entry are
 * gathered so that one run can report several. A single recorded error is enough for the caller to
 * get the messages instead of entries.
 */
#include "i18n/gen/po.hpp"

#include <unordered_map>

#include "util/utf8.hpp"

namespace i18n::po {

namespace {

std::string_view trim_left(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

std::string_view trim(std::string_view s) {
  s = trim_left(s);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The rest of the line when it starts with `word` followed by a space or the opening quote.
bool keyword(std::string_view line, std::string_view word, std::string_view& rest) {
  if (!line.starts_with(word)) return false;
  std::string_view after = line.substr(word.size());
  // The next character decides whether the word is complete: "msgid_plural" does not count as
  // "msgid", while a quote directly after the word is accepted.
  if (after.empty() || (after.front() != ' ' && after.front() != '\t' && after.front() != '"')) {
    return false;
  }
  rest = trim_left(after);
  return true;
}

// Decodes one "..." string with its C escapes; nothing but white space may follow it.
util::Result<std::string> quoted(std::string_view s) {
  s = trim(s);
  if (s.empty() || s.front() != '"') return util::error("expected a quoted string");
  std::string out;
  std::size_t i = 1;
  for (;;) {
    if (i >= s.size()) return util::error("the string has no closing quote");
    const char c = s[i++];
    if (c == '"') break;
    if (c != '\\') {
      out += c;
      continue;
    }
    // A backslash may be the last character, so the bound is checked again before the escape is
    // read.
    if (i >= s.size()) return util::error("the string has no closing quote");
    const char e = s[i++];
    switch (e) {
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      default: return util::error(std::string("unknown escape \\") + e);
    }
  }
  // The text was trimmed first, so anything left after the closing quote is real content, such as
  // a second string on the same line.
  if (i != s.size()) return util::error("unexpected text after the closing quote");
  return out;
}

// A text as it would be written in the PO file, for messages.
std::string shown(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
  }
  return out + "\"";
}

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Holds one open entry at a time plus the results so far. The state is never reset, so each text
// needs a new Parser.
class Parser {
 public:
  explicit Parser(std::string_view file_name) : file_(file_name) {}

  util::Result<std::vector<Entry>> run(std::string_view text) {
    int number = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
      ++number;
      std::size_t end = text.find('\n', pos);
      if (end == std::string_view::npos) end = text.size();
      std::string_view line = text.substr(pos, end - pos);
      // Without a final newline, end is the text size and this moves past it, which ends the loop.
      pos = end + 1;
      if (line.ends_with('\r')) line.remove_suffix(1);
      if (!step(trim(line), number)) return failure();
    }
    // The last entry has no following msgid to close it, so it is checked here.
    if (has_id_) finish();
    if (!errors_.empty()) return failure();
    return std::move(entries_);
  }

 private:
  enum class Field { None, Id, Str };

  // Always returns false, so step() can record an error and stop in one statement. Messages look
  // like "x.po:12: text".
  bool syntax(int line, std::string_view message) {
    errors_.push_back(file_ + ":" + std::to_string(line) + ": " + std::string(message));
    return false;
  }
  // Records in the same way but drops the result, so parsing goes on.
  void problem(int line, std::string_view message) { syntax(line, message); }

  util::Error failure() const {
    std::string text;
    for (const std::string& e : errors_) text += (text.empty() ? "" : "\n") + e;
    return util::error(text);
  }

  // Handles one trimmed line; false on a syntax error (parsing stops there).
  bool step(std::string_view line, int number) {
    std::string_view rest;
    if (line.empty()) {
      // A blank line ends the current field: a continuation string or a msgstr after it is an
      // error. Comment lines leave the field as it is.
      field_ = Field::None;
      return true;
    }
    if (line.front() == '#') return true;
    if (keyword(line, "msgctxt", rest)) return syntax(number, "msgctxt is not supported");
    // Tested on its own because keyword() rejects these words, which would leave only the general
    // message at the end.
    if (line.starts_with("msgid_plural") || line.starts_with("msgstr[")) {
      return syntax(number, "plural forms are not supported");
    }
    if (keyword(line, "msgid", rest)) {
      // Reported at the line of the earlier msgid, the one that lacks its msgstr.
      if (has_id_ && !has_str_) return syntax(id_line_, "msgid without a msgstr");
      if (has_id_) finish();
      auto s = quoted(rest);
      if (!s) return syntax(number, s.error());
      id_ = std::move(*s);
      str_.clear();
      has_id_ = true;
      has_str_ = false;
      id_line_ = number;
      field_ = Field::Id;
      return true;
    }
    if (keyword(line, "msgstr", rest)) {
      // A comment may stand between the two, but a blank line or a second msgstr may not.
      if (field_ != Field::Id || has_str_) {
        return syntax(number, "msgstr without a msgid just before it");
      }
      auto s = quoted(rest);
      if (!s) return syntax(number, s.error());
      str_ = std::move(*s);
      has_str_ = true;
      field_ = Field::Str;
      return true;
    }
    if (line.front() == '"') {
      if (field_ == Field::None) return syntax(number, "a string outside any msgid or msgstr");
      auto s = quoted(line);
      if (!s) return syntax(number, s.error());
      (field_ == Field::Id ? id_ : str_) += *s;
      return true;
    }
    return syntax(number, "unexpected line (expected msgid, msgstr, a string or a # comment)");
  }

  void finish() {
    // Closed first, so every early return below leaves no entry open.
    has_id_ = false;
    // Reached only from the end of run(), since step() tests for this before it calls finish().
    if (!has_str_) {
      problem(id_line_, "msgid without a msgstr");
      return;
    }
    if (!util::valid_utf8(id_) || !util::valid_utf8(str_)) {
      problem(id_line_, "the entry is not valid UTF-8");
      return;
    }
    // Copies the msgid, which is still needed below. An existing key keeps its first line number,
    // so a third copy also points to the first. The empty msgid of the header is recorded too, so
    // a second header is a duplicate.
    auto [first, fresh] = seen_.emplace(id_, id_line_);
    if (!fresh) {
      problem(id_line_, "duplicate msgid " + shown(id_) + " (first at line " +
                            std::to_string(first->second) + ")");
      return;
    }
    if (id_.empty()) {
      check_header();
      return;
    }
    if (str_.empty()) return;  // untranslated: the English text is shown
    // Only the number of placeholders is compared: "{} of {}" needs a msgstr with two, wherever
    // they stand.
    const std::size_t want = placeholders(id_);
    const std::size_t got = placeholders(str_);
    if (want != got) {
      problem(id_line_, "msgid " + shown(id_) + " has " + std::to_string(want) +
                            " \"{}\" placeholder(s) but its msgstr has " + std::to_string(got));
      return;
    }
    entries_.push_back(Entry{std::move(id_), std::move(str_), id_line_});
  }

  void check_header() {
    const std::size_t at = str_.find("charset=");
    // A header that names no charset is accepted.
    if (at == std::string::npos) return;
    std::string_view value = std::string_view(str_).substr(at + 8);
    // Cuts at the first separator, so "charset=UTF-8\n" gives "UTF-8"; without one the whole rest
    // is the value.
    value = value.substr(0, value.find_first_of("; \t\n"));
    const std::string lower = lower_ascii(value);
    if (lower != "utf-8" && lower != "utf8") {
      problem(id_line_, "the header declares charset " + std::string(value) + "; only UTF-8 is read");
    }
  }

  std::string file_;
  std::vector<std::string> errors_;
  std::vector<Entry> entries_;
  std::unordered_map<std::string, int> seen_;
  std::string id_;
  std::string str_;
  bool has_id_ = false;
  bool has_str_ = false;
  int id_line_ = 0;
  // Tells which of the two strings a continuation line extends; None means that neither is open.
  Field field_ = Field::None;
};

void append_literal(std::string& out, std::string_view text) {
  static constexpr char OCTAL[] = "01234567";
  out += '"';
  for (char c : text) {
    // Where char is signed, UTF-8 bytes are negative and would pass the test for control
    // characters below; the unsigned copy prevents that.
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default:
        if (u < 0x20 || u == 0x7f) {
          // Octal takes at most three digits, so a following digit can't join the escape.
          out += '\\';
          // Always writes three digits: byte 0x1b becomes \033.
          out += OCTAL[(u >> 6) & 7];
          out += OCTAL[(u >> 3) & 7];
          out += OCTAL[u & 7];
        } else {
          out += c;  // UTF-8 bytes stay as they are: the file is read as UTF-8
        }
    }
  }
  out += '"';
}

}  // namespace

std::size_t placeholders(std::string_view text) {
  std::size_t count = 0;
  // Moves on by two, so matches do not overlap: "{}{}" counts 2 and "{0}" counts 0.
  for (std::size_t at = text.find("{}"); at != std::string_view::npos; at = text.find("{}", at + 2)) {
    ++count;
  }
  return count;
}

util::Result<std::vector<Entry>> parse(std::string_view text, std::string_view file_name) {
  return Parser(file_name).run(text);
}

// Rows keep the order of the entries. The function name is inserted unchanged, so it must be a
// valid C++ identifier.
std::string write_cpp(std::span<const Entry> entries, std::string_view function,
                      std::string_view source_name) {
  std::string name(source_name);
  for (char& c : name) {
    // A line break in the name would end the // comment early and leave the rest to be compiled as
    // code.
    if (c == '\n' || c == '\r') c = ' ';
  }
  std::string out;
  out += "// Generated at build time from " + name + "; edit the PO file, not this.\n";
  out += "#include <array>\n\n#include \"i18n/rows.hpp\"\n\nnamespace i18n {\n\nnamespace {\n\n";
  const std::string count = std::to_string(entries.size());
  if (entries.empty()) {
    out += "constexpr std::array<Row, 0> ROWS{};\n";
  } else {
    out += "constexpr std::array<Row, " + count + "> ROWS{{\n";
    for (const Entry& e : entries) {
      out += "    {";
      append_literal(out, e.english);
      out += ", ";
      append_literal(out, e.translated);
      out += "},\n";
    }
    out += "}};\n";
  }
  // The span points into the constexpr table at namespace scope, so it stays valid for the whole
  // program.
  out += "\n}  // namespace\n\nstd::span<const Row> " + std::string(function) +
         "() noexcept { return ROWS; }\n\n}  // namespace i18n\n";
  return out;
}

}  // namespace i18n::po
