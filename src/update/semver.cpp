/*
 * Reads version texts strictly and puts them in a total order. Parsing cuts from the right: the
 * build part at the first "+", then the pre-release part at the first "-", and what remains must
 * be three numbers. Each part is checked before it is accepted, so the comparison of parsed
 * versions can count on non-empty identifiers. Comparison goes the other way, from the three
 * numbers to the pre-release and last to the build part.
 */
#include "update/semver.hpp"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

namespace update {
namespace {

bool digits_only(std::string_view s) {
  return !s.empty() && std::ranges::all_of(s, [](char c) { return c >= '0' && c <= '9'; });
}

// "0" passes but "01" does not. A value beyond 64 bits, such as 18446744073709551616, gives
// nothing instead of wrapping around.
std::optional<std::uint64_t> number(std::string_view s) {
  if (!digits_only(s) || (s.size() > 1 && s.front() == '0')) return std::nullopt;
  std::uint64_t n = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  return n;
}

// Dot-separated identifiers of letters, digits and "-"; numeric pre-release ones without a
// leading zero.
bool identifiers(std::string_view s, bool pre) {
  if (s.empty()) return false;
  while (true) {
    const auto dot = s.find('.');
    const auto id = s.substr(0, dot);
    // Catches a doubled dot as in "a..b" and also a trailing one: after "a." the rest is empty and
    // the next pass ends here.
    if (id.empty()) return false;
    for (char c : id)
      if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-'))
        return false;
    if (pre && digits_only(id) && id.size() > 1 && id.front() == '0') return false;
    if (dot == std::string_view::npos) return true;
    s.remove_prefix(dot + 1);
  }
}

// One identifier against another: numbers by value and below words, words in ASCII order.
std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
  const bool na = digits_only(a), nb = digits_only(b);
  if (na && nb) {
    // Without leading zeros, a longer number is a larger one; build metadata may have them.
    const auto ta = a.substr(std::min(a.find_first_not_of('0'), a.size()));
    const auto tb = b.substr(std::min(b.find_first_not_of('0'), b.size()));
    // Comparing lengths and then digits avoids a conversion, so identifiers too long for 64 bits
    // still compare by value: "007" against "12" becomes "7" against "12", and one digit is less
    // than two.
    if (ta.size() != tb.size()) return ta.size() <=> tb.size();
    if (const auto c = ta.compare(tb); c != 0) return c <=> 0;
    // Equal values with different zeros, "01" and "1", must not compare as equal, because the
    // defaulted == compares the texts and would disagree.
    return a.size() <=> b.size();
  }
  if (na != nb) return na ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

std::strong_ordering compare_identifiers(std::string_view a, std::string_view b) {
  while (true) {
    // For parsed versions this decides only on the first pass, when a part is absent altogether:
    // "1.0.0" comes before "1.0.0+5", and two absent parts are equal.
    if (a.empty() || b.empty()) return !a.empty() <=> !b.empty();
    const auto da = a.find('.'), db = b.find('.');
    if (const auto c = compare_identifier(a.substr(0, da), b.substr(0, db)); c != 0) return c;
    a.remove_prefix(da == std::string_view::npos ? a.size() : da + 1);
    b.remove_prefix(db == std::string_view::npos ? b.size() : db + 1);
    // "1.2" against "1.2.x": the shorter one ends first and is the lower.
    if (da == std::string_view::npos || db == std::string_view::npos)
      return (db == std::string_view::npos) <=> (da == std::string_view::npos);
  }
}

}  // namespace

std::optional<SemVer> SemVer::parse(std::string_view text) {
  SemVer v;
  // The "+" has to be cut first, because build metadata may contain "-": in "1.2.3+a-b" there is
  // no pre-release.
  const auto plus = text.find('+');
  if (plus != std::string_view::npos) {
    v.build = text.substr(plus + 1);
    if (!identifiers(v.build, false)) return std::nullopt;
    text = text.substr(0, plus);
  }
  const auto minus = text.find('-');
  if (minus != std::string_view::npos) {
    v.pre = text.substr(minus + 1);
    if (!identifiers(v.pre, true)) return std::nullopt;
    text = text.substr(0, minus);
  }
  const auto d1 = text.find('.');
  if (d1 == std::string_view::npos) return std::nullopt;
  const auto d2 = text.find('.', d1 + 1);
  if (d2 == std::string_view::npos) return std::nullopt;
  const auto major = number(text.substr(0, d1));
  const auto minor = number(text.substr(d1 + 1, d2 - d1 - 1));
  const auto patch = number(text.substr(d2 + 1));
  if (!major || !minor || !patch) return std::nullopt;
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

std::string SemVer::text() const {
  std::string out = fmt::format("{}.{}.{}", major, minor, patch);
  if (!pre.empty()) out += "-" + pre;
  if (!build.empty()) out += "+" + build;
  return out;
}

std::strong_ordering operator<=>(const SemVer& a, const SemVer& b) {
  if (const auto c = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch); c != 0)
    return c;
  // A version with a pre-release comes before the same version without one.
  if (a.pre.empty() != b.pre.empty()) return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  // Here both versions have a pre-release or neither has one, so an absent part never meets a
  // present one in this call.
  if (const auto c = compare_identifiers(a.pre, b.pre); c != 0) return c;
  return compare_identifiers(a.build, b.build);
}

}  // namespace update
