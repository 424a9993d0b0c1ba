// The test signals of a measurement: short exponential chirps (timing references and probes) and
// long exponential sine sweeps. Programs render their segments with these, and the analysis of a
// take regenerates the very same waveforms to find and deconvolve them, so this is the single
// definition of each waveform.
#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace measure::signals {

// An exponential sweep or chirp from f1 to f2 Hz lasting `seconds`.
struct SweepSpec {
  double f1 = 0.0;
  double f2 = 0.0;
  double seconds = 0.0;

  // The unit-amplitude sweep at `rate` Hz: it starts half an octave below f1 and ends a sixth of
  // an octave above f2 (at most at 95 % of the Nyquist frequency), faded in until it passes f1
  // and out from min(f2, end − 1/24 octave), so that f1..f2 plays at full level. At least 2
  // samples, whatever the duration.
  std::vector<double> unit(double rate) const;
  // How many samples `unit` gives at `rate`.
  std::size_t length(double rate) const;

  // "SweepSpec { f1: 20.0, f2: 20000.0, seconds: 5.0 }".
  std::string debug() const;

  friend bool operator==(const SweepSpec&, const SweepSpec&) = default;
};

// The timing reference (also the `Chirp` signal) and the probe chirp.
inline constexpr SweepSpec REFERENCE_CHIRP{5000.0, 16000.0, 0.5};
inline constexpr SweepSpec PROBE_CHIRP{1000.0, 4000.0, 0.5};

// An exponential chirp of round(rate × seconds) samples with raised-cosine fades of 5 ms (at
// least one sample) at both ends; its first and last samples are 0.
std::vector<double> chirp(const SweepSpec& spec, double rate, double amplitude);
// How many samples `chirp` gives at `rate`.
std::size_t chirp_length(const SweepSpec& spec, double rate);
// The unit sweep scaled by `amplitude`.
std::vector<double> sweep(const SweepSpec& spec, double rate, double amplitude);

// {"f1":…,"f2":…,"seconds":…}; all three required on reading.
nlohmann::ordered_json to_json(const SweepSpec& spec);
std::expected<SweepSpec, std::string> sweep_spec_from_json(const nlohmann::ordered_json& j);

}  // namespace measure::signals
