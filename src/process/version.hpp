// The version this program is: the self-update compares releases with it, and every HTTPS request
// and report to the maker names it. It keeps the name the self-update gave it, `update::VERSION`.
#pragma once

#include <string_view>

namespace update {

// The application version this program is.
inline constexpr std::string_view VERSION = VELAMO_VERSION_TEXT;

}  // namespace update
