// UTF-8 text helpers: validity, lossy repair, Unicode white space and lower case.
// Every text the program compares or shows goes through these, never through the C locale.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace util {

bool valid_utf8(std::string_view s);
// Invalid sequences become U+FFFD, one per maximal invalid subpart.
std::string lossy_utf8(std::string_view s);
// A path as text, invalid UTF-8 replaced (what the user sees and what names are compared by).
std::string path_text(const std::filesystem::path& p);

// Length of the valid UTF-8 sequence at s[i], or 0 when the bytes there are not one.
std::size_t sequence_length(std::string_view s, std::size_t i);
// Decodes one code point at s[i] and advances i; invalid bytes give U+FFFD and advance by one.
char32_t next_code_point(std::string_view s, std::size_t& i);
void append_utf8(std::string& out, char32_t c);

// Unicode White_Space.
bool is_space(char32_t c);
// Unicode lower case of the whole text (full mappings where they differ, final sigma included).
std::string to_lower(std::string_view s);
// Unicode upper case of the whole text ("ß" becomes "SS").
std::string to_upper(std::string_view s);
// Whether s begins with `prefix`, ASCII letters in either case (`prefix` in lower case).
bool starts_with_nocase(std::string_view s, std::string_view prefix);
// A Unicode letter or number: Alphabetic, or of the categories Nd, Nl and No (superscripts,
// fractions and Roman numerals included).
bool is_alphanumeric(char32_t c);
// s without the Unicode white space at either end, cut at whole code points (an invalid byte
// is not white space, so a trailing half of a character is never taken for one).
std::string_view trim(std::string_view s);
// Pieces between runs of Unicode white space; empty pieces are skipped.
std::vector<std::string_view> split_whitespace(std::string_view s);

}  // namespace util
