// What the build compiles in for the maker's web service: its host, the key that marks the
// application's reports, and the root certificates its TLS certificate must chain to. The host and
// key are settings of the build (generated source); the roots are embedded from the build machine's
// certificate bundle. The key is never logged or shown.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace report::built_in {

extern const std::string_view HOST;
extern const std::string_view KEY;

}  // namespace report::built_in

namespace embedded {
extern const std::span<const std::uint8_t> report_roots;
}  // namespace embedded
