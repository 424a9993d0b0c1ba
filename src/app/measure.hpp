// The measurement workflow. For now: the measurement settings, which the settings record keeps
// between runs (audio devices and channels, synchronisation, calibration, export folder, target).
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "autoeq.hpp"

namespace notation {
struct Value;
}

namespace app::measure {

// How the recording is aligned with the playback: by the sound itself, or by a loopback cable
// on both sides or on one side.
enum class Sync : std::uint8_t { Acoustic, Loopback, LoopbackOneSide };
enum class Side : std::uint8_t { Left, Right };

// The steps of a calibration, in the order the user goes through them.
enum class Step : std::uint8_t { Identify, Connection, Raw, Target, Sub, Equaliser, Final };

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
};

// The settings-text form, fields in the order above. The reader takes the fields in any order,
// skips unknown ones, gives absent ones their default and refuses a wrong type, an unknown
// variant or a field given twice.
std::string to_notation(const MeasureSettings& settings);
std::expected<MeasureSettings, std::string> measure_settings_from_notation(
    const notation::Value& value);

}  // namespace app::measure
