// The default name of an exported system's file.
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <fmt/format.h>

#include "window/systems_view/systems_view.hpp"

namespace app::systems_view {
namespace {

bool letter_or_digit(UChar32 c) {
  if (u_isUAlphabetic(c)) return true;
  const auto type = u_charType(c);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

}  // namespace

std::string export_file_name(std::string_view name) {
  std::string kept;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(name.data());
  const auto length = static_cast<std::int32_t>(name.size());
  for (std::int32_t i = 0; i < length;) {
    const std::int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    // "×" counts the units in the names the app gives systems ("2× TOLVE"); like a letter, it means
    // nothing to a file system.
    if (c >= 0 && (letter_or_digit(c) || c == ' ' || c == '-' || c == '_' || c == 0x00D7)) {
      kept.append(
          name.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    } else {
      kept.push_back('-');
    }
  }
  const auto first = kept.find_first_not_of(" \t\r\n\v\f");
  const auto last = kept.find_last_not_of(" \t\r\n\v\f");
  const auto trimmed =
      first == std::string::npos ? std::string() : kept.substr(first, last - first + 1);
  return fmt::format("{}.{}", trimmed, "quellor");
}

}  // namespace app::systems_view
