// One measurement run, on the measurement thread "mesure": writes and checks the temporary
// probe programs, then for each target opens a rig, checks the level, plays the measurement
// program while the amplifiers' mutes follow each segment, analyses the take and posts it.
// Everything the user interface learns arrives as events, the last one exactly once `Finished`.
// The workflow builds the plan, starts the thread and may stop the run through the `Stop`.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "ampwire/iir.hpp"
#include "base/channel.hpp"
#include "base/clock.hpp"
#include "link/link.hpp"
#include "measure/cal.hpp"
#include "measure/error.hpp"
#include "measure/mute_switch.hpp"
#include "measure/program.hpp"
#include "measure/recorded.hpp"
#include "measure/rig.hpp"
#include "measure/runner.hpp"
#include "measure/sim.hpp"
#include "measure/sim_rig.hpp"
#include "measure/stop.hpp"

namespace measure::session {

// Where the timing reference of every program comes from.
struct ReferenceSource {
  struct Unit {  // played acoustically by one amplifier unit
    std::size_t unit = 0;
  };
  struct Loopback {  // an electrical loopback the system rig plays and records
    std::size_t output = 0;
    std::size_t input = 0;
  };
  struct SelfTimed {};  // none: programs time themselves from their sweep
  std::variant<Unit, Loopback, SelfTimed> value = SelfTimed{};
};

// Something to measure: a speaker, a subwoofer or a way of a speaker.
struct Target {
  std::optional<std::size_t> takes_sub_of;  // an earlier target whose sub response is taken over
  std::vector<std::size_t> outputs;          // audio outputs carrying the target's signals
  std::vector<std::pair<std::size_t, std::uint8_t>> sub_pairs;      // (unit, channel set), way code 1
  std::vector<std::pair<std::size_t, std::uint8_t>> speaker_pairs;  // (unit, channel set), way code 6
  bool alignment = false;  // no level check, −18 dB, and both ways in one sweep

  // The routing of kind 0 (the sub way), 1 (the speaker way) or 2 (both). Pairs of one unit
  // merge. A unit that the chosen form cannot hold (from 256 in the single-unit form, from 9 in
  // the set form) is a caller's bug and stops the program.
  Routing routing(std::uint8_t kind) const;
};

// A temporary measurement program written into one unit before measuring.
struct Probe {
  std::shared_ptr<const ampwire::iir::IirPreset> iir_first;   // uploaded first, activated
  std::shared_ptr<const ampwire::iir::IirPreset> iir_second;  // uploaded second unless `fir_off`
  std::vector<std::uint8_t> sub_only_firs;  // the sub's channels (from 1) whose FIR must be off
  std::vector<std::uint8_t> kept_firs;      // the other channels, whose FIR stays on
  std::size_t unit = 0;
  bool fir_off = false;
  std::uint8_t preset = 1;  // 1 to 3
};

struct ProbeCheck {
  std::size_t unit = 0;
  bool sub_fir_off = false;
  std::optional<double> sub_gain_db;
  std::uint8_t fir_flags = 0;
  friend bool operator==(const ProbeCheck&, const ProbeCheck&) = default;
  // "ProbeCheck { unit: 0, sub_fir_off: true, sub_gain_db: Some(0.0), fir_flags: 2 }".
  std::string debug() const;
};

// The sweeps a measurement plays and the silence after each, unless its plan says otherwise.
inline constexpr double SWEEP_SECONDS = 5.0;
inline constexpr double SWEEP_GAP_S = 1.5;

struct Plan {
  ReferenceSource reference;
  std::optional<cal::MicCal> cal;
  std::vector<std::string> units;  // the amplifier units by their link (USB) path
  std::vector<Target> targets;
  std::vector<Probe> probes;
  std::vector<std::uint8_t> reference_channels;  // per unit, for a unit reference; 0 or 6: outputs 2 and 3
  std::vector<std::size_t> reference_outputs;    // audio outputs of reference segments
  std::vector<bool> unswitched;                  // per unit: mutes not switched through the link
  std::optional<std::vector<std::uint8_t>> ways;  // 0, 1, 2 per target; none: chirp and probe pairs
  double sweep_seconds = SWEEP_SECONDS;
  double sweep_gap = SWEEP_GAP_S;

  // The routing of reference segments.
  Routing reference_routing() const;
};

struct Audio {
  struct Simulated {
    sim::SimConfig config;  // its `loopback` follows the plan: on when a loopback times it
    bool paced = false;  // real time, as the demonstration plays it
  };
  struct Devices {
    std::optional<std::string> output;
    std::optional<std::string> input;
    std::optional<std::uint32_t> rate;
  };
  std::variant<Simulated, Devices> value;
};

// The simulated rig run in real time while `paced` or while a simulated switch is in flight,
// and as fast as it goes otherwise. A lag of more than a second restarts the pacing. Real time
// is `clock`'s, so that tests can pace the rig in virtual time.
class Paced final : public runner::AudioRig {
 public:
  Paced(sim::SimRig rig, std::shared_ptr<std::atomic<bool>> switching, bool paced,
        std::shared_ptr<base::Clock> clock = std::make_shared<base::SystemClock>())
      : rig_(std::move(rig)), switching_(std::move(switching)), paced_(paced), clock_(std::move(clock)) {}

  std::uint32_t out_rate() const override { return rig_.out_rate(); }
  std::uint32_t in_rate() const override { return rig_.in_rate(); }
  std::expected<void, MeasureError> start(runner::StopFlag stop, float peak) override {
    return rig_.start(std::move(stop), peak);
  }
  std::size_t write(std::span<const float> samples) override { return rig_.write(samples); }
  std::uint64_t played() const override { return rig_.played(); }
  void read(std::vector<float>& into) override { rig_.read(into); }
  void read_loopback(std::vector<float>& into) override { rig_.read_loopback(into); }
  void set_channels(std::span<const std::size_t> channels) override { rig_.set_channels(channels); }
  std::expected<void, MeasureError> wait() override;
  void finish() override { rig_.finish(); }
  bool faded() const override { return rig_.faded(); }
  runner::RigStats stop() override { return rig_.stop(); }

  const sim::SimRig& rig() const { return rig_; }

 private:
  sim::SimRig rig_;
  std::optional<base::Clock::TimePoint> start_;
  std::uint32_t blocks_ = 0;
  std::shared_ptr<std::atomic<bool>> switching_;
  bool paced_;
  std::shared_ptr<base::Clock> clock_;
};

struct RefusedCheck {
  runner::Take take;
  Level level;
  program::Program program;
  std::size_t target = 0;
  std::uint8_t attempt = 1;
};

struct Event {
  struct ProbesChecked {
    std::vector<ProbeCheck> checks;
  };
  struct Progress {
    std::size_t target = 0;
    float fraction = 0;
    std::uint8_t stage = 0;  // 0 probes, 1 level check, 2 measurement
  };
  struct LevelChecked {
    std::size_t target = 0;
    double peak_db = 0;
    double pnr_db = 0;
  };
  struct LevelRefused {
    RefusedCheck check;
  };
  struct Recorded {
    session::Recorded recording;
  };
  struct Finished {
    std::expected<std::vector<Switch>, SessionError> outcome;
  };
  std::variant<ProbesChecked, Progress, LevelChecked, LevelRefused, Recorded, Finished> value;
};

// The whole run on the calling thread; everything leaves as events, `Finished` last and once.
// The program that measures the plan's target `t` at `rate` (its level check apart), as a run
// plays it, with probes at `probe_db`.
program::Program measurement_program(const Plan& plan, std::size_t t, std::uint32_t rate, double probe_db);

void run(Plan plan, Audio audio, amplink::LinkHandle link, Stop stop, base::Sender<Event> events);

// Starts `run` on its own thread, named "mesure"; the thread is joined when the handle is
// dropped.
std::jthread spawn(Plan plan, Audio audio, amplink::LinkHandle link, Stop stop, base::Sender<Event> events);

}  // namespace measure::session
