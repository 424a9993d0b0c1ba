// How the JSON readers (journals, base adjustments, equaliser models, measurement records) name
// a value of the wrong kind in their errors, so that every record the program reads says it in
// the same words.
#pragma once

#include <string>
#include <string_view>

#include <fmt/format.h>

#include "base/numbers.hpp"

namespace json_text {

// "null", "boolean `true`", "integer `3`", "floating point `0.5`", "string \"x\"", "sequence",
// "map"; for either of the library's object orders.
template <class Json>
std::string kind_of(const Json& j) {
  switch (j.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return fmt::format("boolean `{}`", j.template get<bool>());
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return fmt::format("integer `{}`", j.dump());
    case Json::value_t::number_float: return fmt::format("floating point `{}`", base::brief(j.template get<double>()));
    case Json::value_t::string: return "string " + base::debug(j.template get_ref<const std::string&>());
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}

// "invalid type: {kind}, expected {expected}".
template <class Json>
std::string invalid_type(const Json& j, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", kind_of(j), expected);
}

}  // namespace json_text
