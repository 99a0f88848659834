// Reading the translators' gettext PO files and writing them out as C++ tables.
// Used by the build-time generator (gen/main.cpp) only; the program itself never reads PO files.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.hpp"

namespace i18n::po {

struct Entry {
  std::string english;     // msgid
  std::string translated;  // msgstr
  int line = 0;            // line of the msgid
};

// Number of "{}" placeholders, counted left to right as trf() fills them.
std::size_t placeholders(std::string_view text);

// The translated entries of a PO file in file order. The header entry (empty msgid) and entries
// with an empty msgstr (untranslated) are left out. Fails, naming file and line of every problem,
// on malformed syntax, unsupported constructs (contexts, plurals), a charset other than UTF-8,
// invalid UTF-8, a repeated msgid, or a translation whose placeholder count differs from its key.
util::Result<std::vector<Entry>> parse(std::string_view text, std::string_view file_name);

// A C++ source defining `std::span<const i18n::Row> i18n::<function>() noexcept` over the entries.
std::string write_cpp(std::span<const Entry> entries, std::string_view function,
                      std::string_view source_name);

}  // namespace i18n::po
