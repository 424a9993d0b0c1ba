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

 private:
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
