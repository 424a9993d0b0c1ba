#include "base/numbers.hpp"

#include <array>
#include <bit>
#include <charconv>
#include <cstdio>

#include <fmt/format.h>

#include "base/escaped.hpp"

namespace base {

int total_cmp(double a, double b) {
  // The IEEE total order: flip the magnitude bits of negatives so integer order matches.
  auto key = [](double v) {
    auto bits = std::bit_cast<std::int64_t>(v);
    return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
  };
  const auto ka = key(a);
  const auto kb = key(b);
  return ka < kb ? -1 : (ka > kb ? 1 : 0);
}

std::optional<double> clamp(double v, double lo, double hi) {
  if (!(lo <= hi)) return std::nullopt;
  if (std::isnan(v)) return v;
  return v < lo ? lo : (v > hi ? hi : v);
}

std::string plain(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  // Shortest round trip in fixed notation needs at most 309 integer digits + 17 significant.
  std::array<char, 400> buf{};
  auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::fixed);
  if (ec != std::errc{}) return fmt::format("{}", v);
  return std::string(buf.data(), end);
}

std::string debug(double v) {
  std::string s = plain(v);
  if (std::isfinite(v) && s.find('.') == std::string::npos) s += ".0";
  if (std::isnan(v) && std::signbit(v)) s = "-NaN";
  return s;
}

std::string brief(double v) {
  const double size = std::fabs(v);
  if (!std::isfinite(v) || size == 0.0 || (size >= 1e-6 && size < 1e15)) return debug(v);
  return fmt::format("{:.6g}", v);
}

std::string fixed(double v, int decimals) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  if (decimals < 0) decimals = 0;
  std::array<char, 400> buf{};
  auto [end, ec] =
      std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::fixed, decimals);
  if (ec != std::errc{}) return fmt::format("{:.{}f}", v, decimals);
  return std::string(buf.data(), end);
}

std::string debug(std::string_view s) {
  // The log's rule of what stays as it is, spelt as the record notation reads escapes back: a
  // character as "\u{hex}", bytes that are not UTF-8 as U+FFFD (the notation has no escape for a
  // lone byte, and the files the records go into hold text).
  std::string out = "\"";
  for_each_piece(s, [&](const EscapePiece& piece) {
    if (piece.kept) {
      if (piece.bytes == "\"") {
        out += "\\\"";
      } else if (piece.bytes == "\\") {
        out += "\\\\";
      } else {
        out.append(piece.bytes);
      }
      return;
    }
    switch (piece.character.value_or(0xFFFD)) {
      case U'\n': out += "\\n"; break;
      case U'\r': out += "\\r"; break;
      case U'\t': out += "\\t"; break;
      case U'\0': out += "\\0"; break;
      default: out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(piece.character.value_or(0xFFFD)));
    }
  });
  return out + "\"";
}

std::string debug(std::chrono::nanoseconds d) {
  // Whole units, then the fraction without trailing zeros: 1.5s, 500ms, 10s, 1.000001s.
  auto count = d.count();
  std::string sign;
  if (count < 0) {
    sign = "-";
    count = -count;
  }
  auto with_fraction = [&](std::int64_t unit, std::int64_t whole, const char* suffix) {
    std::int64_t frac = count % unit;
    std::string text = sign + std::to_string(whole);
    if (frac != 0) {
      int width = 0;
      for (std::int64_t u = unit; u > 1; u /= 10) ++width;
      std::string digits = fmt::format("{:0{}d}", frac, width);
      while (!digits.empty() && digits.back() == '0') digits.pop_back();
      text += "." + digits;
    }
    return text + suffix;
  };
  if (count >= 1'000'000'000) return with_fraction(1'000'000'000, count / 1'000'000'000, "s");
  if (count >= 1'000'000) return with_fraction(1'000'000, count / 1'000'000, "ms");
  if (count >= 1'000) return with_fraction(1'000, count / 1'000, "µs");
  return sign + std::to_string(count) + "ns";
}

std::string debug_hex(std::span<const std::uint8_t> bytes) {
  std::string out = "[";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i) out += ", ";
    out += fmt::format("{:02X}", bytes[i]);
  }
  return out + "]";
}

}  // namespace base
