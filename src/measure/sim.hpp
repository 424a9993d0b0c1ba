// The simulated loudspeakers and room of the demonstration mode: biquad chains per driver, the
// compiled-in demonstration speaker and room, and the per-target driver sets. The measurement
// workflow builds a configuration; the measurement session restricts it to a target and hands
// it to the simulated rig (sim_rig.hpp). Plain values, no I/O.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace measure::sim {

// One second-order section in transposed direct form II. The denominator is
// 1 + a1·z⁻¹ + a2·z⁻² (the audio-cookbook sign), unlike the amplifier's equaliser biquads, whose
// feedback terms carry the opposite sign: never mix the two.
struct Biquad {
  double a1 = 0, a2 = 0;  // feedback, normalised to a0 = 1
  double s1 = 0, s2 = 0;  // state
  double b0 = 1, b1 = 0, b2 = 0;

  double run(double x) {
    const double y = b0 * x + s1;
    s1 = s2 + b1 * x - a1 * y;
    s2 = b2 * x - a2 * y;
    return y;
  }
  void reset() { s1 = s2 = 0; }

  // Cookbook sections at `rate` Hz with α = sin ω / (2Q).
  static Biquad lowpass(double rate, double freq, double q);
  static Biquad highpass(double rate, double freq, double q);
  static Biquad peaking(double rate, double freq, double q, double gain_db);
  static Biquad high_shelf(double rate, double freq, double q, double gain_db);
};

// A fourth-order Linkwitz-Riley filter: two equal Butterworth sections.
std::vector<Biquad> lr4(bool high_pass, double rate, double freq);

// What `Driver::through` runs an impulse response through: samples and rate in, samples out.
using FilterFn = std::function<std::vector<double>(std::span<const double>, std::uint32_t)>;

struct Driver {
  std::vector<Biquad> filters;  // in order, state kept between samples
  double gain = 1.0;            // linear, after the filters
  double delay_s = 0.0;         // acoustic delay
  std::shared_ptr<const std::vector<double>> ir;  // convolved after the filters; none for plain drivers

  // Bakes the filters into the impulse response (a unit impulse when there is none), then runs
  // the result through `filter` and scales the gain by `gain_db`. The filters are removed, so a
  // driver passed through twice keeps every effect, in order.
  void through(std::uint32_t rate, const FilterFn& filter, double gain_db);
};

// Every `set_channels` call of a rig, when a test or the workflow wants to see them.
struct ChannelLog {
  std::mutex mutex;
  std::vector<std::vector<std::size_t>> calls;
};

struct SimConfig {
  std::optional<std::pair<double, double>> reflection;  // (delay s, gain)
  std::optional<double> switch_confirm_s = 0.03;          // none: the switch never confirms
  std::optional<double> xrun_at;                          // input time of one simulated xrun, s
  std::vector<Driver> drivers;
  std::vector<std::vector<Driver>> targets;
  double distance_s = 1.0 / 343.0;
  double drift_ppm = 0.0;
  double latency_min_s = 0.01;
  double latency_max_s = 0.25;
  double noise_db = -80.0;
  std::uint64_t seed = 0;
  std::shared_ptr<ChannelLog> channel_log;
  double first_gain = 1.0;
  double other_gain = 1.0;
  std::uint32_t out_rate = 48000;
  std::uint32_t in_rate = 48000;
  bool loopback = false;
  std::uint64_t deaf_takes = 0;

  // The demonstration speaker: a sub (LR4 at 90 Hz, 25 Hz subsonic), a mid-woofer (90 Hz to
  // 2200 Hz) and a tweeter (above 2200 Hz), with sections designed at 48 kHz whatever the rate.
  static SimConfig speaker(std::uint64_t seed);
  // The speaker with its sub playing the measurement probe: only its 25 Hz high-pass, designed
  // at `out_rate`.
  static SimConfig probe(std::uint64_t seed);
  // Puts the speaker in the demonstration room: room modes on the first two drivers (whose
  // delays are dropped) and a treble shelf on the third.
  void in_a_room();
  // Picks the drivers of one target, or of all targets together (none given, or an index past
  // the end); nothing changes without per-target sets.
  void for_target(std::optional<std::size_t> target);
};

// SplitMix64: the simulation's only source of randomness, so one seed gives one take.
class Random {
 public:
  explicit Random(std::uint64_t state) : state_(state) {}
  std::uint64_t next();
  // The top 53 bits of the next output over 2^53: [0, 1).
  double uniform();
  // Box-Muller over two consecutive uniforms.
  double gaussian();

 private:
  std::uint64_t state_;
};

}  // namespace measure::sim
