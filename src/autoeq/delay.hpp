// Delay alignment: when a sub's and its speaker's impulse responses arrive, and which delay of the
// sub makes the two sum best around their crossover. The measurement workflow calls `auto_delay`
// when the user asks for an automatic sub delay; the result views use the arrivals. Pure.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "autoeq/crossover.hpp"
#include "measure/analysis.hpp"

namespace autoeq {

// The onset and the peak of a response's first arrival; nothing for a zero rate, no clear peak
// within 300 ms of time zero, or no crossing of the threshold above its noise.
std::optional<Arrival> arrival(const measure::analysis::Ir& ir);

// The fractional index of the largest magnitude in [from, min(to, len)), refined on the band-
// limited signal; nothing for an empty span or a largest sample of 0 or not finite.
std::optional<double> peak_position(std::span<const double> samples, std::size_t from, std::size_t to, double rate);

// The mean power over a grid of the first response, scaled by a gain and delayed by τ, plus the
// second: E(τ) = base + Σ Re(cross_i·e^(−i2π f_i τ)).
struct Energy {
  std::vector<double> freqs;
  std::vector<response::C64> cross;
  double base = 0.0;

  Energy(std::span<const double> grid, std::span<const response::C64> a, std::span<const response::C64> b,
         double gain);
  double operator()(double tau_s) const;
  // E(start + k·step) for k = 0 … n − 1, one sine and cosine pair per frequency.
  std::vector<double> scan(std::size_t n, double start_s, double step_s) const;
};

// The argument of the maximum of f in [a, b] by golden sections, to 1 ns.
double golden_max(const std::function<double(double)>& f, double a, double b);

// The delay whose sum scores best over the five energies (the fourth leading) within the ranges,
// preferring one within a period `period_s` of the present delay when `near` holds and it scores
// within 0.3 dB of the best.
std::optional<double> best_delay(std::span<const Energy> energies, std::span<const std::pair<double, double>> ranges,
                                 double present_s, double period_s, bool near);

// The delay in seconds to give the first response (the sub) relative to the second so that the
// two sum best around their crossover, from its present delay and its present level difference.
std::optional<double> auto_delay(const measure::analysis::Ir& first, const measure::analysis::Ir& second,
                                 double present_s, double gain_db);

}  // namespace autoeq
