// Turns one take into where its timing references arrived, the clock drift and its correction,
// the latency and the residual timing error, the detections of chirps and probes, and one impulse
// response per sweep; or refuses a take that cannot be trusted. The recorded positions analyse
// every take; the session uses the quick level measures; the command-line test analyses its take.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "measure/error.hpp"
#include "measure/analysis.hpp"
#include "measure/program.hpp"
#include "measure/rig.hpp"

namespace measure::analysis {

// The time offset between chirps and the probes that follow them, in seconds.
struct SiteOffset {
  std::vector<double> diffs;
  double mean_chirp = 0.0;
  double mean_probe = 0.0;
  double mean_diff = 0.0;
  double max_dev = 0.0;
  double min_pnr_db = 0.0;

  friend bool operator==(const SiteOffset&, const SiteOffset&) = default;
};

// Refuses, before any processing, lost samples (`Dropout`) and a clipped input (`Clipped`); then
// a program with fewer than two references (`NoReference`), a mark not found 30 dB above the
// noise (`Chirp`), xruns near the timing marks (`Dropout`), drift beyond ±400 ppm (`Drift`),
// timing residuals above 10 µs (`Residual`) and digital silence inside the sweeps (`Processed`).
std::expected<Analysis, MeasureError> analyse(const program::Program& program, const runner::Take& take);

// Frees the sweeps' transforms this thread keeps: a take's are as large as its recording, and
// kept until the next take they would sit beside that one's timing search. Making them again
// costs a few hundredths of a second per take.
void release_sweep_references();

// Frees what this thread keeps to analyse the next take quickly (the references' transforms, the
// samples of the sweeps the last take played and the working storage as long as a whole take),
// and the plans of a take's long transforms, which the process keeps until then: called once a
// thread's takes are analysed.
void release_thread_caches();

// The recording brought to the program's rate.
std::vector<double> to_rate(std::span<const float> samples, std::uint32_t rate, std::uint32_t in_rate);

// The response to a sweep emitted at fractional frame `start`: pre + post samples with time zero
// exactly at index `pre`.
std::vector<double> impulse_response(std::span<const double> recording, const signals::SweepSpec& spec, std::size_t pre,
                                     std::size_t post, double start, double rate, double amplitude);

struct SelfTiming {
  std::size_t segment = 0;
  double offset = 0.0;  // samples from the sweep's emission to its arrival
  double pnr_db = 0.0;
};
// Timing from the program's first sweep; nothing without one (or without its start).
std::optional<SelfTiming> self_timing(const program::Program& program, std::span<const std::uint64_t> starts,
                                      std::span<const double> recording);

// The level check's measures; 0 when nothing was found.
double reference_pnr(const program::Program& program, const runner::Take& take);
double sweep_pnr(const program::Program& program, const runner::Take& take);

// Milliseconds of digital silence (100 ms blocks below −140 dB) inside the windows (start,
// length in samples); nothing when none.
std::optional<double> silenced_ms(std::uint32_t rate, std::span<const double> recording,
                                  std::span<const std::pair<double, double>> windows);

// Chirp–probe pairs of the detections; nothing without a pair.
std::optional<SiteOffset> site_offset(const Analysis& analysis);

}  // namespace measure::analysis
