// The plain records that carry an amplifier's base configuration from the reading of a
// filter-design project to everything that builds, checks or explains presets: the notes readers
// collect, the roles of outputs, the resolved preset and its channels, and the two subwoofer
// settings a user adjusts on top of it, with their JSON form. Values only; any thread may read them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "i18n.hpp"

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

// ---- FIR plans ----------------------------------------------------------------------------

// One FIR filter at the DSP clock of 93 750 Hz: its taps in order, an optional name (at most 31
// printable ASCII characters) and whether the amplifier runs it. The same shape as the protocol
// library's upload record, so that the FIR upload can take it over unchanged.
struct FirFilter {
  std::vector<double> taps;
  std::optional<std::string> name;
  bool enabled = false;

  friend bool operator==(const FirFilter&, const FirFilter&) = default;
};

// The FIR plan of a preset: none, one filter at the input (every output hears it), or one
// optional filter per driven output in output order.
struct NoFir {
  friend bool operator==(const NoFir&, const NoFir&) = default;
};
struct InputFir {
  FirFilter filter;
  friend bool operator==(const InputFir&, const InputFir&) = default;
};
struct PerOutputFir {
  std::vector<std::optional<FirFilter>> filters;
  friend bool operator==(const PerOutputFir&, const PerOutputFir&) = default;
};
using FirConfig = std::variant<NoFir, InputFir, PerOutputFir>;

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

// JSON text parsed as nlohmann does, except that an object stating a key twice is remembered:
// the object gets the member DUPLICATE_KEYS (an array of the repeated names), which the typed
// readers below refuse for the keys they read and skip otherwise. Gives the parser's error text.
inline constexpr std::string_view DUPLICATE_KEYS = "\x1f" "duplicate keys";
std::expected<nlohmann::ordered_json, std::string> parse_json(std::string_view text);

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
// Text entry points: parse_json, then the reader above.
std::expected<Adjustments, std::string> adjustments_from_text(std::string_view text);

}  // namespace model
