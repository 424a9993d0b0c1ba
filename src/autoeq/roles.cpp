// Band roles, their narrowing to an output's band, the allotment's roles and settings, and the
// small numeric helpers the search and the shared design share.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "autoeq/autoeq.hpp"
#include "base/numbers.hpp"
#include "response/response.hpp"

namespace autoeq {
namespace {

using ampwire::eq::EqBandType;

// The fixed sets differ only in the kinds of their first and last band.
Roles fixed_roles(std::vector<EqBandType> first, std::vector<EqBandType> last) {
  Roles roles;
  for (std::size_t k = 0; k < BANDS; ++k) {
    BandRole& r = roles[k];
    r.kinds = k == 0 ? first : k + 1 == BANDS ? last : std::vector<EqBandType>{EqBandType::BoostCut};
    // The first kind listed is the one the band starts as, so the order of `kinds` matters. At 0
    // dB the band is flat until it is given a gain.
    r.default_band = {r.kinds.front(), eqmodel::DEFAULT_HZ[k], 0.7, 0.0, true};
  }
  return roles;
}

// Where an idle band starts: the centre of its ninth of the output band, at least `lo`.
double idle_hz(std::size_t k, double lo, double hi) {
  // The ninths are equal in octaves, not in hertz: from 20 to 20000 Hz, `k` 4 lands at about 632
  // Hz. The outer maximum catches rounding below `lo`.
  return base::max(lo * std::pow(hi / lo, (static_cast<double>(k) + 0.5) / 9.0), lo);
}

}  // namespace

// Shelves are listed before bells at the ends, so those bands start as shelves while the reference
// search still tries both kinds.
Roles default_roles() { return fixed_roles({EqBandType::ShelfLo, EqBandType::BoostCut}, {EqBandType::ShelfHi, EqBandType::BoostCut}); }
Roles satellite_roles() { return fixed_roles({EqBandType::BoostCut}, {EqBandType::ShelfHi, EqBandType::BoostCut}); }
Roles sub_roles() { return fixed_roles({EqBandType::ShelfLo, EqBandType::BoostCut}, {EqBandType::BoostCut}); }

Roles Rules::roles(std::span<const std::uint8_t> reserved) const {
  Roles roles;
  std::uint64_t free_seen = 0;
  for (std::size_t k = 0; k < BANDS; ++k) {
    BandRole& r = roles[k];
    r.kinds = {EqBandType::BoostCut};
    r.default_band = {EqBandType::BoostCut, eqmodel::DEFAULT_HZ[k], 0.7, 0.0, true};
    // Reserved bands are numbered from 1, slots from 0.
    const auto number = static_cast<std::uint8_t>(k + 1);
    if (std::find(reserved.begin(), reserved.end(), number) != reserved.end()) {
      // A reserved band is off and its gain range is only 0 dB. The searches place bands in `Free`
      // roles alone, so its wide frequency and Q ranges give them no room.
      r.default_band.enabled = false;
      r.hz_range = {10.0, 20000.0};
      r.q_range = {0.5, 10.0};
      r.gain_range = {0.0, 0.0};
      r.role = Role::Idle;
      continue;
    }
    r.role = Role::Free;
    // Counts free bands, not slots, so a reserved band does not use up a low place. With
    // `low_bands` 3 and band 2 reserved, bands 1, 3 and 4 are low and 5 to 9 lie above the split.
    if (free_seen < low_bands) {
      r.hz_range = {10.0, q_split_hz};
      r.q_range = {LOWEST_Q, q_max};
      r.gain_range = {-12.0, max_boost_db};
    } else {
      r.hz_range = {q_split_hz, max_hz};
      r.q_range = {LOWEST_Q, q_max_above};
      // Cuts never go deeper than 12 dB: a limit of 15 gives -12, one of 6 gives -6.
      r.gain_range = {-base::min(max_cut_above_db, 12.0), max_boost_db};
    }
    ++free_seen;
  }
  return roles;
}

// Intersects each role's frequency range with the output's band, whose ends may come in either
// order. Bands left without room become idle instead of being dropped, so slot numbers hold.
Roles within(const Roles& roles, double a, double b) {
  const double lo = base::min(a, b), hi = base::max(a, b);
  Roles out = roles;
  for (std::size_t k = 0; k < BANDS; ++k) {
    BandRole& r = out[k];
    if (r.role == Role::Idle) {
      r.default_band.freq_hz = idle_hz(k, lo, hi);
      continue;
    }
    const auto [low, high] = ordered(r.hz_range);
    const double d = base::max(low, lo), e = base::min(high, hi);
    // A range of 200 to 10000 Hz in an output of 20 to 120 Hz gives `d` 200 and `e` 120, so
    // nothing is left. Ranges that just touch give `d` equal to `e` and stay free here;
    // `roles_in_band` retires those.
    if (d > e) {
      r.role = Role::Idle;
      r.gain_range = {0.0, 0.0};
      r.default_band.freq_hz = idle_hz(k, lo, hi);
    } else {
      r.hz_range = {d, e};
      // The starting frequency has to lie inside the narrowed range as well.
      r.default_band.freq_hz = base::min(base::max(r.default_band.freq_hz, d), e);
    }
  }
  return out;
}

eqmodel::EqModel default_eq(const Roles& roles, double a, double b) {
  const double lo = base::min(a, b), hi = base::max(a, b);
  eqmodel::EqModel model;
  for (std::size_t k = 0; k < BANDS; ++k) {
    const EqBandType kind = roles[k].kinds.empty() ? EqBandType::BoostCut : roles[k].kinds.front();
    // The exponent equals (k + 0.5) / 9, the same centres as `idle_hz`. From 20 to 20000 Hz the
    // first band sits near 29.4 Hz before rounding.
    const double hz = lo * std::pow(hi / lo, static_cast<double>(2 * k + 1) / 18.0);
    model.bands[k] = eqmodel::Band{kind, hz, 0.7, 0.0, true}.snapped();
  }
  return model;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  // A plain `<` is no valid sorting order once a NaN is present; `total_less` is. The list is
  // sorted in the function's own copy.
  std::sort(values.begin(), values.end(), base::total_less);
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// Averages up to `w` values on each side and shortens the window at the ends. For 1, 2, 3, 4 with
// `w` 1, the first result is 3 / 2 = 1.5 and the second 6 / 3 = 2.
std::vector<double> moving_average(std::span<const double> values, std::size_t w) {
  const std::size_t n = values.size();
  std::vector<double> out(n);
  // Running sums keep this linear in the list whatever the width.
  std::vector<double> prefix(n + 1, 0.0);
  for (std::size_t i = 0; i < n; ++i) prefix[i + 1] = prefix[i] + values[i];
  for (std::size_t i = 0; i < n; ++i) {
    // The comparison comes first because `i - w` would wrap around in unsigned arithmetic.
    const std::size_t from = i > w ? i - w : 0;
    const std::size_t to = std::min(i + w, n - 1);
    out[i] = (prefix[to + 1] - prefix[from]) / static_cast<double>(to + 1 - from);
  }
  return out;
}

std::vector<double> phi(std::span<const double> freqs_hz) {
  std::vector<double> out;
  out.reserve(freqs_hz.size());
  for (double f : freqs_hz) {
    // The value runs from 0 at 0 Hz to 4 at half the sample rate. It equals 2 - 2cos(w), with w
    // the angular frequency per sample, but keeps its precision at low frequencies, where that
    // subtraction would lose digits.
    const double s = std::sin(std::numbers::pi * f / response::SAMPLE_RATE_HZ);
    out.push_back(4.0 * s * s);
  }
  return out;
}

Settings Settings::with_rules(const Target& target, const Rules& rules,
                              std::span<const std::uint8_t> reserved,
                              std::optional<double> no_boost_below_hz) {
  Settings s;
  s.rules = rules;
  s.target = target;
  s.roles = rules.roles(reserved);
  s.max_boost_db = rules.max_boost_db;
  // Boosts may reach a Q of 1 even when the rules set a lower limit above the split.
  s.boost_q_max = base::max(rules.q_max_above, 1.0);
  s.boost_ceiling_db = rules.max_boost_db;
  s.max_evaluations = 300;
  // A missing limit becomes 0 Hz, which has nothing below it to restrict.
  s.no_boost_below_hz = no_boost_below_hz.value_or(0.0);
  return s;
}

Roles Allotment::roles_in_band(std::size_t output) const {
  std::span<const std::uint8_t> reserved;
  if (!reserved_bands.empty())
    reserved = output < reserved_bands.size() ? reserved_bands[output] : reserved_bands.front();
  // An output beyond the reserved lists uses the first list, and without lists nothing is
  // reserved. With two lists, output 3 takes list 0.
  Roles roles = rules.roles(reserved);
  if (!band) return roles;
  roles = within(roles, band->first, band->second);
  // A range of 10 to 200 Hz in an output starting at 200 Hz leaves a single frequency, so the band
  // is retired as idle.
  for (BandRole& r : roles)
    if (r.role == Role::Free && std::fabs(r.hz_range.second - r.hz_range.first) < 1e-9) {
      r.role = Role::Idle;
      r.gain_range = {0.0, 0.0};
    }
  return roles;
}

Settings Allotment::settings(std::optional<double> run_no_boost_below_hz) const {
  Relief target;
  target.relief_db = rules.relief_db;
  target.lo_hz = rules.relief_lo_hz;
  target.hi_hz = rules.relief_hi_hz;
  target.bass_db = rules.bass_db;
  target.bass_hz = rules.bass_hz;
  target.bass_end_hz = rules.bass_end_hz;
  target.anchor_hz = {rules.anchor_lo_hz, rules.anchor_hi_hz};
  if (lowpass) {
    target.lowpass_hz = lowpass->first;
    target.lowpass_db_per_octave = lowpass->second;
  }
  // No bands are reserved here; reservations differ by output and enter through `roles_in_band`.
  Settings s = Settings::with_rules(target, rules, {}, run_no_boost_below_hz);
  // Each output's own limit goes first, then the run's, then 0. With own limits of none and 40 and
  // a run limit of 30, the list is 30, 40.
  for (const auto& own : no_boost_below_hz)
    s.output_no_boost_below_hz.push_back(own.value_or(run_no_boost_below_hz.value_or(0.0)));
  // An unset limit becomes infinity, which no frequency exceeds.
  s.boost_max_hz = boost_max_hz.value_or(std::numeric_limits<double>::infinity());
  return s;
}

}  // namespace autoeq
