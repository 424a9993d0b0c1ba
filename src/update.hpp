// The program's version and build number, as the updater compares them and the log shows them.
#pragma once

#include <cstdint>
#include <string_view>

namespace update {

// The application version this program is.
inline constexpr std::string_view VERSION = VELAMO_VERSION_TEXT;

// The build text compiled into the program, read as a decimal number (white space trimmed, an
// optional leading "+"); 0 when it is not such a number.
std::uint64_t build();
// The same reading of any text, for tests and for the packaging check.
std::uint64_t build_number(std::string_view text);

}  // namespace update
