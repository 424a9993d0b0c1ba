// Synthetic rooms for the equaliser's search tests: the design grid and single- or two-member
// problems built from bell-shaped modes.
#pragma once

#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

#include "autoeq/autoeq.hpp"
#include "autoeq/design.hpp"
#include "autoeq/problem.hpp"

namespace rooms {

// Default settings with some values changed.
template <class Edit>
autoeq::Settings settings_with(Edit edit) {
  autoeq::Settings s;
  edit(s);
  return s;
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
  const auto grid = autoeq::design_grid();
  const auto measured = room(grid, modes);
  std::vector<double> wanted = db(measured);
  for (double& w : wanted) w = -w;
  const std::vector<std::vector<response::C64>> members = {measured};
  const std::vector<std::vector<response::C64>> fixed = {
      std::vector<response::C64>(grid.size(), response::C64{1, 0})};
  return autoeq::Problem(grid, wanted, members, fixed, settings, std::move(cancel));
}

// The inputs of a shared design for a system measured at several positions, from each group's
// complex response at each position (`at[position][group][grid point]`): one level curve of
// weight 1 per position, each group's mean response relative to the measured level (the power
// mean of the positions), and the cross terms averaged over the positions. `groups` brings each
// group's roles and subwoofer band.
inline std::pair<std::vector<autoeq::WeightedCurve>, std::vector<autoeq::Group>> measured_at(
    const std::vector<std::vector<std::vector<response::C64>>>& at, std::vector<autoeq::Group> groups) {
  using response::C64;
  const std::size_t n = at.front().front().size(), m = groups.size();
  const double share = 1.0 / static_cast<double>(at.size());
  std::vector<autoeq::WeightedCurve> curves(at.size());
  std::vector<double> power(n, 0.0);
  for (std::size_t p = 0; p < at.size(); ++p)
    for (std::size_t i = 0; i < n; ++i) {
      C64 sum{};
      for (std::size_t g = 0; g < m; ++g) sum += at[p][g][i];
      curves[p].levels_db.push_back(20.0 * std::log10(sum.norm()));
      power[i] += share * (sum.re * sum.re + sum.im * sum.im);
    }
  for (std::size_t i = 0; i < n; ++i) {
    const double scale = 1.0 / std::sqrt(power[i]);
    for (std::size_t a = 0; a < m; ++a) {
      C64 mean{};
      std::vector<C64> row(m);
      for (std::size_t p = 0; p < at.size(); ++p) {
        mean += at[p][a][i] * (share * scale);
        for (std::size_t b = 0; b < m; ++b) row[b] += at[p][a][i] * at[p][b][i].conj() * (share * scale * scale);
      }
      groups[a].relative_response.push_back(mean);
      groups[a].cross_terms.push_back(std::move(row));
    }
  }
  return {std::move(curves), std::move(groups)};
}

}  // namespace rooms
