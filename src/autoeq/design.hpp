// The shared design: turns the measured level of a whole system, and the responses of its groups
// of outputs that share one input equaliser (heads, subwoofers), into one proposal: nine bands per
// group, the subwoofer level change and the level predicted with them. The first half (checks,
// measured level, anchored target, subwoofer level, wanted gains) builds the shared basis; the
// second half searches the bands and assembles the proposal. The equaliser job calls
// `design_shared` once per request on its own thread; the helpers are here for their tests.
#pragma once

#include <array>
#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "autoeq/autoeq.hpp"
#include "autoeq/problem.hpp"
#include "products/eqmodel.hpp"
#include "response/response.hpp"
#include "text/i18n.hpp"

namespace autoeq {

// Every curve and response of a design lies on this grid, and nothing else is accepted.
inline constexpr std::size_t GRID_POINTS = 527;
// 10 Hz to exactly 20 kHz, log-spaced.
std::vector<double> design_grid();

// Cross terms are kept per grid point in a fixed array of this many groups.
inline constexpr std::size_t MAX_CROSS_GROUPS = 8;

// A group of outputs that share one equaliser.
struct Group {
  // Present for subwoofers: the band (low, high Hz) in which their level is judged.
  std::optional<std::pair<double, double>> subwoofer_band;
  Roles roles;
  // The group's complex response on the grid, relative to the measured level: the design adds
  // the level of the groups' sum to it.
  std::vector<response::C64> relative_response;
  // Empty, or per grid point this group's row of the cross-power matrix between the groups
  // (one value per group).
  std::vector<std::vector<response::C64>> cross_terms;
};

// One measured level curve on the grid (dB) and its weight in the power mean.
struct WeightedCurve {
  double weight = 1.0;
  std::vector<double> levels_db;
};

// What the first half hands to the second.
struct SharedBasis {
  std::vector<double> grid;
  std::vector<UnitDelay> delays;
  std::vector<double> measured;  // dB
  std::vector<double> target;    // anchored, dB
  std::vector<Group> groups;     // rescaled by the subwoofer level change
  double sub_level_change_db = 0.0;
  double give_back_db = 0.0;  // what the subwoofer level took off
  std::vector<double> predicted;  // before equalisation, dB
  std::size_t low_index = 0;
  std::vector<double> wanted_db;
};

// One group's proposed equaliser and the role of each of its bands.
struct ProposedEq {
  eqmodel::EqModel eq;
  std::array<Role, BANDS> roles{};
};

struct SharedProposal {
  std::vector<double> grid;       // Hz
  std::vector<double> measured;   // dB
  std::vector<double> target;     // dB, anchored
  std::vector<double> predicted;  // dB, with the proposed equalisers and subwoofer level
  std::vector<ProposedEq> eqs;    // one per group, in group order
  double from_hz = 0.0;           // the evaluation band
  double to_hz = 0.0;
  double rms_without_db = 0.0;
  double rms_with_db = 0.0;
  // The largest difference between the designed bands and what the amplifier plays.
  double step_error_db = 0.0;
  double loss = 0.0;
  double sub_level_change_db = 0.0;  // relative to the settings' subwoofer level
  // What the prediction was made of, so that other bands can be judged the same way: the unit
  // delays of the grid, the groups and the evaluation band's grid indices [low, end).
  std::vector<UnitDelay> delays;
  std::vector<Group> groups;
  std::size_t low_index = 0;
  std::size_t end_index = 0;
};

// The RMS deviation from the target over the proposal's evaluation band with `eqs` (one per
// group) in place of the proposed equalisers: the measure of `rms_with_db`, for bands retouched
// since. None when the proposal does not carry its groups or `eqs` does not fit them.
std::optional<double> rms_with(const SharedProposal& proposal, std::span<const eqmodel::EqModel> eqs);

// "Measurement unusable for the automatic equaliser.", the design's only message.
i18n::Message unusable_measurement();

// Σ_a Σ_b Re(v(a)·X(a)[i][b]·conj(v(b))): the power of the groups' sum at grid point `i` from their
// cross terms, each group weighted by `factors` (at most eight).
double cross_power(std::span<const Group> groups, std::size_t i, std::span<const response::C64> factors);
// The level change in dB of the groups' sum at each grid point with group g weighted by
// `factors[g][i]`: from the cross terms when any group has them, else from the responses.
std::vector<double> sum_db(std::span<const Group> groups, std::span<const std::vector<response::C64>> factors);

// The subwoofer level change in dB (relative to the settings' level) whose sum follows the
// anchored target best in the first subwoofer group's band; 0 without rules or subwoofers.
double level_of(const Settings& settings, std::span<const Group> groups, std::span<const double> grid,
                std::span<const double> measured, std::span<const double> target);

// The wanted equaliser gain per grid point from the predicted level, the anchored target and
// the low limit, with the give-back allowed below the no-boost frequency.
std::vector<double> wanted(const Settings& settings, std::span<const double> grid,
                           std::span<const double> predicted, std::span<const double> target,
                           std::size_t low_index, double give_back_db);

// The first half: the unusable-measurement message when the inputs fail their checks.
std::expected<SharedBasis, i18n::Message> shared_basis(const Settings& settings, std::span<const Group> groups,
                                                       std::span<const WeightedCurve> curves);
// The second half: the search and the proposal; nothing once `cancel` is set. `workers` bounds
// the search's threads and never changes the result.
std::optional<SharedProposal> propose(const Settings& settings, SharedBasis basis, const CancelFlag& cancel,
                                      std::size_t workers = default_workers());

// Both halves: a proposal, the unusable-measurement message, or nothing when cancelled.
std::expected<std::optional<SharedProposal>, i18n::Message> design_shared(const Settings& settings,
                                                                          std::span<const Group> groups,
                                                                          std::span<const WeightedCurve> curves,
                                                                          const CancelFlag& cancel,
                                                                          std::size_t workers = default_workers());

}  // namespace autoeq
