// The project and device levels of the reader, its collector of notes, locations, value readers
// and element helpers. The preset level is in parse_preset.cpp.
#include "design/hfd/parse.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <system_error>

#include <openssl/evp.h>
#include <pugixml.hpp>

#include "base/hex.hpp"
#include "base/numbers.hpp"
#include "base/utf8.hpp"
#include "design/hfd/parse_texts.hpp"
#include "text/i18n_format.hpp"

namespace hfd::parse {

using namespace parse_texts;

namespace {

// Bytes from 0x80 up pass through unchanged, so the parts of a multi-byte UTF-8 character are
// never altered, and the result does not depend on the locale.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// XML's four white space characters plus the form feed. It works on single bytes, which suits the
// prolog scan; trimming of values uses the wider unicode_space.
bool ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// The code point that starts at `i` in valid UTF-8, with its length.
std::pair<char32_t, std::size_t> code_point_at(std::string_view s, std::size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  auto cont = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(s[i + k]) & 0x3F); };
  // The lead byte gives the sequence length, tested from the longest form down because 0xF0 also
  // passes the tests for 0xE0 and 0xC0. Each branch checks that the sequence fits before reading
  // it. For C3 A9 the result is (0x03 << 6) | 0x29 = 0xE9 with length 2.
  if (b < 0x80) return {b, 1};
  if (b >= 0xF0 && i + 3 < s.size()) return {((b & 0x07u) << 18) | (cont(1) << 12) | (cont(2) << 6) | cont(3), 4};
  if (b >= 0xE0 && i + 2 < s.size()) return {((b & 0x0Fu) << 12) | (cont(1) << 6) | cont(2), 3};
  if (b >= 0xC0 && i + 1 < s.size()) return {((b & 0x1Fu) << 6) | cont(1), 2};
  // A sequence cut short or a stray continuation byte counts as one replacement character of
  // length 1, so a caller that steps by the length always moves on.
  return {0xFFFD, 1};
}

// The byte-order mark U+FEFF is not in this set, so trim keeps it; parse_bytes adds it in its own
// predicate for the whole text.
bool unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Drops code points from both ends for as long as `drop` accepts them. The result is a view into
// `s`, so the text behind it must outlive the result; text made up wholly of dropped characters
// gives an empty view.
std::string_view trim_where(std::string_view s, bool (*drop)(char32_t)) {
  std::size_t start = 0;
  while (start < s.size()) {
    auto [c, len] = code_point_at(s, start);
    if (!drop(c)) break;
    start += len;
  }
  std::size_t end = s.size();
  while (end > start) {
    // To find the last character, step back over continuation bytes (10xxxxxx) to its lead byte.
    // For a trailing no-break space, C2 A0, k moves from A0 to C2 and both bytes go together.
    // Stopping at `start` keeps k inside the part not yet trimmed.
    std::size_t k = end - 1;
    while (k > start && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80) --k;
    auto [c, len] = code_point_at(s, k);
    if (!drop(c)) break;
    end = k;
  }
  return s.substr(start, end - start);
}

// Strict conversion: an odd byte count or a surrogate without its partner gives no result, and
// decode turns that into a refusal instead of putting in replacement characters.
std::optional<std::string> utf16_to_utf8(std::span<const std::uint8_t> b, bool big_endian) {
  if (b.size() % 2 != 0) return std::nullopt;
  std::string out;
  out.reserve(b.size());
  auto unit = [&](std::size_t k) {
    return big_endian ? static_cast<char16_t>((b[2 * k] << 8) | b[2 * k + 1])
                      : static_cast<char16_t>((b[2 * k + 1] << 8) | b[2 * k]);
  };
  const std::size_t n = b.size() / 2;
  for (std::size_t k = 0; k < n; ++k) {
    const char16_t u = unit(k);
    // A high surrogate must be followed by a low one. D83D DE00 gives 0x10000 + (0x3D << 10) +
    // 0x200 = 0x1F600. The extra ++k below skips the low unit, which would otherwise be met next
    // as a lone surrogate and refused.
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (k + 1 >= n) return std::nullopt;
      const char16_t low = unit(k + 1);
      if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
      ::base::append_utf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (low - 0xDC00u));
      ++k;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      return std::nullopt;
    } else {
      ::base::append_utf8(out, u);
    }
  }
  return out;
}

// A decimal floating-point text as the usual parsers take it: optional sign, digits with an
// optional point, optional exponent; the whole text must be used.
std::optional<double> parse_f64(std::string_view s) {
  // std::from_chars takes a leading minus but no plus, so the plus is removed here. The second
  // test then refuses "+-1", which would otherwise pass as -1.
  if (!s.empty() && s[0] == '+') {
    s.remove_prefix(1);
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) return std::nullopt;
  }
  if (s.empty()) return std::nullopt;
  double v = 0.0;
  // from_chars ignores the locale, so the point is the decimal sign on every system. It also
  // accepts "inf" and "nan"; Notes::number refuses those with its isfinite test.
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  // A result out of range is still a parse (to ±inf or 0), as the usual parsers give it.
  if (ec == std::errc::result_out_of_range) {
    // Even an out-of-range number must use up the whole text, so "1e999x" is no number at all.
    if (end != s.data() + s.size()) return std::nullopt;
    const bool negative = s[0] == '-';
    // Tell an overflow from an underflow by the exponent's sign is not needed: both are refused
    // by the caller when not finite, and an underflow is a finite zero.
    const auto e = s.find_first_of("eE");
    const bool tiny = e != std::string_view::npos && e + 1 < s.size() && s[e + 1] == '-';
    if (tiny) return negative ? -0.0 : 0.0;
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  }
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// Takes an optional sign and decimal digits, nothing else: no spaces, point or exponent. Text
// outside the 64-bit signed range gives no result instead of wrapping.
std::optional<std::int64_t> parse_i64(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  std::uint64_t magnitude = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, so the magnitude cannot overflow. With 1844674407370955161 so
    // far, a digit 5 still fits and gives exactly the unsigned maximum, while a digit 6 lowers the
    // limit to 1844674407370955160 and is refused.
    if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    magnitude = magnitude * 10 + digit;
  }
  constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (negative) {
    if (magnitude > max + 1) return std::nullopt;
    // The lowest value has a magnitude one above the signed maximum, so it cannot be made by
    // negating a positive int64 and is returned directly.
    return magnitude == max + 1 ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(magnitude);
  }
  if (magnitude > max) return std::nullopt;
  return static_cast<std::int64_t>(magnitude);
}

// Gives 64 hexadecimal digits for the 32-byte digest, or an empty string if the digest call fails;
// the caller gets no separate error.
std::string sha256_hex(std::span<const std::uint8_t> bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int len = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &len, EVP_sha256(), nullptr) != 1) return {};
  return ::base::to_hex(std::span(digest.data(), len));
}

// Line and column (from 1, in bytes) of an offset in the text.
std::pair<std::size_t, std::size_t> line_column(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return {line, offset - line_start + 1};
}

// `offset` must count bytes in the same `text` that is passed here, otherwise the position shown
// is wrong. That is why parse_bytes passes the trimmed body, the very buffer the XML parser reads.
i18n::Message invalid_xml(std::string_view text, std::string_view what, std::size_t offset) {
  auto [line, column] = line_column(text, offset);
  const auto detail = fmt::format("{} (line {}, column {})", what, line, column);
  return i18n::format(INVALID_XML, detail);
}

// Declarations after the first one (an export tool may leave several) and byte-order marks
// inside the text are made harmless before the XML parser sees them: a declaration becomes an
// ordinary processing instruction and a mark becomes blanks, so positions do not move. Gives the
// number of declarations found.
std::size_t neutralise_declarations(std::string& text) {
  // The view stays valid through the scan because nothing is changed until it ends: positions are
  // collected first and replaced afterwards.
  const std::string_view s = text;
  std::vector<std::size_t> declarations;
  std::vector<std::size_t> marks;
  std::size_t pos = 0;
  // The scan covers the prolog alone: white space, marks, processing instructions and comments. It
  // stops at the first other thing, usually the root element, so nothing inside the elements is
  // touched.
  while (pos < s.size()) {
    if (ascii_space(s[pos])) {
      ++pos;
    } else if (s.substr(pos).starts_with("\xEF\xBB\xBF")) {
      // A mark at the very start is left as it is, since parse_bytes trims it off with the leading
      // white space.
      if (pos != 0) marks.push_back(pos);
      pos += 3;
    } else if (s.substr(pos).starts_with("<?")) {
      // The white space after "xml" tells a declaration from an instruction whose name merely
      // starts the same way, such as "<?xml-stylesheet". The size test makes reading s[pos + 5]
      // valid.
      if (s.size() - pos >= 6 && iequals(s.substr(pos + 2, 3), "xml") && ascii_space(s[pos + 5])) {
        declarations.push_back(pos);
      }
      const auto end = s.find("?>", pos + 2);
      // An instruction or comment that is never closed ends the scan; the text goes on to the XML
      // parser unchanged from there.
      if (end == std::string_view::npos) break;
      pos = end + 2;
    } else if (s.substr(pos).starts_with("<!--")) {
      const auto end = s.find("-->", pos + 4);
      if (end == std::string_view::npos) break;
      pos = end + 3;
    } else {
      break;
    }
  }
  // Both replacements put three bytes in place of three, so the positions collected stay right
  // whatever the order and later error offsets still fit. The first declaration is renamed as well
  // as the later ones.
  for (auto d : declarations) text.replace(d + 2, 3, "_ml");
  for (auto m : marks) text.replace(m, 3, "   ");
  return declarations.size();
}

// Refuses document type declarations and nesting deeper than MAX_DEPTH, without recursion.
std::optional<i18n::Message> check_tree(const pugi::xml_document& doc, std::string_view text) {
  // A depth-first walk over sibling and parent links, with `depth` at 1 for the document's direct
  // children. Keeping no stack means that deep input costs no memory here.
  pugi::xml_node node = doc.first_child();
  std::size_t depth = 1;
  while (node) {
    // offset_debug gives a negative value when it knows no position; that is shown as the start of
    // the text.
    const auto at = [&] { return static_cast<std::size_t>(std::max<std::ptrdiff_t>(node.offset_debug(), 0)); };
    if (node.type() == pugi::node_doctype) {
      return invalid_xml(text, "document type declarations are not allowed", at());
    }
    if (depth > MAX_DEPTH) {
      return invalid_xml(text, fmt::format("elements nested more than {} deep", MAX_DEPTH), at());
    }
    if (node.first_child()) {
      node = node.first_child();
      ++depth;
      continue;
    }
    // With no children left, climb until a node has a next sibling. Reaching depth 0 means the
    // climb has arrived at the document itself, so the whole tree has been visited.
    while (node && !node.next_sibling()) {
      node = node.parent();
      --depth;
      if (depth == 0) return std::nullopt;
    }
    if (node) node = node.next_sibling();
  }
  return std::nullopt;
}

bool known(std::span<const std::string_view> names, std::string_view name) {
  return std::any_of(names.begin(), names.end(), [&](std::string_view k) { return iequals(k, name); });
}

// Cuts a namespace prefix: "a:device" gives "device", and a name without a colon is returned
// whole. The view points into the document's own memory.
std::string_view local(const char* name) {
  std::string_view n(name);
  const auto colon = n.rfind(':');
  return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

// Each known-name list, as the format has it.
constexpr std::array<std::string_view, 5> PROJECT_CHILDREN = {"sheetsize", "microphonecorrectionenabled",
                                                              "selectedgroupid", "device", "microphone"};
// These lists decide just which names are counted as unknown. A new name that the reader handles
// must be added here too, or it is read and still reported as unknown. Comparison ignores ASCII
// case, so lower case is enough.
constexpr std::array<std::string_view, 1> DEVICE_CHILDREN = {"preset"};
constexpr std::array<std::string_view, 8> DEVICE_ATTRIBUTES = {
    "productnr", "buildnr", "procsamplingrate", "selectedpreset", "gainlowered", "fusionamp", "presetcount",
    "fircapable"};
constexpr std::array<std::string_view, 1> PRESET_ATTRIBUTES = {"index"};

}  // namespace

std::string_view trim(std::string_view text) { return trim_where(text, unicode_space); }

// Compares byte by byte, with letters beyond ASCII having to match exactly: an accented capital
// does not equal its small form.
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

// ---- locations ----------------------------------------------------------------------------

Loc Loc::project() { return {PROJECT}; }
Loc Loc::device() { return {i18n::Message::same("<device>")}; }
Loc Loc::preset(std::uint8_t index) { return {i18n::format(PRESET, unsigned{index})}; }
Loc Loc::output(unsigned number) const {
  return {i18n::format(OUTPUT_OF, text, number)};
}

// Each of these helpers returns a new location built on this one, so calls can be chained from the
// outer place to the inner one. The tag name is the same in all languages, hence per_language and
// not a translated text.
Loc Loc::tag(std::string_view name) const {
  return {i18n::per_language([&](i18n::Lang lang) { return fmt::format("{}, <{}>", text.in(lang), name); })};
}

Loc Loc::block(std::string_view name) const {
  return {i18n::format(BLOCK_OF, text, name)};
}

i18n::Message Loc::wrap(const i18n::Message& message) const {
  return i18n::format(LOCATED, text, message);
}

Loc attr_loc(const Loc& loc, std::string_view name) {
  return {i18n::format(ATTRIBUTE_OF, loc.text, name)};
}

// ---- the collector ------------------------------------------------------------------------

void Notes::unknown(const std::string& key, i18n::Message message) {
  // A new key starts at 0 so that the increment below serves both cases: 1 for a first meeting,
  // one more for a repeat. try_emplace leaves the stored message alone when the key exists.
  auto [it, inserted] = unknown_.try_emplace(key, std::move(message), 0);
  ++it->second.second;
}

Result<double> Notes::number(std::string_view text) {
  const auto t = trim(text);
  std::string s(t);
  bool comma = false;
  // "1,5" becomes 1.5, and "1,234" becomes 1.234, as a comma is never taken for a thousands
  // separator. "1,234.5" and "1,2,3" are left as they are and then refused.
  if (s.find('.') == std::string::npos && std::count(s.begin(), s.end(), ',') == 1) {
    s[s.find(',')] = '.';
    comma = true;
  }
  // The comma is remembered only once the text has proved to be a number, so a refused value does
  // not raise the decimal-comma warning.
  if (auto v = parse_f64(s); v && std::isfinite(*v)) {
    if (comma) decimal_comma_ = true;
    return *v;
  }
  // The refusal quotes the trimmed text as the file has it, not the copy in which the comma was
  // replaced.
  return std::unexpected(i18n::format(NOT_FINITE, t));
}

template <class T>
Result<T> Notes::integer(std::string_view text) {
  const auto t = trim(text);
  // Plain digits are tried first, which keeps them exact. The detour through double is for forms
  // such as "2.0" or "1e3", the latter giving 1000.
  std::optional<std::int64_t> v = parse_i64(t);
  if (!v) {
    // Up to 9e15, just under 2^53, a double holds each whole number exactly, so the conversion
    // loses nothing. "2.5" fails the trunc test. A form like "2,0" also marks the decimal comma,
    // because it goes through number.
    if (auto n = number(t); n && std::fabs(*n) <= 9e15 && std::trunc(*n) == *n) {
      v = static_cast<std::int64_t>(*n);
    }
  }
  // Negative values are refused before the cast to unsigned, which would turn them into huge ones.
  // For std::uint8_t 255 passes and 256 is refused; nothing is clamped.
  if (v && *v >= 0 && static_cast<std::uint64_t>(*v) <= std::numeric_limits<T>::max()) return static_cast<T>(*v);
  return std::unexpected(i18n::format(NOT_INTEGER, t));
}

// The template's body is in this file alone, so other source files can link only to the types
// instantiated here. Using another T elsewhere needs a line here; the same holds for value_int
// below.
template Result<std::uint8_t> Notes::integer<std::uint8_t>(std::string_view);
template Result<std::uint32_t> Notes::integer<std::uint32_t>(std::string_view);
template Result<std::size_t> Notes::integer<std::size_t>(std::string_view);

Result<std::optional<std::uint8_t>> Notes::attr_int(const Xml& element, std::string_view name, const Loc& loc) {
  const auto a = attr(element, name);
  // There are three outcomes: an absent attribute is a success holding an empty optional, a
  // readable one a success with its value, and an unreadable one an error. Callers must test the
  // result before the optional inside it. The value readers below follow the same pattern.
  if (!a) return std::optional<std::uint8_t>{};
  auto v = integer<std::uint8_t>(*a);
  if (!v) return std::unexpected(attr_loc(loc, name).wrap(v.error()));
  return std::optional<std::uint8_t>{*v};
}

template <class T>
Result<std::optional<T>> Notes::value_int(const Xml& element, std::string_view child_name, const Loc& loc) {
  const auto a = value(element, child_name);
  if (!a) return std::optional<T>{};
  auto v = integer<T>(*a);
  if (!v) return std::unexpected(loc.tag(child_name).wrap(v.error()));
  return std::optional<T>{*v};
}
template Result<std::optional<std::uint8_t>> Notes::value_int<std::uint8_t>(const Xml&, std::string_view,
                                                                            const Loc&);
template Result<std::optional<std::size_t>> Notes::value_int<std::size_t>(const Xml&, std::string_view,
                                                                          const Loc&);

Result<std::optional<bool>> Notes::value_bool(const Xml& element, std::string_view child_name, const Loc& loc) {
  const auto a = value(element, child_name);
  if (!a) return std::optional<bool>{};
  auto v = boolean(*a);
  if (!v) return std::unexpected(loc.tag(child_name).wrap(v.error()));
  return std::optional<bool>{*v};
}

Result<std::optional<double>> Notes::value_number(const Xml& element, std::string_view child_name,
                                                  const Loc& loc) {
  const auto a = value(element, child_name);
  if (!a) return std::optional<double>{};
  auto v = number(*a);
  if (!v) return std::unexpected(loc.tag(child_name).wrap(v.error()));
  return std::optional<double>{*v};
}

// Callable only on an expiring collector, because the pushed notes are moved out; the object is
// not meant to be used afterwards.
std::vector<model::Diagnostic> Notes::finish() && {
  std::vector<model::Diagnostic> out = std::move(notes_);
  if (decimal_comma_) {
    out.push_back(model::Diagnostic::warn(DECIMAL_COMMA));
  }
  std::size_t listed = 0;
  // The map's key order makes the list the same for the same file contents, with attributes ahead
  // of elements because their keys start with "attribute" and "element".
  for (const auto& [key, entry] : unknown_) {
    if (listed == MAX_UNKNOWN_LISTED) break;
    const auto& [message, count] = entry;
    if (count == 1) {
      out.push_back(model::Diagnostic::info(message));
    } else {
      out.push_back(model::Diagnostic::info(
          i18n::per_language([&](i18n::Lang lang) { return fmt::format("{} (×{})", message.in(lang), count); })));
    }
    ++listed;
  }
  // Counts distinct items, not occurrences: with 23 different unknown names, 20 are listed and the
  // last note stands for 3 more.
  if (unknown_.size() > MAX_UNKNOWN_LISTED) {
    out.push_back(model::Diagnostic::info(i18n::format(MORE_UNKNOWN, unknown_.size() - MAX_UNKNOWN_LISTED)));
  }
  return out;
}

// ---- element helpers ----------------------------------------------------------------------

std::string_view local_name(const Xml& element) { return local(element.name()); }

// The view returned points into the XML document, so it is valid only while the document lives and
// is not changed.
std::optional<std::string_view> attr(const Xml& element, std::string_view name) {
  if (element.type() != pugi::node_element) return std::nullopt;
  pugi::xml_attribute fallback;
  for (auto a : element.attributes()) {
    const auto n = local(a.name());
    // An exact match returns at once, even after a near one: asked for "index", an element with
    // Index="2" index="3" gives "3". Otherwise the first near match, kept in `fallback`, is used.
    if (n == name) return std::string_view(a.value());
    if (!fallback && iequals(n, name)) fallback = a;
  }
  if (fallback) return std::string_view(fallback.value());
  return std::nullopt;
}

// Chooses as attr does, exact name before near name. With neither, the null node comes back; it
// tests false, and value relies on that.
Xml child(const Xml& element, std::string_view name) {
  pugi::xml_node fallback;
  for (auto c : element.children()) {
    if (c.type() != pugi::node_element) continue;
    const auto n = local(c.name());
    if (n == name) return c;
    if (!fallback && iequals(n, name)) fallback = c;
  }
  return fallback;
}

std::vector<Xml> elements(const Xml& element, std::string_view name) {
  std::vector<Xml> out;
  for (auto c : element.children()) {
    // Exact and near names count alike here, unlike in child, so <Device> and <device> side by
    // side make two and parse_bytes refuses the project.
    if (c.type() == pugi::node_element && iequals(local(c.name()), name)) out.push_back(c);
  }
  return out;
}

std::optional<std::string_view> value(const Xml& element, std::string_view name) {
  const auto c = child(element, name);
  // A missing child and a child without the attribute give the same empty result; a caller cannot
  // tell them apart.
  if (!c) return std::nullopt;
  return attr(c, "value");
}

// Other numbers, such as "2", and empty text are refused and not read as true or false.
Result<bool> boolean(std::string_view text) {
  const auto t = trim(text);
  if (t == "0" || iequals(t, "false")) return false;
  if (t == "1" || t == "-1" || iequals(t, "true")) return true;
  return std::unexpected(i18n::format(NOT_BOOLEAN, t));
}

Result<bool> enabled(const Xml& element, bool fallback, const Loc& loc) {
  const auto a = attr(element, "enabled");
  // The fallback stands in for a missing attribute only. One that is present but unreadable is an
  // error, so a misspelt value cannot silently switch something on or off.
  if (!a) return fallback;
  auto v = boolean(*a);
  if (!v) return std::unexpected(attr_loc(loc, "enabled").wrap(v.error()));
  return *v;
}

void check_children(Notes& notes, const Xml& element, std::span<const std::string_view> names,
                    std::string_view where) {
  for (auto c : element.children()) {
    if (c.type() != pugi::node_element) continue;
    const auto n = local(c.name());
    if (known(names, n)) continue;
    // The key includes `where`, so the same name under two parents is counted separately. It keeps
    // the file's spelling, so two spellings that differ in case are two entries. Text and comments
    // among the children are skipped above.
    notes.unknown(fmt::format("element {} in {}", n, where), i18n::format(UNKNOWN_ELEMENT, n, where));
  }
}

void check_attributes(Notes& notes, const Xml& element, std::span<const std::string_view> names,
                      std::string_view where) {
  for (auto a : element.attributes()) {
    const auto n = local(a.name());
    if (known(names, n)) continue;
    notes.unknown(fmt::format("attribute {} of {}", n, where), i18n::format(UNKNOWN_ATTRIBUTE, n, where));
  }
}

Result<std::uint8_t> preset_index(const Xml& preset, Notes& notes, const Loc& loc) {
  const auto a = attr(preset, "index");
  if (!a) {
    return std::unexpected(loc.wrap(NO_PRESET_INDEX));
  }
  auto v = notes.integer<std::uint8_t>(*a);
  // The range is a precondition for parse_bytes, which uses the result directly as an array index.
  // Text that is no integer and a number out of range get the same refusal, quoting the attribute
  // as written.
  if (!v || *v < 1 || *v > 3) {
    return std::unexpected(loc.wrap(i18n::format(BAD_PRESET_INDEX, *a)));
  }
  return *v;
}

i18n::Message too_large(std::uint64_t size) {
  // Decimal megabytes, not MiB: one byte over the limit is 67,108,865 bytes, so 67.108865 before
  // rounding.
  const auto mb = ::base::fixed(static_cast<double>(size) / 1'000'000.0, 1);
  return i18n::format(FILE_TOO_LARGE, mb);
}

Result<Decoded> decode(std::span<const std::uint8_t> bytes) {
  std::optional<bool> big_endian;
  std::size_t skip = 0;
  // UTF-16 is recognised by its byte-order mark or, without one, by a "<" stored as two bytes.
  // This must come before the UTF-8 test, because 3C 00 is also valid UTF-8 and would be taken as
  // text with NUL characters.
  if (bytes.size() >= 2) {
    const auto a = bytes[0];
    const auto b = bytes[1];
    if (a == 0x00 && b == 0x3C) {
      big_endian = true;
    } else if (a == 0x3C && b == 0x00) {
      big_endian = false;
    } else if (a == 0xFE && b == 0xFF) {
      big_endian = true, skip = 2;
    } else if (a == 0xFF && b == 0xFE) {
      big_endian = false, skip = 2;
    }
  }
  if (big_endian) {
    // Only a mark is skipped; when the encoding was recognised from the "<", skip is 0 and that
    // character stays in the text.
    auto text = utf16_to_utf8(bytes.subspan(skip), *big_endian);
    if (!text) {
      return std::unexpected(INVALID_UTF16);
    }
    return Decoded{std::move(*text), false};
  }
  std::string as_read(bytes.begin(), bytes.end());
  if (::base::is_utf8(as_read)) return Decoded{std::move(as_read), false};
  // Each Latin-1 byte has the number of its code point, so 0xE9 becomes C3 A9. This step cannot
  // fail, which makes it the last resort. The reserve allows for a quarter of growth, and the
  // string still grows if more is needed.
  std::string text;
  text.reserve(bytes.size() + bytes.size() / 4);
  for (auto b : bytes) ::base::append_utf8(text, b);
  return Decoded{std::move(text), true};
}

// ---- the reader ---------------------------------------------------------------------------

Result<HfdProject> parse_file(const std::filesystem::path& path) {
  const auto cannot_read = [&](const std::string& why) {
    return std::unexpected(i18n::format(CANNOT_READ, path.string(), why));
  };
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) return cannot_read(ec.message());
  // Refusing by the measured size avoids opening and reading a file that is too large.
  if (size > MAX_FILE_BYTES) return std::unexpected(too_large(size));

  // The smart pointer closes the file on each way out, including the early returns in the read
  // loop.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return cannot_read(std::generic_category().message(errno));
  // Read to the end with the limit checked again, in case the file grew since it was measured.
  std::vector<std::uint8_t> bytes;
  bytes.reserve(static_cast<std::size_t>(size));
  std::vector<std::uint8_t> chunk(1 << 16);
  while (const auto n = std::fread(chunk.data(), 1, chunk.size(), file.get())) {
    // Checked before the chunk is added, so the buffer never holds more than the limit.
    if (bytes.size() + n > MAX_FILE_BYTES) return std::unexpected(too_large(bytes.size() + n));
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
  }
  // fread returns 0 both at the end of the file and on an error, so the two are told apart here.
  // Without this test a failed read would go on as a shortened file. EIO stands in when errno was
  // left at 0.
  if (std::ferror(file.get())) return cannot_read(std::generic_category().message(errno ? errno : EIO));
  return parse_bytes(bytes);
}

Result<HfdProject> parse_bytes(std::span<const std::uint8_t> bytes) {
  // Repeated here because callers may pass bytes straight in, without parse_file's checks.
  if (bytes.size() > MAX_FILE_BYTES) return std::unexpected(too_large(bytes.size()));
  HfdProject project;
  // The hash covers the bytes as given, before decoding and the prolog changes, so the same
  // project saved in another encoding has another hash.
  project.sha256 = sha256_hex(bytes);

  Notes notes;
  auto decoded = decode(bytes);
  if (!decoded) return std::unexpected(decoded.error());
  if (decoded->latin1) {
    notes.push(model::Diagnostic::warn(NOT_UTF8));
  }
  std::string& text = decoded->text;
  // This has to run before `body` is taken, because `body` is a view into `text`. One declaration
  // is normal and raises no note; the count given includes the first.
  if (const auto declarations = neutralise_declarations(text); declarations > 1) {
    notes.push(model::Diagnostic::info(i18n::format(DECLARATIONS, declarations)));
  }
  const std::string_view body =
      trim_where(text, [](char32_t c) { return c == 0xFEFF || unicode_space(c); });
  if (body.empty()) {
    return std::unexpected(FILE_EMPTY);
  }
  // XML allows no NUL character, and the parser would take one for the end of the text.
  if (const auto nul = body.find('\0'); nul != std::string_view::npos) {
    return std::unexpected(invalid_xml(body, "NUL character", nul));
  }
  pugi::xml_document doc;
  // parse_doctype keeps a document type declaration as a node, which the default options would
  // drop, so that check_tree can find and refuse it. The encoding is fixed because decode has
  // already produced UTF-8; a guess by the parser is not wanted.
  const auto loaded = doc.load_buffer(body.data(), body.size(), pugi::parse_default | pugi::parse_doctype,
                                      pugi::encoding_utf8);
  if (!loaded) {
    return std::unexpected(invalid_xml(body, loaded.description(), static_cast<std::size_t>(std::max<std::ptrdiff_t>(loaded.offset, 0))));
  }
  if (auto fault = check_tree(doc, body)) return std::unexpected(*fault);

  const auto root = doc.document_element();
  if (!iequals(local_name(root), "project")) {
    return std::unexpected(i18n::format(NOT_A_PROJECT, local_name(root)));
  }

  // The version never stops the reading. An unreadable one raises two warnings, its own and the
  // "not stated" one, and project.version stays unset.
  const auto not_stated = model::Diagnostic::warn(NO_VERSION);
  if (const auto version = attr(root, "version"); !version) {
    notes.push(not_stated);
  } else if (auto v = notes.integer<std::uint32_t>(*version); !v) {
    notes.push(model::Diagnostic::warn(i18n::format(UNREADABLE_VERSION, *version)));
    notes.push(not_stated);
  } else {
    project.version = *v;
    if (*v != STUDIED_VERSION) {
      notes.push(model::Diagnostic::warn(i18n::format(OTHER_VERSION, *v, STUDIED_VERSION)));
    }
  }

  check_children(notes, root, PROJECT_CHILDREN, "<project>");
  const auto devices = elements(root, "device");
  if (devices.size() != 1) {
    return std::unexpected(i18n::format(DEVICE_COUNT, devices.size()));
  }
  const auto& device = devices.front();
  // Unknown names are counted before the values are read; they do not affect the result beyond the
  // notes.
  check_attributes(notes, device, DEVICE_ATTRIBUTES, "<device>");
  check_children(notes, device, DEVICE_CHILDREN, "<device>");

  const auto loc = Loc::device();
  const auto located = [&](std::string_view name, const i18n::Message& m) { return attr_loc(loc, name).wrap(m); };
  // These three readers return a message on failure and nothing on success, so `if (auto e = ...)`
  // below means an error. An absent attribute leaves `out` unset and is no error.
  const auto read_u32 = [&](std::string_view name, std::optional<std::uint32_t>& out) -> std::optional<i18n::Message> {
    if (const auto a = attr(device, name)) {
      auto v = notes.integer<std::uint32_t>(*a);
      if (!v) return located(name, v.error());
      out = *v;
    }
    return std::nullopt;
  };
  const auto read_u8 = [&](std::string_view name, std::optional<std::uint8_t>& out) -> std::optional<i18n::Message> {
    // attr_int already puts the location in front of its error, so it is passed on as it is;
    // wrapping it again would show the location twice.
    auto v = notes.attr_int(device, name, loc);
    if (!v) return v.error();
    out = *v;
    return std::nullopt;
  };
  const auto read_bool = [&](std::string_view name, std::optional<bool>& out) -> std::optional<i18n::Message> {
    if (const auto a = attr(device, name)) {
      auto v = boolean(*a);
      if (!v) return located(name, v.error());
      out = *v;
    }
    return std::nullopt;
  };
  // The first unreadable attribute in this order ends the parse, so a file with several faults
  // reports one at a time.
  if (auto e = read_u32("productnr", project.product_nr)) return std::unexpected(*e);
  if (const auto a = attr(device, "procsamplingrate")) {
    // Read as a general number, so "48000.0" and "48000,0" are both accepted. No range is checked
    // here beyond being finite.
    auto v = notes.number(*a);
    if (!v) return std::unexpected(located("procsamplingrate", v.error()));
    project.sampling_rate_hz = *v;
  }
  if (auto e = read_u8("selectedpreset", project.selected_preset)) return std::unexpected(*e);
  if (auto e = read_bool("gainlowered", project.gain_lowered)) return std::unexpected(*e);
  if (auto e = read_u8("fusionamp", project.fusion_amp)) return std::unexpected(*e);
  if (auto e = read_u8("presetcount", project.preset_count)) return std::unexpected(*e);
  if (auto e = read_bool("fircapable", project.fir_capable)) return std::unexpected(*e);

  // Four slots let the index 1 to 3 be used without subtracting; slot 0 stays false.
  std::array<bool, 4> seen{};
  for (const auto& element : elements(device, "preset")) {
    auto index = preset_index(element, notes, Loc::project());
    if (!index) return std::unexpected(index.error());
    // A repeated index is refused instead of letting one preset replace the other, so each index
    // occurs at most once in the result.
    if (seen[*index]) {
      return std::unexpected(i18n::format(PRESET_TWICE, unsigned{*index}));
    }
    seen[*index] = true;
    check_attributes(notes, element, PRESET_ATTRIBUTES, "<preset>");
    // The shared collector is passed on, so an unknown item repeated in several presets adds up to
    // one counted entry.
    auto preset = parse_hfd_preset(element, *index, notes);
    if (!preset) return std::unexpected(preset.error());
    project.presets.push_back(std::move(*preset));
  }
  if (project.presets.empty()) {
    return std::unexpected(NO_PRESET);
  }
  // The stated count is compared but not trusted: a difference gives a warning, and the presets
  // actually found are kept.
  if (project.preset_count && *project.preset_count != project.presets.size()) {
    notes.push(
        model::Diagnostic::warn(i18n::format(PRESET_COUNT, unsigned{*project.preset_count}, project.presets.size())));
  }
  // The file may hold its presets in any order; those found as 3, 1 come out as 1, 3. The position
  // in the list is not the index: with presets 1 and 3 only, position 1 holds preset 3.
  std::stable_sort(project.presets.begin(), project.presets.end(),
                   [](const HfdPreset& a, const HfdPreset& b) { return a.index < b.index; });
  // This must stay after the last step that adds a note, because finish empties the collector.
  project.notes = std::move(notes).finish();
  return project;
}

}  // namespace hfd::parse
