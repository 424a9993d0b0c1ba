// The plain records that carry an amplifier's base configuration from the reading of a
// filter-design project to everything that builds, checks or explains presets: the notes readers
// collect, the roles of outputs, the resolved preset and its channels, and the two subwoofer
// settings a user adjusts on top of it, with their JSON form. Values only; any thread may read them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "ampwire/fir.hpp"
#include "ampwire/iir.hpp"
#include "text/i18n.hpp"
#include "text/json_read.hpp"

namespace model {

// One note raised while reading or resolving a file. Readers keep them in the order raised and
// never sort them; a warning says that something was ignored, changed, or may differ from what
// the filter-design tool would program.
struct Diagnostic {
  i18n::Message message;
  bool warning = false;

  // A note with the warning flag set.
  static Diagnostic warn(i18n::Message message) { return {std::move(message), true}; }
  // A plain information note.
  static Diagnostic info(i18n::Message message) { return {std::move(message), false}; }

  friend bool operator==(const Diagnostic&, const Diagnostic&) = default;
};

// What one amplifier output feeds; the values and their order are those of a system output's way.
// Woofer, Mid and Tweeter are the head roles.
enum class Role : std::uint8_t { Sub = 0, Woofer = 1, Mid = 2, Tweeter = 3 };

// "Sub", "Woofer", "Mid", "Tweeter".
std::string_view name(Role role);
inline bool is_head(Role role) { return role != Role::Sub; }

// ---- base configuration -------------------------------------------------------------------

// One amplifier output of a base configuration.
struct BaseChannel {
  // The output's sections in processing order: 15 in a resolved preset, the unused ones
  // pass-through (b0 = 1, the rest 0; the denominator is 1 − a1·z⁻¹ − a2·z⁻²).
  std::vector<ampwire::iir::Biquad> sections;
  std::optional<std::string> name;  // as the project file states it
  std::size_t active_sections = 0;  // sections that are not exactly pass-through
  double gain_db = 0.0;             // file gain plus additional gain; 0 when the gain block is off
  double delay_us = 0.0;            // channel delay; 0 when its block is off
  double global_delay_us = 0.0;     // the chain's enabled global delay, else 0
  // What the amplifier applies, in DSP samples at 93 750 Hz: the preset's common global delay
  // plus this channel's delay, each rounded on its own; saturates at 4294967295.
  std::uint32_t delay_samples = 0;
  bool invert = false;
  std::optional<Role> role;  // absent for a spare slot
  std::uint8_t output = 1;   // 1 to 3

  // A spare slot: 15 pass-through sections, nothing else.
  static BaseChannel pass_through(std::uint8_t output);

  friend bool operator==(const BaseChannel&, const BaseChannel&) = default;
};

// The base configuration of one preset for one amplifier.
struct BasePreset {
  std::array<BaseChannel, 3> channels;  // slot i is output i + 1; slots beyond `outputs` are spare
  std::vector<Diagnostic> notes;        // the reader's preset notes, then the resolution's
  ampwire::fir::FirConfig fir;  // the preset's FIR plan
  // Outputs driven, 2 or 3; the encoder's delay limit depends on it (3: the three-output
  // amplifier's, anything else the two-output one's).
  std::size_t outputs = 3;
  bool has_fir = false;  // some FIR of the preset holds data and is marked used and loaded
  std::optional<bool> eq_active;
  std::uint8_t preset = 1;

  // Slot indexes whose role is Sub, ascending.
  std::vector<std::size_t> subs() const;
  // Slot indexes whose role is Woofer, Mid or Tweeter, ascending.
  std::vector<std::size_t> heads() const;

  friend bool operator==(const BasePreset&, const BasePreset&) = default;
};

// ---- sub adjustments ----------------------------------------------------------------------

// The subwoofer settings applied on top of a base configuration. Equality compares the gain as a
// double (a NaN equals nothing, 0 equals −0).
struct Adjustments {
  double sub_gain_db = 0.0;
  std::int64_t sub_delay_samples = 0;  // DSP samples at 93 750 Hz

  // "Adjustments { sub_gain_db: -2.0, sub_delay_samples: 7 }".
  std::string debug() const;

  friend bool operator==(const Adjustments&, const Adjustments&) = default;
};

// The JSON form: {"sub_gain_db": <number>, "sub_delay_samples": <integer>}, keys in that order.
// JSON has no number for a non-finite gain: it is written as null and read back as NaN, so the
// record that embeds it stays readable.
nlohmann::ordered_json to_json(const Adjustments& adjustments);
// `null` when absent.
nlohmann::ordered_json to_json(const std::optional<Adjustments>& adjustments);
// A list of named adjustments: [[name, {…}], …].
nlohmann::ordered_json to_json(const std::vector<std::pair<std::string, Adjustments>>& named);
// Puts an optional value into an object under `key` (null when absent).
void put(nlohmann::ordered_json& object, std::string_view key,
         const std::optional<Adjustments>& adjustments);
// The compact text ({"sub_gain_db":-2.0,"sub_delay_samples":7}) or the pretty one (two blanks,
// one key per line).
std::string to_text(const Adjustments& adjustments, bool pretty);

// JSON text from outside, read as json_read::parse does: an object stating a key twice gets the
// member DUPLICATE_KEYS (an array of the repeated names), which the typed readers below refuse for
// the keys they read and skip otherwise. Gives the parser's error text.
inline constexpr std::string_view DUPLICATE_KEYS = json_read::REPEATED;
std::expected<nlohmann::ordered_json, std::string> parse_json(std::string_view text,
                                                              const json_read::Bounds& bounds = {});
// A record this program writes, read back as `parse_json` reads it: no writer of ours states a key
// twice, so one stated twice anywhere in it is damage and refuses the whole record ("duplicate
// field `{}`"), where a reader deep inside might keep either value without a word.
std::expected<nlohmann::ordered_json, std::string> parse_record_json(std::string_view text,
                                                                     const json_read::Bounds& bounds);

// Readers of the JSON form. The object may hold its keys in any order and other keys, which are
// skipped; both keys are required and neither may be given twice. The gain accepts any number,
// the delay an integer that fits 64 signed bits. A two-element array [gain, delay] is read too.
// Errors: "missing field `…`", "duplicate field `…`", "invalid type: …, expected …",
// "invalid length …", "invalid value: …".
std::expected<Adjustments, std::string> adjustments_from_json(const nlohmann::ordered_json& j);
// `null` is absent.
std::expected<std::optional<Adjustments>, std::string> optional_adjustments_from_json(
    const nlohmann::ordered_json& j);
std::expected<std::vector<std::pair<std::string, Adjustments>>, std::string>
named_adjustments_from_json(const nlohmann::ordered_json& j);

}  // namespace model
