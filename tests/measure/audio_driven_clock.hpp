// Virtual time for tests of the system rig and the command-line test on the fake audio facility:
// sleeping on it runs the fake's newest streams as real devices would.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "base/clock.hpp"
#include "platform/audio_fake.hpp"

namespace measure::audio::testing {

// Virtual time that drives the fake's newest streams as real devices would run: every buffer
// period that passes, the output stream plays one buffer and the input stream records one, each
// input channel carrying the output channel wired to it (the microphone hears output 1).
class DrivenClock final : public base::Clock {
 public:
  explicit DrivenClock(platform::audio::FakeHost& host) : host_(host) {}

  TimePoint now() const override { return time_.now(); }
  void sleep_for(Duration d) override {
    if (d <= Duration::zero()) return;
    time_.advance(d);
    due_ += d;
    for (;;) {
      auto out = host_.last(platform::audio::Direction::Output);
      auto in = host_.last(platform::audio::Direction::Input);
      if (!out || !in || out->released()) return;
      const auto period = std::chrono::duration_cast<Duration>(
          std::chrono::duration<double>(1024.0 / out->config().rate));
      if (due_ < period) return;
      due_ -= period;
      tick(*out, *in);
    }
  }

  bool output_runs = true;
  bool input_runs = true;
  std::vector<std::optional<std::size_t>> wires{0};  // per input channel, its output channel
  // (buffers from now, value): a sample added to the start of that input buffer's microphone.
  std::optional<std::pair<int, float>> spike;
  std::vector<float> played;                         // output channel 0, as played
  std::vector<double> last_frame;                    // every channel of the last frame played

 private:
  void tick(platform::audio::FakeStream& out, platform::audio::FakeStream& in) {
    std::vector<double> frames(1024 * out.config().channels, 0.0);
    if (output_runs) {
      frames = out.pull(1024);
      for (std::size_t f = 0; f < 1024; ++f)
        played.push_back(static_cast<float>(frames[f * out.config().channels]));
      last_frame.assign(frames.end() - out.config().channels, frames.end());
    }
    if (!input_runs) return;
    const std::uint16_t channels = in.config().channels;
    std::vector<double> recorded(1024 * channels, 0.0);
    for (std::size_t f = 0; f < 1024; ++f)
      for (std::uint16_t c = 0; c < channels; ++c)
        if (c < wires.size() && wires[c] && *wires[c] < out.config().channels)
          recorded[f * channels + c] = frames[f * out.config().channels + *wires[c]];
    if (spike && spike->first-- == 0) {
      recorded[0] += spike->second;
      spike.reset();
    }
    in.deliver(recorded);
  }

  platform::audio::FakeHost& host_;
  base::VirtualClock time_;
  Duration due_{};
};

}  // namespace measure::audio::testing
