// How a sub and the speaker it joins cross over: their responses through a window whose length
// follows the frequency, their levels smoothed over a third of an octave, the frequency where
// they cross, and the phase of a response referred to a chosen time. The delay alignment and the
// result views call these. Pure functions; any thread.
#pragma once

#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "measure/analysis.hpp"

namespace autoeq {

// When a response arrives: its onset and its peak in seconds from time zero, onset ≤ peak.
struct Arrival {
  double onset = 0.0;
  double peak = 0.0;
  friend bool operator==(const Arrival&, const Arrival&) = default;
};

// The response at each frequency through a window that opens 10 ms before the onset and stays
// `cycles` periods past the peak (3 ms to 300 ms), phase referred to time zero; zeros without an
// arrival or rate.
std::vector<response::C64> fdw_response_with(const measure::analysis::Ir& ir, std::optional<Arrival> arrival,
                                             std::span<const double> freqs, double cycles);

// The level in dB at each frequency of the power averaged over ±1/6 octave of the (ascending)
// frequencies; −200 where no point lies in the band or the power is nil.
std::vector<double> smoothed_db(std::span<const double> freqs, std::span<const response::C64> values);

// The 184 frequencies the crossover is judged on: 20 Hz to exactly 4 kHz on a log scale.
std::span<const double> crossover_grid();

// The frequency where the first response, scaled by `gain` (linear), and the second cross over;
// nothing when either has no energy, the gain is not a finite positive number, or the two never
// come within 20 dB of their own levels at the same frequency.
std::optional<double> crossover_of(const measure::analysis::Ir& first, const measure::analysis::Ir& second,
                                   std::pair<std::optional<Arrival>, std::optional<Arrival>> arrivals, double gain);

// The phase in degrees of each value referred to time `tau_s`, present only within `band_db`
// (negative) of the smoothed maximum and outside notches deeper than `notch_db` (negative).
std::vector<std::optional<double>> relative_phase(std::span<const response::C64> values,
                                                  std::span<const double> freqs, double tau_s, double band_db,
                                                  double notch_db);

}  // namespace autoeq
