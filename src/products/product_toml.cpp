/*
 * Turns TOML text into typed values and records, and reports the first fault as a value carrying a
 * message and, where known, a position. Parsing yields a table; the record reader walks its
 * entries in text order and hands each value to a callback, which uses the scalar readers and
 * passes their refusals back unchanged. Line and column come from the parsed nodes and keys, so
 * the original text is needed again only when an error is rendered in full. No state is kept
 * between calls.
 */
#include "products/product_toml.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "base/numbers.hpp"
#include "base/utf8.hpp"
#include "products/speaker_system/speaker_system.hpp"

namespace product::records {

namespace {

std::optional<Position> position_of(const toml::source_region& region) {
  if (!region.begin) return std::nullopt;
  return Position{region.begin.line, region.begin.column};
}

ReadError at(const toml::node& node, std::string message) {
  return ReadError{std::move(message), position_of(node.source())};
}

}  // namespace

std::string ReadError::full(std::string_view text) const {
  if (!at) return message;
  // The quoted line, found by counting line ends.
  std::string_view line = text;
  // Drops line - 1 lines from the front; if the text runs out first, the quote is left empty.
  for (std::size_t n = 1; n < at->line && !line.empty(); ++n) {
    const auto end = line.find('\n');
    line = end == std::string_view::npos ? std::string_view{} : line.substr(end + 1);
  }
  // A last line without a line end gives npos here, which keeps it whole.
  line = line.substr(0, line.find('\n'));
  // Text with CRLF line ends would otherwise carry the carriage return into the message.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const std::string number = std::to_string(at->line);
  // As wide as the line number, so the bars stay aligned when it reaches 10 or 100.
  const std::string gutter(number.size(), ' ');
  return fmt::format("TOML parse error at line {}, column {}\n{} |\n{} | {}\n{} | {}^\n{}\n",
                     at->line, at->column, gutter, number, line, gutter,
                     std::string(at->column > 0 ? at->column - 1 : 0, ' '), message);
}

std::optional<std::string> utf8_fault(std::span<const std::uint8_t> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto step = base::utf8_step(text, i);
    // Tested before validity, so a sequence cut off by the end of the input gets its own wording.
    if (step.truncated) return fmt::format("incomplete utf-8 byte sequence from index {}", i);
    if (!step.valid) return fmt::format("invalid utf-8 sequence of {} bytes from index {}", step.length, i);
    i += step.length;
  }
  return std::nullopt;
}

bool blank(std::string_view text) {
  const icu::UnicodeString u =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  // Steps by code point, so a surrogate pair is judged once. Malformed bytes have become U+FFFD,
  // which is not white space, so such text is not blank; empty text skips the loop and is.
  for (std::int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1))
    if (!u_isUWhiteSpace(u.char32At(i))) return false;
  return true;
}

Read<toml::table> parse(std::string_view text) {
  try {
    return toml::parse(text);
  } catch (const toml::parse_error& e) {
    // The description is copied because it belongs to the exception, which ends with this handler.
    // This handler must stay ahead of the general one, which would lose the position.
    return std::unexpected(ReadError{std::string(e.description()), position_of(e.source())});
  } catch (const std::exception& e) {
    // The library may also run out of memory on a hostile text; that is a refusal too.
    return std::unexpected(ReadError{e.what(), std::nullopt});
  }
}

std::string describe(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::string:
      // The first star follows a pointer that the case label guarantees is not null; the second
      // unwraps the value.
      return "string " + base::debug(std::string_view(**node.as_string()));
    case toml::node_type::integer:
      return fmt::format("integer `{}`", **node.as_integer());
    case toml::node_type::floating_point:
      return fmt::format("floating point `{}`", base::brief(**node.as_floating_point()));
    case toml::node_type::boolean:
      return fmt::format("boolean `{}`", **node.as_boolean() ? "true" : "false");
    case toml::node_type::array:
      return "sequence";
    case toml::node_type::table:
      return "map";
    default:
      return "date-time";
  }
}

ReadError invalid_type(const toml::node& node, std::string_view expected) {
  return at(node, fmt::format("invalid type: {}, expected {}", describe(node), expected));
}

// TOML's inf and nan are floats and pass through, so a caller needing a finite value must check
// for it.
Read<double> number(const toml::node& node) {
  if (const auto* f = node.as_floating_point()) return **f;
  if (const auto* i = node.as_integer()) return static_cast<double>(**i);
  return std::unexpected(invalid_type(node, "f64"));
}

Read<std::string> text(const toml::node& node) {
  if (const auto* s = node.as_string()) return **s;
  return std::unexpected(invalid_type(node, "a string"));
}

Read<std::uint8_t> byte(const toml::node& node) {
  const auto* i = node.as_integer();
  if (!i) return std::unexpected(invalid_type(node, "u8"));
  // Checked before the cast, which would turn 256 into 0. A 300 is thus an invalid value, while
  // 5.0 is already refused above as an invalid type.
  if (**i < 0 || **i > 255)
    return std::unexpected(at(node, fmt::format("invalid value: integer `{}`, expected u8", **i)));
  return static_cast<std::uint8_t>(**i);
}

Read<std::uint64_t> count(const toml::node& node) {
  const auto* i = node.as_integer();
  if (!i) return std::unexpected(invalid_type(node, "usize"));
  if (**i < 0)
    return std::unexpected(
        at(node, fmt::format("invalid value: integer `{}`, expected usize", **i)));
  // TOML integers are signed 64-bit here, so a non-negative one fits without an upper check.
  return static_cast<std::uint64_t>(**i);
}

Read<std::size_t> variant(const toml::node& node, std::string_view enum_name,
                          std::span<const std::string_view> names) {
  const auto* s = node.as_string();
  if (!s) return std::unexpected(invalid_type(node, enum_name));
  const std::string& value = **s;
  // The match is exact, case included, and the index is only meaningful against the same list in
  // the same order.
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == value) return i;
  return std::unexpected(at(node, fmt::format("unknown variant `{}`, expected {}", value,
                                              speaker_system::expected_list(names))));
}

Read<std::array<double, 3>> three_numbers(const toml::node& node) {
  const auto* array = node.as_array();
  if (!array) return std::unexpected(invalid_type(node, "an array of length 3"));
  if (array->size() != 3)
    return std::unexpected(
        at(node, fmt::format("invalid length {}, expected an array of length 3", array->size())));
  std::array<double, 3> out{};
  for (std::size_t i = 0; i < 3; ++i) {
    // The length check above keeps this pointer from being null. Integers and floats may mix, as
    // in [1, 2.5, 3].
    auto v = number(*array->get(i));
    if (!v) return std::unexpected(v.error());
    out[i] = *v;
  }
  return out;
}

// Absent keys are not noticed here; a caller that requires some must record which indices it saw.
// Entries before a fault have already reached the callback, so its target may be half filled on
// failure.
Read<void> fields(const toml::node& node, std::string_view struct_name,
                  std::span<const std::string_view> keys,
                  const std::function<Read<void>(std::size_t, const toml::node&)>& each) {
  const auto* table = node.as_table();
  if (!table) return std::unexpected(invalid_type(node, struct_name));
  // The library keeps a table sorted by key; a record is read in the order of the text, so that
  // the first fault reported is the first one written.
  std::vector<std::pair<const toml::key*, const toml::node*>> entries;
  entries.reserve(table->size());
  // Pointers into the table, not copies: they hold because the table is not changed during the
  // read.
  for (const auto& [key, value] : *table) entries.emplace_back(&key, &value);
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    const auto& pa = a.first->source().begin;
    const auto& pb = b.first->source().begin;
    return std::pair(pa.line, pa.column) < std::pair(pb.line, pb.column);
  });
  for (const auto& [key, value] : entries) {
    const auto found = std::find(keys.begin(), keys.end(), key->str());
    if (found == keys.end())
      return std::unexpected(ReadError{
          fmt::format("unknown field `{}`, expected {}", key->str(),
                      speaker_system::expected_list(keys)),
          position_of(key->source())});
    if (auto ok = each(static_cast<std::size_t>(found - keys.begin()), *value); !ok)
      return ok;
  }
  return {};
}

ReadError missing(std::string_view key, const toml::node& table) {
  // An absent key has no position of its own, so the table's is used.
  return at(table, fmt::format("missing field `{}`", key));
}

Read<autoeq::Rules> rules(const toml::node& node) {
  autoeq::Rules out;
  auto ok = fields(node, "struct Rules", autoeq::RULE_KEYS,
                   [&](std::size_t index, const toml::node& value) -> Read<void> {
                     // The one rule read as a whole number, so 2.0 is refused here though the
                     // other rules accept 2 or 2.0. Any other key in the list needs a field behind
                     // number_field, whose result is dereferenced directly.
                     if (index == autoeq::LOW_BANDS_KEY) {
                       auto n = count(value);
                       if (!n) return std::unexpected(n.error());
                       out.low_bands = *n;
                       return {};
                     }
                     auto x = number(value);
                     if (!x) return std::unexpected(x.error());
                     *autoeq::number_field(out, index) = *x;
                     return {};
                   });
  if (!ok) return std::unexpected(ok.error());
  return out;
}

std::expected<autoeq::Rules, DryFailure> dry_rules(std::string_view profile_text,
                                                   const toml::table& dry) {
  auto document = parse(profile_text);
  if (!document) return std::unexpected(DryFailure{document.error(), true});
  toml::table merged;
  if (const auto* ordinary = document->get_as<toml::table>("autoeq")) merged = *ordinary;
  // Entries are replaced whole: ordinary {a = 1, b = 2} with dry {b = 3} reads as {a = 1, b = 3}.
  // Unknown keys from either side survive the merge and are refused by the read below.
  for (const auto& [key, value] : dry) merged.insert_or_assign(key, value);
  auto read = rules(merged);
  if (!read) return std::unexpected(DryFailure{read.error(), false});
  return *read;
}

}  // namespace product::records
