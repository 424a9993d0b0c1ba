// The automatic equaliser and the alignment calculations. For now: the target curve the user
// chooses, which the measurement settings keep between runs. The fitting itself joins later.
#pragma once

#include <array>
#include <expected>
#include <string>
#include <variant>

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

}  // namespace autoeq
