// The build-time reader of the translators' PO files and the C++ table it writes.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "i18n/gen/po.hpp"

namespace {

constexpr std::string_view HEADER =
    "msgid \"\"\n"
    "msgstr \"\"\n"
    "\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
    "\"Language: es\\n\"\n"
    "\n";

// Line n of the body becomes line n + 5 of the result.
std::string with_header(std::string_view body) { return std::string(HEADER) + std::string(body); }

// Compares the parsed pairs with the expected ones in order. The header, whose msgid is empty,
// must not show up among the entries.
TEST(Po, ReadsEntriesInFileOrder) {
  struct Case {
    const char* name;
    // Owns its text: with_header returns a temporary, and a view of it would dangle before the
    // loop runs.
    std::string text;
    std::vector<std::pair<std::string, std::string>> expected;
  };
  // In the continuation case the msgid line itself holds an empty string, and the two quoted lines
  // after it supply the key: "Drop to fill " and "“{}”" join to "Drop to fill “{}”". An empty
  // first string therefore does not by itself make an entry the header.
  const Case cases[] = {
      {"plain entries",
       with_header("#. row 1\nmsgid \"Crop\"\nmsgstr \"Recortar\"\n\n"
                   "#. row 2\nmsgid \"Save failed: {}\"\nmsgstr \"No se pudo guardar: {}\"\n"),
       {{"Crop", "Recortar"}, {"Save failed: {}", "No se pudo guardar: {}"}}},
      {"escapes",
       with_header("msgid \"Similar\\nvalues\"\nmsgstr \"Valores\\nsimilares\"\n\n"
                   "msgid \"a \\\"b\\\" \\\\ c\\td\"\nmsgstr \"x\"\n"),
       {{"Similar\nvalues", "Valores\nsimilares"}, {"a \"b\" \\ c\td", "x"}}},
      {"continuation lines",
       with_header("msgid \"\"\n\"Drop to fill \"\n\"“{}”\"\nmsgstr \"Suelta para \"\n  \"rellenar «{}»\"\n"),
       {{"Drop to fill “{}”", "Suelta para rellenar «{}»"}}},
      {"no header, CRLF line ends, no final newline",
       "msgid \"K\"\r\nmsgstr \"K\"\r\n\r\nmsgid \"Later\"\r\nmsgstr \"Más tarde\"",
       {{"K", "K"}, {"Later", "Más tarde"}}},
      {"untranslated entries are left out",
       with_header("msgid \"Crop\"\nmsgstr \"\"\n\nmsgid \"Note\"\nmsgstr \"Nota\"\n"),
       {{"Note", "Nota"}}},
      {"comments of every kind and spacing",
       with_header("# translator\n#. row 1\n#: file.cpp:3\n#, c-format\n  msgid   \"A\"  \n\tmsgstr \"B\"\t\n"),
       {{"A", "B"}}},
      {"only a header", std::string(HEADER), {}},
      {"empty file", "", {}},
      {"lone braces are not placeholders", "msgid \"{ x }\"\nmsgstr \"{x}\"\n", {{"{ x }", "{x}"}}},
  };
  for (const Case& c : cases) {
    auto entries = i18n::po::parse(c.text, "t.po");
    // Fatal, because the loop below dereferences the result, which holds entries only when parsing
    // succeeded.
    ASSERT_TRUE(entries.ok()) << c.name << ": " << entries.error();
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& e : *entries) got.emplace_back(e.english, e.translated);
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

TEST(Po, RejectsBrokenFilesNamingTheLine) {
  struct Case {
    const char* name;
    std::string text;
    std::string_view message;  // a part of the error text
  };
  // The duplicate cases show that a key counts as taken even when its first entry has no
  // translation, although such an entry is left out of the parsed result.
  const Case cases[] = {
      {"duplicate key", with_header("msgid \"Crop\"\nmsgstr \"a\"\n\nmsgid \"Crop\"\nmsgstr \"b\"\n"),
       "es.po:9: duplicate msgid \"Crop\" (first at line 6)"},
      {"duplicate key even when untranslated",
       with_header("msgid \"Crop\"\nmsgstr \"\"\n\nmsgid \"Crop\"\nmsgstr \"b\"\n"),
       "es.po:9: duplicate msgid"},
      {"missing placeholder",
       with_header("msgid \"Save failed: {}\"\nmsgstr \"No se pudo guardar\"\n"),
       "es.po:6: msgid \"Save failed: {}\" has 1 \"{}\" placeholder(s) but its msgstr has 0"},
      {"extra placeholder", "msgid \"Saved\"\nmsgstr \"Guardado {}\"\n",
       "es.po:1: msgid \"Saved\" has 0"},
      {"msgid without msgstr", "msgid \"A\"\n\nmsgid \"B\"\nmsgstr \"b\"\n",
       "es.po:1: msgid without a msgstr"},
      {"msgid without msgstr at the end", "msgid \"A\"\nmsgstr \"a\"\nmsgid \"B\"\n",
       "es.po:3: msgid without a msgstr"},
      {"msgstr without msgid", "msgstr \"a\"\n", "es.po:1: msgstr without a msgid"},
      {"two msgstr", "msgid \"A\"\nmsgstr \"a\"\nmsgstr \"b\"\n", "es.po:3: msgstr without a msgid"},
      {"unterminated string", "msgid \"A\nmsgstr \"a\"\n", "es.po:1: the string has no closing quote"},
      {"escaped closing quote", "msgid \"A\\\"\nmsgstr \"a\"\n", "es.po:1: the string has no closing quote"},
      {"unknown escape", "msgid \"A\\q\"\nmsgstr \"a\"\n", "es.po:1: unknown escape \\q"},
      {"text after string", "msgid \"A\" x\nmsgstr \"a\"\n", "es.po:1: unexpected text after"},
      {"unquoted", "msgid A\nmsgstr \"a\"\n", "es.po:1: expected a quoted string"},
      {"stray string", "\"A\"\n", "es.po:1: a string outside any msgid or msgstr"},
      {"string after a blank line", "msgid \"A\"\nmsgstr \"a\"\n\n\"more\"\n",
       "es.po:4: a string outside"},
      {"unknown keyword", "msgid \"A\"\nmsgstring \"a\"\n", "es.po:2: unexpected line"},
      {"context", "msgctxt \"menu\"\nmsgid \"A\"\nmsgstr \"a\"\n", "es.po:1: msgctxt is not supported"},
      {"plural", "msgid \"A\"\nmsgid_plural \"As\"\nmsgstr[0] \"a\"\n",
       "es.po:2: plural forms are not supported"},
      {"other charset",
       "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=ISO-8859-1\\n\"\n",
       "es.po:1: the header declares charset ISO-8859-1"},
      {"template charset", "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=CHARSET\\n\"\n",
       "charset CHARSET"},
      {"invalid UTF-8", "msgid \"A\"\nmsgstr \"\xE9t\xE9\"\n", "es.po:1: the entry is not valid UTF-8"},
  };
  for (const Case& c : cases) {
    auto entries = i18n::po::parse(c.text, "po/es.po");
    ASSERT_FALSE(entries.ok()) << c.name;
    // A substring search, so the directory in "po/es.po" may or may not be part of the message.
    EXPECT_NE(entries.error().find(c.message), std::string::npos)
        << c.name << ": got \"" << entries.error() << "\"";
  }
}

TEST(Po, ReportsEveryEntryProblemAtOnce) {
  const std::string text =
      "msgid \"A {}\"\nmsgstr \"a\"\n\n"
      "msgid \"B\"\nmsgstr \"b\"\n\n"
      "msgid \"B\"\nmsgstr \"b\"\n";
  auto entries = i18n::po::parse(text, "x.po");
  ASSERT_FALSE(entries.ok());
  EXPECT_NE(entries.error().find("x.po:1: msgid \"A {}\" has 1"), std::string::npos) << entries.error();
  EXPECT_NE(entries.error().find("x.po:7: duplicate msgid \"B\""), std::string::npos) << entries.error();
}

TEST(Po, CountsPlaceholdersAsTheyAreFilled) {
  struct Case {
    std::string_view text;
    std::size_t expected;
  };
  // Only "{" directly followed by "}" counts. In "{{}}" the first brace is followed by another
  // "{", so just the inner pair matches, giving 1; in "{}}{}" the spare "}" is passed over, giving
  // 2.
  const Case cases[] = {{"", 0},   {"{}", 1},       {"{}{}", 2}, {"{{}}", 1},
                        {"{ }", 0}, {"}{", 0},      {"{}}{}", 2}, {"a {} b {} c {}", 3}};
  for (const Case& c : cases) EXPECT_EQ(i18n::po::placeholders(c.text), c.expected) << c.text;
}

// Looks for fragments of the generated source instead of comparing the whole text, so the layout
// around them can change without breaking the test.
TEST(Po, WritesCppLiteralsThatKeepEveryByte) {
  // "\x7f" and "7" are separate literals because a hex escape takes as many hex digits as follow;
  // written together they would be a single escape. The generated octal form has no such problem:
  // "\1777" is byte 0x7F and then the digit 7.
  const std::vector<i18n::po::Entry> entries = {
      {"Similar\nvalues", "Valores\nsimilares", 1},
      {"say \"hi\" \\ now\t", "«dí» ¡hola!", 2},
      {"bell\a1", "del\x7f" "7", 3},
  };
  const std::string cpp = i18n::po::write_cpp(entries, "spanish_rows", "es.po");
  EXPECT_NE(cpp.find("#include \"i18n/rows.hpp\""), std::string::npos);
  EXPECT_NE(cpp.find("std::array<Row, 3> ROWS"), std::string::npos);
  EXPECT_NE(cpp.find("{\"Similar\\nvalues\", \"Valores\\nsimilares\"},"), std::string::npos) << cpp;
  EXPECT_NE(cpp.find("{\"say \\\"hi\\\" \\\\ now\\t\", \"«dí» ¡hola!\"},"), std::string::npos) << cpp;
  // Octal escapes take at most three digits, so the digit after them stays a digit.
  EXPECT_NE(cpp.find("{\"bell\\0071\", \"del\\1777\"},"), std::string::npos) << cpp;
  EXPECT_NE(cpp.find("std::span<const Row> spanish_rows() noexcept"), std::string::npos);

  // A table with no rows must still give a complete array definition, with size 0 and an empty
  // initializer.
  const std::string empty = i18n::po::write_cpp({}, "catalan_rows", "ca.po");
  EXPECT_NE(empty.find("std::array<Row, 0> ROWS{};"), std::string::npos) << empty;
}

}  // namespace
