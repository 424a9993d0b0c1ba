// What the program runner hands back: a take (the recordings with the start frame of every
// segment) and the rig's account of it. The runner, the rigs, the analysis and the measurement
// files share these; their JSON forms are stored in kept measurements and session files.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace measure::runner {

struct RigStats {
  std::uint64_t underruns = 0;  // the output queue ran empty while the program played
  std::uint64_t overflows = 0;  // captured input found no room and was lost
  std::uint64_t xruns = 0;      // over- and underruns the audio system itself reported
  std::optional<std::uint64_t> last_xrun_frame;  // input frame of the last such report
  std::array<std::optional<bool>, 2> raw{};        // per direction; no rig of this engine sets them
  std::array<std::optional<bool>, 2> exclusive{};  // likewise
  double input_peak = 0.0;  // largest absolute input sample, linear full scale
  std::uint64_t clipped = 0;  // input samples at or above the clipping threshold

  friend bool operator==(const RigStats&, const RigStats&) = default;
};

struct Take {
  std::uint32_t out_rate = 0;
  std::uint32_t in_rate = 0;
  std::vector<std::uint64_t> starts;  // per segment, the output frame at which it was queued
  RigStats stats;
  std::vector<float> mic;       // at in_rate, from the rig's start; not part of the JSON form
  std::vector<float> loopback;  // likewise; empty without a loopback input

  // Its account (rates, starts, statistics) without the samples.
  Take without_samples() const { return Take{out_rate, in_rate, starts, stats, {}, {}}; }

  friend bool operator==(const Take&, const Take&) = default;
};

// RigStats: {"underruns","overflows","xruns","last_xrun_frame","raw","exclusive","input_peak",
// "clipped"}. A missing "last_xrun_frame" reads as absent and a missing "raw" or "exclusive" as
// two absent values, so records written before those fields existed still read.
nlohmann::ordered_json to_json(const RigStats& stats);
std::expected<RigStats, std::string> rig_stats_from_json(const nlohmann::ordered_json& j);
// Take: {"out_rate","in_rate","starts","stats"}, all required; a take read back has no samples.
nlohmann::ordered_json to_json(const Take& take);
std::expected<Take, std::string> take_from_json(const nlohmann::ordered_json& j);

}  // namespace measure::runner
