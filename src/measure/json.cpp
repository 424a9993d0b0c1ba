/*
 * Moves values between C++ and JSON, handing failures back as text for the caller to pass on.
 * Reading goes in two steps: a key is looked up as a pointer into the object, then a conversion
 * checks the type before it takes the value.
 */
#include "measure/json.hpp"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "base/numbers.hpp"
#include "text/json_read.hpp"
#include "text/json_text.hpp"

namespace measure::json {

Json number(double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }

Json number(std::optional<double> v) { return v ? number(*v) : Json(nullptr); }

std::expected<std::string, std::string> dump(const Json& j, bool indented) {
  // The library throws while writing when a string is not valid UTF-8.
  try {
    return indented ? j.dump(2) : j.dump();
  } catch (const Json::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

std::expected<Json, std::string> parse(std::string_view text) { return json_read::parse<Json>(text); }

std::string invalid_type(const Json& j, std::string_view expected) {
  return json_text::invalid_type(j, expected);
}

std::string missing(std::string_view key) { return fmt::format("missing field `{}`", key); }

const Json* find(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  // The pointer borrows from `object` and must not outlive it. A key holding null is still found;
  // only an absent key gives nullptr.
  return it == object.end() ? nullptr : &*it;
}

std::expected<const Json*, std::string> require(const Json& object, std::string_view key) {
  if (const Json* value = find(object, key)) return value;
  return std::unexpected(missing(key));
}

std::expected<void, std::string> expect_object(const Json& j, std::string_view what) {
  if (j.is_object()) return {};
  return std::unexpected(invalid_type(j, what));
}

std::expected<double, std::string> to_f64(const Json& j) {
  // Mirrors `number`, which writes NaN and infinities as null; an infinity therefore comes back as
  // NaN.
  if (j.is_null()) return std::numeric_limits<double>::quiet_NaN();
  if (!j.is_number()) return std::unexpected(invalid_type(j, "f64"));
  return j.get<double>();
}

std::expected<std::uint64_t, std::string> to_unsigned(const Json& j, std::uint64_t max, std::string_view name) {
  // With `max` 255, 256 is refused by value. A negative integer reaches the next test, and 3.0 is
  // refused by type although it is whole.
  if (j.is_number_unsigned()) {
    const auto v = j.get<std::uint64_t>();
    if (v > max) return std::unexpected(fmt::format("invalid value: integer `{}`, expected {}", v, name));
    return v;
  }
  if (j.is_number_integer()) {
    return std::unexpected(fmt::format("invalid value: integer `{}`, expected {}", j.get<std::int64_t>(), name));
  }
  return std::unexpected(invalid_type(j, name));
}

std::expected<bool, std::string> to_bool(const Json& j) {
  if (!j.is_boolean()) return std::unexpected(invalid_type(j, "a boolean"));
  return j.get<bool>();
}

}  // namespace measure::json
