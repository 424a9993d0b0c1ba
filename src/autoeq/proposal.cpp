// The second half of the shared design: the band search on the shared basis, the bands made
// playable and placed into each group's nine slots, and the proposal with its predicted level.
#include <algorithm>
#include <cmath>

#include "autoeq/design.hpp"
#include "autoeq/fit.hpp"
#include "autoeq/playability.hpp"
#include "base/numbers.hpp"

namespace autoeq {
namespace {

using response::C64;

// Builds the search's problem with one member per group, in the order of `basis.groups`. That
// order ties everything together later: a fitted band's `member` is an index into the groups, into
// `give_back_db` and into the models.
Problem problem_of(const Settings& settings, const SharedBasis& basis, const CancelFlag& cancel,
                   std::size_t workers) {
  const std::size_t m = basis.groups.size();
  std::vector<std::vector<C64>> responses;
  responses.reserve(m);
  for (const Group& g : basis.groups) responses.push_back(g.relative_response);
  const std::vector<std::vector<C64>> unit(m, std::vector<C64>(basis.grid.size(), C64{1, 0}));
  Problem p(basis.grid, basis.wanted_db, responses, unit, settings, cancel);
  p.workers = workers;
  // `lower_low_boosts` flags a member whose low boost exceeds this value by more than 0.5 dB. A
  // group without the subwoofer band therefore has a threshold of 0.5 dB, and one with a give-back
  // of 3 dB has 3.5 dB.
  for (std::size_t g = 0; g < m; ++g) p.give_back_db[g] = basis.groups[g].subwoofer_band ? basis.give_back_db : 0.0;
  const bool cross = std::any_of(basis.groups.begin(), basis.groups.end(),
                                 [](const Group& g) { return !g.cross_terms.empty(); });
  // One group with cross terms is enough to hand over the rows of all groups, so a group that has
  // none passes an empty row and the indices stay aligned.
  if (cross) {
    std::vector<std::vector<std::vector<C64>>> rows;
    rows.reserve(m);
    for (const Group& g : basis.groups) rows.push_back(g.cross_terms);
    p.measured(rows, unit);
  }
  return p;
}

// The searched bands: the better of the growth and the reference search (the growth on equal
// losses), or the reference search alone; nothing when cancelled.
std::optional<std::vector<Fitted>> searched(const Settings& settings, const Problem& p, MemberRoles roles) {
  if (!settings.two_stage) {
    auto reference = p.reference(roles, settings.max_evaluations);
    if (!reference) return std::nullopt;
    return std::move(reference->bands);
  }
  // The growth works on half of the grid points to save time. `search` then scores and polishes
  // its result on the full problem, so both losses compared below are measured on the same grid.
  const Problem decimated = p.decimated(every_other(p.freqs.size()));
  auto [growth, reference] = p.search(roles, settings.max_evaluations, decimated);
  return better_of(std::move(growth), std::move(reference));
}

// The groups' equalisers: each role's default band, disabled, with the final bands in their
// slots as the amplifier will store them.
std::vector<eqmodel::EqModel> models_of(const Settings& settings, const Problem& p, std::span<const Group> groups,
                                        std::span<const Fitted> bands) {
  std::vector<eqmodel::EqModel> models(groups.size());
  for (std::size_t g = 0; g < groups.size(); ++g)
    for (std::size_t k = 0; k < BANDS; ++k) {
      // Slots that no band claims keep this band, switched off, so each model always has a defined
      // setting in all nine slots.
      eqmodel::Band start = groups[g].roles[k].default_band;
      start.enabled = false;
      models[g].bands[k] = start;
    }
  for (const Fitted& f : bands) {
    // Bands pointing outside the models or slots are skipped, because the two indices are used
    // unchecked below. If two bands name the same slot, the later one wins.
    if (f.member >= models.size() || f.slot >= BANDS) continue;
    eqmodel::Band band = f.effective(settings.max_boost_db, settings.boost_q_max);
    // An unplayable band keeps its settings but is stored switched off.
    band.enabled = p.playable(f);
    models[f.member].bands[f.slot] = band;
  }
  // Limits come before rounding, the same order `pull_back` uses to judge the sums. Everything
  // reported afterwards is computed from these rounded bands, not from the fitted ones.
  for (eqmodel::EqModel& model : models)
    for (eqmodel::Band& band : model.bands) band = in_range(band).snapped();
  return models;
}

// The largest difference on the grid between the bands as designed and as the amplifier plays
// them.
double step_error(const Problem& p, std::span<const eqmodel::EqModel> models) {
  double worst = 0.0;
  for (const eqmodel::EqModel& model : models) {
    // The bands act in series, so their dB values add: +3 and -1 at a point give 2. The models
    // arrive already rounded, so the comparison is between the protocol's sections and the model's
    // own magnitude, not with the unrounded fit.
    std::vector<double> designed(p.freqs.size(), 0.0);
    for (const eqmodel::Band& band : model.bands) {
      const auto biquad = band.to_protocol().design();
      const auto db = response(biquad ? *biquad : ampwire::eq::EqBiquad{}, p.phi);
      for (std::size_t i = 0; i < designed.size(); ++i) designed[i] += db[i];
    }
    for (std::size_t i = 0; i < designed.size(); ++i)
      worst = base::max(worst, std::fabs(designed[i] - model.magnitude_db(p.freqs[i])));
  }
  return worst;
}

// The measured level moved by the groups' sum with `models` in their equalisers.
std::vector<double> predicted_of(std::span<const UnitDelay> delays, std::span<const Group> groups,
                                 std::span<const double> measured, std::span<const eqmodel::EqModel> models) {
  std::vector<std::vector<C64>> factors;
  factors.reserve(models.size());
  for (const eqmodel::EqModel& model : models) factors.push_back(eq_response_c(delays, model));
  // Only the change in level comes from the model of the groups. Adding it to the measurement
  // keeps the detail of the measured curve.
  const std::vector<double> change = sum_db(groups, factors);
  std::vector<double> out(measured.size());
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = measured[i] + change[i];
  return out;
}

// The range is half open and the divisor is passed separately, so a caller can keep it at 1 or
// more. Differences of 3 and 4 with `n` 2 give the root of 12.5, about 3.54.
double rms(std::span<const double> a, std::span<const double> b, std::size_t from, std::size_t to, std::size_t n) {
  double sum = 0.0;
  for (std::size_t i = from; i < to; ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
  return std::sqrt(sum / static_cast<double>(n));
}

}  // namespace

// Searches, makes the bands playable, pulls back excess boosts and cuts, then scores and predicts.
// Returns nothing as soon as the search or the playability step does. The basis is taken by value
// because its vectors are moved into the result at the end.
std::optional<SharedProposal> propose(const Settings& settings, SharedBasis basis, const CancelFlag& cancel,
                                      std::size_t workers) {
  const Problem p = problem_of(settings, basis, cancel, workers);
  std::vector<Roles> roles;
  roles.reserve(basis.groups.size());
  for (const Group& g : basis.groups) roles.push_back(g.roles);

  auto found = searched(settings, p, roles);
  if (!found) return std::nullopt;
  auto bands = made_playable(p, std::move(*found), settings.max_evaluations, p.workers);
  if (!bands) return std::nullopt;
  // Both passes must run before the loss and the models are taken, or the reported figures would
  // describe other bands. A flagged boost of 6 dB goes to 4.8, then 3.84; a flagged cut of -10 dB
  // goes to -9.5.
  p.lower_low_boosts(*bands, basis.groups.size());
  p.ease_deep_cuts(*bands, basis.groups.size());

  SharedProposal out;
  // With no free bands the fit has nothing to adjust and only scores the bands as they stand.
  out.loss = Fit(p, *bands, {}).loss_with();
  const std::vector<eqmodel::EqModel> models = models_of(settings, p, basis.groups, *bands);
  out.step_error_db = step_error(p, models);

  out.predicted = predicted_of(basis.delays, basis.groups, basis.measured, models);
  const std::size_t n = basis.grid.size();

  // The evaluation band: from the low limit up to the top of the corrected range, which for
  // subwoofers designed alone is the rules' top frequency.
  const auto& rules = settings.rules;
  // An anchor ending at 80 Hz under a top of 200 Hz gives 200. An anchor ending at 2000 Hz above a
  // top of 300 Hz gives 10000, as do missing rules.
  const double upper = rules && rules->anchor_hi_hz <= rules->max_hz ? rules->max_hz : 10000.0;
  const auto at_or_below = static_cast<std::size_t>(
      std::upper_bound(basis.grid.begin(), basis.grid.end(), upper) - basis.grid.begin());
  const std::size_t low = basis.low_index;
  // The end is exclusive. At least one point is kept when `upper` falls below the low limit: `low`
  // 40 with 30 points at or below gives 41.
  const std::size_t end = std::min(std::max(at_or_below, low + 1), n);
  const std::size_t count = std::max<std::size_t>(end - low, 1);
  out.rms_without_db = rms(basis.target, basis.measured, low, end, count);
  out.rms_with_db = rms(basis.target, out.predicted, low, end, count);
  out.low_index = low;
  out.end_index = end;
  out.from_hz = basis.grid[low];
  // Reports the nominal limit rather than the grid point just under it: a last point at 9950 Hz
  // with `upper` 10000 gives 10000. If the end was pushed past `upper`, the last point wins.
  out.to_hz = base::max(basis.grid[end - 1], base::min(upper, 20000.0));

  out.eqs.reserve(models.size());
  for (std::size_t g = 0; g < models.size(); ++g) {
    ProposedEq eq{models[g], {}};
    for (std::size_t k = 0; k < BANDS; ++k) eq.roles[k] = basis.groups[g].roles[k].role;
    out.eqs.push_back(eq);
  }
  // The moves come last because the models, the prediction and the roles above all read the basis.
  out.grid = std::move(basis.grid);
  out.measured = std::move(basis.measured);
  out.target = std::move(basis.target);
  out.sub_level_change_db = basis.sub_level_change_db;
  out.delays = std::move(basis.delays);
  out.groups = std::move(basis.groups);
  return out;
}

// Scores other equalisers on a finished proposal without designing again. It shares `predicted_of`
// and `rms` with `propose`, so the proposed models themselves give `rms_with_db` again. `eqs`
// needs one model per group, in group order.
std::optional<double> rms_with(const SharedProposal& proposal, std::span<const eqmodel::EqModel> eqs) {
  const std::size_t n = proposal.grid.size();
  // These checks guard the indexing below, and `low_index < end_index` also keeps the divisor
  // above zero.
  const bool fits = !proposal.groups.empty() && eqs.size() == proposal.groups.size() && n == GRID_POINTS &&
                    proposal.delays.size() == n && proposal.measured.size() == n && proposal.target.size() == n &&
                    proposal.low_index < proposal.end_index && proposal.end_index <= n;
  if (!fits) return std::nullopt;
  const auto predicted = predicted_of(proposal.delays, proposal.groups, proposal.measured, eqs);
  return rms(proposal.target, predicted, proposal.low_index, proposal.end_index,
             proposal.end_index - proposal.low_index);
}

}  // namespace autoeq
