// The simulated room and rig: the demonstration speaker and room, LR4 sections, per-target
// driver sets, baking filters into impulse responses, the switch's timing, routing of drivers,
// convolution latency, xruns, the fade after a stop and reproducibility from the seed.
#include "measure/sim_rig.hpp"

#include "measure/program.hpp"
#include "test_support/takes.hpp"

#include <cmath>
#include <complex>
#include <numbers>

#include <gtest/gtest.h>

namespace {

using namespace measure::sim;

double magnitude_db(const std::vector<Biquad>& chain, double rate, double freq) {
  const std::complex<double> z1 = std::polar(1.0, -2 * std::numbers::pi * freq / rate);
  std::complex<double> h = 1.0;
  for (const auto& b : chain) h *= (b.b0 + b.b1 * z1 + b.b2 * z1 * z1) / (1.0 + b.a1 * z1 + b.a2 * z1 * z1);
  return 20 * std::log10(std::abs(h));
}

TEST(SimConfig, TheDemonstrationSpeakerInTheRoom) {
  auto c = SimConfig::speaker(7);
  EXPECT_EQ(c.seed, 7u);
  EXPECT_EQ(c.switch_confirm_s, 0.03);
  EXPECT_DOUBLE_EQ(c.distance_s, 1.0 / 343.0);
  ASSERT_EQ(c.drivers.size(), 3u);
  EXPECT_EQ(c.drivers[0].delay_s, 0.002);
  EXPECT_EQ(c.drivers[1].delay_s, 0.00025);
  // The sub and the mid-woofer cross at 90 Hz, each 6 dB down there (the subsonic filter barely
  // touches 90 Hz); the tweeter takes over at 2200 Hz.
  EXPECT_NEAR(magnitude_db(c.drivers[0].filters, 48000, 90), -6.0, 0.3);
  EXPECT_NEAR(magnitude_db(c.drivers[1].filters, 48000, 90), -6.0, 0.1);
  EXPECT_NEAR(magnitude_db(c.drivers[2].filters, 48000, 2200), -6.0, 0.1);
  EXPECT_LT(magnitude_db(c.drivers[2].filters, 48000, 200), -60.0);

  c.in_a_room();
  EXPECT_EQ(c.drivers[0].filters.size(), 8u);
  EXPECT_EQ(c.drivers[1].filters.size(), 9u);
  EXPECT_EQ(c.drivers[2].filters.size(), 3u);
  EXPECT_EQ(c.drivers[0].delay_s, 0.0);
  EXPECT_EQ(c.drivers[1].delay_s, 0.0);
  // The 42 Hz mode adds its 7 dB on top of the sub's own response there.
  const auto plain = SimConfig::speaker(0);
  EXPECT_NEAR(magnitude_db(c.drivers[0].filters, 48000, 42) - magnitude_db(plain.drivers[0].filters, 48000, 42), 7.0, 0.5);
  // The treble shelf: −3 dB well above 5 kHz.
  EXPECT_NEAR(magnitude_db({c.drivers[2].filters.back()}, 48000, 15000), -3.0, 0.2);

  const auto probe = SimConfig::probe(1);
  ASSERT_EQ(probe.drivers[0].filters.size(), 1u);
  EXPECT_NEAR(magnitude_db(probe.drivers[0].filters, 48000, 1000), 0.0, 0.01);
}

TEST(SimConfig, Lr4SectionsUseTheCookbookSignAndMeetAtMinusSixDecibels) {
  const auto lo = lr4(false, 48000, 1000);
  const auto hi = lr4(true, 48000, 1000);
  ASSERT_EQ(lo.size(), 2u);
  EXPECT_EQ(lo[0].a1, lo[1].a1);
  EXPECT_LT(lo[0].a1, 0);  // −2 cos ω / a0: the denominator is 1 + a1·z⁻¹ + a2·z⁻²
  EXPECT_NEAR(magnitude_db(lo, 48000, 1000), -6.02, 0.01);
  EXPECT_NEAR(magnitude_db(hi, 48000, 1000), -6.02, 0.01);
  EXPECT_NEAR(magnitude_db(lo, 48000, 20), 0.0, 0.01);
  // A step through the running section settles at the DC gain of 1.
  auto s = lo[0];
  double y = 0;
  for (int i = 0; i < 20000; ++i) y = s.run(1.0);
  EXPECT_NEAR(y, 1.0, 1e-9);
}

TEST(SimConfig, ForTargetPicksOneSetOrCombinesAll) {
  auto ir = [](std::vector<double> v) { return std::make_shared<const std::vector<double>>(std::move(v)); };
  SimConfig c = SimConfig::speaker(0);
  c.for_target(0);  // without sets nothing changes
  EXPECT_EQ(c.drivers.size(), 3u);

  c.targets = {{Driver{{}, 2.0, 0.001, ir({1.0, 0.5})}},
               {Driver{{}, 0.5, 0.003, ir({0.0, 1.0, 1.0})}, Driver{{}, 1.0, 0.0, nullptr}}};
  auto one = c;
  one.for_target(1);
  ASSERT_EQ(one.drivers.size(), 2u);
  EXPECT_EQ(one.drivers[0].delay_s, 0.003);

  for (const auto pick : {std::optional<std::size_t>{}, std::optional<std::size_t>{5}}) {
    auto all = c;
    all.for_target(pick);
    ASSERT_EQ(all.drivers.size(), 2u);
    EXPECT_EQ(all.drivers[0].gain, 1.0);
    EXPECT_EQ(all.drivers[0].delay_s, 0.001);  // the first member's
    EXPECT_EQ(*all.drivers[0].ir, (std::vector<double>{2.0, 1.5, 0.5}));
    EXPECT_FALSE(all.drivers[1].ir);  // no member has one: a copy of the first
  }
}

TEST(SimConfig, ThroughBakesFiltersAndKeepsEveryPass) {
  Driver d{lr4(false, 48000, 100), 0.5, 0.0, nullptr};
  const FilterFn halve = [](std::span<const double> x, std::uint32_t rate) {
    EXPECT_EQ(rate, 48000u);
    std::vector<double> y(x.begin(), x.end());
    for (double& v : y) v *= 0.5;
    return y;
  };
  d.through(48000, halve, 6.0);
  EXPECT_TRUE(d.filters.empty());
  ASSERT_TRUE(d.ir);
  EXPECT_EQ(d.ir->size(), 1u + 32768u);
  EXPECT_NEAR(d.gain, 0.5 * std::pow(10.0, 0.3), 1e-12);
  double sum = 0;
  for (double v : *d.ir) sum += v;
  EXPECT_NEAR(sum, 0.5, 1e-6);  // the low-pass passes DC; the filter halved it
  d.through(48000, halve, 0.0);
  EXPECT_EQ(d.ir->size(), 1u + 2 * 32768u);
  sum = 0;
  for (double v : *d.ir) sum += v;
  EXPECT_NEAR(sum, 0.25, 1e-6);
}

TEST(Random, SplitMixIsReproducibleAndGaussianValuesLookNormal) {
  Random a(42);
  Random b(42);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(a.next(), b.next());
  EXPECT_EQ(Random(0).next(), 0xE220A8397B1DCDAFull);  // SplitMix64's first output from 0
  Random g(3);
  double sum = 0;
  double sq = 0;
  constexpr int N = 100000;
  for (int i = 0; i < N; ++i) {
    const double v = g.gaussian();
    sum += v;
    sq += v * v;
  }
  EXPECT_NEAR(sum / N, 0.0, 0.02);
  EXPECT_NEAR(sq / N, 1.0, 0.02);
}

// ---- the rig ----------------------------------------------------------------------------------------

SimConfig quiet(std::vector<Driver> drivers) {
  SimConfig c = SimConfig::speaker(1);
  c.drivers = std::move(drivers);
  c.noise_db = -300;
  c.latency_min_s = c.latency_max_s = 0.0;
  c.distance_s = 0.0;
  return c;
}

Driver plain(double delay_s = 0.0) { return Driver{{}, 1.0, delay_s, nullptr}; }

// Starts the rig, plays `signal` and returns the microphone after `blocks` blocks.
std::vector<float> play(SimRig& rig, const std::vector<float>& signal, int blocks,
                        std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false)) {
  EXPECT_TRUE(rig.start(stop, 1.0f));
  rig.write(signal);
  std::vector<float> mic;
  for (int i = 0; i < blocks; ++i) {
    (void)rig.wait();
    rig.read(mic);
  }
  return mic;
}

std::size_t first_nonzero(const std::vector<float>& x, float above = 1e-3f) {
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (std::abs(x[i]) > above) return i;
  }
  return x.size();
}

TEST(SimRig, NothingPlaysBeforeTheFirstSwitchAndBitsPickDrivers) {
  std::vector<float> click(2000, 0.0f);
  click[1000] = 0.5f;
  {
    SimRig rig(quiet({plain()}));
    const auto mic = play(rig, click, 20);
    EXPECT_EQ(first_nonzero(mic), mic.size());  // active is 0
  }
  // Routing 0b101: drivers 0 and 2 play (at 1 and 3 ms), driver 1 (2 ms) stays silent.
  SimRig rig(quiet({plain(0.001), plain(0.002), plain(0.003)}));
  auto sw = rig.make_switch();
  sw.request(0b101);
  const auto mic = play(rig, click, 40);
  ASSERT_GE(mic.size(), 1200u);
  EXPECT_NEAR(mic[1048], 0.5f, 1e-3);
  EXPECT_NEAR(mic[1096], 0.0f, 1e-3);
  EXPECT_NEAR(mic[1144], 0.5f, 1e-3);
}

TEST(SimRig, SwitchLatencyAndConfirmation) {
  SimRig rig(quiet({plain()}));
  auto sw = rig.make_switch();
  EXPECT_EQ(sw.latency(), 480u);
  EXPECT_EQ(sw.confirm_after(), 1440u);
  sw.request(1);
  const auto& shared = rig.switch_state();
  const auto state = [&] {
    std::lock_guard lock(shared->mutex);
    return shared->state;
  };
  (void)rig.wait();  // 256 frames
  EXPECT_EQ(state().active, 0u);
  (void)rig.wait();
  EXPECT_EQ(state().active, 1u);  // applied at frame 480
  for (int i = 0; i < 3; ++i) (void)rig.wait();
  EXPECT_FALSE(state().confirmed());  // 1280 < 1440
  (void)rig.wait();
  EXPECT_TRUE(state().confirmed());
  EXPECT_EQ(state().requests, (std::vector<std::uint32_t>{1}));

  auto never = quiet({plain()});
  never.switch_confirm_s.reset();
  SimRig silent(std::move(never));
  auto sw2 = silent.make_switch();
  sw2.request(1);
  for (int i = 0; i < 50; ++i) (void)silent.wait();
  std::lock_guard lock(silent.switch_state()->mutex);
  EXPECT_EQ(silent.switch_state()->state.active, 1u);
  EXPECT_FALSE(silent.switch_state()->state.confirmed());
  EXPECT_NEAR(SimRig(quiet({})).block_duration(), 0.005333, 1e-6);
}

TEST(SimRig, ConvolvingDriversAreDelayedByOneBlockAndAlignedWithTheOthers) {
  std::vector<float> click(6000, 0.0f);
  click[1000] = 0.5f;
  SimRig plain_rig(quiet({plain()}));
  plain_rig.make_switch().request(1);
  const auto a = play(plain_rig, click, 60);
  auto ir = std::make_shared<const std::vector<double>>(std::vector<double>{0.0, 0.0, 1.0});
  SimRig conv_rig(quiet({Driver{{}, 1.0, 0.0, ir}, plain()}));
  conv_rig.make_switch().request(0b11);
  const auto b = play(conv_rig, click, 60);
  const auto at_a = first_nonzero(a);
  EXPECT_EQ(at_a, 1000u);
  // The plain driver follows 4096 frames later too; the convolved one two more samples on.
  EXPECT_EQ(first_nonzero(b), at_a + 4096);
  EXPECT_NEAR(b[at_a + 4096], 0.5f, 1e-3);
  EXPECT_NEAR(b[at_a + 4098], 0.5f, 1e-3);
}

TEST(SimRig, ALongTakeHearsItsLastClicksAsItsFirst) {
  // Clicks every second over eight seconds: the room and the loopback are read long after the
  // rig has let go of what the microphone left behind.
  constexpr std::size_t SECOND = 48000;
  std::vector<float> clicks(8 * SECOND, 0.0f);
  for (std::size_t at = 1000; at < clicks.size(); at += SECOND) clicks[at] = 0.5f;
  auto config = quiet({plain(0.001)});
  config.loopback = true;
  SimRig rig(std::move(config));
  rig.make_switch().request(1);
  ASSERT_TRUE(rig.start(std::make_shared<std::atomic<bool>>(false), 1.0f));
  std::vector<float> mic;
  std::vector<float> loop;
  std::size_t written = 0;
  while (mic.size() < clicks.size() + SECOND / 10) {
    written += rig.write(std::span(clicks).subspan(written));
    (void)rig.wait();
    rig.read(mic);
    rig.read_loopback(loop);
  }
  // The switch takes 480 frames to apply, before the first click.
  for (std::size_t at = 1000; at < clicks.size(); at += SECOND) {
    EXPECT_NEAR(mic[at + 48], 0.5f, 1e-6) << at;
    EXPECT_NEAR(mic[at + 47], 0.0f, 1e-6) << at;
    EXPECT_NEAR(loop[at], 0.5f, 1e-6) << at;
  }
  EXPECT_EQ(first_nonzero(mic, 1e-6f), 1048u);
}

TEST(SimRig, CountsTheConfiguredXrunAndTheClippedInput) {
  auto c = quiet({plain()});
  c.xrun_at = 0.5;
  SimRig rig(std::move(c));
  rig.make_switch().request(1);
  std::vector<float> loud(120 * 256, 0.95f);
  (void)play(rig, loud, 120);
  const auto stats = rig.stop();
  EXPECT_EQ(stats.xruns, 1u);
  EXPECT_EQ(stats.last_xrun_frame, 24000u);
  EXPECT_GT(stats.clipped, 20000u);
  EXPECT_NEAR(stats.input_peak, 0.95, 1e-3);
  EXPECT_EQ(stats.underruns, 0u);
}

TEST(SimRig, AStopFadesTheOutputToSilenceWithinFiftyMilliseconds) {
  SimRig rig(quiet({plain()}));
  auto stop = std::make_shared<std::atomic<bool>>(false);
  EXPECT_TRUE(rig.faded());  // nothing to fade before a start
  std::vector<float> tone(40000, 0.5f);
  (void)play(rig, tone, 4, stop);
  EXPECT_FALSE(rig.faded());
  stop->store(true);
  const auto before = rig.played_log().size();
  for (int i = 0; i < 10; ++i) (void)rig.wait();
  EXPECT_TRUE(rig.faded());
  const auto& log = rig.played_log();
  EXPECT_GT(log[before], 0.49f);
  EXPECT_EQ(log[before + 2400], 0.0f);
  EXPECT_EQ(log.back(), 0.0f);
}

TEST(SimRig, TheSameSeedGivesTheSameRecording) {
  const auto record = [](std::uint64_t seed) {
    auto c = SimConfig::speaker(seed);
    c.in_a_room();
    SimRig rig(std::move(c));
    rig.make_switch().request(7);
    std::vector<float> noise(20000);
    Random r(9);
    for (auto& v : noise) v = static_cast<float>(0.1 * r.gaussian());
    return play(rig, noise, 100);
  };
  EXPECT_EQ(record(5), record(5));
  EXPECT_NE(record(5), record(6));
}

// The runner over the simulated rig, stopped from outside during a sweep: it ends within a tenth
// of a second of simulated time after the flag, once the output has faded.
TEST(SimRig, AStopDuringARunEndsItPromptlyAfterTheFade) {
  struct Stopping final : measure::runner::AudioRig {
    SimRig& rig;
    measure::runner::StopFlag flag;
    std::uint64_t at;
    std::optional<std::uint64_t> raised_at;
    Stopping(SimRig& r, measure::runner::StopFlag f, std::uint64_t a) : rig(r), flag(std::move(f)), at(a) {}
    std::uint32_t out_rate() const override { return rig.out_rate(); }
    std::uint32_t in_rate() const override { return rig.in_rate(); }
    std::expected<void, measure::MeasureError> start(measure::runner::StopFlag s, float p) override { return rig.start(s, p); }
    std::size_t write(std::span<const float> x) override { return rig.write(x); }
    std::uint64_t played() const override { return rig.played(); }
    void read(std::vector<float>& into) override { rig.read(into); }
    void read_loopback(std::vector<float>& into) override { rig.read_loopback(into); }
    void set_channels(std::span<const std::size_t> c) override { rig.set_channels(c); }
    std::expected<void, measure::MeasureError> wait() override {
      if (!raised_at && rig.played_log().size() >= at) {
        flag->store(true);
        raised_at = rig.played_log().size();
      }
      return rig.wait();
    }
    void finish() override { rig.finish(); }
    bool faded() const override { return rig.faded(); }
    measure::runner::RigStats stop() override { return rig.stop(); }
  };
  SimRig sim(quiet({plain()}));
  test_support::SimSwitchHook hook(sim.make_switch());
  const auto program = measure::program::ProgramBuilder(48000, -12, -20, false, 1).sweep(1, {20, 20000, 5}, 1).build();
  auto flag = std::make_shared<std::atomic<bool>>(false);
  Stopping rig(sim, flag, 3 * 48000);
  const auto take = measure::runner::run(rig, hook, program, flag, nullptr);
  ASSERT_FALSE(take);
  EXPECT_EQ(take.error(), measure::MeasureError(measure::MeasureError::Stopped{}));
  ASSERT_TRUE(rig.raised_at);
  EXPECT_TRUE(sim.faded());
  EXPECT_LE(sim.played_log().size() - *rig.raised_at, 4800u);
  EXPECT_EQ(sim.played_log().back(), 0.0f);
}

}  // namespace
