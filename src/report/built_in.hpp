// What the build compiles in for the maker's report service: its host and the key that marks the
// application's reports, both settings of the build (generated source). The key is never logged
// or shown. The root certificates its TLS certificate must chain to are the program's (https.hpp).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace report::built_in {

extern const std::string_view HOST;
extern const std::string_view KEY;

}  // namespace report::built_in
