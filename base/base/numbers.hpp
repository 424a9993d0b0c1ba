// The numeric and text rules the whole program shares: NaN-ignoring max/min, saturating
// float-to-integer conversion, a total order for doubles, checked clamps and shifts, and the
// plain, fixed and debug texts of numbers, strings, durations, options and lists.
// Every module uses these instead of ad-hoc casts or formatting, so that a number reads and
// converts the same way everywhere (log lines, error texts, stored records).
#pragma once

#include <chrono>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace base {

// ---- numbers ------------------------------------------------------------------------------

// The larger of two doubles; a NaN operand is ignored (NaN only when both are NaN).
inline double max(double a, double b) { return std::fmax(a, b); }
// The smaller of two doubles; a NaN operand is ignored (NaN only when both are NaN).
inline double min(double a, double b) { return std::fmin(a, b); }

// Float to integer: truncates toward zero, saturates at the type's bounds, NaN gives 0.
// (A plain cast of an out-of-range value is undefined behaviour.)
template <std::integral T>
constexpr T saturate(double v) {
  if (std::isnan(v)) return T{0};
  constexpr double lo = static_cast<double>(std::numeric_limits<T>::min());
  // 2^bits as a double is exact; anything at or above it saturates.
  constexpr double hi_exclusive = static_cast<double>(std::numeric_limits<T>::max()) + 1.0;
  if (v <= lo) return std::numeric_limits<T>::min();
  if (v >= hi_exclusive) return std::numeric_limits<T>::max();
  return static_cast<T>(v);
}

// Rounds half away from zero, then saturates as above.
template <std::integral T>
constexpr T round_saturate(double v) {
  return saturate<T>(std::round(v));
}

// A total order over doubles (-NaN < -inf < ... < -0 < +0 < ... < inf < NaN), for sorting.
int total_cmp(double a, double b);
inline bool total_less(double a, double b) { return total_cmp(a, b) < 0; }

// A clamp whose bounds are reversed is a caller's bug: reported as nothing, never passed on.
// NaN stays NaN.
std::optional<double> clamp(double v, double lo, double hi);

// Shifts by a count at or past the width are refused instead of being undefined.
template <std::unsigned_integral T>
constexpr std::optional<T> shl(T v, unsigned count) {
  if (count >= std::numeric_limits<T>::digits) return std::nullopt;
  return static_cast<T>(v << count);
}
template <std::unsigned_integral T>
constexpr std::optional<T> shr(T v, unsigned count) {
  if (count >= std::numeric_limits<T>::digits) return std::nullopt;
  return static_cast<T>(v >> count);
}

// ---- texts of numbers ---------------------------------------------------------------------

// The shortest decimal that reads back to the same double, never with an exponent:
// "96000", "-20", "0.5", "inf", "-inf", "NaN".
std::string plain(double v);
// As `plain`, with ".0" appended to a finite whole number: "96000.0", "-0.5", "NaN".
// This is the form of stored records and of debug texts.
std::string debug(double v);
// A number read from outside, as a message or a log line names it: its `debug` form while that
// stays short, else six significant digits and an exponent ("1e+300", "-1.79769e+308",
// "1e-300"), so that an absurd value never fills a line with hundreds of digits.
std::string brief(double v);
// Fixed point with `decimals` digits, correctly rounded from the exact binary value, an exact
// tie going to the even digit: fixed(0.125, 2) == "0.12", fixed(2.5, 0) == "2". A negative zero
// keeps its sign here; callers that must not show one strip it.
std::string fixed(double v, int decimals);

// ---- debug forms --------------------------------------------------------------------------

// A text quoted and escaped: "\"a\\\"b\\n\"". What is escaped is what the log never holds as it
// is (`needs_escape`: "\\u{9b}", "\\u{202e}"), and bytes that are not UTF-8 become "\\u{fffd}":
// outside text carried by a debug text reaches the log safely, and the record notation reads
// every escape back.
std::string debug(std::string_view s);
// A duration as "10s", "1.5s", "500ms", "250µs", "3ns".
std::string debug(std::chrono::nanoseconds d);
template <class Rep, class Period>
std::string debug(std::chrono::duration<Rep, Period> d) {
  return debug(std::chrono::duration_cast<std::chrono::nanoseconds>(d));
}
inline std::string debug(bool b) { return b ? "true" : "false"; }
template <std::integral T>
  requires(!std::same_as<T, bool>)
std::string debug(T v) {
  return std::to_string(v);
}
// "Some(…)" or "None".
template <class T>
std::string debug(const std::optional<T>& v) {
  if (!v) return "None";
  return "Some(" + debug(*v) + ")";
}
// "[3, 17]".
template <class T>
std::string debug(std::span<const T> items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ", ";
    out += debug(items[i]);
  }
  return out + "]";
}
template <class T>
std::string debug(const std::vector<T>& items) {
  return debug(std::span<const T>(items));
}
// Bytes as "[0A, FF]", each two upper-case hexadecimal digits.
std::string debug_hex(std::span<const std::uint8_t> bytes);

}  // namespace base
