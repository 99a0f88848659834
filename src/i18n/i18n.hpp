// i18n: the interface language and the translation of fixed texts.
//
// Every fixed text is written in English in the code and passed through tr() or trf() when it is
// shown; the English wording itself is the key. The Spanish and Catalan tables are generated at
// build time from po/es.po and po/ca.po and built into hash maps on first use. Texts that are not
// keys (system and library errors, file names, language names) are shown as they are.
//
// Safe to call from any thread. Never allocates on lookup; tr() never copies. Reads no files at
// run time and holds no GUI code: callers draw the texts.
#pragma once

#include <array>
#include <atomic>
#include <charconv>
#include <concepts>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

namespace i18n {

inline constexpr std::uint8_t ENGLISH = 0;
inline constexpr std::uint8_t SPANISH = 1;
inline constexpr std::uint8_t CATALAN = 2;

// The current interface language. Background jobs read it too; any value other than SPANISH or
// CATALAN means English. A job racing a language change may produce either language.
inline std::atomic<std::uint8_t> CURRENT{ENGLISH};

// English text -> translation, both pointing into static storage (translations are NUL-terminated).
using Table = std::unordered_map<std::string_view, std::string_view>;

// Each table is built once, on first use, and kept for the life of the process.
const Table& spanish();
const Table& catalan();

// The current language's wording of `english`, or `english` itself when there is none.
// The result lives as long as the argument (or is static).
std::string_view tr(std::string_view english) noexcept;
// For GUI labels: NUL-terminated in, NUL-terminated out. Compare results as text, not as pointers.
const char* tr(const char* english) noexcept;

// Language byte for a locale name such as "ca_ES.UTF-8" or "en-US": only the first two bytes,
// lower-cased, count ("ca" Catalan, "es" Spanish, anything else English).
std::uint8_t language_from_locale(std::string_view locale) noexcept;
// Language of the user's locale: the first non-empty of LC_ALL, LC_MESSAGES and LANG.
std::uint8_t system();
// Language for the "language" setting: exactly "en", "es" or "ca"; anything else follows system().
std::uint8_t language_from_setting(std::string_view setting);

namespace detail {

// One trf() argument as display text. Numbers are formatted into the inline buffer; paths are
// converted with invalid UTF-8 replaced.
class Arg {
 public:
  Arg(std::string_view s) : view_(s) {}
  Arg(const std::string& s) : view_(s) {}
  Arg(const char* s) : view_(s != nullptr ? s : "") {}
  Arg(const std::filesystem::path& p);
  template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char> && !std::same_as<T, char8_t> &&
             !std::same_as<T, char16_t> && !std::same_as<T, char32_t> && !std::same_as<T, wchar_t>)
  Arg(T v) : kind_(Kind::Number) {
    auto r = std::to_chars(buf_.data(), buf_.data() + buf_.size(), v);
    len_ = static_cast<std::size_t>(r.ptr - buf_.data());
  }
  // Shortest text that reads back as the same value, without an exponent (2.5, 3, 0.1).
  Arg(double v);
  Arg(float v);

  Arg(const Arg&) = delete;
  Arg& operator=(const Arg&) = delete;

  std::string_view text() const noexcept {
    switch (kind_) {
      case Kind::Number: return {buf_.data(), len_};
      case Kind::Owned: return owned_;
      case Kind::View: break;
    }
    return view_;
  }

 private:
  enum class Kind : std::uint8_t { View, Number, Owned };
  Kind kind_ = Kind::View;
  std::string_view view_;
  std::string owned_;
  std::array<char, 360> buf_;  // room for any double in fixed notation
  std::size_t len_ = 0;
};

// Copies `translated`, replacing each "{}" in turn with the next argument's text; surplus
// placeholders vanish and surplus arguments are ignored. Inserted text is never scanned.
std::string fill(std::string_view translated, std::span<const Arg> args);

}  // namespace detail

// Translates `english` like tr(), then fills its "{}" placeholders in order with the arguments
// (numbers, strings, paths). Arguments are given in the English order whatever the language.
template <class... Args>
std::string trf(std::string_view english, const Args&... args) {
  if constexpr (sizeof...(Args) == 0) {
    return detail::fill(tr(english), {});
  } else {
    const std::array<detail::Arg, sizeof...(Args)> list{detail::Arg(args)...};
    return detail::fill(tr(english), list);
  }
}

}  // namespace i18n
