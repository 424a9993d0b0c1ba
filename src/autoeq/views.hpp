// The curves that show how a sub and its speaker play together at a given delay and level of the
// sub: the crossover, the phases of each response and of their sum, and the impulse and step
// responses on one time axis. The measurement workflow calls `views` for a result's plots. Pure.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <vector>

#include "measure/analysis.hpp"

namespace autoeq {

// Three curves: the first response (delayed and scaled), the second, and their sum.
template <class T>
using Three = std::array<std::vector<T>, 3>;

struct Views {
  std::optional<double> crossover_hz;
  Three<std::optional<double>> phase;       // within 30 dB of the maximum, notches of 6 dB left out
  Three<std::optional<double>> phase_wide;  // within 50 dB, notches of 15 dB left out
  std::vector<double> time_ms;
  Three<double> impulse;
  Three<double> step_response;
  double reference_s = 0.0;  // the peak of the summed impulse, where the phases are referred to
};

// The curves of the first response (the sub) delayed by `present_s` and changed by `gain_db`,
// with the second, at the ascending plot frequencies. Never fails: what the responses do not
// allow stays empty or absent.
Views views(const measure::analysis::Ir& first, const measure::analysis::Ir& second, std::span<const double> freqs,
            double present_s, double gain_db);

}  // namespace autoeq
