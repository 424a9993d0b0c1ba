// What a product sets for its automatic equaliser and what a system hands it: the target curves,
// the roles of the nine bands, the rules of a product profile, the settings of one run and the
// allotment of the bands over a system's outputs. Products, their profiles and the systems carry
// these; the equaliser itself (autoeq/) designs with them. The namespace is the equaliser's, whose
// vocabulary this is.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/numbers.hpp"
#include "products/eqmodel.hpp"
#include "text/i18n.hpp"

namespace autoeq {

// A flat target.
struct Flat {
  friend bool operator==(const Flat&, const Flat&) = default;
};
// The Harman-style in-room target.
struct Harman {
  friend bool operator==(const Harman&, const Harman&) = default;
};
// A house curve: a bass lift below the knee and a steady treble tilt.
struct House {
  double bass_db = 3.0;
  double knee_hz = 150.0;
  double treble_db_per_octave = -0.5;
  friend bool operator==(const House&, const House&) = default;
};
// A relief curve: a lifted band, a bass shelf, an anchor band the level is measured against and
// a low-pass roll-off.
struct Relief {
  double relief_db = 0.0;
  double lo_hz = 0.0;
  double hi_hz = 0.0;
  double bass_db = 0.0;
  double bass_hz = 0.0;
  double bass_end_hz = 0.0;
  std::array<double, 2> anchor_hz{};  // lower and upper frequency
  double lowpass_hz = 0.0;
  double lowpass_db_per_octave = 0.0;
  friend bool operator==(const Relief&, const Relief&) = default;
};

using Target = std::variant<Flat, Harman, House, Relief>;

// ---- what the editors offer for a target ---------------------------------------------------

// The ranges of the program's editors of a target, the one place the editors and the check of a
// stored target take them from: the target card edits a house curve's bass from 0 to 6 dB and
// its treble slope from −2 to 0 dB per octave, and the designer takes knees from 100 to 200 Hz;
// the target's bass row sets the bass of a curve made of a product's rules from 0 to 12 dB, and
// no target of the program lifts more than that; the low-pass of such a curve follows a product's
// preset, at most 48 dB per octave steep like every crossover of the products.
inline constexpr std::pair<double, double> HOUSE_BASS_DB{0.0, 6.0};
inline constexpr std::pair<double, double> HOUSE_TREBLE_DB_PER_OCTAVE{-2.0, 0.0};
inline constexpr std::pair<double, double> HOUSE_KNEE_HZ{100.0, 200.0};
inline constexpr std::pair<double, double> TARGET_BASS_DB{0.0, 12.0};
inline constexpr double STEEPEST_DB_PER_OCTAVE = 48.0;

// Whether a target keeps to those ranges. A relief curve keeps besides to what the rules it is
// made of are checked for (`Rules::check`): a relief of 0 dB or more over 0 < low < high; a bass
// shelf that is off (0 dB) or full below 0 < `bass_hz` < `bass_end_hz`; an anchor band that is
// none, (0, 0), or 0 < low < high; a low-pass at 0 Hz or above (0: none) whose slope is 0 to
// 48 dB per octave. Every number finite.
bool within_editors(const Target& target);

// ---- band roles -----------------------------------------------------------------------------

inline constexpr std::size_t BANDS = eqmodel::BANDS;

// A range (low, high) with its ends put in increasing order.
inline std::pair<double, double> ordered(std::pair<double, double> range) {
  return {base::min(range.first, range.second), base::max(range.first, range.second)};
}
// `v` limited to an ordered range; a NaN goes to the low end.
inline double limited(double v, std::pair<double, double> range) {
  return base::min(base::max(v, range.first), range.second);
}

// Whether the automatic design may set a band. An idle band's gain range is (0, 0).
enum class Role : std::uint8_t { Free, Idle };

// What one of the nine bands may become: its kinds (the first preferred), where it starts, and
// the ranges (low, high) its centre frequency in Hz, its Q and its gain in dB may move in.
struct BandRole {
  std::vector<ampwire::eq::EqBandType> kinds;
  eqmodel::Band default_band;
  std::pair<double, double> hz_range{10.0, 20000.0};
  std::pair<double, double> q_range{0.5, 10.0};
  std::pair<double, double> gain_range{-12.0, 6.0};
  Role role = Role::Free;

  friend bool operator==(const BandRole&, const BandRole&) = default;
};

// The roles of an output's nine bands, band 1 first.
using Roles = std::array<BandRole, BANDS>;

// The fixed role sets of outputs without product rules: every band free over 10 Hz to 20 kHz,
// Q 0.5 to 10, −12 to +6 dB, starting flat at the filter-design tool's frequencies; band 1 may
// also be a low shelf (`default_roles`, `sub_roles`), band 9 a high shelf (`default_roles`,
// `satellite_roles`).
Roles default_roles();
Roles satellite_roles();
Roles sub_roles();

// The roles narrowed to the band an output plays, between `a` and `b` Hz in either order: a free
// band's range is cut to the band and its start frequency clamped into it; a band whose range
// misses the output band, and every idle band, is idle and starts at its ninth of the band.
Roles within(const Roles& roles, double a, double b);

// ---- rules --------------------------------------------------------------------------------

// The bounds a product sets for its automatic equaliser: the [autoeq] table of its profile, or
// that table overlaid with [autoeq_dry] for the dry calibration. Every key is optional and takes
// the default below, which together pass `check`. The TOML reading lives with the profile reader
// (product_toml.hpp), so that this header stays free of the TOML library.
struct Rules {
  double max_hz = 500;
  double q_max = 8;
  double q_max_above = 1;
  double q_split_hz = 125;
  std::uint64_t low_bands = 5;
  double max_boost_db = 3;
  double max_cut_above_db = 12;
  double peak_dead_db = 2;
  double peak_leave_db = 1;
  double peak_leave_big_db = 2;
  double peak_knee_db = 6;
  double peak_knee_width_db = 2;
  double peak_ramp_db = 0.5;
  double sub_level_max_db = 6;
  double sub_level_step_db = 0.5;
  double sub_level_floor_hz = 0;
  double relief_db = 1.5;
  double relief_lo_hz = 100;
  double relief_hi_hz = 500;
  double bass_db = 0;
  double bass_hz = 100;
  double bass_end_hz = 200;
  double anchor_lo_hz = 100;
  double anchor_hi_hz = 2000;
  double alone_anchor_lo_hz = 40;
  double alone_anchor_hi_hz = 80;
  double alone_boost_max_hz = 100;
  double alone_cut_max_hz = 150;
  double alone_lowpass_db_per_octave = 24;

  // Every bound that the equaliser's calculation relies on. One text for every failure
  // (CHECK_FAILURE), except a `q_max` or `q_max_above` below the lowest Q of a band (0.5),
  // which would leave the bands an empty Q range: that one is told apart (Q_RANGE_FAILURE, in
  // the current language). `low_bands` is not checked.
  std::expected<void, std::string> check() const;

  // The nine roles these rules give, with the bands numbered in `reserved` (1 to 9) kept idle
  // for the product: of the other bands, the first `low_bands` lie from 10 Hz to `q_split_hz`,
  // the rest from `q_split_hz` to `max_hz` with Q up to `q_max_above` and cuts of at most
  // `max_cut_above_db` (and never more than 12 dB).
  Roles roles(std::span<const std::uint8_t> reserved) const;

  friend bool operator==(const Rules&, const Rules&) = default;
};

// The 29 keys in declaration order, which is also the order a reader lists them in.
inline constexpr std::size_t RULE_KEY_COUNT = 29;
extern const std::array<std::string_view, RULE_KEY_COUNT> RULE_KEYS;
// The index of `low_bands`, the one key that is a count rather than a number.
inline constexpr std::size_t LOW_BANDS_KEY = 4;
// The number that key `index` sets; nothing for `low_bands` or an index past the keys.
double* number_field(Rules& rules, std::size_t index);

inline constexpr std::string_view CHECK_FAILURE =
    "autoeq rules: limits above 0, q_max_above <= q_max, q_split_hz < max_hz, peak_leave_db <= "
    "peak_leave_big_db, bass_hz < bass_end_hz, anchor_lo_hz < anchor_hi_hz, alone_anchor_lo_hz < "
    "alone_anchor_hi_hz";
// The lowest Q any band may take; a rule's highest Q below it leaves no Q to fit.
inline constexpr double LOWEST_Q = 0.5;
i18n::Message q_range_failure();

// ---- settings of a run --------------------------------------------------------------------

// Everything one automatic-equaliser run needs besides the measurements. The defaults are those
// of a system without product rules.
struct Settings {
  std::optional<Rules> rules;
  Target target;
  Roles roles = default_roles();
  std::vector<double> output_no_boost_below_hz;  // per output; the run-wide value where missing
  double max_boost_db = 6.0;                     // the most one band may boost
  double boost_q_max = 4.0;                      // the highest Q of a boosting bell
  double boost_ceiling_db = 6.0;                 // the most an output may boost in all
  std::size_t max_evaluations = 300;             // per run of the minimiser
  double no_boost_below_hz = 0.0;
  double boost_max_hz = std::numeric_limits<double>::infinity();
  double sub_level_db = 0.0;  // the subwoofer level already in the measurement
  bool two_stage = true;

  // The settings of a product's rules: its roles with `reserved` kept idle, its boost limit,
  // Q of boosting bells at most max(`q_max_above`, 1), and the run-wide no-boost frequency
  // (0 when none is given).
  static Settings with_rules(const Target& target, const Rules& rules,
                             std::span<const std::uint8_t> reserved,
                             std::optional<double> no_boost_below_hz);

  friend bool operator==(const Settings&, const Settings&) = default;
};

// How the equaliser's bands are shared out over a system's output groups. A system fills what it
// knows of its products (the rules, per group the reserved bands and the lowest no-boost
// frequency, and the subwoofers' band); the application completes it for a run (the band of the
// output asked about, the subwoofers' low-pass, the frequency above which nothing is boosted).
struct Allotment {
  std::optional<std::pair<double, double>> band;            // low and high Hz; none: no narrowing
  std::optional<double> boost_max_hz;                       // no boost above it
  std::optional<std::pair<double, double>> lowpass;         // Hz and dB per octave
  std::optional<std::pair<double, double>> subwoofer_band;  // low and high Hz
  std::vector<std::vector<std::uint8_t>> reserved_bands;    // per group: band numbers 1 to 9
  std::vector<std::optional<double>> no_boost_below_hz;     // per group
  Rules rules;

  // The roles of output `output`: the rules' roles with its reserved bands (the first group's
  // past the end of the list), narrowed to `band` when there is one; a free band left with a
  // range narrower than 1e-9 Hz becomes idle.
  Roles roles_in_band(std::size_t output) const;
  // The run's settings: a relief target made of the rules (with the low-pass when there is
  // one), the rules' settings with no reserved band, and the per-output no-boost frequencies
  // (an output's own, else `run_no_boost_below_hz`, else 0).
  Settings settings(std::optional<double> run_no_boost_below_hz) const;

  friend bool operator==(const Allotment&, const Allotment&) = default;
};

}  // namespace autoeq
