// The user's preferred locale name, as the system gives it. On Linux the POSIX variables decide
// (LC_ALL, then LC_MESSAGES, then LANG; the first one set and not empty).
#pragma once

#include <optional>
#include <string>

namespace platform::locale {

// One locale name such as "fr_CH.UTF-8", or nothing when the system names none.
std::optional<std::string> preferred();

}  // namespace platform::locale
