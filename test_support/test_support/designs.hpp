// Second-order sections at the amplifier's DSP clock for tests and benchmarks: the textbook
// designs, in the amplifier's sign convention (denominator 1 − a1·z⁻¹ − a2·z⁻²). Each caller
// turns them into its own record type (biquads, project sections, stored words).
#pragma once

#include <cmath>
#include <numbers>

namespace test_support {

inline constexpr double DSP_RATE_HZ = 93750.0;

struct Section {
  double b0, b1, b2, a1, a2;
};

// A second-order Butterworth high- or low-pass at `hz`.
inline Section butterworth(bool high_pass, double hz) {
  const double w = 2 * std::numbers::pi * hz / DSP_RATE_HZ;
  const double c = std::cos(w);
  const double alpha = std::sin(w) / std::numbers::sqrt2;
  const double a0 = 1 + alpha;
  const double b0 = (high_pass ? (1 + c) / 2 : (1 - c) / 2) / a0;
  const double b1 = (high_pass ? -(1 + c) : (1 - c)) / a0;
  return {b0, b1, b0, 2 * c / a0, -(1 - alpha) / a0};
}

// A peaking section of `gain_db` at `hz` with quality `q`.
inline Section peak(double hz, double q, double gain_db) {
  const double w = 2 * std::numbers::pi * hz / DSP_RATE_HZ;
  const double c = std::cos(w);
  const double alpha = std::sin(w) / (2 * q);
  const double a = std::pow(10.0, gain_db / 40.0);
  const double a0 = 1 + alpha / a;
  return {(1 + alpha * a) / a0, -2 * c / a0, (1 - alpha * a) / a0, 2 * c / a0, -(1 - alpha / a) / a0};
}

}  // namespace test_support
