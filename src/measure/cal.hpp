// A measurement microphone's calibration: its sensitivity and frequency-response correction, read
// from the plain-text file that comes with the microphone and consulted as a level in dB at any
// frequency. Recorded positions and averaging subtract it from measured responses; the workflow
// reads the files the user picks and keeps the calibration inside its kept measurements (JSON).
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "measure/error.hpp"

namespace measure::cal {

// What a measurement microphone's calibration holds: points within the audio band and
// corrections of a few tens of dB at most (real files stay within about 5 Hz to 40 kHz and
// ±30 dB). A point beyond these is not a microphone's, and subtracting it would put every
// measured curve at the floor without a word.
inline constexpr double MIN_HZ = 1.0;
inline constexpr double MAX_HZ = 100'000.0;
inline constexpr double MAX_CORRECTION_DB = 60.0;
// Whether a (Hz, dB) point lies within those bounds, the bounds included.
bool plausible(double freq_hz, double db);

struct MicCal {
  std::optional<double> sens_db;  // from the file's "Sens Factor" line
  // (Hz, dB): at least two, in increasing frequency, no frequency twice.
  std::vector<std::pair<double, double>> points;

  // Reads the text of a calibration file. Lines that are not understood are skipped; refuses
  // (Calibration "fewer than two frequency / level points") a text with fewer than two points,
  // and (CalibrationRange) one with a point that is not `plausible`.
  static std::expected<MicCal, MeasureError> parse(std::string_view text);
  // Reads a file as UTF-8 text and parses it; File "{path}: {reason}" when it cannot be read.
  static std::expected<MicCal, MeasureError> load(const std::filesystem::path& path);

  // The level at f, linear in log frequency between points and held beyond the first and last;
  // 0 for a calibration without points.
  double db_at(double freq_hz) const;

  friend bool operator==(const MicCal&, const MicCal&) = default;
};

// {"sens_db": number or null, "points": [[Hz, dB], …]}.
nlohmann::ordered_json to_json(const MicCal& cal);
// Accepts the object form (other keys skipped, "sens_db" optional) or the array [sens_db,
// points]. Holds the points to the rules of a parsed file: each a `plausible` point, at least
// two, in strictly increasing frequency; refuses anything else.
std::expected<MicCal, std::string> mic_cal_from_json(const nlohmann::ordered_json& j);

// A calibration with the name of its file: [name, {…}], or null when there is none.
nlohmann::ordered_json to_json(const std::optional<std::pair<std::string, MicCal>>& named);
std::expected<std::optional<std::pair<std::string, MicCal>>, std::string> named_mic_cal_from_json(
    const nlohmann::ordered_json& j);

}  // namespace measure::cal
