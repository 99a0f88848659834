// The generated Spanish and Catalan tables against the list of keys (keys.txt, one key per line,
// a line break written as \n): same keys in the same order, placeholders and line breaks kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "i18n/i18n.hpp"
#include "i18n/rows.hpp"
#include "key_list.hpp"

namespace {

// The number of keys, fixed here so that a row lost from keys.txt and from the tables alike is
// still noticed. A new key means changing this, the key list, both translations and the count in
// source_scan_test.cpp.
constexpr std::size_t ROWS = 482;
// The one row whose translations are single words without the key's line break.
constexpr std::size_t ROW_WITHOUT_BREAK = 14;

// Reads the file on first use and keeps the list for the rest of the run, so references into it
// stay valid across tests.
const std::vector<std::string>& keys() {
  static const std::vector<std::string> k = load_keys();
  return k;
}

// Counts occurrences that do not overlap: for "{}{}" and "{}" it finds 0, then 2, then nothing
// from 4 on, which gives 2. The searched text must not be empty, or the position would never
// advance and the loop would not end.
std::size_t count(std::string_view text, std::string_view what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string_view::npos; at = text.find(what, at + what.size())) {
    ++n;
  }
  return n;
}

std::string shown(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return "\"" + out + "\"";
}

// Gives the shared tests one language through two functions: rows() yields the generated rows in
// table order, table() the lookup map. The name becomes part of the test name, so it may hold only
// ASCII letters, digits and underscores.
struct Language {
  const char* name;
  std::span<const i18n::Row> (*rows)() noexcept;
  const i18n::Table& (*table)();
};

// Each TEST_P below runs once for Spanish and once for Catalan, and gets its language from
// GetParam().
class TableTest : public ::testing::TestWithParam<Language> {};

TEST(Keys, FixtureListsEveryKeyOnce) {
  // Fatal, because the fixed indexes below would read past the end of a shorter list.
  ASSERT_EQ(keys().size(), ROWS);
  const std::set<std::string> unique(keys().begin(), keys().end());
  EXPECT_EQ(unique.size(), ROWS);
  EXPECT_EQ(keys()[0], "Similar\nvalues");
  EXPECT_EQ(keys()[455], "nudge 1 / 10 points");  // later texts are added after it
}

// Compares by position. One missing row shifts those after it, so nearly each later row would
// differ; reporting stops at 20 to keep the output readable. The bound is the shorter of the two
// lists, so a size mismatch is reported above without reading out of range.
TEST_P(TableTest, HoldsTheKeysInListOrder) {
  const auto rows = GetParam().rows();
  EXPECT_EQ(rows.size(), ROWS);
  int reported = 0;
  for (std::size_t i = 0; i < std::min(rows.size(), keys().size()) && reported < 20; ++i) {
    if (rows[i].english != keys()[i]) {
      ADD_FAILURE() << "row " << i + 1 << ": table has " << shown(rows[i].english)
                    << ", expected " << shown(keys()[i]);
      ++reported;
    }
  }
  // No key twice: the built map has one entry per row.
  EXPECT_EQ(GetParam().table().size(), rows.size());
}

// Placeholder counts must agree because trf() fills them in order: a translation with one fewer
// would drop an argument, and one with more would leave a gap. The checks are not fatal, so one
// run shows the faults of the whole table.
TEST_P(TableTest, TranslationsKeepPlaceholdersAndLineBreaks) {
  const auto rows = GetParam().rows();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const i18n::Row& row = rows[i];
    const std::size_t number = i + 1;
    EXPECT_FALSE(row.translated.empty()) << "row " << number << " " << shown(row.english);
    EXPECT_EQ(count(row.translated, "{}"), count(row.english, "{}"))
        << "placeholders of row " << number << ": " << shown(row.english) << " -> "
        << shown(row.translated);
    // Row 14 must have no line break in its translation, whatever its key has; any other row needs
    // as many as its key.
    const std::size_t breaks = number == ROW_WITHOUT_BREAK ? 0 : count(row.english, "\n");
    EXPECT_EQ(count(row.translated, "\n"), breaks)
        << "line breaks of row " << number << ": " << shown(row.english) << " -> "
        << shown(row.translated);
    // Spanish and Catalan use « » where English has curly quotes.
    EXPECT_EQ(count(row.translated, "\u201C") + count(row.translated, "\u201D"), 0u)
        << "curly quotes in row " << number << ": " << shown(row.translated);
  }
}

TEST_P(TableTest, TranslationsAreReachableThroughTheMap) {
  const auto rows = GetParam().rows();
  const i18n::Table& table = GetParam().table();
  for (const i18n::Row& row : rows) {
    auto it = table.find(row.english);
    ASSERT_NE(it, table.end()) << shown(row.english);
    // Compares addresses, not text: the map must point into the row itself and not at a copy. The
    // next check reads the byte just past the view, which must be NUL because tr() for C strings
    // hands out this same pointer.
    EXPECT_EQ(it->second.data(), row.translated.data()) << shown(row.english);
    EXPECT_EQ(it->second.data()[it->second.size()], '\0') << shown(row.english);
  }
}

// The last argument names the instances, as in
// Languages/TableTest.HoldsTheKeysInListOrder/Spanish.
INSTANTIATE_TEST_SUITE_P(
    Languages, TableTest,
    ::testing::Values(Language{"Spanish", &i18n::spanish_rows, &i18n::spanish},
                      Language{"Catalan", &i18n::catalan_rows, &i18n::catalan}),
    [](const ::testing::TestParamInfo<Language>& p) { return std::string(p.param.name); });

// Rows whose wording is fixed for both languages.
TEST(Table, FixedRowsAreWordForWord) {
  struct Case {
    // Counted from 1, as in the failure messages, hence the c.row - 1 below.
    std::size_t row;
    std::string_view english, spanish, catalan;
  };
  // Rows are found by number, so a key inserted ahead of one of these shifts it and breaks its
  // case; a key added at the end does not. Row 389 shows that a translation may equal its key.
  const Case cases[] = {
      {1, "Similar\nvalues", "Valores\nsimilares", "Valors\nsimilars"},
      {16, "{} locked item(s) kept · unlock with L",
       "{} elemento(s) bloqueado(s) se quedan · desbloquea con L",
       "{} element(s) bloquejat(s) es queden · desbloqueja amb L"},
      {21, "Duplicated {} items", "{} elementos duplicados", "{} elements duplicats"},
      {71, "From {}\nClick to copy onto this board", "De {}\nHaz clic para copiarla a este tablero",
       "De {}\nFes clic per copiar-la en aquest tauler"},
      {103, "Save failed: {}", "No se pudo guardar: {}", "No s'ha pogut desar: {}"},
      {112, "Drop to fill “{}”", "Suelta para rellenar «{}»", "Deixa anar per omplir «{}»"},
      {133, "Added the first {} of {} pages from {}", "Añadidas las primeras {} de {} páginas de {}",
       "Afegides les primeres {} de {} pàgines de {}"},
      {160, "Surprise! From “{}”", "¡Sorpresa! De «{}»", "Sorpresa! De «{}»"},
      {199, "Quillmere {} is available", "Quillmere {} está disponible",
       "Quillmere {} està disponible"},
      {389, "K", "K", "K"},
      {403, "{} s", "{} s", "{} s"},
      {419, "Saved “{}” with {} pictures", "Guardado «{}» con {} imágenes",
       "Desat «{}» amb {} imatges"},
      {423, "this isn't a Quillmere file", "no es un archivo de Quillmere",
       "no és un fitxer de Quillmere"},
      {424, "it was made by a newer Quillmere, or is damaged ({})",
       "se hizo con un Quillmere más nuevo o está dañado ({})",
       "s'ha fet amb un Quillmere més nou o està malmès ({})"},
      {425, "it's too big", "es demasiado grande", "és massa gran"},
      {452, "Surprise me", "Sorpréndeme", "Sorprèn-me"},
  };
  const auto es = i18n::spanish_rows();
  const auto ca = i18n::catalan_rows();
  for (const Case& c : cases) {
    // Guards the indexing below: row numbers up to and including the size are valid, since 1 is
    // taken off.
    ASSERT_LE(c.row, es.size());
    ASSERT_LE(c.row, ca.size());
    EXPECT_EQ(es[c.row - 1].english, c.english) << "row " << c.row;
    EXPECT_EQ(es[c.row - 1].translated, c.spanish) << "row " << c.row;
    EXPECT_EQ(ca[c.row - 1].english, c.english) << "row " << c.row;
    EXPECT_EQ(ca[c.row - 1].translated, c.catalan) << "row " << c.row;
  }
}

}  // namespace
