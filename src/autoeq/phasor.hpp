// Small numeric pieces the alignment calculations share (crossover, delay, level): the unit
// phasor of a delay and levels with the floor under which a power counts as silence.
#pragma once

#include <cmath>
#include <numbers>

#include "response/response.hpp"

namespace autoeq {

// The unit phasor e^(−i2π·x), the turn reduced to its fraction first so that large products of
// frequency and delay keep their precision.
inline response::C64 turn_back(double x) {
  const double a = -2.0 * std::numbers::pi * (x - std::trunc(x));
  return {std::cos(a), std::sin(a)};
}

inline double power(response::C64 v) { return v.re * v.re + v.im * v.im; }

// The level of silence: a power that is not above 1e-20, or not a number, reads as this.
inline constexpr double FLOOR_DB = -200.0;
inline double floored_db(double p) { return p > 1e-20 ? 10.0 * std::log10(p) : FLOOR_DB; }

}  // namespace autoeq
