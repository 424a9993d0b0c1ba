// How the program reads JSON text that comes from outside (kept files, imported archives, the
// replies of web services): in time linear in the text whatever its keys, never nested deeper
// than the recursive readers and writers of a tree can follow on a thread's stack, and with the
// keys an object states twice remembered, where the library alone would keep the last value
// without a word.
#pragma once

#include <cstddef>
#include <expected>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace json_read {

// The member an object gets when it states a key twice: an array of the repeated names. Typed
// readers refuse it for the keys they read and skip it otherwise.
inline constexpr std::string_view REPEATED = "\x1f" "duplicate keys";

struct Bounds {
  // Arrays and objects inside one another, the outermost counting as one: far beyond any file
  // the program writes, far below what a walk of the tree can follow.
  std::size_t depth = 128;
  // Members of one object, repeats included; a record of a known shape sets it.
  std::size_t keys = std::numeric_limits<std::size_t>::max();
  // A number beyond the range of a double reads as the largest double of its sign, for a reader
  // that drops one value out of its range rather than refuse the whole text; else the text is
  // refused.
  bool overflow_to_largest = false;
};

// One JSON value and nothing after it. Refused with the parser's own text for a syntax error,
// "nested deeper than {} levels" or "more than {} keys in one object" past the bounds. Keys keep
// the order of the text in an ordered_json (the last value of a repeated key in the place of the
// first), the library's order in a json.
template <class Json>
std::expected<Json, std::string> parse(std::string_view text, const Bounds& bounds = {});

extern template std::expected<nlohmann::json, std::string> parse(std::string_view, const Bounds&);
extern template std::expected<nlohmann::ordered_json, std::string> parse(std::string_view, const Bounds&);

// The line, from 1, at which a text stops being JSON: where the parser met what it could not
// read, or the end of a text cut short. None for a text whose syntax is sound, which `parse` may
// still refuse past its bounds.
std::optional<std::size_t> error_line(std::string_view text);

// The first key stated twice in some object of a parsed value, outer objects first; walked
// without recursion.
template <class Json>
std::optional<std::string> first_repeated(const Json& value);

extern template std::optional<std::string> first_repeated(const nlohmann::json&);
extern template std::optional<std::string> first_repeated(const nlohmann::ordered_json&);

// The first of `names` that an object states twice, by the mark `parse` gives it: the key a typed
// reader refuses for the keys it reads. None for a value that is not an object.
template <class Json>
std::optional<std::string> repeated_among(const Json& object, std::span<const std::string_view> names);

extern template std::optional<std::string> repeated_among(const nlohmann::json&, std::span<const std::string_view>);
extern template std::optional<std::string> repeated_among(const nlohmann::ordered_json&,
                                                          std::span<const std::string_view>);

}  // namespace json_read
