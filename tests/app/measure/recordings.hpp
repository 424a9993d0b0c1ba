// Small synthetic recordings for the workflow's curve and proposal tests: flat spectra of chosen
// levels for each way, and impulse responses that are a single click.
#pragma once

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "app/measure/results.hpp"
#include "fake_amps.hpp"
#include "measure/recorded.hpp"

namespace measure_test {

inline constexpr std::uint32_t RATE = 48000;
inline constexpr std::uint64_t FFT_LEN = 4096;

// The recording of one position on `target`, without samples.
inline app::measurement::Recording position(std::size_t target) {
  auto r = std::make_shared<measure::session::Recorded>();
  r->target = target;
  return r;
}

// Every bin at `level_db`, no phase.
inline measure::analysis::Spectrum flat(double level_db, std::uint64_t fft_len = FFT_LEN) {
  const double a = std::pow(10.0, level_db / 20.0);
  return {std::vector<response::C64>(fft_len / 2 + 1, response::C64{a, 0.0}), fft_len, RATE};
}

// A click `after` samples past time zero, of the way the routing code gives.
inline measure::analysis::Ir click(std::uint32_t routing, std::size_t after = 0, double level = 1.0) {
  measure::analysis::Ir ir;
  ir.samples.assign(9600, 0.0);
  ir.t0 = 960;
  ir.samples[ir.t0 + after] = level;
  ir.routing = routing;
  ir.rate = RATE;
  return ir;
}
inline constexpr std::uint32_t SUB_WAY = 0x0001, HEAD_WAY = 0x0006, WHOLE_WAY = 0x0007;

// A recording of one target with the ways whose levels are given.
struct Ways {
  std::optional<double> sub, head, whole;
};
inline app::measurement::Recording recording(std::size_t target, Ways ways, bool irs = false) {
  auto r = std::make_shared<measure::session::Recorded>();
  r->target = target;
  using W = measure::session::Ways;
  if (ways.sub) r->curves.emplace_back(W::Sub, flat(*ways.sub));
  if (ways.head) r->curves.emplace_back(W::Speaker, flat(*ways.head));
  if (ways.whole) r->curves.emplace_back(W::Both, flat(*ways.whole));
  measure::analysis::Analysis a;
  a.rate = RATE;
  if (irs) {
    a.irs.push_back(click(SUB_WAY, 20, 0.5));
    a.irs.push_back(click(HEAD_WAY));
  }
  r->analysis = std::move(a);
  return r;
}

// Results of targets on `sides` and the recordings given, averaged.
inline app::measurement::Results results_of(std::vector<app::measurement::Side> sides,
                                        std::vector<app::measurement::Recording> recordings) {
  app::measurement::Results r;
  for (const auto s : sides) {
    auto t = on(s);
    t.held_eq = eqmodel::EqModel::hfd_default();
    r.targets.push_back(t);
  }
  r.recordings = std::move(recordings);
  r.average();
  return r;
}

}  // namespace measure_test
