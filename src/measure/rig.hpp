// Plays one measurement program on an audio rig while it records, switching the amplifiers'
// outputs per segment, and returns the recording as a take. The same loop drives the system's
// audio devices, the simulated room and the command-line test: each brings its own `AudioRig`
// and `SwitchHook`. Runs on the calling thread (the measurement thread) and blocks only inside
// the rig's `wait`.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "measure/error.hpp"
#include "measure/program.hpp"
#include "measure/runner.hpp"

namespace measure::runner {

using StopFlag = std::shared_ptr<std::atomic<bool>>;

// A full-duplex audio rig, used for one take at a time: start, then writes, reads and waits,
// finish (on success), stop.
class AudioRig {
 public:
  virtual ~AudioRig() = default;
  virtual std::uint32_t out_rate() const = 0;
  virtual std::uint32_t in_rate() const = 0;
  // Begins a take: `played` counts from 0, input captured from now on is what `read` returns;
  // the output is held within ± `peak` and fades out once `stop` is raised.
  virtual std::expected<void, MeasureError> start(StopFlag stop, float peak) = 0;
  // Queues what fits, from the first sample; never blocks; 0 when the queue is full.
  virtual std::size_t write(std::span<const float> samples) = 0;
  // Output frames played since `start`; never decreases.
  virtual std::uint64_t played() const = 0;
  // Append every sample captured since the previous call.
  virtual void read(std::vector<float>& into) = 0;
  virtual void read_loopback(std::vector<float>& into) = 0;
  // From now on the mono program plays on exactly these output channels.
  virtual void set_channels(std::span<const std::size_t> channels) = 0;
  // About one audio block of pause, then a device failure as an error.
  virtual std::expected<void, MeasureError> wait() = 0;
  // No more samples will come; once drained the rig plays silence without counting underruns.
  virtual void finish() = 0;
  // The fade-out a raised stop started has completed (true when there was nothing to fade).
  virtual bool faded() const = 0;
  // Ends the take: capture stops and the take's counters are returned.
  virtual RigStats stop() = 0;
};

// Makes a segment's routing take effect.
class SwitchHook {
 public:
  virtual ~SwitchHook() = default;
  // Asks for the routing; returns at once.
  virtual void request(program::Routing routing) = 0;
  // The most recently requested routing is in effect.
  virtual bool confirmed() = 0;
  // The output channels to play this routing on; none: leave the rig's channels alone.
  virtual std::optional<std::vector<std::size_t>> channels(program::Routing routing) = 0;
};

// For runs without amplifiers to switch (the command-line test).
class NoSwitch final : public SwitchHook {
 public:
  void request(program::Routing) override {}
  bool confirmed() override { return true; }
  std::optional<std::vector<std::size_t>> channels(program::Routing) override { return std::nullopt; }
};

// A take records this long after its program has played.
inline constexpr double TAIL_S = 0.2;
// A routing not confirmed within this much played output fails the take (`SwitchTimeout`).
inline constexpr double SWITCH_WAIT_S = 1.0;
// How far ahead of what has played the program is queued.
inline constexpr double QUEUED_AHEAD_S = 0.2;
// The most a switch delays, in a take, the segment that follows it: its wait, with the silence
// queued meanwhile.
inline constexpr double MOST_SWITCH_DELAY_S = SWITCH_WAIT_S + QUEUED_AHEAD_S;

// Plays the whole program and records it. `on_segment` is called with each segment's index
// just before the segment is rendered and queued. Refuses a program whose rate differs from the
// rig's output rate (`Device`, nothing started); otherwise any failure raises `stop`, lets the
// rig fade and stops it before the error is returned: `Stopped` when `stop` was raised from
// outside, `SwitchTimeout` when a routing was not confirmed within one second of played output,
// or the rig's own error.
std::expected<Take, MeasureError> run(AudioRig& rig, SwitchHook& hook, const program::Program& program,
                                      const StopFlag& stop, const std::function<void(std::size_t)>& on_segment);

}  // namespace measure::runner
