/*
 * Looks texts up in two hash maps, one per translated language, each built from its generated rows
 * the first time it is needed. Every lookup reads CURRENT once, picks a map or none, and falls
 * back to the English key when there is no match. Language codes come from a setting or, failing
 * that, from the environment. The detail part turns arguments into text and splices them into an
 * already translated string.
 */
#include "i18n/i18n.hpp"

#include <cstdlib>

#include "i18n/rows.hpp"
#include "util/utf8.hpp"

namespace i18n {

namespace {

Table build(std::span<const Row> rows) {
  Table table;
  table.reserve(rows.size());
  // emplace keeps the first row if a key repeats. Only views are stored, so the row texts must
  // outlive the table.
  for (const Row& row : rows) table.emplace(row.english, row.translated);
  return table;
}

// The table for the current language, or null for English (and any unknown value).
const Table* current_table() {
  switch (CURRENT.load(std::memory_order_relaxed)) {
    case SPANISH: return &spanish();
    case CATALAN: return &catalan();
    default: return nullptr;
  }
}

}  // namespace

const Table& spanish() {
  static const Table table = build(spanish_rows());
  return table;
}

const Table& catalan() {
  static const Table table = build(catalan_rows());
  return table;
}

std::string_view tr(std::string_view english) noexcept {
  const Table* table = current_table();
  if (table == nullptr) return english;
  auto it = table->find(english);
  return it == table->end() ? english : it->second;
}

const char* tr(const char* english) noexcept {
  if (english == nullptr) return english;
  const Table* table = current_table();
  if (table == nullptr) return english;
  auto it = table->find(std::string_view(english));
  // data() works as a C string only because row texts end in NUL; a view into the middle of a
  // longer text would run on.
  return it == table->end() ? english : it->second.data();
}

std::uint8_t language_from_locale(std::string_view locale) noexcept {
  if (locale.size() < 2) return ENGLISH;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  const char a = lower(locale[0]);
  const char b = lower(locale[1]);
  if (a == 'c' && b == 'a') return CATALAN;
  if (a == 'e' && b == 's') return SPANISH;
  return ENGLISH;
}

std::uint8_t system() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    // The first non-empty variable decides even if its language is unknown: LC_ALL=C with
    // LANG=es_ES gives English.
    if (value != nullptr && *value != '\0') return language_from_locale(value);
  }
  return ENGLISH;
}

std::uint8_t language_from_setting(std::string_view setting) {
  if (setting == "en") return ENGLISH;
  if (setting == "es") return SPANISH;
  if (setting == "ca") return CATALAN;
  return system();
}

namespace detail {

Arg::Arg(const std::filesystem::path& p) : kind_(Kind::Owned), owned_(util::path_text(p)) {}

namespace {

template <class F>
std::size_t format_fixed(std::array<char, 360>& buf, F v) {
  auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::fixed);
  // A failed conversion gives length 0, so the argument shows as empty text.
  return r.ec == std::errc{} ? static_cast<std::size_t>(r.ptr - buf.data()) : 0;
}

}  // namespace

Arg::Arg(double v) : kind_(Kind::Number), len_(format_fixed(buf_, v)) {}
Arg::Arg(float v) : kind_(Kind::Number), len_(format_fixed(buf_, v)) {}

std::string fill(std::string_view translated, std::span<const Arg> args) {
  // An upper bound on the result, since each argument is inserted at most once; one reservation is
  // enough.
  std::size_t size = translated.size();
  for (const Arg& a : args) size += a.text().size();
  std::string out;
  out.reserve(size);
  std::size_t next = 0;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t hole = translated.find("{}", pos);
    if (hole == std::string_view::npos) break;
    out.append(translated.substr(pos, hole - pos));
    if (next < args.size()) out.append(args[next++].text());
    // The search resumes in the translation, not in the output: "{} de {}" with "a{}" and 3 gives
    // "a{} de 3".
    pos = hole + 2;
  }
  out.append(translated.substr(pos));
  return out;
}

}  // namespace detail

}  // namespace i18n
