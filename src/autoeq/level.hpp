// Level alignment: the level change of a sub that makes its sum with the speaker it joins follow
// the target best across their crossover, from measured impulse responses, several measured pairs
// weighed together. The measurement workflow calls it when the user asks for an automatic sub
// level. Pure functions; any thread.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "autoeq/autoeq.hpp"
#include "measure/analysis.hpp"

namespace autoeq {

// A change applied to the first response of a pair: delayed by `delay_s`, at its present gain.
struct Change {
  double delay_s = 0.0;
  double gain_db = 0.0;
};

// A time window relative to a response's time zero, with raised-cosine fades.
struct Gate {
  double start = 0.0;
  double end = 0.0;
  double fade_in = 0.0;
  double fade_out = 0.0;

  // The samples from ⌈start·rate⌉ to ⌊end·rate⌋ around time zero, windowed; 0 where the
  // response has no sample.
  std::vector<double> apply(const measure::analysis::Ir& ir, double rate) const;
};

// The window the level fit looks through.
inline constexpr Gate LEVEL_GATE{-0.1, 0.5, 0.05, 0.125};

// The 160 frequencies the level fit judges: 20 Hz to exactly 2 kHz on a log scale.
std::span<const double> level_grid();

// Band means on the level grid (1/6 octave wide) of |A|², Re(A·conj B) and |B|².
struct BandPowers {
  std::vector<double> first, cross, second;
};
BandPowers band_powers(std::span<const response::C64> a, std::span<const response::C64> b, double spacing_hz);

// One measured pair: the sub's response first, the speaker's second, the sub's present change,
// and a correction in dB that the caller applies to the sum (the microphone's, for instance).
struct LevelPair {
  const measure::analysis::Ir& first;
  const measure::analysis::Ir& second;
  Change change;
  std::function<double(double)> correction;
};

// What the level search needs of one pair, prepared once.
struct LevelFit {
  std::vector<double> first_power, cross_power, second_power;
  std::vector<double> offset_db;  // correction minus target shape, per grid point
  std::vector<std::size_t> reference_bins;  // where the speaker alone sets the level
  std::vector<std::size_t> fit_bins;        // the crossover region judged
  double gain = 1.0;                        // the first response's present linear gain

  // Nothing for differing or zero rates, a first response that never reaches the second below
  // 300 Hz, or too few bins to judge.
  static std::optional<LevelFit> from(const LevelPair& pair, const Target& target);
  // The mean deviation in dB of the sum from its reference level over the fit bins, with the
  // first response changed by `x_db`.
  double cost(double x_db) const;
};

// The level change in dB (−15 to +15 in steps of 0.1) of the first responses that fits the target
// best, the pairs weighed by `weights` (taken together up to the shorter list). Pairs without a
// fit, and pairs whose weight is negative or not finite, are left out; nothing when no pair is
// left, their weights sum to zero, or no change can be judged.
std::optional<double> auto_level_weighted(std::span<const LevelPair> pairs, std::span<const double> weights,
                                          const Target& target);

}  // namespace autoeq
