/*
 * Reads a build text strictly, so that 0 stands for each text that is not wholly a number.
 */
#include "update.hpp"

#include <charconv>

namespace update {

std::uint64_t build_number(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return 0;
  std::uint64_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // from_chars stops at the first non-digit, so "12a" yields 0, as does an overflow; " +42" yields
  // 42.
  if (ec != std::errc{} || end != text.data() + text.size()) return 0;
  return n;
}

std::uint64_t build() { return build_number(VELAMO_BUILD_TEXT); }

}  // namespace update
