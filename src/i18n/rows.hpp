// The translation rows in file order, as generated at build time from po/<lang>.po.
// Both texts point into static storage and are NUL-terminated.
#pragma once

#include <span>
#include <string_view>

namespace i18n {

struct Row {
  std::string_view english;
  std::string_view translated;
};

std::span<const Row> spanish_rows() noexcept;
std::span<const Row> catalan_rows() noexcept;

}  // namespace i18n
