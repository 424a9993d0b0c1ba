// The simulated audio rig and its output switch: the program's samples run through each driver
// of a `SimConfig`, land in a room buffer at the driver's distance, and are read back as the
// microphone at the input rate with drift, a random start latency and noise. Routing bit i lets
// driver i play. The measurement session makes one rig per take (paced in real time when asked)
// and the switch that shares its state; tests drive it directly.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "measure/rig.hpp"
#include "measure/sim.hpp"
#include "response/response.hpp"

namespace measure::sim {

// A driver whose impulse response is convolved by FFT in blocks of 4096 frames.
struct Convolving {
  static constexpr std::size_t BLOCK = 4096;
  std::vector<response::C64> spectrum;
  std::size_t fft_len = 0;
  std::size_t ir_len = 0;
  std::vector<double> block;
  std::uint64_t block_start = 0;
  // Kept from one block to the next: a fresh transform buffer per block costs more than the
  // transform itself.
  std::vector<response::C64> bins;
};

// What the rig and its switch share, behind `SharedSwitch::mutex`.
struct SwitchState {
  bool pending = false;
  program::Routing pending_routing = 0;
  std::uint64_t apply_at = 0;
  bool confirm = false;
  std::uint64_t confirm_at = 0;
  std::vector<program::Routing> requests;  // every routing ever requested, in order
  std::uint64_t now = 0;                   // frames processed by the rig
  program::Routing active = 0;             // nothing plays before the first switch

  // The last request counts as confirmed.
  bool confirmed() const { return confirm && now >= confirm_at; }
};

struct SharedSwitch {
  std::mutex mutex;
  SwitchState state;
};

class SimSwitch {
 public:
  SimSwitch(std::shared_ptr<SharedSwitch> shared, std::optional<std::uint64_t> confirm_after, std::uint64_t latency)
      : shared_(std::move(shared)), confirm_after_(confirm_after), latency_(latency) {}

  // Takes effect `latency` frames from now; confirmed after max(confirm_after, latency) frames,
  // never when there is no `confirm_after`.
  void request(program::Routing routing);
  const std::shared_ptr<SharedSwitch>& shared() const { return shared_; }
  std::uint64_t latency() const { return latency_; }
  std::optional<std::uint64_t> confirm_after() const { return confirm_after_; }

 private:
  std::shared_ptr<SharedSwitch> shared_;
  std::optional<std::uint64_t> confirm_after_;
  std::uint64_t latency_;
};

class SimRig final : public runner::AudioRig {
 public:
  static constexpr std::size_t BLOCK = 256;

  explicit SimRig(SimConfig config);

  // The switch over this rig's state: 10 ms latency, confirmation after `switch_confirm_s`.
  SimSwitch make_switch() const;
  const std::shared_ptr<SharedSwitch>& switch_state() const { return switch_; }
  // One block of 256 output frames.
  double block_duration() const;

  // A deaf rig's microphone hears the noise alone (the loopback is unchanged).
  bool deaf = false;

  std::uint32_t out_rate() const override { return config_.out_rate; }
  std::uint32_t in_rate() const override { return config_.in_rate; }
  std::expected<void, MeasureError> start(runner::StopFlag stop, float peak) override;
  std::size_t write(std::span<const float> samples) override;
  std::uint64_t played() const override { return played_; }
  void read(std::vector<float>& into) override;
  void read_loopback(std::vector<float>& into) override;
  void set_channels(std::span<const std::size_t> channels) override;
  // Simulates one block and delivers the input it makes available; never fails.
  std::expected<void, MeasureError> wait() override;
  void finish() override { finished_ = true; }
  bool faded() const override { return !stop_ || fade_left_ == 0; }
  runner::RigStats stop() override { return stats_; }

  // Everything played, as the output stage saw it.
  const std::vector<float>& played_log() const { return log32_; }

 private:
  void output_block();
  void input_available();
  void add_to_room(std::uint64_t at, double value);
  void forget_before(double frame);
  void convolve(std::size_t driver);

  SimConfig config_;
  std::vector<std::uint64_t> offsets_;
  std::vector<std::optional<Convolving>> convolving_;
  std::optional<std::pair<std::uint64_t, double>> reflection_;  // (frames, gain)
  std::deque<float> queue_;
  // The room and, with a loopback, the output stage's samples, from frame `kept_from_` on: the
  // microphone reads them a few dozen frames behind where it is, never further back, so a long
  // take does not hold its whole length twice over.
  std::vector<double> room_;
  std::vector<double> output_;
  std::vector<float> log32_;
  std::uint64_t kept_from_ = 0;
  std::vector<float> mic_;
  std::vector<float> loop_;
  runner::RigStats stats_;
  std::shared_ptr<SharedSwitch> switch_;
  runner::StopFlag stop_;
  float peak_ = 0;
  std::uint64_t fade_len_ = 1;
  std::uint64_t fade_left_ = 0;
  std::uint64_t played_ = 0;
  std::uint64_t now_ = 0;
  std::uint64_t next_mic_ = 0;
  double latency_ = 0;
  Random random_;
  bool started_ = false;
  bool finished_ = false;
};

}  // namespace measure::sim
