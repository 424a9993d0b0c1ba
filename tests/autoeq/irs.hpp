// Measured-looking impulse responses for the alignment tests: a sub and a speaker crossed over
// by fourth-order Linkwitz-Riley filters, with a chosen delay and level, at 48 kHz.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

#include "measure/analysis.hpp"
#include "measure/dsp.hpp"
#include "measure/sim.hpp"

namespace irs {

inline constexpr std::uint32_t RATE = 48000;

// An impulse through a low-pass (the sub) or high-pass (the speaker) LR4 at `crossover_hz`,
// `delay_s` after time zero, scaled by `gain_db`; `t0_s` of pre-window and one second after it.
inline measure::analysis::Ir driver(bool high_pass, double crossover_hz, double delay_s = 0.0,
                                    double gain_db = 0.0, double t0_s = 0.1) {
  std::vector<double> base(RATE, 0.0);
  base[64] = 1.0;
  auto filters = measure::sim::lr4(high_pass, RATE, crossover_hz);
  for (double& v : base) {
    for (auto& f : filters) v = f.run(v);
  }
  const auto t0 = static_cast<std::size_t>(t0_s * RATE);
  std::vector<double> x(t0 + RATE, 0.0);
  const double scale = std::pow(10.0, gain_db / 20.0);
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double t = static_cast<double>(i) - static_cast<double>(t0) - delay_s * RATE + 64.0;
    x[i] = scale * measure::dsp::sinc_at(base, t, 1.0);
  }
  // The impulse sits 64 samples into `base` so that the interpolation sees its start; the
  // response's time zero is the impulse itself.
  return measure::analysis::Ir{std::move(x), 0, t0, 1, RATE};
}

}  // namespace irs
