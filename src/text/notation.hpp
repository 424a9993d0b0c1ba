// The named-record text notation of the settings record: a small reader into a value tree and
// the helpers that write its compact form. Typed readers (settings, languages, messages) walk the
// tree and refuse with the texts below; nothing here knows any record type.
//
// Grammar read: records "(a:1,b:x)" with an optional name in front, tuples "(1,2)" with an
// optional name (Some(…), House(…)), lists "[…]", bare names (None, Fr, true, false), strings
// with backslash escapes, integers and floating-point numbers (also NaN and inf), white space,
// "//" line comments and nestable "/* */" block comments, and trailing commas.
#pragma once

#include <cstdint>
#include <expected>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace notation {

struct Value {
  enum class Kind { Bool, Number, String, Name, Record, Tuple, List };
  Kind kind = Kind::Tuple;
  bool boolean = false;
  // Number: its lexeme; String: the decoded text; Name: the bare name; Record and Tuple: the
  // name written before the parenthesis, or empty.
  std::string text;
  std::vector<std::string> field_names;  // Record only, parallel to items
  std::vector<Value> items;              // Record field values, Tuple and List items

  // A kind's name in refusals: "a boolean", "a string", "a record"…
  std::string_view kind_name() const;
};

// Parses one value; anything but white space or comments after it is refused.
std::expected<Value, std::string> parse(std::string_view text);

// ---- typed reading ------------------------------------------------------------------------

std::expected<bool, std::string> as_bool(const Value& v);
std::expected<double, std::string> as_double(const Value& v);
std::expected<std::int64_t, std::string> as_int(const Value& v, std::int64_t min, std::int64_t max);
std::expected<std::string, std::string> as_string(const Value& v);
// The variant name of a data-less enumeration value, which must be one of `names`:
// "expected enum Lang" for another kind, "unknown variant `x`, expected one of `A`, `B`" else.
std::expected<std::string, std::string> as_variant(const Value& v, std::string_view enum_name,
                                                   std::initializer_list<std::string_view> names);
// None gives nothing; Some(x) gives x; anything else is refused ("expected an option").
std::expected<const Value*, std::string> as_option(const Value& v);
// The items of an unnamed tuple of exactly `size` items ("(0,1)"); another kind or length is
// refused ("expected a tuple of size 2").
std::expected<std::span<const Value>, std::string> as_tuple(const Value& v, std::size_t size);
// The variant name of an enumeration value that may carry named fields: a bare name ("Flat") or
// a named record ("House(bass_db:3.0)"). Anything else expects "enum X".
std::expected<std::string, std::string> variant_name(const Value& v, std::string_view enum_name);

// An optional value read with `read` (None, or Some(x) with x read by `read`).
template <class Read>
auto as_optional(const Value& v, Read&& read)
    -> std::expected<std::optional<typename decltype(read(v))::value_type>, std::string> {
  using T = typename decltype(read(v))::value_type;
  auto inner = as_option(v);
  if (!inner) return std::unexpected(inner.error());
  if (!*inner) return std::optional<T>{};
  auto x = read(**inner);
  if (!x) return std::unexpected(x.error());
  return std::optional<T>(std::move(*x));
}

// Walks a record's fields for a typed reader: refuses another kind ("expected struct X"), a
// record name other than X, and (through `take`) a field given twice. Fields the caller never
// takes are skipped.
class RecordReader {
 public:
  static std::expected<RecordReader, std::string> open(const Value& v, std::string_view struct_name);
  // The value of the field, nothing when absent, or an error when it occurs twice.
  std::expected<const Value*, std::string> take(std::string_view field) const;
  // As `take`, but an absent field is refused ("missing field `x`").
  std::expected<const Value*, std::string> require(std::string_view field) const;
  // Reads the field with `read` into `out` when present and leaves `out` (its default) when
  // absent. A refusal names the field: "theme: unknown variant `Blue`, …".
  template <class T, class Read>
  std::expected<void, std::string> read_into(std::string_view field, T& out, Read&& read) const {
    auto v = take(field);
    if (!v) return std::unexpected(v.error());
    if (!*v) return {};
    auto x = read(**v);
    if (!x) return std::unexpected(in_field(field, x.error()));
    out = std::move(*x);
    return {};
  }

 private:
  static std::string in_field(std::string_view field, std::string_view error);
  explicit RecordReader(const Value* v) : v_(v) {}
  const Value* v_;
};

// ---- compact writing ----------------------------------------------------------------------

// A quoted, escaped string.
std::string quoted(std::string_view s);
// A floating-point number: shortest round trip, ".0" on whole numbers, NaN/-NaN, inf/-inf.
std::string number(double v);
std::string boolean(bool b);
// "None" or "Some(<inner>)".
std::string option(const std::optional<std::string>& inner);
// "(<a>,<b>,…)": a fixed-size array or a tuple.
std::string tuple(std::initializer_list<std::string> items);

// Builds "(name:value,…)" or "Name(name:value,…)".
class RecordWriter {
 public:
  explicit RecordWriter(std::string_view name = {}) : text_(name) { text_ += '('; }
  RecordWriter& field(std::string_view name, std::string_view value);
  std::string finish() const;

 private:
  std::string text_;
  bool first_ = true;
};

}  // namespace notation
