// Synthetic rooms for the equaliser's search tests: the design grid and single- or two-member
// problems built from bell-shaped modes.
#pragma once

#include <cmath>
#include <initializer_list>
#include <vector>

#include "autoeq.hpp"
#include "autoeq/problem.hpp"

namespace rooms {

// Default settings with some values changed.
template <class Edit>
autoeq::Settings settings_with(Edit edit) {
  autoeq::Settings s;
  edit(s);
  return s;
}

// The 527-point design grid: 10 Hz to exactly 20 kHz on a log scale.
inline std::vector<double> design_grid() {
  std::vector<double> f(527);
  for (std::size_t i = 0; i + 1 < f.size(); ++i)
    f[i] = 10.0 * std::exp(static_cast<double>(i) * std::log(2000.0) / 526.0);
  f.back() = 20000.0;
  return f;
}

struct Mode {
  double hz, q, db;
};

// The complex response of a room made of bell-shaped modes.
inline std::vector<response::C64> room(const std::vector<double>& grid, std::initializer_list<Mode> modes) {
  const auto delays = autoeq::unit_delays(grid);
  std::vector<response::C64> out(grid.size(), response::C64{1, 0});
  for (const Mode& m : modes) {
    const auto biquad = eqmodel::Band{ampwire::eq::EqBandType::BoostCut, m.hz, m.q, m.db, true}
                            .to_protocol()
                            .design();
    const auto values = autoeq::biquad_c(*biquad, delays);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] *= values[i];
  }
  return out;
}

inline std::vector<double> db(const std::vector<response::C64>& values) {
  std::vector<double> out;
  for (const auto& v : values) out.push_back(20.0 * std::log10(std::hypot(v.re, v.im)));
  return out;
}

// A one-member problem that wants the room's level flattened.
inline autoeq::Problem flatten(std::initializer_list<Mode> modes, const autoeq::Settings& settings,
                               autoeq::CancelFlag cancel = std::make_shared<std::atomic<bool>>(false)) {
  const auto grid = design_grid();
  const auto measured = room(grid, modes);
  std::vector<double> wanted = db(measured);
  for (double& w : wanted) w = -w;
  const std::vector<std::vector<response::C64>> members = {measured};
  const std::vector<std::vector<response::C64>> fixed = {
      std::vector<response::C64>(grid.size(), response::C64{1, 0})};
  return autoeq::Problem(grid, wanted, members, fixed, settings, std::move(cancel));
}

// Every other grid point, and the last one.
inline std::vector<std::size_t> every_other(std::size_t n) {
  std::vector<std::size_t> keep;
  for (std::size_t i = 0; i < n; i += 2) keep.push_back(i);
  if (keep.back() != n - 1) keep.push_back(n - 1);
  return keep;
}

}  // namespace rooms
