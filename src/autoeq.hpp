// The automatic equaliser and the alignment calculations. For now: the target curve the user
// chooses, which the measurement settings keep between runs, the rules a product profile sets for
// the equaliser, and the allotment of bands a system hands it. The fitting itself joins later.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace notation {
struct Value;
}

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

// The settings-text forms: "Flat", "Harman", "House(bass_db:3.0,…)", "Relief(…)". A variant
// with fields needs all of them; an unknown variant name or a field of the wrong type is refused.
std::string to_notation(const Target& target);
std::expected<Target, std::string> target_from_notation(const notation::Value& value);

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
  // (CHECK_FAILURE); `low_bands` is not checked.
  std::expected<void, std::string> check() const;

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

// How the equaliser's bands are shared out over a system's output groups. A system fills what it
// knows of its products (the rules, per group the reserved bands and the lowest no-boost
// frequency, and the band where the sub level is judged); the rest is the fitting's to add.
struct Allotment {
  Rules rules;
  std::vector<std::vector<std::uint8_t>> reserved_bands;  // per group: band numbers 1 to 9
  std::vector<std::optional<double>> no_boost_hz;         // per group
  std::optional<std::pair<double, double>> sub_band;      // low and high Hz

  friend bool operator==(const Allotment&, const Allotment&) = default;
};

}  // namespace autoeq
