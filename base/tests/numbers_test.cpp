/*
 * Checks the numeric helpers where plain C++ gives surprising or undefined results: NaN,
 * infinities, signed zeros, out-of-range conversions and oversized shifts. The second half fixes
 * the exact texts made from numbers, durations and containers, so a change of format shows up
 * here.
 */
#include "base/numbers.hpp"

#include <gtest/gtest.h>

#include <utility>

#include <algorithm>
#include <limits>

using namespace std::chrono_literals;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

TEST(Numbers, MaxAndMinIgnoreNaN) {
  // NaN is tried on both sides, because a bare comparison with NaN is false and would make the
  // result depend on the argument order.
  EXPECT_EQ(base::max(NaN, 2.0), 2.0);
  EXPECT_EQ(base::max(2.0, NaN), 2.0);
  EXPECT_EQ(base::min(NaN, -1.0), -1.0);
  EXPECT_TRUE(std::isnan(base::max(NaN, NaN)));
}

TEST(Numbers, SaturatingConversion) {
  EXPECT_EQ(base::saturate<int>(NaN), 0);
  EXPECT_EQ(base::saturate<int>(3.9), 3);
  EXPECT_EQ(base::saturate<int>(-3.9), -3);
  EXPECT_EQ(base::saturate<std::int8_t>(1e9), 127);
  EXPECT_EQ(base::saturate<std::int8_t>(-1e9), -128);
  EXPECT_EQ(base::saturate<std::uint16_t>(-5.0), 0);
  // Truncation brings 65535.9 back into range, so this is no overflow.
  EXPECT_EQ(base::saturate<std::uint16_t>(65535.9), 65535);
  EXPECT_EQ(base::saturate<std::int64_t>(INF), std::numeric_limits<std::int64_t>::max());
  // The largest 64-bit signed value is about 9.22e18, so 9.3e18 is just past it; a plain cast
  // would be undefined.
  EXPECT_EQ(base::saturate<std::int64_t>(9.3e18), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(base::saturate<std::uint64_t>(-INF), 0u);
  // Halves go away from zero here, whereas `fixed` below sends ties to even.
  EXPECT_EQ(base::round_saturate<int>(2.5), 3);
  EXPECT_EQ(base::round_saturate<int>(-2.5), -3);
}

TEST(Numbers, TotalOrderSortsNaNAndSignedZeros) {
  std::vector<double> v{1.0, NaN, -0.0, -INF, 0.0, -NaN, INF, -1.0};
  // With NaN among the values, `<` is not a valid ordering for `std::sort`. The expected order is
  // -NaN, -inf, -1, -0, 0, 1, inf, NaN.
  std::sort(v.begin(), v.end(), base::total_less);
  EXPECT_TRUE(std::isnan(v[0]) && std::signbit(v[0]));
  EXPECT_EQ(v[1], -INF);
  EXPECT_EQ(v[2], -1.0);
  EXPECT_TRUE(v[3] == 0.0 && std::signbit(v[3]));
  EXPECT_TRUE(v[4] == 0.0 && !std::signbit(v[4]));
  EXPECT_EQ(v[6], INF);
  EXPECT_TRUE(std::isnan(v[7]) && !std::signbit(v[7]));
}

TEST(Numbers, ClampRefusesReversedBoundsAndShiftsRefuseTheWidth) {
  EXPECT_EQ(base::clamp(5.0, 0.0, 1.0), 1.0);
  EXPECT_EQ(base::clamp(-5.0, 0.0, 1.0), 0.0);
  EXPECT_FALSE(base::clamp(0.5, 1.0, 0.0).has_value());
  // A NaN bound can't be ordered, so it is refused like reversed bounds.
  EXPECT_FALSE(base::clamp(0.5, NaN, 1.0).has_value());
  EXPECT_EQ(base::shl<std::uint32_t>(1u, 31), 0x80000000u);
  EXPECT_FALSE(base::shl<std::uint32_t>(1u, 32).has_value());
  // A `uint8_t` is promoted to int, where a shift by 8 would be legal and give 0; the limit is the
  // width of the named type.
  EXPECT_FALSE(base::shr<std::uint8_t>(1u, 8).has_value());
}

TEST(Numbers, PlainAndDebugTexts) {
  struct Case {
    double v;
    const char* plain;
    const char* debug;
  };
  // The debug form keeps ".0" on whole numbers and the sign of a NaN; the plain form drops both.
  // Neither switches to an exponent, even at 1e21.
  const Case cases[] = {
      {96000.0, "96000", "96000.0"}, {-20.0, "-20", "-20.0"}, {0.5, "0.5", "0.5"},
      {0.1, "0.1", "0.1"},           {1e21, "1000000000000000000000", "1000000000000000000000.0"},
      {1.5e-7, "0.00000015", "0.00000015"}, {-0.0, "-0", "-0.0"}, {INF, "inf", "inf"},
      {-INF, "-inf", "-inf"},        {NaN, "NaN", "NaN"},     {-NaN, "NaN", "-NaN"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base::plain(c.v), c.plain) << c.plain;
    EXPECT_EQ(base::debug(c.v), c.debug) << c.debug;
  }
}

// A number read from outside may be absurd: a message names it in a few digits.
TEST(Numbers, BriefTextsStayShortForAbsurdValuesAndExactForOrdinaryOnes) {
  // Very large and very small magnitudes switch to an exponent with at most six significant
  // digits; the others read as in the debug form.
  const std::pair<double, const char*> cases[] = {
      {96000.0, "96000.0"}, {-0.5, "-0.5"},   {1.5e-6, "0.0000015"},     {0.0, "0.0"},
      {1e300, "1e+300"},    {-1e308, "-1e+308"}, {1.7976931348623157e308, "1.79769e+308"},
      {1e-300, "1e-300"},   {-4.9e-324, "-4.94066e-324"}, {INF, "inf"}, {NaN, "NaN"},
  };
  for (const auto& [v, text] : cases) EXPECT_EQ(base::brief(v), text) << text;
}

TEST(Numbers, FixedRoundsTheExactValueWithTiesToEven) {
  // 0.125 and 0.375 are exact in binary and so are true ties: the last digit goes to the even
  // neighbour, 2 in the first and 8 in the second.
  EXPECT_EQ(base::fixed(0.125, 2), "0.12");
  EXPECT_EQ(base::fixed(0.375, 2), "0.38");
  EXPECT_EQ(base::fixed(2.5, 0), "2");
  EXPECT_EQ(base::fixed(3.5, 0), "4");
  EXPECT_EQ(base::fixed(0.15, 1), "0.1");  // 0.15 is just below the tie in binary
  EXPECT_EQ(base::fixed(1.07, 2), "1.07");
  EXPECT_EQ(base::fixed(1234.5678, 0), "1235");
}

TEST(Numbers, DebugForms) {
  EXPECT_EQ(base::debug(std::string_view("a\"b\\c\nd\x01")), "\"a\\\"b\\\\c\\nd\\u{1}\"");
  EXPECT_EQ(base::debug(10s), "10s");
  // The unit is the largest one that the duration fills at least once: 1500 ms reads in seconds,
  // 500 ms stays in milliseconds.
  EXPECT_EQ(base::debug(1500ms), "1.5s");
  EXPECT_EQ(base::debug(500ms), "500ms");
  EXPECT_EQ(base::debug(std::chrono::nanoseconds(1'000'001'000)), "1.000001s");
  EXPECT_EQ(base::debug(std::chrono::microseconds(250)), "250µs");
  EXPECT_EQ(base::debug(std::chrono::nanoseconds(3)), "3ns");
  EXPECT_EQ(base::debug(std::optional<int>(3)), "Some(3)");
  EXPECT_EQ(base::debug(std::optional<int>()), "None");
  EXPECT_EQ(base::debug(std::vector<int>{3, 17}), "[3, 17]");
  EXPECT_EQ(base::debug(std::vector<int>{}), "[]");
  const std::uint8_t bytes[] = {0x0A, 0xFF, 0x00};
  EXPECT_EQ(base::debug_hex(bytes), "[0A, FF, 00]");
}

}  // namespace
