// The audio rig on the computer's own devices: it finds the chosen devices, reuses the engine
// kept in `ENGINE` when it fits (or opens a fresh one) and holds `ENGINE` for its whole life, so
// at most one rig exists. The measurement session and the command-line test open one per take;
// `warm_up` opens and releases one in the background so the streams run before the user starts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.hpp"
#include "measure/audio/engine.hpp"
#include "measure/error.hpp"
#include "measure/rig.hpp"

namespace measure::audio {

// An electrical loop from an output channel back to an input channel of the same device, both
// counted from 0. The input channel 0 is the microphone's and cannot be one.
struct Loopback {
  std::size_t output = 0;
  std::size_t input = 0;
  bool operator==(const Loopback&) const = default;
};

// The engine's failure as the measurement reports it.
MeasureError measure_error(const AudioError& error);

class SystemRig final : public runner::AudioRig {
 public:
  // How long an opening waits for another rig (the warm-up, an earlier measurement) to let go of
  // the engine before it gives up; it also gives up as soon as `stop` is raised.
  static constexpr std::chrono::seconds ENGINE_WAIT{15};

  // `channels`: the output channels (from 0) the rig may play on; empty: every channel of the
  // stream. Without a rate request the engine runs at 96000 Hz where both devices take it, else
  // at 48000 Hz.
  static std::expected<SystemRig, MeasureError> open(
      std::optional<std::string_view> output, std::optional<std::string_view> input,
      std::optional<std::uint32_t> rate, std::vector<std::size_t> channels,
      std::optional<Loopback> loopback, const runner::StopFlag& stop = {});
  static std::expected<SystemRig, MeasureError> open(
      Host& host, base::Clock& clock, std::optional<std::string_view> output,
      std::optional<std::string_view> input, std::optional<std::uint32_t> rate,
      std::vector<std::size_t> channels, std::optional<Loopback> loopback,
      const runner::StopFlag& stop = {});

  SystemRig(SystemRig&&) = default;
  SystemRig& operator=(SystemRig&&) = delete;
  // Keeps the engine running for the next rig unless a stall or a stream error was seen.
  ~SystemRig() override;

  // "{name} ({rate} Hz, {channels} ch, {format})" of the engine's output and input sides.
  std::string output() const;
  std::string input() const;

  std::uint32_t out_rate() const override;
  std::uint32_t in_rate() const override;
  std::expected<void, MeasureError> start(runner::StopFlag stop, float peak) override;
  std::size_t write(std::span<const float> samples) override;
  std::uint64_t played() const override;
  void read(std::vector<float>& into) override;
  void read_loopback(std::vector<float>& into) override;
  void set_channels(std::span<const std::size_t> channels) override;
  std::expected<void, MeasureError> wait() override;
  void finish() override;
  bool faded() const override;
  runner::RigStats stop() override;

  // The microphone's peak since the previous call, or since the take began: for progress lines.
  // The take's own peak (in `stop`'s statistics) is not touched.
  float next_segment_peak();

 private:
  SystemRig(EngineCache::Lock guard, base::Clock& clock, std::vector<std::size_t> channels,
            std::optional<std::size_t> loopback);
  Engine& engine() const { return **guard_; }
  Shared& shared() const { return *engine().shared; }
  void fade_if_stopped() const;
  MeasureError stalled(const std::string& device);

  EngineCache::Lock guard_;
  base::Clock* clock_;
  std::optional<std::size_t> loopback_;
  std::vector<std::size_t> channels_;
  std::vector<float> loopback_samples_;
  std::vector<float> scratch_;
  std::uint64_t last_played_ = 0;
  base::Clock::TimePoint last_played_at_;
  std::uint64_t last_frames_ = 0;
  base::Clock::TimePoint last_frames_at_;
  runner::StopFlag stop_;
  std::uint64_t base_played_ = 0;
  std::uint64_t base_underruns_ = 0;
  std::uint64_t base_overflows_ = 0;
  std::uint64_t base_xruns_ = 0;
  std::uint64_t base_clipped_ = 0;
  bool stalled_ = false;
};

// The output channels that play when `wanted` is asked for: those of `wanted` the rig has (all
// the rig's when none), plus the loopback's output; bit c stands for channel c (channels from 64
// on are left out). 0, every channel of the stream, when the rig names no channels.
std::uint64_t playing_mask(std::span<const std::size_t> rig_channels,
                           std::span<const std::size_t> wanted,
                           std::optional<std::size_t> loopback_output);

// Opens and releases a rig on the thread "audio streams", so that a healthy engine is running by
// the time a measurement starts; returns at once. Failures are only logged.
void warm_up(std::optional<std::string> output, std::optional<std::string> input,
             std::optional<std::uint32_t> rate);
void warm_up(Host& host, std::optional<std::string> output, std::optional<std::string> input,
             std::optional<std::uint32_t> rate);

}  // namespace measure::audio
