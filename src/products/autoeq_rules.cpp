// Band roles, their narrowing to an output's band, the allotment's roles and settings, and the
// rules' keys and checks.
#include "products/autoeq_rules.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>

#include "base/numbers.hpp"
#include "products/autoeq_rules_texts.hpp"
#include "text/i18n_format.hpp"

namespace autoeq {
namespace {

using ampwire::eq::EqBandType;

// The fixed sets differ only in the kinds of their first and last band.
Roles fixed_roles(std::vector<EqBandType> first, std::vector<EqBandType> last) {
  Roles roles;
  for (std::size_t k = 0; k < BANDS; ++k) {
    BandRole& r = roles[k];
    r.kinds = k == 0 ? first : k + 1 == BANDS ? last : std::vector<EqBandType>{EqBandType::BoostCut};
    // The start takes the first kind listed, so neither list may be empty and their order counts:
    // `default_roles` starts band 1 as a low shelf, not as a bell. The ranges stay those
    // `BandRole` declares.
    r.default_band = {r.kinds.front(), eqmodel::DEFAULT_HZ[k], 0.7, 0.0, true};
  }
  return roles;
}

// Where an idle band starts: the centre of its ninth of the output band, at least `lo`.
double idle_hz(std::size_t k, double lo, double hi) {
  // The ninths are equal on a logarithmic scale and the start sits half a step in: from 20 to
  // 20000 Hz, k = 4 gives 20 × 1000^0.5, about 632 Hz.
  return base::max(lo * std::pow(hi / lo, (static_cast<double>(k) + 0.5) / 9.0), lo);
}

}  // namespace

Roles default_roles() { return fixed_roles({EqBandType::ShelfLo, EqBandType::BoostCut}, {EqBandType::ShelfHi, EqBandType::BoostCut}); }
Roles satellite_roles() { return fixed_roles({EqBandType::BoostCut}, {EqBandType::ShelfHi, EqBandType::BoostCut}); }
Roles sub_roles() { return fixed_roles({EqBandType::ShelfLo, EqBandType::BoostCut}, {EqBandType::BoostCut}); }

Roles Rules::roles(std::span<const std::uint8_t> reserved) const {
  Roles roles;
  // Counts free bands only, so that a reserved band uses up none of `low_bands`: with 5 low bands
  // and bands 1 and 2 reserved, bands 3 to 7 are low and bands 8 and 9 are upper.
  std::uint64_t free_seen = 0;
  for (std::size_t k = 0; k < BANDS; ++k) {
    BandRole& r = roles[k];
    r.kinds = {EqBandType::BoostCut};
    r.default_band = {EqBandType::BoostCut, eqmodel::DEFAULT_HZ[k], 0.7, 0.0, true};
    const auto number = static_cast<std::uint8_t>(k + 1);
    if (std::find(reserved.begin(), reserved.end(), number) != reserved.end()) {
      r.default_band.enabled = false;
      r.hz_range = {10.0, 20000.0};
      r.q_range = {0.5, 10.0};
      r.gain_range = {0.0, 0.0};
      r.role = Role::Idle;
      continue;
    }
    r.role = Role::Free;
    // `low_bands` is taken as it comes: 0 puts the free bands all above the split, 9 or more all
    // below it.
    if (free_seen < low_bands) {
      r.hz_range = {10.0, q_split_hz};
      r.q_range = {LOWEST_Q, q_max};
      r.gain_range = {-12.0, max_boost_db};
    } else {
      r.hz_range = {q_split_hz, max_hz};
      r.q_range = {LOWEST_Q, q_max_above};
      // The rule is a positive depth, the range a signed gain: a rule of 6 gives −6 dB, one of 15
      // stops at −12 dB.
      r.gain_range = {-base::min(max_cut_above_db, 12.0), max_boost_db};
    }
    ++free_seen;
  }
  return roles;
}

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
    // The intersection of the two ranges: 10 to 125 Hz on an output playing 80 to 500 Hz becomes
    // 80 to 125 Hz, and a start at 60 Hz moves up to 80.
    const double d = base::max(low, lo), e = base::min(high, hi);
    // A range of 125 to 500 Hz on an output ending at 100 Hz gives d = 125 and e = 100: idle.
    // Ranges that meet in one point stay free with zero width, which `roles_in_band` then turns
    // idle.
    if (d > e) {
      r.role = Role::Idle;
      r.gain_range = {0.0, 0.0};
      r.default_band.freq_hz = idle_hz(k, lo, hi);
    } else {
      r.hz_range = {d, e};
      r.default_band.freq_hz = base::min(base::max(r.default_band.freq_hz, d), e);
    }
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
  s.boost_q_max = base::max(rules.q_max_above, 1.0);
  // One limit serves both for a single band and for the whole output, so several boosting bands
  // share it rather than adding up.
  s.boost_ceiling_db = rules.max_boost_db;
  s.max_evaluations = 300;
  s.no_boost_below_hz = no_boost_below_hz.value_or(0.0);
  return s;
}

Roles Allotment::roles_in_band(std::size_t output) const {
  std::span<const std::uint8_t> reserved;
  // Tested first because `front()` needs an element; with no list the span stays empty and no band
  // is reserved.
  if (!reserved_bands.empty())
    reserved = output < reserved_bands.size() ? reserved_bands[output] : reserved_bands.front();
  Roles roles = rules.roles(reserved);
  if (!band) return roles;
  roles = within(roles, band->first, band->second);
  // Catches the band that `within` leaves at one point: a rule range of 125 to 500 Hz on an output
  // playing 20 to 125 Hz gives 125 to 125. Its start stays at that edge.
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
  // No band is reserved here, so these roles belong to no particular output; the reserved and
  // narrowed ones come from `roles_in_band`.
  Settings s = Settings::with_rules(target, rules, {}, run_no_boost_below_hz);
  // With a run value of 40 Hz, an output with its own 60 keeps 60 and one with none gets 40. An
  // empty list adds nothing, and the run-wide value stands alone in `no_boost_below_hz`.
  for (const auto& own : no_boost_below_hz)
    s.output_no_boost_below_hz.push_back(own.value_or(run_no_boost_below_hz.value_or(0.0)));
  s.boost_max_hz = boost_max_hz.value_or(std::numeric_limits<double>::infinity());
  return s;
}

// ---- what the editors offer for a target ---------------------------------------------------

namespace {

bool inside(double v, std::pair<double, double> range) { return std::isfinite(v) && v >= range.first && v <= range.second; }

// 0 < low < high, both finite.
bool band(double low, double high) { return std::isfinite(low) && std::isfinite(high) && low > 0 && low < high; }

bool relief_within(const Relief& r) {
  // A shelf of 0 dB frees its two corner frequencies from being in order, but they must still be
  // finite, which the return tests.
  const bool shelf = r.bass_db == 0 || band(r.bass_hz, r.bass_end_hz);
  // (0, 0) means no anchor, while (0, 80) is refused, since a real band starts above 0.
  const bool anchor = (r.anchor_hz[0] == 0 && r.anchor_hz[1] == 0) || band(r.anchor_hz[0], r.anchor_hz[1]);
  const bool lowpass = std::isfinite(r.lowpass_hz) && r.lowpass_hz >= 0 &&
                       inside(r.lowpass_db_per_octave, {0.0, STEEPEST_DB_PER_OCTAVE});
  return inside(r.relief_db, TARGET_BASS_DB) && band(r.lo_hz, r.hi_hz) && inside(r.bass_db, TARGET_BASS_DB) &&
         std::isfinite(r.bass_hz) && std::isfinite(r.bass_end_hz) && shelf && anchor && lowpass;
}

}  // namespace

bool within_editors(const Target& target) {
  if (const auto* h = std::get_if<House>(&target)) {
    return inside(h->bass_db, HOUSE_BASS_DB) && inside(h->knee_hz, HOUSE_KNEE_HZ) &&
           inside(h->treble_db_per_octave, HOUSE_TREBLE_DB_PER_OCTAVE);
  }
  if (const auto* r = std::get_if<Relief>(&target)) return relief_within(*r);
  // Flat and Harman hold no numbers, so there is nothing to test.
  return true;
}

// ---- rules --------------------------------------------------------------------------------

const std::array<std::string_view, RULE_KEY_COUNT> RULE_KEYS = {
    "max_hz",
    "q_max",
    "q_max_above",
    "q_split_hz",
    "low_bands",
    "max_boost_db",
    "max_cut_above_db",
    "peak_dead_db",
    "peak_leave_db",
    "peak_leave_big_db",
    "peak_knee_db",
    "peak_knee_width_db",
    "peak_ramp_db",
    "sub_level_max_db",
    "sub_level_step_db",
    "sub_level_floor_hz",
    "relief_db",
    "relief_lo_hz",
    "relief_hi_hz",
    "bass_db",
    "bass_hz",
    "bass_end_hz",
    "anchor_lo_hz",
    "anchor_hi_hz",
    "alone_anchor_lo_hz",
    "alone_anchor_hi_hz",
    "alone_boost_max_hz",
    "alone_cut_max_hz",
    "alone_lowpass_db_per_octave",
};

double* number_field(Rules& r, std::size_t index) {
  // Must keep the order of `RULE_KEYS`, as the shared index is the only tie between key and field:
  // 3 is `q_split_hz`, 5 is `max_boost_db`. Slot 4 is null because `low_bands` is no double. A
  // missing last entry would still compile and read as null.
  double* const fields[RULE_KEY_COUNT] = {
      &r.max_hz,
      &r.q_max,
      &r.q_max_above,
      &r.q_split_hz,
      nullptr,
      &r.max_boost_db,
      &r.max_cut_above_db,
      &r.peak_dead_db,
      &r.peak_leave_db,
      &r.peak_leave_big_db,
      &r.peak_knee_db,
      &r.peak_knee_width_db,
      &r.peak_ramp_db,
      &r.sub_level_max_db,
      &r.sub_level_step_db,
      &r.sub_level_floor_hz,
      &r.relief_db,
      &r.relief_lo_hz,
      &r.relief_hi_hz,
      &r.bass_db,
      &r.bass_hz,
      &r.bass_end_hz,
      &r.anchor_lo_hz,
      &r.anchor_hi_hz,
      &r.alone_anchor_lo_hz,
      &r.alone_anchor_hi_hz,
      &r.alone_boost_max_hz,
      &r.alone_cut_max_hz,
      &r.alone_lowpass_db_per_octave,
  };
  return index < RULE_KEY_COUNT ? fields[index] : nullptr;
}

std::expected<void, std::string> Rules::check() const {
  // Plain comparisons throughout, so that a NaN fails every condition it takes part in.
  const auto positive = [](std::initializer_list<double> values) {
    for (double v : values)
      if (!(std::isfinite(v) && v > 0)) return false;
    return true;
  };
  const auto non_negative = [](std::initializer_list<double> values) {
    for (double v : values)
      if (!(std::isfinite(v) && v >= 0)) return false;
    return true;
  };
  const bool ok =
      positive({max_hz, q_max, q_max_above, q_split_hz, max_boost_db, max_cut_above_db,
                peak_dead_db, peak_knee_db, peak_knee_width_db, peak_ramp_db, sub_level_step_db,
                alone_anchor_lo_hz, alone_anchor_hi_hz, alone_boost_max_hz, alone_cut_max_hz,
                alone_lowpass_db_per_octave}) &&
      peak_leave_db >= 0 && q_split_hz < max_hz && q_max_above <= q_max &&
      peak_leave_db <= peak_leave_big_db &&
      non_negative({sub_level_max_db, sub_level_floor_hz, relief_db}) && relief_lo_hz > 0 &&
      relief_lo_hz < relief_hi_hz && std::isfinite(bass_db) && bass_db >= 0 && bass_hz > 0 &&
      bass_hz < bass_end_hz && alone_anchor_lo_hz < alone_anchor_hi_hz && anchor_lo_hz > 0 &&
      anchor_lo_hz < anchor_hi_hz;
  // Tested before the Q floor, so rules that fail both get the general text. Highest Qs of 0.4 and
  // 0.3 pass this test, being positive and in order, and are caught by the next one.
  if (!ok) return std::unexpected(std::string(CHECK_FAILURE));
  // Every band's Q range starts at LOWEST_Q; a highest Q below it would reverse the range that
  // the band fit clamps into.
  if (!(q_max >= LOWEST_Q && q_max_above >= LOWEST_Q))
    return std::unexpected(std::string(q_range_failure().text()));
  return {};
}

i18n::Message q_range_failure() {
  return i18n::format(autoeq_rules_texts::Q_RANGE);
}

}  // namespace autoeq
