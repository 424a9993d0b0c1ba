// The JSON conventions of the measurement records (programs, takes, warnings, calibrations,
// session files): keys written in declaration order, numbers in their shortest round-trip form
// with a non-finite one written as null, and readers that refuse with the texts a serde-style
// reader gives ("missing field `rate`", "invalid type: string \"x\", expected u32"). Used by the
// record modules of the measurement engine only.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace measure::json {

using Json = nlohmann::ordered_json;

// A number, or null when it is not finite (JSON has no NaN or infinity).
Json number(double v);
// An optional number: null when absent or not finite.
Json number(std::optional<double> v);

// The text of a value: compact, or indented by two spaces per level. Refuses, with the writer's
// text, a string that is not valid UTF-8.
std::expected<std::string, std::string> dump(const Json& j, bool indented);
// Parses a whole text; the parser's text on refusal.
std::expected<Json, std::string> parse(std::string_view text);

// "invalid type: string \"x\", expected u32".
std::string invalid_type(const Json& j, std::string_view expected);
// "missing field `rate`".
std::string missing(std::string_view key);

// The member `key` of an object; nothing when it is absent.
const Json* find(const Json& object, std::string_view key);
// The member `key`, refused as missing when absent.
std::expected<const Json*, std::string> require(const Json& object, std::string_view key);
// The member `key` read with `read`, refused as missing when absent.
template <class Read>
auto required(const Json& object, std::string_view key, Read&& read) -> decltype(read(object)) {
  const Json* value = find(object, key);
  if (value == nullptr) return std::unexpected(missing(key));
  return read(*value);
}
// Refuses anything but an object, naming the record expected ("struct Program").
std::expected<void, std::string> expect_object(const Json& j, std::string_view what);

// A number; null reads as NaN, so one non-finite value written as null does not make the whole
// record unreadable.
std::expected<double, std::string> to_f64(const Json& j);
// A non-negative integer of at most `max` ("u32", "u64" in the refusal).
std::expected<std::uint64_t, std::string> to_unsigned(const Json& j, std::uint64_t max, std::string_view name);
inline std::expected<std::uint32_t, std::string> to_u32(const Json& j) {
  auto v = to_unsigned(j, UINT32_MAX, "u32");
  if (!v) return std::unexpected(v.error());
  return static_cast<std::uint32_t>(*v);
}
inline std::expected<std::uint64_t, std::string> to_u64(const Json& j) { return to_unsigned(j, UINT64_MAX, "u64"); }
std::expected<bool, std::string> to_bool(const Json& j);

}  // namespace measure::json
