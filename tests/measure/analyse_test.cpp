// Take analysis over takes the simulated room records: timing by references (through the
// microphone and through a loopback) and by the sweep itself, drift found and corrected, every
// refusal, the silence check, and the chirp–probe offset.
#include "measure/analyse.hpp"

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "measure/signals.hpp"
#include "measure/sim_rig.hpp"
#include "test_support/takes.hpp"

namespace {

using namespace measure;
using namespace measure::analysis;
using program::ProgramBuilder;

// A plain driver (no filters) 2 ms from the microphone, quiet noise; the routing 1 plays it.
sim::SimConfig plain_room(std::uint64_t seed = 1) {
  // The speaker preset supplies the remaining settings, while its drivers are replaced by a single
  // one with gain 0.5. At 48000 Hz the distance of 0.002 s is 96 samples, the figure the loopback
  // check relies on.
  auto c = sim::SimConfig::speaker(seed);
  c.drivers = {sim::Driver{{}, 0.5, 0.0, nullptr}};
  c.distance_s = 0.002;
  c.noise_db = -90;
  return c;
}

runner::Take record(sim::SimConfig config, const program::Program& program) {
  // The configuration is taken by value, so callers can change theirs and record again. The hook
  // must be made from this same rig for the program's routing to act on it.
  sim::SimRig rig(std::move(config));
  test_support::SimSwitchHook hook(rig.make_switch());
  auto take = runner::run(rig, hook, program, std::make_shared<std::atomic<bool>>(false), nullptr);
  EXPECT_TRUE(take) << take.error().debug();
  // A failed run is reported but does not stop the test; the caller goes on with an empty take.
  return take ? *take : runner::Take{};
}

// `build` closes a referenced program with a second reference, hence the two detections expected
// from one `reference()` call. With `self_timed` set there is no reference segment at all. The
// last sweep argument is the gap: 1.5 s, or 72000 samples.
program::Program sweep_program(bool self_timed, double seconds = 1.0) {
  return ProgramBuilder(48000, -12, -20, self_timed, 1).reference().sweep(1, {20, 20000, seconds}, 1.5).build();
}

// The comparison is strict, so the earliest of equal peaks wins. An empty vector gives 0 without
// being read.
std::size_t peak_of(const std::vector<double>& x) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (std::abs(x[i]) > std::abs(x[at])) at = i;
  }
  return at;
}

TEST(Analyse, ReferencesTimeTheTakeAndTheResponsePeaksAtTheDriversDistance) {
  const auto program = sweep_program(false);
  for (const bool loopback : {false, true}) {
    auto config = plain_room();
    config.loopback = loopback;
    const auto take = record(config, program);
    const auto a = analyse(program, take);
    ASSERT_TRUE(a) << a.error().debug();
    EXPECT_EQ(a->rate, 48000u);
    EXPECT_NEAR(a->drift_ppm, 0.0, 5.0);
    EXPECT_LT(a->residual_us, 2.0);
    ASSERT_EQ(a->detections.size(), 2u);
    EXPECT_TRUE(a->detections[0].signal.is(program::Signal::Kind::Reference));
    EXPECT_EQ(a->detections[1].emission, take.starts[a->detections[1].segment]);
    EXPECT_TRUE(a->warnings.empty());
    ASSERT_EQ(a->irs.size(), 1u);
    const auto& ir = a->irs[0];
    // Time zero lies 4800 samples (100 ms) into the response, which leaves room for what comes
    // before the peak.
    EXPECT_EQ(ir.t0, 4800u);
    EXPECT_EQ(ir.segment, 3u);
    EXPECT_EQ(ir.samples.size(), 4800u + 72000u);  // the gap after the sweep
    if (loopback) {
      // An electrical reference: time zero is the emission, the driver arrives 2 ms later at 0.5.
      EXPECT_EQ(peak_of(ir.samples), 4800u + 96u);
      EXPECT_NEAR(ir.samples[4896], 0.5, 0.1);  // band-limited, and the arrival falls between samples
    } else {
      // An acoustic reference on the same driver: its distance is part of the latency.
      EXPECT_EQ(peak_of(ir.samples), 4800u);
    }
  }
}

TEST(Analyse, DriftIsMeasuredCorrectedAndRefusedBeyondFourHundredPpm) {
  // Drift is read from the spacing of references, so one stands on either side of the sweep.
  auto program = ProgramBuilder(48000, -12, -20, false, 1).reference().sweep(1, {20, 20000, 3}, 1).reference().build();
  auto config = plain_room();
  config.drift_ppm = 300;
  const auto take = record(config, program);
  const auto a = analyse(program, take);
  ASSERT_TRUE(a) << a.error().debug();
  EXPECT_NEAR(a->drift_ppm, 300, 10);
  ASSERT_EQ(a->warnings.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<Warning::Drift>(a->warnings[0].value));
  const double s = 1 + a->drift_ppm * 1e-6;
  // The corrected recording is shorter by the drift factor: at 300 ppm, 480000 samples become
  // floor(480000 / 1.0003) = 479856.
  EXPECT_EQ(a->samples.size(), static_cast<std::size_t>(std::floor(take.mic.size() / s)));
  EXPECT_LT(a->residual_us, 10);

  config.drift_ppm = 500;
  const auto refused = analyse(program, record(config, program));
  ASSERT_FALSE(refused);
  ASSERT_TRUE(refused.error().as<MeasureError::Drift>());
  EXPECT_NEAR(refused.error().as<MeasureError::Drift>()->ppm, 500, 10);
}

TEST(Analyse, SelfTimedTakesAreTimedByTheirSweep) {
  const auto program = sweep_program(true);
  const auto take = record(plain_room(), program);
  const auto a = analyse(program, take);
  ASSERT_TRUE(a) << a.error().debug();
  EXPECT_TRUE(a->detections.empty());
  EXPECT_EQ(a->drift_ppm, 0.0);
  EXPECT_EQ(a->residual_us, 0.0);
  // The timing is worked out again by hand, and the analysis must arrive at exactly the same
  // offset.
  const auto timing = self_timing(program, take.starts, to_rate(take.mic, 48000, 48000));
  ASSERT_TRUE(timing);
  EXPECT_EQ(a->latency, timing->offset);
  EXPECT_GT(timing->pnr_db, 60);
  // The sweep's own arrival is time zero, so the driver's 2 ms go into the latency and the peak is
  // not shifted.
  EXPECT_EQ(peak_of(a->irs.at(0).samples), 4800u);
  EXPECT_GT(sweep_pnr(program, take), 60);
  EXPECT_EQ(reference_pnr(program, take), 0.0);  // no reference segment
}

TEST(Analyse, RefusesTakesThatCannotBeTrusted) {
  const auto program = sweep_program(false);
  const auto good = record(plain_room(), program);
  // The untouched take has to pass first; only then does a refusal below come from what the case
  // spoiled.
  const auto timed = analyse(program, good);
  ASSERT_TRUE(timed);
  const auto first_arrival = static_cast<std::uint64_t>(timed->detections[0].arrival);
  struct Case {
    const char* name;
    std::function<void(runner::Take&, program::Program&)> spoil;
    MeasureError expected;
  };
  // The peak case is refused on level alone: its clipped count stays 0, hence `Clipped{0}`. An
  // xrun whose frame is not known is refused like one close to the arrival.
  const Case cases[] = {
      {"underruns", [](auto& t, auto&) { t.stats.underruns = 2; }, MeasureError::Dropout{2, 0, 0}},
      {"clipped count", [](auto& t, auto&) { t.stats.clipped = 3; }, MeasureError::Clipped{3}},
      {"peak at −1 dBFS", [](auto& t, auto&) { t.stats.input_peak = 0.891f; }, MeasureError::Clipped{0}},
      {"one reference", [](auto&, auto& p) { p.segments.back().signal = program::Signal::silence(); p.segments[p.segments.size() - 2].signal = program::Signal::silence(); },
       MeasureError::NoReference{}},
      {"xrun 50 ms before the first arrival",
       [&](auto& t, auto&) {
         t.stats.xruns = 1;
         // 2400 frames are 50 ms at 48000 Hz, too close to the arrival. The tolerated xrun further
         // down lies 7200 frames, or 150 ms, ahead of it.
         t.stats.last_xrun_frame = first_arrival - 2400;
       },
       MeasureError::Dropout{0, 0, 1}},
      {"an xrun at an unknown frame", [](auto& t, auto&) { t.stats.xruns = 1; }, MeasureError::Dropout{0, 0, 1}},
      {"silence inside the sweep",
       [](auto& t, auto&) {
         // 10000 zeroed frames last about 208 ms, well over the 100 ms demanded of `silent_ms`
         // below.
         for (std::size_t i = t.starts[3] + 20000; i < t.starts[3] + 30000; ++i) t.mic[i] = 0;
       },
       MeasureError::Processed{0}},
  };
  for (const auto& c : cases) {
    // Each case spoils its own copies, so faults do not add up.
    auto take = good;
    auto p = program;
    c.spoil(take, p);
    const auto a = analyse(p, take);
    ASSERT_FALSE(a) << c.name;
    // For this kind the table's 0 is a placeholder: only the kind and a minimum length are
    // checked.
    if (c.expected.as<MeasureError::Processed>()) {
      ASSERT_TRUE(a.error().as<MeasureError::Processed>()) << a.error().debug();
      EXPECT_GE(a.error().as<MeasureError::Processed>()->silent_ms, 100.0);
    } else {
      EXPECT_EQ(a.error(), c.expected) << c.name << ": " << a.error().debug();
    }
  }
  // An xrun well before the first arrival is tolerated.
  auto early = good;
  early.stats.xruns = 1;
  early.stats.last_xrun_frame = first_arrival - 7200;
  EXPECT_TRUE(analyse(program, early));

  // A deaf microphone: the first reference is not found (a Dropout instead when xruns came).
  auto deaf = plain_room();
  deaf.drivers[0].gain = 0;
  auto silent = record(deaf, program);
  const auto a = analyse(program, silent);
  ASSERT_FALSE(a);
  ASSERT_TRUE(a.error().as<MeasureError::Chirp>()) << a.error().debug();
  EXPECT_EQ(a.error().as<MeasureError::Chirp>()->segment, 1u);
  EXPECT_LT(a.error().as<MeasureError::Chirp>()->pnr_db, 30);
  // The same deaf take, now with an xrun. There is no first arrival to measure it against, so even
  // one at frame 0 turns the Chirp refusal into a Dropout.
  silent.stats.xruns = 1;
  silent.stats.last_xrun_frame = 0;
  EXPECT_EQ(analyse(program, silent).error(), MeasureError(MeasureError::Dropout{0, 0, 1}));
}

TEST(Analyse, ChirpsAndProbesAreFoundAndPairedIntoASiteOffset) {
  auto program = ProgramBuilder(48000, -12, -20, false, 1).reference().chirp(1, 0.5).probe(1, 0.5).build();
  const auto a = analyse(program, record(plain_room(), program));
  ASSERT_TRUE(a) << a.error().debug();
  // Two references, the chirp and the probe.
  ASSERT_EQ(a->detections.size(), 4u);
  for (std::size_t i = 1; i < a->detections.size(); ++i) EXPECT_LT(a->detections[i - 1].segment, a->detections[i].segment);
  const auto offset = site_offset(*a);
  ASSERT_TRUE(offset);
  ASSERT_EQ(offset->diffs.size(), 1u);
  // 20 µs is just under one sample at 48000 Hz.
  EXPECT_NEAR(offset->mean_diff, 0.0, 20e-6);  // one driver plays both
  EXPECT_GT(offset->min_pnr_db, 30);

  // Chirp, Chirp, Probe: the second chirp pairs with the probe; a lone probe is ignored.
  Analysis hand;
  hand.rate = 1000;
  // Only the segment, signal and arrival vary; arrivals are in samples, so at rate 1000 one sample
  // is 1 ms.
  const auto at = [](std::size_t seg, program::Signal s, double arrival) { return Detection{seg, s, 0, arrival, 40, 0}; };
  hand.detections = {at(0, program::Signal::probe(), 9), at(1, program::Signal::chirp(), 1),
                     at(2, program::Signal::chirp(), 2), at(3, program::Signal::probe(), 5)};
  const auto pairs = site_offset(hand);
  ASSERT_TRUE(pairs);
  // The probe at 9 has no chirp before it and drops out. The chirp at 2 replaces the one at 1, and
  // (5 − 2) / 1000 gives 0.003 s.
  EXPECT_EQ(pairs->diffs, (std::vector<double>{0.003}));
  // Without the last probe no pair is left, as the first probe is not matched with a later chirp.
  hand.detections.pop_back();
  EXPECT_FALSE(site_offset(hand));
}

TEST(Analyse, ASweepsResponseIsScaledByTheLevelItWasPlayedAtWhateverWasKept) {
  // A recording that is the sweep itself: its response is the same band-limited impulse at time
  // zero, whether the sweep was made for this take or kept from one at another level.
  const signals::SweepSpec spec{20, 20000, 1};
  const double rate = 48000;
  const std::size_t start = 1000;
  std::optional<double> impulse;
  for (const bool fresh : {true, false}) {
    if (fresh) release_thread_caches();
    // The level changes and then returns, so a kept sweep meets recordings made at another level.
    for (const double level : {0.5, 0.3, 0.5}) {
      std::vector<double> recording(start + spec.length(rate) + 12000, 0.0);
      const auto sweep = signals::sweep(spec, rate, level);
      std::copy(sweep.begin(), sweep.end(), recording.begin() + start);
      const auto h = impulse_response(recording, spec, 480, 4800, static_cast<double>(start), rate, level);
      release_sweep_references();
      ASSERT_EQ(h.size(), 480u + 4800u);
      EXPECT_EQ(peak_of(h), 480u) << level;
      if (!impulse) impulse = h[480];
      EXPECT_GT(h[480], 0.8) << level;
      // Dividing a recording made at 0.3 by a sweep kept at 0.5 would give 0.6 of the right
      // height, far outside this tolerance.
      EXPECT_NEAR(h[480], *impulse, 1e-9) << level;
    }
  }
}

TEST(SilencedMs, CountsWholeBlocksOfDigitalSilence) {
  std::vector<double> rec(48000, 0.1);
  for (std::size_t i = 1000; i < 1000 + 4799; ++i) rec[i] = 0;  // 99.98 ms
  const std::pair<double, double> whole{0.0, 48000.0};
  EXPECT_FALSE(silenced_ms(48000, rec, std::span(&whole, 1)));
  // Together with the earlier zeros the silence now runs over samples 0 to 5798, about 120.8 ms,
  // yet the result is 100.0 because only whole blocks count.
  for (std::size_t i = 0; i < 4800; ++i) rec[i] = 0;  // the window's first 100 ms
  EXPECT_EQ(silenced_ms(48000, rec, std::span(&whole, 1)), 100.0);
  // The window starts before the recording and covers just 50 of its samples, too few for a block
  // although all are zero.
  const std::pair<double, double> outside{-100.0, 50.0};
  EXPECT_FALSE(silenced_ms(48000, rec, std::span(&outside, 1)));
}

}  // namespace
