/*
 * Parses settings text into a tree of Value nodes, reads typed values out of that tree, and writes
 * the same notation back. The Parser descends recursively over the text, its methods sharing one
 * cursor, pos_. Numbers stay as text in the tree, so their form and range are judged only when
 * as_double or as_int is called. The readers check a node's kind before using it and return either
 * the result or an error text; RecordReader looks up fields by name. Some readers hand out
 * pointers or spans into the tree, which must therefore outlive them.
 */
#include "text/notation.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "base/numbers.hpp"
#include "base/utf8.hpp"

namespace notation {
namespace {

// Plain ASCII ranges, so the C locale plays no part and no byte of a multi-byte UTF-8 character
// can belong to a name.
bool is_name_start(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool is_name_char(char c) { return is_name_start(c) || (c >= '0' && c <= '9'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Works on a view, so the text must stay alive while parsing. Methods that read a token expect
// pos_ on its first character and leave it just past the last one. pos_ is never reset, so one
// parser reads one document.
class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}

  // Blanks and comments may follow the value, but nothing else: "1 2" is refused at byte 2,
  // counted from 0.
  std::expected<Value, std::string> document() {
    auto v = value(0);
    if (!v) return v;
    if (auto e = skip_blank(); !e) return std::unexpected(e.error());
    if (pos_ != s_.size()) return fail("trailing characters after the value");
    return v;
  }

 private:
  // Deep nesting is refused rather than allowed to exhaust the stack.
  static constexpr int MAX_DEPTH = 64;

  std::unexpected<std::string> fail(std::string_view what) const {
    return std::unexpected(fmt::format("syntax error at byte {}: {}", pos_, what));
  }

  // Comments count as blank space. A line comment stops before its newline, which the next turn of
  // the loop then skips.
  std::expected<void, std::string> skip_blank() {
    while (pos_ < s_.size()) {
      char c = s_[pos_];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        ++pos_;
      } else if (s_.substr(pos_, 2) == "//") {
        while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
      } else if (s_.substr(pos_, 2) == "/*") {
        int depth = 0;
        do {
          if (s_.substr(pos_, 2) == "/*") {
            ++depth;
            pos_ += 2;
          } else if (s_.substr(pos_, 2) == "*/") {
            --depth;
            pos_ += 2;
          } else if (pos_ >= s_.size()) {
            return fail("unclosed comment");
          } else {
            ++pos_;
          }
        } while (depth > 0);
      } else {
        break;
      }
    }
    return {};
  }

  // Steps over the character only when it matches, and skips no blanks, so callers run skip_blank
  // first where blanks are allowed.
  bool eat(char c) {
    if (pos_ < s_.size() && s_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  std::string name_token() {
    std::size_t start = pos_;
    while (pos_ < s_.size() && is_name_char(s_[pos_])) ++pos_;
    return std::string(s_.substr(start, pos_ - start));
  }

  // The first character decides the kind of value. The depth is the number of lists and brackets
  // around it: a value inside 64 of them is read, one inside 65 is refused.
  std::expected<Value, std::string> value(int depth) {
    if (depth > MAX_DEPTH) return fail("nesting too deep");
    if (auto e = skip_blank(); !e) return std::unexpected(e.error());
    if (pos_ >= s_.size()) return fail("a value was expected");
    char c = s_[pos_];
    if (c == '"') return string_value();
    if (c == '[') return list(depth);
    if (c == '(') return parenthesised(std::string{}, depth);
    if (is_digit(c) || c == '-' || c == '+' || c == '.') return number_value();
    if (is_name_start(c)) {
      std::string name = name_token();
      if (name == "true" || name == "false") {
        Value v;
        v.kind = Value::Kind::Bool;
        v.boolean = name == "true";
        return v;
      }
      // Without a sign these two start like names, so they are caught here; "-inf" goes through
      // number_value instead.
      if (name == "NaN" || name == "inf") {
        Value v;
        v.kind = Value::Kind::Number;
        v.text = name;
        return v;
      }
      // Blanks may stand between a name and its bracket, so "Some (1)" reads like "Some(1)". When
      // no bracket follows, the cursor goes back to just after the name.
      std::size_t before = pos_;
      if (auto e = skip_blank(); !e) return std::unexpected(e.error());
      if (pos_ < s_.size() && s_[pos_] == '(') return parenthesised(std::move(name), depth);
      pos_ = before;
      Value v;
      v.kind = Value::Kind::Name;
      v.text = std::move(name);
      return v;
    }
    return fail(fmt::format("unexpected character {}", base::debug(s_.substr(pos_, 1))));
  }

  // Only collects the characters. A malformed text such as "1.2.3" or a lone "-" still becomes a
  // Number and is refused later by as_double or as_int.
  std::expected<Value, std::string> number_value() {
    std::size_t start = pos_;
    if (s_[pos_] == '-' || s_[pos_] == '+') ++pos_;
    if (pos_ < s_.size() && is_name_start(s_[pos_])) {
      std::string name = name_token();
      if (name != "NaN" && name != "inf") return fail("a number was expected");
    } else {
      // A sign continues the number only straight after an e or E: "1e-5" is one number, while
      // "1-5" ends after the 1. Looking back one byte stays inside the text because a leading sign
      // has already been stepped over.
      while (pos_ < s_.size() &&
             (is_digit(s_[pos_]) || s_[pos_] == '.' || s_[pos_] == 'e' || s_[pos_] == 'E' ||
              s_[pos_] == '_' ||
              ((s_[pos_] == '-' || s_[pos_] == '+') && (s_[pos_ - 1] == 'e' || s_[pos_ - 1] == 'E'))))
        ++pos_;
    }
    Value v;
    v.kind = Value::Kind::Number;
    v.text = std::string(s_.substr(start, pos_ - start));
    return v;
  }

  std::expected<Value, std::string> string_value() {
    ++pos_;  // opening quote
    Value v;
    v.kind = Value::Kind::String;
    while (true) {
      if (pos_ >= s_.size()) return fail("unclosed string");
      char c = s_[pos_++];
      if (c == '"') break;
      if (c != '\\') {
        // Bytes are copied as they are, so raw line breaks and multi-byte characters may stand in
        // a string unescaped.
        v.text += c;
        continue;
      }
      if (pos_ >= s_.size()) return fail("unclosed string");
      char e = s_[pos_++];
      switch (e) {
        case '"': v.text += '"'; break;
        case '\\': v.text += '\\'; break;
        case '/': v.text += '/'; break;
        case 'n': v.text += '\n'; break;
        case 'r': v.text += '\r'; break;
        case 't': v.text += '\t'; break;
        case 'b': v.text += '\b'; break;
        case 'f': v.text += '\f'; break;
        case '0': v.text += '\0'; break;
        case 'u': {
          // \u{1F600} or \u00E9
          std::uint32_t cp = 0;
          std::size_t digits = 0;
          bool braced = eat('{');
          while (pos_ < s_.size() && (braced || digits < 4)) {
            char h = s_[pos_];
            int d = is_digit(h) ? h - '0'
                    : (h >= 'a' && h <= 'f') ? h - 'a' + 10
                    : (h >= 'A' && h <= 'F') ? h - 'A' + 10
                                             : -1;
            if (d < 0) break;
            cp = cp * 16 + static_cast<std::uint32_t>(d);
            ++digits;
            ++pos_;
            if (digits > 6) return fail("bad unicode escape");
          }
          if (digits == 0 || (braced && !eat('}')) || (!braced && digits != 4) || cp > 0x10FFFF ||
              (cp >= 0xD800 && cp <= 0xDFFF))
            return fail("bad unicode escape");
          base::append_utf8(v.text, cp);
          break;
        }
        default: return fail("unknown escape in string");
      }
    }
    return v;
  }

  std::expected<Value, std::string> list(int depth) {
    ++pos_;  // '['
    Value v;
    v.kind = Value::Kind::List;
    while (true) {
      if (auto e = skip_blank(); !e) return std::unexpected(e.error());
      // Checked before each item as well as after it, which admits both "[]" and a trailing comma
      // as in "[1,]". A lone comma, "[,]", fails because value() finds no item there.
      if (eat(']')) return v;
      auto item = value(depth + 1);
      if (!item) return item;
      v.items.push_back(std::move(*item));
      if (auto e = skip_blank(); !e) return std::unexpected(e.error());
      if (eat(']')) return v;
      if (!eat(',')) return fail("',' or ']' was expected");
    }
  }

  // "(" already seen at pos_: a record when the first entry is `name :`, a tuple otherwise.
  std::expected<Value, std::string> parenthesised(std::string name, int depth) {
    ++pos_;  // '('
    Value v;
    v.text = std::move(name);
    v.kind = Value::Kind::Tuple;
    if (auto e = skip_blank(); !e) return std::unexpected(e.error());
    // Looks ahead to choose the kind, then returns to the first entry so that the loop reads it
    // properly. Empty brackets give no clue and stay a Tuple, which RecordReader::open and
    // variant_name allow for.
    std::size_t probe = pos_;
    if (pos_ < s_.size() && is_name_start(s_[pos_])) {
      name_token();
      if (auto e = skip_blank(); !e) return std::unexpected(e.error());
      if (pos_ < s_.size() && s_[pos_] == ':') v.kind = Value::Kind::Record;
    }
    pos_ = probe;
    while (true) {
      if (auto e = skip_blank(); !e) return std::unexpected(e.error());
      if (eat(')')) return v;
      // The first entry settles the kind for the rest: "(a: 1, 2)" fails for want of a field name,
      // and "(1, a: 2)" fails at the colon.
      if (v.kind == Value::Kind::Record) {
        if (pos_ >= s_.size() || !is_name_start(s_[pos_])) return fail("a field name was expected");
        std::string field = name_token();
        if (auto e = skip_blank(); !e) return std::unexpected(e.error());
        if (!eat(':')) return fail("':' was expected");
        // The name and the item pushed below share an index, which RecordReader::take relies on.
        // Repeated names are kept here and refused only when that field is asked for.
        v.field_names.push_back(std::move(field));
      }
      auto item = value(depth + 1);
      if (!item) return item;
      v.items.push_back(std::move(*item));
      if (auto e = skip_blank(); !e) return std::unexpected(e.error());
      if (eat(')')) return v;
      if (!eat(',')) return fail("',' or ')' was expected");
    }
  }

  std::string_view s_;
  std::size_t pos_ = 0;
};

std::string expected_text(std::string_view what, const Value& v) {
  return fmt::format("expected {}, found {}", what, v.kind_name());
}

}  // namespace

// The article is part of the text so that it fits straight after "found" in the error messages.
std::string_view Value::kind_name() const {
  switch (kind) {
    case Kind::Bool: return "a boolean";
    case Kind::Number: return "a number";
    case Kind::String: return "a string";
    case Kind::Name: return "a name";
    case Kind::Record: return "a record";
    case Kind::Tuple: return "a tuple";
    case Kind::List: return "a list";
  }
  return "a value";
}

std::expected<Value, std::string> parse(std::string_view text) { return Parser(text).document(); }

std::expected<bool, std::string> as_bool(const Value& v) {
  if (v.kind != Value::Kind::Bool) return std::unexpected(expected_text("a boolean", v));
  return v.boolean;
}

// The sign is taken off first because std::from_chars accepts no leading plus, and because it may
// also stand before NaN or inf.
std::expected<double, std::string> as_double(const Value& v) {
  if (v.kind != Value::Kind::Number) return std::unexpected(expected_text("a number", v));
  std::string_view t = v.text;
  bool negative = false;
  if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
    negative = t[0] == '-';
    t.remove_prefix(1);
  }
  double out = 0;
  if (t == "NaN") {
    out = std::numeric_limits<double>::quiet_NaN();
  } else if (t == "inf") {
    out = std::numeric_limits<double>::infinity();
  } else {
    std::string digits;
    // Underscores only group digits: "1_000.5" reads as 1000.5.
    for (char c : t)
      if (c != '_') digits += c;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
    // The number must use up the whole text, so "1.2.3" is refused although 1.2 could be read from
    // it. A number beyond a double's range, such as 1e999, is refused too.
    if (digits.empty() || ec != std::errc{} || end != digits.data() + digits.size())
      return std::unexpected(fmt::format("invalid number {}", v.text));
  }
  // Negating at the end keeps the sign of zero: "-0" gives -0.0.
  return negative ? -out : out;
}

// Both bounds are inclusive: 300 against 0 to 255 gives "integer 300 out of range 0..=255".
// Fractions and exponents are refused even for whole values, so "1.0" and "1e3" are invalid
// integers.
std::expected<std::int64_t, std::string> as_int(const Value& v, std::int64_t min, std::int64_t max) {
  if (v.kind != Value::Kind::Number) return std::unexpected(expected_text("an integer", v));
  std::string digits;
  for (char c : v.text)
    if (c != '_' && c != '+') digits += c;
  std::int64_t out = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
  if (digits.empty() || ec != std::errc{} || end != digits.data() + digits.size())
    return std::unexpected(fmt::format("invalid integer {}", v.text));
  if (out < min || out > max)
    return std::unexpected(fmt::format("integer {} out of range {}..={}", out, min, max));
  return out;
}

std::expected<std::string, std::string> as_string(const Value& v) {
  if (v.kind != Value::Kind::String) return std::unexpected(expected_text("a string", v));
  return v.text;
}

// Accepts a bare name only, matched with its case; "Fr()" is a tuple and is refused. The error
// lists the accepted names in the order given.
std::expected<std::string, std::string> as_variant(const Value& v, std::string_view enum_name,
                                                   std::initializer_list<std::string_view> names) {
  if (v.kind != Value::Kind::Name)
    return std::unexpected(expected_text(fmt::format("enum {}", enum_name), v));
  for (auto n : names)
    if (v.text == n) return v.text;
  std::string list;
  for (auto n : names) list += fmt::format("{}`{}`", list.empty() ? "" : ", ", n);
  return std::unexpected(fmt::format("unknown variant `{}`, expected one of {}", v.text, list));
}

// A null pointer is a success and means None, so callers test the result first and the pointer
// second. Otherwise it points at the item inside v. A value written without Some is refused.
std::expected<const Value*, std::string> as_option(const Value& v) {
  if (v.kind == Value::Kind::Name && v.text == "None") return nullptr;
  if (v.kind == Value::Kind::Tuple && v.text == "Some" && v.items.size() == 1) return &v.items[0];
  return std::unexpected(expected_text("an option", v));
}

// Takes unnamed tuples only. One of the wrong size is reported with its size, anything else by its
// kind: "(1,2)" read for size 3 gives "found a tuple of size 2".
std::expected<std::span<const Value>, std::string> as_tuple(const Value& v, std::size_t size) {
  if (v.kind != Value::Kind::Tuple || !v.text.empty() || v.items.size() != size)
    return std::unexpected(fmt::format("expected a tuple of size {}, found {}", size,
                                       v.kind == Value::Kind::Tuple && v.text.empty()
                                           ? fmt::format("a tuple of size {}", v.items.size())
                                           : std::string(v.kind_name())));
  return std::span<const Value>(v.items);
}

// Gives the name without reading the contents, so a caller can choose by it first: "A", "A()" and
// "A(x: 1)" all give "A". A named tuple that holds items is refused.
std::expected<std::string, std::string> variant_name(const Value& v, std::string_view enum_name) {
  if (v.kind == Value::Kind::Name || (v.kind == Value::Kind::Record && !v.text.empty()) ||
      (v.kind == Value::Kind::Tuple && !v.text.empty() && v.items.empty()))
    return v.text;
  return std::unexpected(expected_text(fmt::format("enum {}", enum_name), v));
}

std::expected<RecordReader, std::string> RecordReader::open(const Value& v,
                                                            std::string_view struct_name) {
  // "()" parses as an empty tuple but is also how a record without fields looks, so it opens, and
  // require then reports what is missing.
  const bool empty_parens = v.kind == Value::Kind::Tuple && v.items.empty();
  if (v.kind != Value::Kind::Record && !empty_parens)
    return std::unexpected(expected_text(fmt::format("struct {}", struct_name), v));
  // The record name is optional, but one that is written must match.
  if (!v.text.empty() && v.text != struct_name)
    return std::unexpected(
        fmt::format("expected struct {}, found the record name {}", struct_name, v.text));
  return RecordReader(&v);
}

// An absent field is a success holding null. The loop runs to the end instead of stopping at the
// first match, since only that reveals a duplicate.
std::expected<const Value*, std::string> RecordReader::take(std::string_view field) const {
  const Value* found = nullptr;
  for (std::size_t i = 0; i < v_->field_names.size(); ++i) {
    if (v_->field_names[i] != field) continue;
    if (found) return std::unexpected(fmt::format("duplicate field `{}`", field));
    found = &v_->items[i];
  }
  return found;
}

std::string RecordReader::in_field(std::string_view field, std::string_view error) {
  return fmt::format("{}: {}", field, error);
}

std::expected<const Value*, std::string> RecordReader::require(std::string_view field) const {
  auto v = take(field);
  // Only absence is turned into an error here; a duplicate's error from take passes through, so a
  // success never holds null.
  if (v && !*v) return std::unexpected(fmt::format("missing field `{}`", field));
  return v;
}

std::string quoted(std::string_view s) { return base::debug(s); }

std::string number(double v) { return base::debug(v); }

std::string boolean(bool b) { return b ? "true" : "false"; }

// The inner text must already be in notation form, a string quoted for example; as_option reads
// both results back.
std::string option(const std::optional<std::string>& inner) {
  return inner ? "Some(" + *inner + ")" : "None";
}

std::string tuple(std::initializer_list<std::string> items) {
  std::string out = "(";
  for (const auto& item : items) {
    // The bracket is one character, so a longer text already holds an item and needs a comma: 1
    // and 2 give "(1,2)".
    if (out.size() > 1) out += ',';
    out += item;
  }
  return out + ')';
}

// The value is inserted unchanged, so strings must go through quoted first. Returning the writer
// allows chained calls, and fields appear in call order.
RecordWriter& RecordWriter::field(std::string_view name, std::string_view value) {
  if (!first_) text_ += ',';
  first_ = false;
  text_ += name;
  text_ += ':';
  text_ += value;
  return *this;
}

// Closes a copy of the text, leaving the writer itself unchanged.
std::string RecordWriter::finish() const { return text_ + ')'; }

}  // namespace notation
