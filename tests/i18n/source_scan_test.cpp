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
#include "support/cpp_lexer.hpp"
#include "util/utf8.hpp"

namespace {

using support::Lexer;
using support::Token;

// One translated text found in a source. The line is that of the first string token, not of the
// function name, so a call split over lines is reported where its text begins.
struct Call {
  int line;
  std::string literal;
};

// String literals passed as the first argument of i18n::tr / i18n::trf (or unqualified tr / trf,
// as inside namespace i18n or after a using-declaration), and of the application's toast_tr,
// which translates its argument. Member functions and other namespaces' tr are not ours;
// adjacent literals are joined as the compiler joins them.
std::vector<Call> translated_literals(std::string_view source) {
  // Works on tokens, so names inside comments or string literals are never taken for calls.
  const std::vector<Token> t = Lexer(source).run();
  std::vector<Call> calls;
  // A call needs three tokens: name, "(" and string. Adding 2 to i, instead of subtracting from
  // the size, keeps the unsigned comparison right for sources with fewer than two tokens.
  for (std::size_t i = 0; i + 2 < t.size(); ++i) {
    if (t[i].kind != Token::Identifier) continue;
    const bool toast = t[i].text == "toast_tr";
    if (!toast && t[i].text != "tr" && t[i].text != "trf") continue;
    if (t[i + 1].kind != Token::Punct || t[i + 1].text != "(") continue;
    // A call whose first argument starts with anything but a literal is passed over, so neither
    // text in tr(cond ? "a" : "b") is checked against the keys.
    if (t[i + 2].kind != Token::String) continue;
    // toast_tr skips this test and is accepted after "." or "->" as well. For the others just the
    // nearest qualifier is looked at: i18n::tr passes, while other::tr and a global ::tr do not.
    // The i > 0 and i < 2 tests guard the look back at the start of the file.
    if (!toast && i > 0 && t[i - 1].kind == Token::Punct) {
      const std::string& before = t[i - 1].text;
      if (before == "." || before == "->") continue;
      if (before == "::" && (i < 2 || t[i - 2].text != "i18n")) continue;
    }
    Call call{t[i + 2].line, ""};
    // Takes the run of string tokens from the first argument on: "Sav" "ed" gives "Saved", which
    // is the text looked up at run time.
    for (std::size_t k = i + 2; k < t.size() && t[k].kind == Token::String; ++k) call.literal += t[k].text;
    calls.push_back(std::move(call));
  }
  return calls;
}

std::set<std::string> keys() {
  const std::vector<std::string> list = load_keys();
  return {list.begin(), list.end()};
}

// Writes a line break as \n so that a failure message stays on one line.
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
  // The last case leaves a string open: it must end at the line break, so that the call on the
  // next line is still found.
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
  // Fatal, since with an unreadable key file each literal would be reported as missing. The number
  // matches ROWS in table_test.cpp; adding a key means changing both.
  ASSERT_EQ(known.size(), 482u);
  const std::filesystem::path root = std::filesystem::path(QUILLMERE_SOURCE_DIR) / "src";
  // With an error_code the walk does not throw: a failed open or step turns the iterator into the
  // end iterator and sets ec, which the check after the loop reports.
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
        // Not fatal, so one run lists the missing keys of the whole tree, with paths starting at
        // src/.
        ADD_FAILURE() << std::filesystem::relative(it->path(), root.parent_path()).string() << ":"
                      << call.line << ": " << shown(call.literal) << " is not a translation key";
      }
    }
  }
  EXPECT_FALSE(ec) << ec.message();
  // A tree without any matching file would otherwise pass.
  EXPECT_GT(files, 0u);
}

}  // namespace
