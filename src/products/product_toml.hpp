// The TOML record layer of product profiles: a document parsed whole, then read into typed records
// that refuse keys they do not list, with the refusal texts the profile format fixes ("unknown
// field `x`, expected …", "missing field `x`", "invalid type: …, expected …", …) and the line and
// column of the fault. The product loader and the automatic-equaliser rules read through it;
// nothing here throws.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <toml++/toml.h>

#include "products/autoeq_rules.hpp"

namespace product::records {

struct Position {
  std::size_t line = 0;  // from 1
  std::size_t column = 0;
  friend bool operator==(const Position&, const Position&) = default;
};

struct ReadError {
  std::string message;
  std::optional<Position> at;

  // The message with its place in `text`: "TOML parse error at line 3, column 6", the line
  // quoted with a caret under the column, then the message.
  std::string full(std::string_view text) const;

  friend bool operator==(const ReadError&, const ReadError&) = default;
};

template <class T>
using Read = std::expected<T, ReadError>;

// Where the bytes of a description file stop being UTF-8, in the decoder's words ("invalid
// utf-8 sequence of 1 bytes from index 4"); nothing when they are UTF-8.
std::optional<std::string> utf8_fault(std::span<const std::uint8_t> bytes);
// Empty, or nothing but white space (Unicode's).
bool blank(std::string_view text);

// A whole document. A text that is not TOML, or defines a key twice, is refused with the TOML
// library's own description and position.
Read<toml::table> parse(std::string_view text);

// How a refusal names a value: "string \"x\"", "integer `5`", "floating point `5.0`",
// "boolean `true`", "sequence", "map", "date-time".
std::string describe(const toml::node& node);
ReadError invalid_type(const toml::node& node, std::string_view expected);

// A float, or an integer taken as the nearest double ("f64").
Read<double> number(const toml::node& node);
Read<std::string> text(const toml::node& node);
// An integer from 0 to 255 ("u8").
Read<std::uint8_t> byte(const toml::node& node);
// An integer of 0 or more ("usize").
Read<std::uint64_t> count(const toml::node& node);
// One of `names`, as its index; `enum_name` ("enum Way") is what a value of another kind is
// refused against.
Read<std::size_t> variant(const toml::node& node, std::string_view enum_name,
                          std::span<const std::string_view> names);
// An array of exactly three numbers ("invalid length 4, expected an array of length 3").
Read<std::array<double, 3>> three_numbers(const toml::node& node);
// An array, each entry read by `each` ("a sequence").
template <class T>
Read<std::vector<T>> list(const toml::node& node,
                          const std::function<Read<T>(const toml::node&)>& each) {
  const auto* array = node.as_array();
  if (!array) return std::unexpected(invalid_type(node, "a sequence"));
  std::vector<T> out;
  out.reserve(array->size());
  for (const toml::node& entry : *array) {
    auto value = each(entry);
    if (!value) return std::unexpected(value.error());
    out.push_back(std::move(*value));
  }
  return out;
}

// A table read as a record named `struct_name` ("struct Crossover" is what a value of another
// kind is refused against). Its entries are visited in the order of the text; a key that is not
// one of `keys` ends the reading ("unknown field `x`, expected …" listing `keys`), and so does
// the first refusal of `each`, called with the key's index and its value.
Read<void> fields(const toml::node& node, std::string_view struct_name,
                  std::span<const std::string_view> keys,
                  const std::function<Read<void>(std::size_t, const toml::node&)>& each);
// "missing field `x`", placed at the table.
ReadError missing(std::string_view key, const toml::node& table);

// Sets a field from a read value, or passes the refusal on.
template <class T, class U>
Read<void> store(Read<T> value, U& field) {
  if (!value) return std::unexpected(value.error());
  field = std::move(*value);
  return {};
}

// Fails with "missing field" for the first of `required` (key indices, in key order) not seen.
template <std::size_t N>
Read<void> require_all(const toml::node& table, std::span<const std::string_view> keys,
                       const std::array<bool, N>& seen, std::initializer_list<std::size_t> required) {
  for (std::size_t index : required)
    if (!seen[index]) return std::unexpected(missing(keys[index], table));
  return {};
}

// The rules of one [autoeq] table (or any value standing for one: refused against
// "struct Rules"). Unknown keys are refused, absent ones take their defaults; nothing is checked.
Read<autoeq::Rules> rules(const toml::node& node);

// The dry-calibration rules of a profile: its text parsed again, a copy of its [autoeq] (an empty
// table when it has none or it is not a table), every entry of `dry` written over it, and that
// read as rules. No check here.
struct DryFailure {
  ReadError error;
  bool reparse = false;  // the text itself did not parse again
};
std::expected<autoeq::Rules, DryFailure> dry_rules(std::string_view profile_text,
                                                   const toml::table& dry);

}  // namespace product::records
