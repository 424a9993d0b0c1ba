// What the analysis of a take yields, and the operations on its impulse responses and spectra:
// how far a response stands above its own noise tail, its windowed excerpt and complex response
// at chosen frequencies, its FFT spectrum with the phase referred to time zero, fractional-octave
// smoothing, and the sum of two spectra with a delay and a gain. Recorded positions, averaging,
// the alignment calculations, the command-line test and the measurement workflow use these.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "measure/error.hpp"
#include "measure/program.hpp"
#include "response/response.hpp"

namespace measure::analysis {

using response::C64;

// A frequency-domain response: the n/2 + 1 bins of a real FFT of length `fft_len`; bin k lies at
// k × rate / fft_len Hz.
struct Spectrum {
  std::vector<C64> bins;
  std::uint64_t fft_len = 0;
  std::uint32_t rate = 0;

  // The level in dB at each frequency of the bins' power averaged over a band of 1/b octave
  // (`band_means`), floored at −200 dB; −200 everywhere for an empty spectrum.
  std::vector<double> smoothed_db(std::span<const double> freqs, double b) const;
  // This spectrum delayed by tau seconds (tau > 0 delays it) and scaled by gain_db, plus c; as
  // many bins as the shorter of the two, with this spectrum's length and rate.
  Spectrum shifted_plus(const Spectrum& c, double tau_s, double gain_db) const;

  friend bool operator==(const Spectrum&, const Spectrum&) = default;
};

// The excerpt of an impulse response around time zero, tapered at both ends.
struct Windowed {
  std::vector<double> samples;
  std::size_t start = 0;  // index of the first sample in the response
};

// A measured impulse response; sample i lies at (i − t0) / rate seconds from time zero.
struct Ir {
  std::vector<double> samples;
  std::size_t segment = 0;  // the sweep segment it came from
  std::size_t t0 = 0;       // index of time zero; the samples before it are the pre-window
  program::Routing routing = 0;
  std::uint32_t rate = 0;

  // How many dB the 300 ms from time zero stand above the last 300 ms, counting the bins within
  // [lower, upper] Hz; 120 over a digitally silent tail, 0 when the signal holds no energy.
  // Nothing when the response is too short for the two windows to lie 0.9 s apart.
  std::optional<double> heard_db(double lower_hz, double upper_hz) const;
  // The samples from t0 − before to t0 + after (cut at the response's ends), with a half-Hann
  // rise over the first half of the pre-window and a half-Hann fall over the last quarter after.
  Windowed windowed(double before_s, double after_s) const;
  // The windowed response at each frequency, its phase referred to time zero.
  std::vector<C64> response(std::span<const double> freqs, double before_s, double after_s) const;
  // The FFT spectrum of the windowed response (zero-padded to at least twice its length), with
  // time zero moved to index 0.
  Spectrum spectrum(double before_s, double after_s) const;

  friend bool operator==(const Ir&, const Ir&) = default;
};

// Fractional-octave means of per-bin values (N series at once, N = 1, 3 or 4): for each frequency
// the mean of the linearly interpolated values over [f / r, f × r] with r = 2^(0.5 / b), `spacing`
// Hz per bin. A band reaching past the last bin is thinned in proportion; a band narrower than
// 1e-9 bins gives the interpolated value; no values at all give 0. One pass over the bins plus
// constant work per frequency.
template <std::size_t N>
std::vector<std::array<double, N>> band_means(std::span<const std::array<double, N>> values,
                                              std::span<const double> freqs, double spacing, double b);

// One timing mark found in a take.
struct Detection {
  std::size_t segment = 0;
  program::Signal signal;      // Reference, Chirp or Probe
  std::uint64_t emission = 0;  // the segment's start frame
  double arrival = 0.0;        // fractional frame of the analysed recording
  double pnr_db = 0.0;
  double residual_us = 0.0;  // references only; 0 for chirps and probes

  friend bool operator==(const Detection&, const Detection&) = default;
};

// The six keys in declaration order; a non-finite number as null.
nlohmann::ordered_json to_json(const Detection& detection);

// The analysis of one take.
struct Analysis {
  std::vector<Detection> detections;  // sorted stably by segment
  std::vector<Warning> warnings;
  std::vector<double> samples;  // the microphone at the program's rate, drift-corrected
  std::vector<Ir> irs;          // one per sweep segment, in segment order
  double drift_ppm = 0.0;
  double latency = 0.0;  // samples at `rate`
  double residual_us = 0.0;
  std::uint32_t rate = 0;

  friend bool operator==(const Analysis&, const Analysis&) = default;
};

}  // namespace measure::analysis
