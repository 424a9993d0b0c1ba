// The measurement workflow's settings: what the settings record keeps between runs (audio devices
// and channels, synchronisation, calibration, export folder, target) and the checks a start makes
// of them. The assistant, the plan and the cards read them; the workflow itself is in measure/.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "autoeq/autoeq.hpp"
#include "measure/audio/devices.hpp"
#include "text/i18n.hpp"

namespace notation {
struct Value;
}

namespace app::measurement {

// How the recording is aligned with the playback: by the sound itself, or by a loopback cable
// on both sides or on one side.
enum class Sync : std::uint8_t { Acoustic, Loopback, LoopbackOneSide };
enum class Side : std::uint8_t { Left, Right };
// How the sides are named for a system: speakers; left and right subwoofers (every place a
// subwoofer, one of them feeding one side only); one subwoofer; several subwoofers.
enum class Naming : std::uint8_t { Speakers, SidedSubs, OneSub, Subs };

// The steps of a calibration, in the order the user goes through them.
enum class Step : std::uint8_t { Identify, Connection, Raw, Target, Sub, Equaliser, Final };

// A part of the measurement view to bring into view once: a step's card, or the proposal bar
// (for its "Accept"). Held in an optional, which the view empties once it has scrolled.
struct ScrollRequest {
  // Nothing for the proposal bar.
  std::optional<Step> step;

  static constexpr ScrollRequest to(Step s) { return {s}; }
  static constexpr ScrollRequest proposal_bar() { return {}; }
  bool operator==(const ScrollRequest&) const = default;
};

// What the capability check says of the chosen devices: no answer for them yet, what they can
// do, or why they could not be checked.
using CapsVerdict = std::variant<std::monostate, measure::audio::Caps, std::string>;

struct MeasureSettings {
  std::optional<std::string> output;  // audio output device name
  std::optional<std::string> input;   // audio input device name
  std::array<std::uint64_t, 2> channels{0, 1};
  Sync sync = Sync::Acoustic;
  Side reference = Side::Left;
  std::array<std::uint64_t, 2> loopback{2, 1};
  std::optional<std::filesystem::path> cal;
  std::optional<std::string> cal_name;
  std::optional<std::filesystem::path> cal_from;
  std::optional<std::filesystem::path> export_dir;
  autoeq::Target eq_target = autoeq::House{3.0, 150.0, -0.5};
  std::optional<double> target_bass_db;
  bool subs_shared = false;
  bool dry = false;
  std::optional<std::uint32_t> rate;

  friend bool operator==(const MeasureSettings&, const MeasureSettings&) = default;

  // The copy a measurement is checked and run with: without expert mode the acoustic
  // synchronisation and no fixed rate, the stored values kept for when expert mode comes back.
  MeasureSettings reduced(bool expert) const;
  // The output channel of side 0 (left) or 1 (right); without expert mode a one-side loopback,
  // which only experts can choose, falls back to the acoustic synchronisation.
  void set_channel(std::size_t side, std::uint64_t channel, bool expert);
  // Why the synchronisation cannot measure the chosen sides with the devices the capability
  // check describes: what the cabling lacks, else more than one side chosen for one speaker at a
  // time, which the choice of sides alone answers.
  std::optional<i18n::Message> sync_refusal(const CapsVerdict& caps, std::span<const Side> sides) const;
  // `sync_refusal` but for the choice of one side: what the devices and the cables must answer.
  std::optional<i18n::Message> cabling_refusal(const CapsVerdict& caps, std::span<const Side> sides) const;
  // The product's rules with the user's target bass, on the half decibel, within 0 to 12 dB.
  autoeq::Rules rules(autoeq::Rules product) const;
};

// The settings-text form, fields in the order above. The reader takes the fields in any order,
// skips unknown ones, gives absent ones their default and refuses a wrong type, an unknown
// variant or a field given twice.
std::string to_notation(const MeasureSettings& settings);
std::expected<MeasureSettings, std::string> measure_settings_from_notation(const notation::Value& value);

}  // namespace app::measurement
