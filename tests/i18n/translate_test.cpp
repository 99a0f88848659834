// tr(), trf() and the language choice.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "i18n/alloc_count.hpp"
#include "i18n/i18n.hpp"

namespace {

using namespace std::string_view_literals;

// Sets the language for one scope and puts the former one back, also when a fatal assertion leaves
// the test early. The setting is shared by the whole process, so a test may also assign
// i18n::CURRENT directly while a guard is alive and still leave nothing behind.
class Language {
 public:
  explicit Language(std::uint8_t language) : saved_(i18n::CURRENT.load()) {
    i18n::CURRENT = language;
  }
  ~Language() { i18n::CURRENT = saved_; }
  // A copy would restore the language a second time, at the end of its own scope.
  Language(const Language&) = delete;
  Language& operator=(const Language&) = delete;

 private:
  std::uint8_t saved_;
};

// Sets (or, with nullopt, unsets) the locale variables for one test and puts them back after.
class LocaleEnv {
 public:
  // nullopt removes a variable, while an empty string sets it to nothing; the tests need both. The
  // environment belongs to the process, so no other thread may read it while such an object is
  // being made or destroyed.
  LocaleEnv(std::optional<std::string> lc_all, std::optional<std::string> lc_messages,
            std::optional<std::string> lang) {
    set("LC_ALL", lc_all);
    set("LC_MESSAGES", lc_messages);
    set("LANG", lang);
  }
  // A variable that was not set before is removed again, not left behind empty.
  ~LocaleEnv() {
    for (auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }
  LocaleEnv(const LocaleEnv&) = delete;
  LocaleEnv& operator=(const LocaleEnv&) = delete;

 private:
  void set(const std::string& name, const std::optional<std::string>& value) {
    // The old value is copied into saved_ before the change, because setenv and unsetenv may
    // invalidate the pointer that getenv returned.
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
  // Variable names with their former values; nullopt means the variable was not set.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

constexpr std::uint8_t EN = i18n::ENGLISH;
constexpr std::uint8_t ES = i18n::SPANISH;
constexpr std::uint8_t CA = i18n::CATALAN;

TEST(Tr, LooksUpTheWholeTextInTheCurrentLanguage) {
  struct Case {
    std::uint8_t language;
    std::string_view english;
    std::string_view expected;
  };
  const Case cases[] = {
      // English shows the key itself, also for texts that have translations.
      {EN, "Save failed: {}", "Save failed: {}"},
      {EN, "Surprise me", "Surprise me"},
      {ES, "Save failed: {}", "No se pudo guardar: {}"},
      {CA, "Save failed: {}", "No s'ha pogut desar: {}"},
      // Any other language byte counts as English.
      {3, "Save failed: {}", "Save failed: {}"},
      {255, "Surprise me", "Surprise me"},
      // Texts that are not keys come back unchanged in every language.
      {EN, "No such key, surely", "No such key, surely"},
      {ES, "No such key, surely", "No such key, surely"},
      {CA, "No such key, surely", "No such key, surely"},
      {ES, "", ""},
      // Exact, case-sensitive, whole-text comparison.
      {ES, "save failed: {}", "save failed: {}"},
      {ES, "Save failed: {} ", "Save failed: {} "},
      {ES, "Save failed", "Save failed"},
      // A line break in a key matches only the same line break.
      {ES, "Similar\nvalues", "Valores\nsimilares"},
      {CA, "Similar\nvalues", "Valors\nsimilars"},
      {ES, "Search web", "Search web"},
      {ES, "Similar\r\nvalues", "Similar\r\nvalues"},
  };
  for (const Case& c : cases) {
    // Made anew for each case, so the language is set before both lookups and restored before the
    // next case.
    Language lang(c.language);
    EXPECT_EQ(i18n::tr(c.english), c.expected)
        << "language " << int(c.language) << ", text \"" << c.english << "\"";
    // A string_view need not end in NUL, so the C string overload gets a copy that does.
    const std::string nul_terminated(c.english);
    EXPECT_EQ(std::string_view(i18n::tr(nul_terminated.c_str())), c.expected)
        << "C string overload, language " << int(c.language) << ", text \"" << c.english << "\"";
  }
}

// Checks addresses. For a text that is not a key, tr() returns the caller's own pointer, so the
// result lives no longer than the argument. For a key, both overloads return the pointer held in
// the table.
TEST(Tr, NeverCopiesAndKeepsTranslationsNulTerminated) {
  const std::string english = "Not a key at all";
  for (std::uint8_t language : {EN, ES, CA}) {
    Language lang(language);
    EXPECT_EQ(i18n::tr(std::string_view(english)).data(), english.data());
    EXPECT_EQ(i18n::tr(english.c_str()), english.c_str());
  }
  const std::string key = "Surprise me";
  Language lang(ES);
  const std::string_view translated = i18n::tr(std::string_view(key));
  ASSERT_EQ(translated, "Sorpréndeme");
  EXPECT_EQ(translated.data()[translated.size()], '\0');
  EXPECT_EQ(translated.data(), i18n::spanish().at("Surprise me").data());
  EXPECT_EQ(i18n::tr(key.c_str()), translated.data());
}

TEST(Tr, LookupsDoNotAllocate) {
  Language lang(ES);
  (void)i18n::spanish();  // first use builds the tables: that allocates, once
  (void)i18n::catalan();
  const std::string key = "Surprise me";
  // Longer than the usual small-string buffer, so a hidden copy into a std::string would have to
  // allocate and be counted.
  const std::string other = "Not a key, and long enough to be on the heap anyway";
  // Reset after the tables and both strings exist, since building them allocates. The count
  // belongs to this thread, so work on other threads cannot disturb it.
  testing_i18n::allocations() = 0;
  (void)i18n::tr(std::string_view(key));
  (void)i18n::tr(std::string_view(other));
  (void)i18n::tr(key.c_str());
  // Assigned directly; the guard above still restores the former language at the end.
  i18n::CURRENT = CA;
  (void)i18n::tr(std::string_view(key));
  (void)i18n::tr(other.c_str());
  i18n::CURRENT = EN;
  (void)i18n::tr(std::string_view(key));
  EXPECT_EQ(testing_i18n::allocations(), 0u);
}

TEST(Tr, TablesAreBuiltOnceAndShared) {
  // Sized before the threads start, so each one writes its own element and the vector never moves.
  std::vector<const i18n::Table*> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    // Odd indexes ask for Spanish and even ones for Catalan, four threads each. If no earlier test
    // has built the tables, the threads also race for the first build.
    threads.emplace_back([&seen, i] { seen[i] = i % 2 ? &i18n::spanish() : &i18n::catalan(); });
  }
  // Joining comes first: it makes the threads' writes visible to the checks below.
  for (auto& t : threads) t.join();
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i], i % 2 ? &i18n::spanish() : &i18n::catalan());
  }
  EXPECT_NE(&i18n::spanish(), &i18n::catalan());
}

TEST(Tr, BackgroundThreadsSeeOneLanguageOrTheOther) {
  // A job racing a language change may get either wording, never anything else.
  Language lang(EN);
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 4; ++i) {
    // The readers use stop and wrong by reference, so they must be joined before these locals go
    // away.
    readers.emplace_back([&] {
      while (!stop) {
        // trf() returns its own string, so a language change after the call cannot alter the text
        // being compared.
        const std::string text = i18n::trf("Save failed: {}", "disk full");
        if (text != "Save failed: disk full" && text != "No se pudo guardar: disk full") ++wrong;
      }
    });
  }
  // Switches between English (even i) and Spanish (odd i) only, which is why the readers accept
  // just those two wordings. Mismatches are counted and checked once, after the join.
  for (int i = 0; i < 2000; ++i) i18n::CURRENT = i % 2 ? ES : EN;
  stop = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

// Each "{}" takes the next argument. One without an argument becomes empty text, surplus arguments
// are dropped, and other braces are copied as they are.
TEST(Trf, FillsPlaceholdersInOrder) {
  struct Case {
    const char* name;
    std::uint8_t language;
    // trf() takes arguments of varying number and type, so each case wraps its call. That also
    // delays the call until the loop has set the case's language.
    std::function<std::string()> call;
    std::string_view expected;
  };
  // In the lone braces case "{{}}" becomes "{1}": the first brace is not followed by "}" and is
  // copied, the inner pair takes 1, and the last brace is copied. "}{" stays too, and the final
  // pair takes 2. In the case before it, the inserted "{}" must not swallow "z", so filling goes
  // on after the inserted text.
  const Case cases[] = {
      {"translated template", ES, [] { return i18n::trf("Save failed: {}", "disk full"); },
       "No se pudo guardar: disk full"},
      {"english template", EN, [] { return i18n::trf("Save failed: {}", "disk full"); },
       "Save failed: disk full"},
      {"all arguments", CA,
       [] { return i18n::trf("Added the first {} of {} pages from {}", 10, 42, "a.pdf"); },
       "Afegides les primeres 10 de 42 pàgines de a.pdf"},
      {"missing argument drops its placeholder", EN,
       [] { return i18n::trf("Added the first {} of {} pages from {}", 10, 42); },
       "Added the first 10 of 42 pages from "},
      {"surplus argument ignored", ES,
       [] { return i18n::trf("Added the first {} of {} pages from {}", 1, 2, "b.pdf", "extra"); },
       "Añadidas las primeras 1 de 2 páginas de b.pdf"},
      {"no arguments", EN, [] { return i18n::trf("Saved to {}"); }, "Saved to "},
      {"not a key", ES, [] { return i18n::trf("{} and {}", "x", "y"); }, "x and y"},
      {"inserted text is not scanned", EN, [] { return i18n::trf("Saved to {}", "{}", "z"); },
       "Saved to {}"},
      {"lone braces are copied", EN, [] { return i18n::trf("a { b } c {x} {{}} }{ {}", 1, 2); },
       "a { b } c {x} {1} }{ 2"},
      {"adjacent placeholders", EN, [] { return i18n::trf("{}{}{}", "a", "b", "c"); }, "abc"},
      {"placeholders at both ends", EN, [] { return i18n::trf("{} s", 30); }, "30 s"},
      {"empty argument", EN, [] { return i18n::trf("[{}]", ""); }, "[]"},
  };
  for (const Case& c : cases) {
    Language lang(c.language);
    EXPECT_EQ(c.call(), c.expected) << c.name;
  }
}

TEST(Trf, ShowsEachKindOfValue) {
  Language lang(EN);
  const std::string owned = "owned";
  const std::string_view view = "view";
  const char* c_string = "c string";
  const char* null_string = nullptr;
  struct Case {
    const char* name;
    std::function<std::string()> call;
    std::string_view expected;
  };
  // uint8_t and int8_t are usually character types, so they need number handling: 200 must show as
  // "200", not as one byte. Floating-point values show the fewest digits that identify them, never
  // an exponent: 1e21 gives a 1 and 21 zeros. 0.1f must be converted as a float, since widened to
  // double it would show more digits. The invalid byte 0xFF in a path becomes U+FFFD, the bytes EF
  // BF BD.
  const Case cases[] = {
      {"string", [&] { return i18n::trf("<{}>", owned); }, "<owned>"},
      {"string view", [&] { return i18n::trf("<{}>", view); }, "<view>"},
      {"C string", [&] { return i18n::trf("<{}>", c_string); }, "<c string>"},
      {"null C string", [&] { return i18n::trf("<{}>", null_string); }, "<>"},
      {"literal", [] { return i18n::trf("<{}>", "lit"); }, "<lit>"},
      {"temporary string", [] { return i18n::trf("<{}>", std::string(40, 'x')); },
       "<xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx>"},
      {"negative int", [] { return i18n::trf("<{}>", -17); }, "<-17>"},
      {"uint8_t is a number", [] { return i18n::trf("<{}>", std::uint8_t{200}); }, "<200>"},
      {"int8_t is a number", [] { return i18n::trf("<{}>", std::int8_t{-5}); }, "<-5>"},
      {"largest size_t",
       [] { return i18n::trf("<{}>", std::numeric_limits<std::size_t>::max()); },
       "<18446744073709551615>"},
      {"smallest int64",
       [] { return i18n::trf("<{}>", std::numeric_limits<std::int64_t>::min()); },
       "<-9223372036854775808>"},
      {"fraction", [] { return i18n::trf("<{}>", 2.5); }, "<2.5>"},
      {"whole double", [] { return i18n::trf("<{}>", 3.0); }, "<3>"},
      {"shortest double", [] { return i18n::trf("<{}>", 0.1); }, "<0.1>"},
      {"no exponent", [] { return i18n::trf("<{}>", 1e21); }, "<1000000000000000000000>"},
      {"float", [] { return i18n::trf("<{}>", 0.1f); }, "<0.1>"},
      {"negative zero", [] { return i18n::trf("<{}>", -0.0); }, "<-0>"},
      {"largest double needs no exponent",
       [] { return std::to_string(i18n::trf("{}", std::numeric_limits<double>::max()).size()); },
       "309"},
      {"path", [] { return i18n::trf("<{}>", std::filesystem::path("/boards/a b.png")); },
       "</boards/a b.png>"},
      {"path with invalid UTF-8",
       [] { return i18n::trf("<{}>", std::filesystem::path("/x/b\xff.png")); },
       "</x/b\xEF\xBF\xBD.png>"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.call(), c.expected) << c.name;
}

// The result is too long for a small-string buffer, so it needs one allocation. A copy of name, a
// temporary string for a number, or a result that grows while being filled would raise the count.
TEST(Trf, AllocatesOnlyTheResult) {
  Language lang(ES);
  (void)i18n::tr("Surprise me");  // builds the table
  const std::string name = "a rather long document name for the heap.pdf";
  testing_i18n::allocations() = 0;
  const std::string text = i18n::trf("Added the first {} of {} pages from {}", 3, 120, name);
  // Checked before the next line, whose concatenation allocates too.
  EXPECT_EQ(testing_i18n::allocations(), 1u);
  EXPECT_EQ(text, "Añadidas las primeras 3 de 120 páginas de " + name);
}

// The first two letters decide, in either case, and what follows is ignored: "cat" gives Catalan
// just as "ca_ES.UTF-8" does. Nothing is trimmed, so a leading space or underscore leads to
// English, as do names of fewer than two letters.
TEST(Language, FromLocaleName) {
  struct Case {
    std::string_view locale;
    std::uint8_t expected;
  };
  const Case cases[] = {
      {"ca_ES.UTF-8", CA}, {"ca", CA},     {"CA-es", CA},      {"Ca_AD", CA},
      {"cat", CA},         {"es_MX", ES},  {"ES", ES},         {"es-419", ES},
      {"eS_ES@euro", ES},  {"en_US", EN},  {"fr-FR", EN},      {"", EN},
      {"c", EN},           {"e", EN},      {"C", EN},          {"POSIX", EN},
      {" ca_ES", EN},      {"_ca", EN},    {"\xC3\xA7" "a", EN},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(i18n::language_from_locale(c.locale), c.expected) << "\"" << c.locale << "\"";
  }
}

// The order is LC_ALL, LC_MESSAGES, LANG, and an empty value counts as unset. The first one with
// text settles the matter even if it names another language: LC_ALL "fr_FR.UTF-8" gives English
// although both others say Catalan.
TEST(Language, SystemReadsTheFirstNonEmptyLocaleVariable) {
  using V = std::optional<std::string>;
  struct Case {
    V lc_all, lc_messages, lang;
    std::uint8_t expected;
  };
  const V none = std::nullopt;
  const Case cases[] = {
      {"ca_ES.UTF-8", none, none, CA},
      {none, none, "ca_ES.UTF-8", CA},
      {none, "es_MX.UTF-8", "en_US.UTF-8", ES},
      {"", "", "es_ES", ES},
      {"fr_FR.UTF-8", "ca_ES", "ca_ES", EN},
      {"C", "es_ES", none, EN},
      {"", "CA-es", "en_GB", CA},
      {none, none, none, EN},
      {"", "", "", EN},
  };
  for (const Case& c : cases) {
    // Lives for one pass of the loop, so each case starts from the original environment.
    LocaleEnv env(c.lc_all, c.lc_messages, c.lang);
    EXPECT_EQ(i18n::system(), c.expected)
        << "LC_ALL=" << c.lc_all.value_or("(unset)")
        << " LC_MESSAGES=" << c.lc_messages.value_or("(unset)")
        << " LANG=" << c.lang.value_or("(unset)");
  }
}

// "en", "es" and "ca" win over the locale. The comparison is exact, so "ES" is not a choice of
// Spanish: with LANG "ca_ES.UTF-8" it gives Catalan, and with an empty LANG English.
TEST(Language, FromSetting) {
  struct Case {
    std::string_view setting;
    std::string locale;
    std::uint8_t expected;
  };
  const Case cases[] = {
      {"en", "ca_ES.UTF-8", EN}, {"es", "ca_ES.UTF-8", ES}, {"ca", "es_ES.UTF-8", CA},
      {"ca", "", CA},
      // Anything but the three exact values follows the system locale.
      {"auto", "ca_ES.UTF-8", CA}, {"auto", "es_AR", ES}, {"auto", "de_DE", EN},
      {"ES", "ca_ES.UTF-8", CA},   {"ES", "", EN},        {"", "es_ES", ES},
      {"en ", "ca_ES", CA},        {"english", "es_ES", ES},
  };
  for (const Case& c : cases) {
    // LC_ALL and LC_MESSAGES are removed because they come before LANG; a value set on the machine
    // running the tests would otherwise decide the cases that follow the locale.
    LocaleEnv env(std::nullopt, std::nullopt, c.locale);
    EXPECT_EQ(i18n::language_from_setting(c.setting), c.expected)
        << "setting \"" << c.setting << "\", LANG=" << c.locale;
  }
}

}  // namespace
