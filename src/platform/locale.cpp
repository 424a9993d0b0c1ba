/*
 * Copies the variable's value unparsed: with only LANG=C set, the result is "C".
 */
#include "platform/locale.hpp"

#include <cstdlib>

namespace platform::locale {

std::optional<std::string> preferred() {
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) return std::string(v);
  }
  return std::nullopt;
}

}  // namespace platform::locale
