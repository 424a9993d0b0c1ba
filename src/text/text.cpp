/*
 * Turns numbers into display texts and typed texts back into numbers, and supplies input names and
 * capitals. On the way out, base::fixed writes the digits, number_in sets separator and sign, and
 * grouped_in inserts the grouping marks. On the way in, parse_hz removes grouping and detects a
 * kilo suffix, then hands the rest to parse_number, which normalises minus and comma before
 * read_decimal converts. Nothing is kept between calls: the current language is asked for anew
 * through i18n, and its index order (French, English, German, Norwegian) must match i18n::Lang.
 */
#include "text/text.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include <fmt/format.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "base/numbers.hpp"
#include "text/i18n.hpp"
#include "text/i18n_format.hpp"
#include "text/text_texts.hpp"

namespace app::text {
namespace {

using namespace text_texts;

constexpr std::string_view MINUS = "\u2212";
constexpr std::string_view NBSP = "\u00a0";
constexpr std::string_view NNBSP = "\u202f";

// The code point at the start of `s` and its length in bytes; a broken sequence counts as one
// byte that is not white space.
std::pair<char32_t, std::size_t> decode(std::string_view s) {
  // Reads s[0] unconditionally, so `s` must not be empty; both loops in trim check that first.
  const auto b = static_cast<unsigned char>(s[0]);
  auto cont = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(s[i]) & 0x3F); };
  if (b < 0x80) return {b, 1};
  if ((b & 0xE0) == 0xC0 && s.size() >= 2) return {((b & 0x1Fu) << 6) | cont(1), 2};
  if ((b & 0xF0) == 0xE0 && s.size() >= 3) return {((b & 0x0Fu) << 12) | (cont(1) << 6) | cont(2), 3};
  if ((b & 0xF8) == 0xF0 && s.size() >= 4)
    return {((b & 0x07u) << 18) | (cont(1) << 12) | (cont(2) << 6) | cont(3), 4};
  // U+FFFD is not in is_white's set, so trim stops at a broken byte instead of removing it.
  return {0xFFFD, 1};
}

bool is_white(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// Trims Unicode white space (the no-break spaces included) from both ends.
std::string_view trim(std::string_view s) {
  while (!s.empty()) {
    auto [c, n] = decode(s);
    if (!is_white(c)) break;
    s.remove_prefix(n);
  }
  while (!s.empty()) {
    // Step back to the start of the last code point.
    std::size_t start = s.size() - 1;
    // Continuation bytes look like 10xxxxxx. The walk goes back over three of them at most, since
    // a UTF-8 sequence has no more than four bytes.
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 && s.size() - start < 4)
      --start;
    auto [c, n] = decode(s.substr(start));
    // The decoded sequence must end exactly at the end of the text; otherwise the last byte is a
    // stray one and stays.
    if (start + n != s.size() || !is_white(c)) break;
    s.remove_suffix(n);
  }
  return s;
}

std::string replace_all(std::string s, std::string_view from, std::string_view to) {
  // The search resumes behind the inserted text, so a replacement is never scanned again. `from`
  // must not be empty, as it would match at every position without end.
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

// Lower-cases what can matter here: ASCII letters, and the Kelvin sign, whose lower case is "k".
std::string lower(std::string_view s) {
  std::string out = replace_all(std::string(s), "\u212a", "k");
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool all_digits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  // True for an empty text as well; parse_hz makes sure there is something on both sides of the k
  // before asking.
  return true;
}

// A decimal number: optional sign, digits with at most one point, at least one digit.
std::optional<double> read_decimal(std::string_view s) {
  bool negative = false;
  // std::from_chars takes no leading plus, so the sign is removed here and put back on the result.
  // A second sign fails the character check below.
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  std::size_t digits = 0, points = 0;
  for (char c : s) {
    if (c == '.') ++points;
    else if (c >= '0' && c <= '9') ++digits;
    else return std::nullopt;
  }
  // "5." and ".5" pass, while an empty text, "." and "1.2.3" are refused. Words such as "inf" and
  // exponents have already failed in the loop.
  if (digits == 0 || points > 1) return std::nullopt;
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::fixed);
  if (ec != std::errc{} || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return negative ? -v : v;
}

}  // namespace

std::string number(unsigned decimals, bool plus, double value) {
  return number_in(static_cast<i18n::Lang>(i18n::current()), decimals, plus, value);
}

std::string number_in(i18n::Lang lang, unsigned decimals, bool plus, double value) {
  if (value == 0.0) value = 0.0;  // no negative zero
  // Formatted without its sign, so that the sign can be decided from the rounded digits.
  std::string t = base::fixed(std::fabs(value), static_cast<int>(decimals));
  if (lang != i18n::Lang::En) t = replace_all(std::move(t), ".", ",");
  // Only zeros and a separator are left, so the value rounded to zero: -0.004 with two decimals
  // gives "0,00" in French, without a minus.
  if (t.find_first_not_of("0,.") == std::string::npos) return t;
  if (value < 0) return std::string(MINUS) + t;
  if (plus && !std::isnan(value)) return "+" + t;
  return t;
}

std::array<std::string, 4> number_each(unsigned decimals, bool plus, double value) {
  const auto in = [&](i18n::Lang lang) { return number_in(lang, decimals, plus, value); };
  // The argument order is the language order that i18n::each expects.
  return i18n::each(in(i18n::Lang::Fr), in(i18n::Lang::En), in(i18n::Lang::De), in(i18n::Lang::Nb));
}

std::string hz(double hz) {
  // One decimal only when the value is not a whole number of kHz: 1500 gives "1,5k" in French,
  // 20000 gives "20k".
  if (hz >= 1000.0) return number(std::fmod(hz, 1000.0) != 0.0 ? 1 : 0, false, hz / 1000.0) + "k";
  return base::fixed(hz, 0);
}

std::string hz_value(double hz) {
  constexpr double TOLERANCE = 1e-6;
  // The tolerance absorbs binary rounding, as most tenths have no exact double.
  const bool tenths = std::fabs(hz - std::round(hz * 10.0) / 10.0) < TOLERANCE;
  unsigned decimals = 2;
  // Below 100 there is always at least one decimal: 50 gives "50,0" in French and 31.25 gives
  // "31,25". From 100 on, 150 stays "150" and 150.5 gets one decimal.
  if (hz < 100.0) decimals = tenths ? 1 : 2;
  else if (std::fabs(hz - std::round(hz)) < TOLERANCE) decimals = 0;
  else if (tenths) decimals = 1;
  std::string t = number(decimals, false, hz);
  if (std::fabs(hz) < 10000.0) return t;
  return grouped(t);
}

namespace {

// `grouped` in the language of that index (French 0, English 1, German 2, Norwegian 3).
std::string grouped_in(int lang, std::string_view t) {
  std::string_view group = NBSP;
  if (lang == 1) group = ",";
  else if (lang == 2) group = ".";
  // Without a separator find_first_of returns npos, and the minimum turns that into the whole
  // length. The text must not be grouped yet, because a grouping mark would be taken for the
  // separator.
  const std::size_t int_end = std::min(t.find_first_of(",."), t.size());
  std::string out;
  for (std::size_t i = 0; i < int_end; ++i) {
    // Counts the digits left before the separator: in "12500,5" the mark falls at index 2, with
    // three to go. The test on i keeps "125000" from starting with a mark.
    if (i > 0 && (int_end - i) % 3 == 0) out += group;
    out += t[i];
  }
  out += t.substr(int_end);
  return out;
}

}  // namespace

std::string grouped(std::string_view t) { return grouped_in(i18n::current(), t); }

std::array<std::string, 4> whole_each(std::uint64_t value) {
  const auto digits = std::to_string(value);
  const auto in = [&](int lang) { return value < 10'000 ? digits : grouped_in(lang, digits); };
  return i18n::each(in(0), in(1), in(2), in(3));
}

std::string delay_sentence(std::int64_t samples) {
  if (samples == 0) return std::string(i18n::pick(ORIGINAL));
  constexpr double DSP_RATE = 93750.0;
  constexpr double SOUND_CM_PER_S = 343.0 * 100.0;
  const double n = static_cast<double>(samples);
  // Both figures are absolute; the direction is told by the choice of LATER or EARLIER. For 750
  // samples they are 8 ms and 274.4 cm, shown as 274.
  const auto ms = number(2, false, std::fabs(n * 1000.0 / DSP_RATE));
  const auto cm = number(0, false, std::round(std::fabs(n * SOUND_CM_PER_S / DSP_RATE)));
  return i18n::format_current(samples > 0 ? LATER : EARLIER, ms, cm);
}

std::string source_name(ampwire::status::Source source) {
  using Kind = ampwire::status::Source::Kind;
  const auto kind = source.kind();
  // Kinds up to Optical index SOURCE_NAMES directly, so that table must follow the enumerators'
  // order.
  if (kind > Kind::Optical) return source.name();
  return std::string(i18n::pick(SOURCE_NAMES[static_cast<std::size_t>(kind)]));
}

std::vector<ampwire::status::Source> sources(bool digital, bool sub) {
  using ampwire::status::Source;
  std::vector<Source> out = {Source::Auto, Source::AnalogXlr, Source::AnalogRca};
  if (sub) out.push_back(Source::AnalogSub);
  if (digital) out.insert(out.end(), {Source::Spdif, Source::Aes, Source::Optical});
  return out;
}

std::optional<double> parse_number(std::string_view text) {
  // The scan below goes byte by byte and knows only the ASCII minus, so the three-byte U+2212 is
  // replaced first.
  std::string s = replace_all(std::string(trim(text)), MINUS, "-");
  s = replace_all(std::move(s), ",", ".");
  std::size_t end = 0;
  while (end < s.size()) {
    const char c = s[end];
    const bool digit_or_point = (c >= '0' && c <= '9') || c == '.';
    // A sign counts only at the very start; in "5-3" the scan stops at the minus and "-3" is
    // refused as a unit.
    if (!digit_or_point && !(end == 0 && (c == '-' || c == '+'))) break;
    ++end;
  }
  const std::string unit = lower(trim(std::string_view(s).substr(end)));
  if (unit != "" && unit != "k" && unit != "hz" && unit != "db" && unit != "ms" && unit != "khz")
    return std::nullopt;
  return read_decimal(std::string_view(s).substr(0, end));
}

std::optional<double> parse_hz(std::string_view text) {
  std::string compact(trim(text));
  for (std::string_view mark : {std::string_view(" "), std::string_view("'"), NBSP, NNBSP})
    compact = replace_all(std::move(compact), mark, "");

  // `core` serves only to find the k; `compact` keeps its unit for parse_number. "5 kHz" becomes
  // the core "5k", which sets `kilo`, and parse_number reads 5 from "5kHz", giving 5000.
  std::string core = lower(compact);
  while (core.ends_with("hz")) core.resize(core.size() - 2);

  // "2k5": the k stands for the decimal point of a value in kHz.
  if (const auto k = core.find('k'); k != std::string::npos && k > 0 && k + 1 < core.size()) {
    const std::string_view before = std::string_view(core).substr(0, k);
    const std::string_view after = std::string_view(core).substr(k + 1);
    if (all_digits(before) && all_digits(after)) {
      // "2k5" is read as "2.5" and gives 2500.
      auto v = read_decimal(std::string(before) + "." + std::string(after));
      if (v) return *v * 1000.0;
      return std::nullopt;
    }
  }
  const bool kilo = core.ends_with('k');

  // Thousands grouping in English and German; French and Norwegian group with spaces, already
  // gone, and their decimal comma is parse_number's.
  const auto lang = i18n::current();
  if (lang == 1 || lang == 2) {
    const char group = lang == 1 ? ',' : '.';
    // The run ends at the first character that is neither digit nor grouping mark, so in English
    // "12,500.5" only "12,500" is judged.
    std::size_t run = 0;
    while (run < compact.size() &&
           ((compact[run] >= '0' && compact[run] <= '9') || compact[run] == group))
      ++run;
    std::vector<std::string_view> pieces;
    std::string_view lead = std::string_view(compact).substr(0, run);
    for (std::size_t at = 0;;) {
      const auto next = lead.find(group, at);
      pieces.push_back(lead.substr(at, next == std::string_view::npos ? lead.npos : next - at));
      if (next == std::string_view::npos) break;
      at = next + 1;
    }
    // Grouped means one to three digits, then pieces of exactly three. In English "12,500" is
    // 12500, but "12,5" fails the test and parse_number reads its comma as a decimal one, giving
    // 12.5.
    bool grouped = pieces.size() >= 2 && !pieces[0].empty() && pieces[0].size() <= 3;
    for (std::size_t i = 1; grouped && i < pieces.size(); ++i) grouped = pieces[i].size() == 3;
    // `lead` and `pieces` point into `compact`, so they must not be used after this change.
    if (grouped) std::erase(compact, group);
  }

  auto v = parse_number(compact);
  if (!v) return std::nullopt;
  return kilo ? *v * 1000.0 : *v;
}

std::string upper_case(std::string_view text) {
  // Titles are drawn every frame; most are plain ASCII and need no Unicode tables.
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    std::string out(text);
    for (char& c : out)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
  }
  icu::UnicodeString u =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  // The root locale keeps the result independent of the system's language; Turkish rules, for
  // instance, would turn "i" into a dotted capital.
  u.toUpper(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

std::string capitalised(std::string_view text) {
  if (text.empty()) return {};
  // The first character, whatever its length in bytes.
  std::size_t n = 1;
  while (n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) ++n;
  // Only the first code point is mapped and the rest is copied as it is. The result can be longer
  // than the input, as "ß" becomes "SS".
  return upper_case(text.substr(0, n)) + std::string(text.substr(n));
}

}  // namespace app::text
