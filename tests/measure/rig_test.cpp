// The program runner over a scripted rig and switch: the rate refusal, the take of an empty
// program, segment starts with and without routing changes, the switch's time-out, a stop
// during a sweep, and a rig failure; each failure fades and stops the rig.
#include "measure/rig.hpp"

#include <deque>

#include <gtest/gtest.h>

namespace {

using namespace measure;
using namespace measure::runner;
using program::ProgramBuilder;

// Plays one block of queued frames per wait; the microphone hears exactly what was played.
class ScriptedRig final : public AudioRig {
 public:
  explicit ScriptedRig(std::uint32_t rate, std::uint32_t in = 0) : out_(rate), in_(in ? in : rate) {}

  std::uint32_t out_rate() const override { return out_; }
  std::uint32_t in_rate() const override { return in_; }
  std::expected<void, MeasureError> start(StopFlag stop, float level) override {
    ++starts;
    stop_flag = std::move(stop);
    peak = level;
    return {};
  }
  std::size_t write(std::span<const float> s) override {
    const std::size_t n = std::min(s.size(), capacity - queue.size());
    queue.insert(queue.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n));
    return n;
  }
  std::uint64_t played() const override { return played_; }
  void read(std::vector<float>& into) override {
    into.insert(into.end(), heard.begin(), heard.end());
    heard.clear();
  }
  void read_loopback(std::vector<float>&) override {}
  void set_channels(std::span<const std::size_t> c) override { channels.emplace_back(c.begin(), c.end()); }
  std::expected<void, MeasureError> wait() override {
    ++waits;
    if (fail_at && waits >= *fail_at) return std::unexpected(MeasureError::Device{"unplugged"});
    if (on_wait) on_wait(*this);
    for (std::size_t i = 0; i < 256; ++i) {
      float v = 0;
      if (!queue.empty()) {
        v = queue.front();
        queue.pop_front();
        ++played_;
      } else {
        ++played_;  // silence plays on
      }
      heard.push_back(v);
    }
    if (stop_flag && stop_flag->load() && fade_left > 0) fade_left = fade_left > 256 ? fade_left - 256 : 0;
    return {};
  }
  void finish() override { ++finishes; }
  bool faded() const override { return fade_left == 0; }
  RigStats stop() override {
    ++stops;
    RigStats stats;
    stats.input_peak = 0.25;
    return stats;
  }

  std::uint32_t out_, in_;
  std::size_t capacity = 48000;
  std::deque<float> queue;
  std::vector<float> heard;
  std::uint64_t played_ = 0;
  StopFlag stop_flag;
  float peak = 0;
  int starts = 0, waits = 0, finishes = 0, stops = 0;
  std::uint64_t fade_left = 2400;
  std::optional<int> fail_at;
  std::function<void(ScriptedRig&)> on_wait;
  std::vector<std::vector<std::size_t>> channels;
};

class CountingSwitch final : public SwitchHook {
 public:
  void request(program::Routing r) override { requests.push_back(r); }
  bool confirmed() override { return confirm; }
  std::optional<std::vector<std::size_t>> channels(program::Routing r) override {
    return std::vector<std::size_t>{static_cast<std::size_t>(r)};
  }
  std::vector<program::Routing> requests;
  bool confirm = true;
};

StopFlag flag() { return std::make_shared<std::atomic<bool>>(false); }

TEST(Runner, RefusesAProgramAtAnotherRateWithoutStartingTheRig) {
  ScriptedRig rig(48000);
  NoSwitch none;
  auto program = ProgramBuilder(44100, -12, -20, false, 0).build();
  const auto take = run(rig, none, program, flag(), nullptr);
  ASSERT_FALSE(take);
  EXPECT_EQ(take.error(), MeasureError(MeasureError::Device{"program at 44100 Hz, output at 48000 Hz"}));
  EXPECT_EQ(rig.starts, 0);
}

TEST(Runner, AnEmptyProgramRecordsTwoTenthsOfASecond) {
  ScriptedRig rig(48000);
  NoSwitch none;
  program::Program empty{48000, -12, -20, {}, false};
  const auto take = run(rig, none, empty, flag(), nullptr);
  ASSERT_TRUE(take) << take.error().debug();
  EXPECT_TRUE(take->starts.empty());
  EXPECT_GE(take->mic.size(), 9600u);
  EXPECT_EQ(take->stats.input_peak, 0.25);
  EXPECT_EQ(rig.finishes, 1);
  EXPECT_EQ(rig.stops, 1);
  EXPECT_FLOAT_EQ(rig.peak, std::pow(10.0f, -12.0f / 20.0f));
}

TEST(Runner, SegmentsFollowEachOtherUnlessTheRoutingChanges) {
  ScriptedRig rig(48000);
  CountingSwitch sw;
  // Silence on 5, chirp + gap on 1, probe + gap on 1, then the closing reference on 5.
  auto program = ProgramBuilder(48000, -12, -20, false, 5).chirp(1, 0.5).probe(1, 0.5).build();
  std::vector<std::size_t> notified;
  const auto take = run(rig, sw, program, flag(), [&](std::size_t i) { notified.push_back(i); });
  ASSERT_TRUE(take) << take.error().debug();
  ASSERT_EQ(take->starts.size(), program.segments.size());
  EXPECT_EQ(sw.requests, (std::vector<program::Routing>{5, 1, 5}));
  EXPECT_EQ(rig.channels, (std::vector<std::vector<std::size_t>>{{5}, {1}, {5}}));
  EXPECT_EQ(notified.size(), program.segments.size());
  // Same routing: back to back. A change: at least the 0.2 s queued ahead of it as silence.
  for (std::size_t i = 2; i < 5; ++i) EXPECT_EQ(take->starts[i], take->starts[i - 1] + program.segments[i - 1].len);
  EXPECT_GE(take->starts[1], take->starts[0] + program.segments[0].len + 9600);
  // What was played is the program: the chirp's samples sit exactly at its start.
  const auto chirp = program.render(1);
  for (std::size_t k = 0; k < chirp.size(); k += 997) EXPECT_EQ(take->mic[take->starts[1] + k], chirp[k]);
  EXPECT_GE(take->mic.size(), take->starts.back() + program.segments.back().len + 9600);
}

TEST(Runner, FailuresFadeAndStopTheRig) {
  auto program = ProgramBuilder(48000, -12, -20, false, 0).sweep(1, {20, 20000, 2}, 0.5).build();
  {  // a switch that never confirms: after a second of played silence
    ScriptedRig rig(48000);
    CountingSwitch sw;
    sw.confirm = false;
    const auto stop = flag();
    const auto take = run(rig, sw, program, stop, nullptr);
    ASSERT_FALSE(take);
    EXPECT_EQ(take.error(), MeasureError(MeasureError::SwitchTimeout{0}));
    EXPECT_TRUE(stop->load());
    EXPECT_TRUE(rig.faded());
    EXPECT_EQ(rig.stops, 1);
    EXPECT_GT(rig.played_, 48000u);
    EXPECT_LT(rig.played_, 48000u + 2 * 9600u + 4000u);
  }
  {  // a stop from outside during the sweep
    ScriptedRig rig(48000);
    NoSwitch none;
    const auto stop = flag();
    rig.on_wait = [&](ScriptedRig& r) {
      if (r.played_ > 48000 + 24000) stop->store(true);
    };
    const auto take = run(rig, none, program, stop, nullptr);
    ASSERT_FALSE(take);
    EXPECT_EQ(take.error(), MeasureError(MeasureError::Stopped{}));
    EXPECT_TRUE(rig.faded());
    EXPECT_EQ(rig.stops, 1);
    EXPECT_EQ(rig.finishes, 0);
  }
  {  // the device fails: its error, and a fade that cannot be waited for is given up
    ScriptedRig rig(48000);
    NoSwitch none;
    rig.fail_at = 30;
    const auto take = run(rig, none, program, flag(), nullptr);
    ASSERT_FALSE(take);
    EXPECT_EQ(take.error(), MeasureError(MeasureError::Device{"unplugged"}));
    EXPECT_EQ(rig.stops, 1);
  }
}

}  // namespace
