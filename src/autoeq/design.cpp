// The first half of the shared design: from the checked inputs to the wanted equaliser gains.
#include "autoeq/design.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <optional>

#include "autoeq/design_texts.hpp"
#include "base/numbers.hpp"

namespace autoeq {
namespace {

using namespace design_texts;

using response::C64;

// The level of a silent sum is held here rather than at minus infinity.
constexpr double SILENT_MAGNITUDE = 1e-15;
// The square of SILENT_MAGNITUDE, so both ways of summing in `level_at` bottom out at the same
// -300 dB: 20·log10(1e-15) = 10·log10(1e-30).
constexpr double SILENT_POWER = 1e-30;

bool finite(C64 v) { return std::isfinite(v.norm()); }

// One group with cross terms is enough to switch the whole design to them; `usable` then requires
// them of every group.
bool has_cross_terms(std::span<const Group> groups) {
  return std::any_of(groups.begin(), groups.end(), [](const Group& g) { return !g.cross_terms.empty(); });
}

// Later steps index curves, responses and cross terms without checking sizes, so this has to pass
// first. A single weight may be 0, but their sum must be positive because `shared_basis` divides
// by it; an empty list of curves fails the same way.
bool usable(std::span<const Group> groups, std::span<const WeightedCurve> curves) {
  double total = 0.0;
  for (const WeightedCurve& c : curves) {
    if (!std::isfinite(c.weight) || c.weight < 0) return false;
    total += c.weight;
  }
  for (const WeightedCurve& c : curves) {
    if (c.levels_db.size() != GRID_POINTS) return false;
    if (!std::all_of(c.levels_db.begin(), c.levels_db.end(), [](double v) { return std::isfinite(v); }))
      return false;
  }
  if (groups.empty() || !(total > 0)) return false;
  for (const Group& g : groups) {
    if (g.relative_response.size() != GRID_POINTS) return false;
    if (!std::all_of(g.relative_response.begin(), g.relative_response.end(), finite)) return false;
  }
  if (!has_cross_terms(groups)) return true;
  // `level_at` keeps its factors in an array of this size and would leave further groups out of
  // the sum. Without cross terms the number of groups is not limited.
  if (groups.size() > MAX_CROSS_GROUPS) return false;
  for (const Group& g : groups) {
    if (g.cross_terms.size() != GRID_POINTS) return false;
    for (const auto& row : g.cross_terms)
      if (row.size() != groups.size() || !std::all_of(row.begin(), row.end(), finite)) return false;
  }
  return true;
}

// The level change at grid point `i` with each group weighted by `factor(g)`.
template <class Factor>
double level_at(std::span<const Group> groups, bool cross, std::size_t i, Factor&& factor) {
  // Cross terms add up to a power, hence 10·log10; complex responses add up to an amplitude, hence
  // 20·log10.
  if (cross) {
    std::array<C64, MAX_CROSS_GROUPS> v{};
    const std::size_t k = std::min(groups.size(), MAX_CROSS_GROUPS);
    for (std::size_t g = 0; g < k; ++g) v[g] = factor(g);
    return 10.0 * std::log10(base::max(cross_power(groups, i, std::span(v).first(k)), SILENT_POWER));
  }
  C64 sum{};
  for (std::size_t g = 0; g < groups.size(); ++g) sum += factor(g) * groups[g].relative_response[i];
  return 20.0 * std::log10(base::max(sum.norm(), SILENT_MAGNITUDE));
}

// The grid indices whose frequency lies within [lo, hi].
std::vector<std::size_t> indices_within(std::span<const double> grid, double lo, double hi) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < grid.size(); ++i)
    if (lo <= grid[i] && grid[i] <= hi) out.push_back(i);
  return out;
}

// The grid indices within a twelfth of an octave of `hz`.
std::vector<std::size_t> around(std::span<const double> grid, double hz) {
  // A twelfth to either side: 30 Hz takes in about 28.3 to 31.8 Hz. `hz` must be positive, which
  // both callers check before calling.
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < grid.size(); ++i)
    if (std::fabs(std::log2(grid[i] / hz)) <= 1.0 / 12.0) out.push_back(i);
  return out;
}

// The target's level: the median offset of the measured level over the anchor band, lowered for
// subwoofers designed alone to what they play around the floor frequency.
double anchor_offset(const Settings& settings, std::span<const double> grid, std::span<const double> measured,
                     std::span<const double> shape) {
  // The default anchor band, kept when the target is no relief or its own band is zero or
  // reversed.
  double lo = 100.0, hi = 2000.0;
  if (const auto* relief = std::get_if<Relief>(&settings.target);
      relief && 0 < relief->anchor_hz[0] && relief->anchor_hz[0] < relief->anchor_hz[1]) {
    lo = relief->anchor_hz[0];
    hi = relief->anchor_hz[1];
  }
  std::vector<double> gaps;
  for (std::size_t i : indices_within(grid, lo, hi)) gaps.push_back(measured[i] - shape[i]);
  // The median keeps a few strong peaks or dips in the band from shifting the whole target.
  double offset = median(std::move(gaps));
  const auto& rules = settings.rules;
  if (rules && rules->anchor_hi_hz <= rules->max_hz && rules->sub_level_floor_hz > 0) {
    const auto near_floor = around(grid, rules->sub_level_floor_hz);
    if (!near_floor.empty()) {
      double sum = 0.0;
      for (std::size_t i : near_floor) sum += measured[i] - shape[i];
      const double mean = sum / static_cast<double>(near_floor.size());
      // The target can only go down here, and by no more than sub_level_max_db. With an offset of
      // 80, a mean of 70 and a maximum of 6 it becomes 74; with a mean of 85 it stays 80.
      offset = base::min(offset, base::max(mean, offset - rules->sub_level_max_db));
    }
  }
  return offset;
}

// The bass shelf of a relief target, which the low limit leaves out of the target.
double bass_term(const Target& target, double hz) {
  const auto* relief = std::get_if<Relief>(&target);
  return relief ? relief_bass_db(*relief, hz) : 0.0;
}

// The smooth knee that brings a boost from 0.8·B up to B.
double kneed_boost(double g, double limit) {
  // A limit of 0 or less turns boosts off. Otherwise the gain passes unchanged up to 0.8 of the
  // limit, then follows a smoothstep: with a limit of 10, a gain of 8.5 gives r = 0.25 and about
  // 8.31, and 9 gives 9.
  if (limit <= 0) return 0.0;
  if (g >= limit) return limit;
  if (g < 0.8 * limit) return g;
  const double r = (g - 0.8 * limit) / (0.2 * limit);
  return 0.8 * limit + 0.2 * limit * (3 * r * r - 2 * r * r * r);
}

// A smoothstep of `x` clamped to [0, 1].
double clamped01(double x) { return base::min(1.0, base::max(0.0, x)); }

// The cut left of a peak `height` dB above the target under the rules' peak terms.
double peak_cut(const Rules& rules, double height, bool above_split) {
  // Three stages: nothing is cut up to the dead height, the cut then fades in over the ramp, and
  // the height left standing moves from peak_leave_db to peak_leave_big_db across the knee. With
  // dead 1, ramp 2, knee 6 of width 4 and leaves of 0.5 and 1.5, a height of 6 gives s = 0.5,
  // leaves 1 and cuts 5.
  if (height <= rules.peak_dead_db) return 0.0;
  const double ramp = clamped01((height - rules.peak_dead_db) / rules.peak_ramp_db);
  const double s =
      clamped01((height - (rules.peak_knee_db - rules.peak_knee_width_db / 2)) / rules.peak_knee_width_db);
  const double left = rules.peak_leave_db + (rules.peak_leave_big_db - rules.peak_leave_db) * s * s * (3 - 2 * s);
  const double cut = ramp * base::max(height - left, 0.0);
  return above_split ? base::min(cut, rules.max_cut_above_db) : cut;
}

}  // namespace

std::vector<double> design_grid() {
  std::vector<double> f(GRID_POINTS);
  // The step is ln(20000/10) over 526 intervals, about 48 points per octave. The last point is set
  // apart because exp and log may round away from exactly 20000.
  for (std::size_t i = 0; i + 1 < f.size(); ++i)
    f[i] = 10.0 * std::exp(static_cast<double>(i) * std::log(2000.0) / static_cast<double>(GRID_POINTS - 1));
  f.back() = 20000.0;
  return f;
}

i18n::Message unusable_measurement() { return UNUSABLE_MEASUREMENT; }

double cross_power(std::span<const Group> groups, std::size_t i, std::span<const C64> factors) {
  // The diagonal terms are the groups' own powers, the others their interference. Two groups of
  // power 1 with unit factors give 4 (6 dB) when their cross terms are 1, and 2 (3 dB) when those
  // are 0.
  const std::size_t k = std::min(groups.size(), factors.size());
  double sum = 0.0;
  for (std::size_t a = 0; a < k; ++a) {
    const auto& row = groups[a].cross_terms[i];
    for (std::size_t b = 0; b < k; ++b) sum += (factors[a] * row[b] * factors[b].conj()).re;
  }
  return sum;
}

std::vector<double> sum_db(std::span<const Group> groups, std::span<const std::vector<C64>> factors) {
  // Decided once, so every grid point is summed the same way. `factors` needs a row of GRID_POINTS
  // values for each group.
  const bool cross = has_cross_terms(groups);
  std::vector<double> out(GRID_POINTS);
  for (std::size_t i = 0; i < GRID_POINTS; ++i)
    out[i] = level_at(groups, cross, i, [&](std::size_t g) { return factors[g][i]; });
  return out;
}

double level_of(const Settings& settings, std::span<const Group> groups, std::span<const double> grid,
                std::span<const double> measured, std::span<const double> target) {
  if (!settings.rules) return 0.0;
  const Rules& rules = *settings.rules;
  // Only the first subwoofer group's band is judged, yet a candidate level is applied to all
  // subwoofer groups together.
  const auto first_sub =
      std::find_if(groups.begin(), groups.end(), [](const Group& g) { return g.subwoofer_band.has_value(); });
  // The step divides and multiplies below, so it must be positive; the negated comparisons also
  // turn away NaN.
  if (first_sub == groups.end() || !(rules.sub_level_step_db > 0) || !(rules.sub_level_max_db >= 0)) return 0.0;
  const auto band = indices_within(grid, first_sub->subwoofer_band->first, first_sub->subwoofer_band->second);
  if (band.empty()) return 0.0;

  const bool cross = has_cross_terms(groups);
  const auto level = [&](std::size_t i, double x) {
    // `x` is a level on the same scale as settings.sub_level_db, so only the difference is
    // applied: from -3, the candidate 0 raises the subwoofers by 3 dB, a factor of about 1.41.
    const double sub_gain = std::pow(10.0, (x - settings.sub_level_db) / 20.0);
    return level_at(groups, cross, i,
                    [&](std::size_t g) { return C64{groups[g].subwoofer_band ? sub_gain : 1.0, 0.0}; });
  };
  const auto near_floor =
      rules.sub_level_floor_hz > 0 ? around(grid, rules.sub_level_floor_hz) : std::vector<std::size_t>{};
  // A candidate below 0 passes only if the sum around the floor frequency still averages at least
  // the target. Without a floor frequency on the grid there is no such restriction.
  const auto allowed = [&](double x) {
    if (x >= 0 || near_floor.empty()) return true;
    double balance = 0.0;
    for (std::size_t i : near_floor) balance += measured[i] + level(i, x) - target[i];
    return balance >= 0;
  };

  const auto n = static_cast<long long>(std::floor(rules.sub_level_max_db / rules.sub_level_step_db));
  std::optional<std::pair<double, double>> best;  // (x, score)
  // Candidates lie evenly on both sides of 0: a maximum of 6 and a step of 0.5 give 25 of them.
  // Multiplying a whole `k` avoids accumulated rounding and hits 0 exactly.
  for (long long k = -n; k <= n; ++k) {
    const double x = static_cast<double>(k) * rules.sub_level_step_db;
    if (!allowed(x)) continue;
    std::vector<double> gaps;
    gaps.reserve(band.size());
    for (std::size_t i : band) gaps.push_back(target[i] - measured[i] - level(i, x));
    const double score = std::fabs(median(std::move(gaps)));
    if (!best) {
      best = {x, score};
      continue;
    }
    const int order = base::total_cmp(score, best->second);
    // On equal scores the level nearer 0 wins; between -x and +x the negative one stays, as it was
    // tried first.
    if (order < 0 || (order == 0 && std::fabs(x) < std::fabs(best->first))) best = {x, score};
  }
  // The candidate 0 is always allowed, so one is chosen.
  return (best->first - settings.sub_level_db) + 0.0;
}

std::vector<double> wanted(const Settings& settings, std::span<const double> grid,
                           std::span<const double> predicted, std::span<const double> target,
                           std::size_t low_index, double give_back_db) {
  const std::size_t n = grid.size();
  std::vector<double> d(n);
  // Positive where the system is too quiet and wants a boost, negative where it is too loud.
  for (std::size_t i = 0; i < n; ++i) d[i] = target[i] - predicted[i];
  const std::vector<double> s24 = moving_average(d, 24);
  const double low_hz = grid[low_index];
  // 1 from the low limit up, falling to 0 a quarter of an octave below it: for 40 Hz, 0.5 at about
  // 36.7 Hz and 0 at 33.6 Hz.
  const auto fade = [&](double f) { return clamped01(4.0 * std::log2(f / low_hz) + 1.0); };

  std::vector<double> weighted_dips;
  const double wide_top = base::min(settings.boost_max_hz, 250.0);
  for (std::size_t i = 0; i < n; ++i)
    if (low_hz <= grid[i] && grid[i] < wide_top) weighted_dips.push_back(d[i] * fade(grid[i]));
  // If the band lies mostly above the target the median is negative and the limit becomes 0, so
  // only the narrow parts of dips are raised.
  const double wide_limit = base::max(median(std::move(weighted_dips)), 0.0);

  const auto& rules = settings.rules;
  std::vector<double> w(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double f = grid[i];
    double g = d[i];
    if (g > 0 && f < 250.0) {
      // The wide part of a dip is raised by at most the wide-boost limit, its narrow part as needed.
      const double wide = base::max(s24[i], 0.0);
      // With a gap of 8, a smoothed gap of 6 and a limit of 4, this gives 4 + 2 = 6. The outer
      // minimum keeps the result from exceeding the gap itself.
      g = base::min(base::min(wide, wide_limit) + base::max(g - wide, 0.0), g);
    }
    g *= fade(f);
    g = g <= 0 ? base::max(g, -12.0) : kneed_boost(g, settings.max_boost_db);
    // The clamp above comes first, so `peak_cut` sees a height of at most 12 dB.
    if (g < 0 && rules) g = -peak_cut(*rules, -g, f > rules->q_split_hz);
    w[i] = g;
  }

  for (std::size_t i = 0; i < n; ++i) {
    const double f = grid[i];
    // Cuts pass unchanged. With a give-back of 3, a wanted 5 dB becomes 3 at 25 Hz and 0 at 15 Hz.
    if (f < settings.no_boost_below_hz) w[i] = base::min(w[i], f < 20.0 ? 0.0 : give_back_db);
    if (f > settings.boost_max_hz) w[i] = base::min(w[i], 0.0);
  }
  // From the first point at or above 10 kHz the gains become their mean, taken after the boost
  // limits; the fit's loss likewise compares only a mean level there.
  const auto treble = static_cast<std::size_t>(std::lower_bound(grid.begin(), grid.end(), 10000.0) - grid.begin());
  if (treble < n) {
    double sum = 0.0;
    for (std::size_t i = treble; i < n; ++i) sum += w[i];
    const double mean = sum / static_cast<double>(n - treble);
    std::fill(w.begin() + static_cast<std::ptrdiff_t>(treble), w.end(), mean);
  }
  // This has to follow the treble mean, which would otherwise write over the zeros.
  if (rules)
    for (std::size_t i = 0; i < n; ++i)
      if (grid[i] > rules->max_hz) w[i] = 0.0;
  return w;
}

std::expected<SharedBasis, i18n::Message> shared_basis(const Settings& settings, std::span<const Group> groups,
                                                       std::span<const WeightedCurve> curves) {
  if (!usable(groups, curves)) return std::unexpected(unusable_measurement());
  SharedBasis b;
  b.grid = design_grid();
  const std::size_t n = GRID_POINTS;

  double total = 0.0;
  for (const WeightedCurve& c : curves) total += c.weight;
  b.measured.resize(n);
  // The mean is taken over powers, not decibels: 80 and 70 dB with equal weights give about 77.4
  // dB.
  for (std::size_t i = 0; i < n; ++i) {
    double power = 0.0;
    for (const WeightedCurve& c : curves) power += c.weight * std::pow(10.0, c.levels_db[i] / 10.0);
    b.measured[i] = 10.0 * std::log10(power / total);
  }
  b.delays = unit_delays(b.grid);

  std::vector<double> shape(n);
  for (std::size_t i = 0; i < n; ++i) shape[i] = shape_db(settings.target, b.grid[i]);
  const double offset = anchor_offset(settings, b.grid, b.measured, shape);
  b.target.resize(n);
  for (std::size_t i = 0; i < n; ++i) b.target[i] = shape[i] + offset;

  b.sub_level_change_db = level_of(settings, groups, b.grid, b.measured, b.target);
  // The sum in brackets is the new subwoofer level itself, not the change: a setting of -2 and a
  // change of -3 make -5, so 5 dB may be given back. A level at or above 0 gives nothing back.
  b.give_back_db = base::max(-(settings.sub_level_db + b.sub_level_change_db), 0.0);

  // Applied only after `level_of`, which needs the groups as measured. A response takes its
  // group's gain once, a cross term the gains of both groups: for -6 dB, about 0.5 between
  // subwoofer and head and 0.25 between subwoofers.
  const double sub_gain = std::pow(10.0, b.sub_level_change_db / 20.0);
  const auto gain = [&](std::size_t g) { return groups[g].subwoofer_band ? sub_gain : 1.0; };
  b.groups.assign(groups.begin(), groups.end());
  for (std::size_t g = 0; g < b.groups.size(); ++g) {
    Group& group = b.groups[g];
    for (C64& v : group.relative_response) v = v * gain(g);
    for (auto& row : group.cross_terms)
      for (std::size_t other = 0; other < row.size(); ++other) row[other] = row[other] * (gain(g) * gain(other));
  }

  // Unit factors are enough, as the groups already carry the subwoofer change.
  const std::vector<std::vector<C64>> unit(b.groups.size(), std::vector<C64>(n, C64{1, 0}));
  const std::vector<double> change = sum_db(b.groups, unit);
  b.predicted.resize(n);
  for (std::size_t i = 0; i < n; ++i) b.predicted[i] = b.measured[i] + change[i];

  // The low limit: the first frequency where the system, the target's bass shelf aside, comes
  // within 6 dB of the target.
  const std::vector<double> s8 = moving_average(b.predicted, 8);
  // Stays at the bottom of the grid if no point qualifies. The first match ends the search, so
  // later dips do not move the limit.
  b.low_index = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (s8[i] >= b.target[i] - bass_term(settings.target, b.grid[i]) - 6.0) {
      b.low_index = i;
      break;
    }
  }
  b.wanted_db = wanted(settings, b.grid, b.predicted, b.target, b.low_index, b.give_back_db);
  return b;
}

std::expected<std::optional<SharedProposal>, i18n::Message> design_shared(const Settings& settings,
                                                                          std::span<const Group> groups,
                                                                          std::span<const WeightedCurve> curves,
                                                                          const CancelFlag& cancel,
                                                                          std::size_t workers) {
  // Unusable inputs come back as an error, a cancelled search as an empty optional. `cancel` is
  // looked at only in the second half; the first always runs through.
  auto basis = shared_basis(settings, groups, curves);
  if (!basis) return std::unexpected(std::move(basis.error()));
  return propose(settings, std::move(*basis), cancel, workers);
}

}  // namespace autoeq
