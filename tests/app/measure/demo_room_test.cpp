// The demonstration room: how loud the whole system sounds, the subwoofer-only room, the
// recorded speakers and their fallback, and what the units hold made audible.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "app/measure/demo_room.hpp"
#include "fake_amps.hpp"
#include "measure/export.hpp"
#include "test_support/files.hpp"

namespace {

using namespace app::measurement;
using measure_test::FakeAmps;
namespace sim = measure::sim;
namespace sys = speaker_system;

// A mono 32-bit float WAV of a decaying impulse at `rate`.
std::vector<std::uint8_t> impulse_wav(std::uint32_t rate) {
  const test_support::TempFolder dir;
  std::vector<float> samples(2400);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(std::exp(-double(i) / 100.0));
  const auto path = dir.path() / "ir.wav";
  EXPECT_TRUE(measure::exports::write_wav(path, samples, rate));
  const auto text = test_support::read_file(path);
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

struct Sources {
  std::vector<std::uint8_t> ok = impulse_wav(48000);
  std::vector<std::uint8_t> other = impulse_wav(44100);
  RoomSources recorded() const { return {{ok, ok, ok, ok}, false}; }
  RoomSources none() const { return {{}, false}; }
};

std::vector<TargetInfo> two_sides() { return {measure_test::on(Side::Left), measure_test::on(Side::Right)}; }

TEST(DemoRoom, TheWholeSystemSoundsLouderBySubsAndHeads) {
  const Sources s;
  for (const auto& [summed, shared, subs, factor] :
       {std::tuple{false, false, 2u, 2.0}, std::tuple{true, false, 2u, 4.0}, std::tuple{true, true, 2u, 2.0},
        std::tuple{true, false, 1u, 2.0}}) {
    FakeAmps amps;
    measure_test::stereo(amps, true);
    amps.shared = shared;
    amps.sub_count = subs;
    auto sources = s.none();
    sources.subs_summed = summed;
    const auto c = demo_room(1, two_sides(), amps, amps.system(), sources);
    EXPECT_EQ(c.first_gain, factor);
    EXPECT_EQ(c.other_gain, 2.0);
    EXPECT_TRUE(c.targets.empty());
  }
}

TEST(DemoRoom, RecordedSpeakersPlayPerSideAndFallBackToTheRoomAtAnotherRate) {
  const Sources s;
  FakeAmps amps;
  measure_test::stereo(amps, true);
  const auto c = demo_room(1, two_sides(), amps, amps.system(), s.recorded());
  ASSERT_EQ(c.targets.size(), 2u);
  EXPECT_EQ(c.first_gain, 1.0);
  EXPECT_EQ(c.other_gain, 1.0);
  ASSERT_EQ(c.drivers.size(), 3u);
  EXPECT_EQ(c.drivers[0].gain, 10.0);
  EXPECT_EQ(c.drivers[2].gain, 0.0);
  EXPECT_TRUE(c.drivers[0].ir);

  const RoomSources mixed{{s.ok, s.ok, s.ok, s.other}, false};
  const auto fallback = demo_room(1, two_sides(), amps, amps.system(), mixed);
  EXPECT_TRUE(fallback.targets.empty());
  EXPECT_FALSE(fallback.drivers[0].ir);
  EXPECT_EQ(fallback.first_gain, 2.0);
}

TEST(DemoRoom, SubwoofersOnlySilenceTheHeadsAndFollowTheLowPass) {
  const Sources s;
  FakeAmps amps;
  amps.sys->slots.push_back(measure_test::slot("sub", measure_test::sub(), {{sys::Way::Sub, sys::Side::Both, ""}}));
  amps.add("S", "SER-S", 0);
  amps.lowpass = 80;
  const auto c = demo_room(1, std::vector<TargetInfo>{measure_test::on(Side::Left)}, amps, amps.system(), s.recorded());
  for (std::size_t i = 1; i < c.drivers.size(); ++i) EXPECT_EQ(c.drivers[i].gain, 0.0);
  const auto& f = c.drivers[0].filters;
  ASSERT_GE(f.size(), 3u);
  const auto lr = sim::lr4(false, 48000, 80);
  EXPECT_EQ(f[0].b0, lr[0].b0);
  const double w = 2 * std::numbers::pi * 25 / 48000, alpha = std::sin(w) / std::sqrt(2.0);
  EXPECT_DOUBLE_EQ(f[2].b1, -(1 + std::cos(w)) / (1 + alpha));
  EXPECT_DOUBLE_EQ(f[2].a2, (1 - alpha) / (1 + alpha));
}

TEST(DemoRoom, WhatTheUnitsHoldIsHeard) {
  const Sources s;
  FakeAmps amps;
  measure_test::stereo(amps, true);
  auto targets = two_sides();
  // Neutral units leave the speaker as it is.
  const auto plain = demo_room(1, targets, amps, amps.system(), s.none());
  EXPECT_FALSE(plain.drivers[1].ir);

  // Different settings per target: a copy of the speaker each, factors shared out.
  targets[0].held = model::Adjustments{0, -1000};  // far earlier than the sound can travel
  auto eq = eqmodel::EqModel::hfd_default();
  eq.bands[3].gain_db = 4;
  targets[1].held_eq = eq;
  const auto c = demo_room(1, targets, amps, amps.system(), s.none());
  ASSERT_EQ(c.targets.size(), 2u);
  EXPECT_EQ(c.first_gain, 1.0);
  EXPECT_EQ(c.other_gain, 1.0);
  EXPECT_DOUBLE_EQ(c.targets[0][0].delay_s, -c.distance_s);
  EXPECT_TRUE(c.targets[1][1].ir);
  EXPECT_TRUE(c.targets[1][1].filters.empty());  // baked into the response

  const auto heard = hear_units(targets, amps.system());
  EXPECT_EQ(std::get<1>(heard[1]), eq);
  EXPECT_EQ(std::get<0>(heard[1]), eqmodel::EqModel::hfd_default());
}

// An accepted proposal writes its level changes as preset volume offsets: the subwoofers' offset
// of a side raises its subwoofer, the monitors' offset its heads.
TEST(DemoRoom, TheVolumeOffsetsOfEachSideAreHeard) {
  const Sources s;
  FakeAmps amps;
  measure_test::stereo(amps, true);
  const auto targets = two_sides();
  const auto plain = demo_room(1, targets, amps, amps.system(), s.none());
  amps.offsets.subs_db = {2.0, 2.0};
  amps.offsets.monitors_db = {-3.0, std::nullopt};
  const auto c = demo_room(1, targets, amps, amps.system(), s.none());
  ASSERT_EQ(c.targets.size(), 2u);
  const auto db = [](double v) { return std::pow(10.0, v / 20.0); };
  ASSERT_GT(plain.drivers[1].gain, 0.0);
  EXPECT_NEAR(c.targets[0][0].gain, plain.drivers[0].gain * db(2.0), 1e-12);
  EXPECT_NEAR(c.targets[1][0].gain, plain.drivers[0].gain * db(2.0), 1e-12);
  EXPECT_NEAR(c.targets[0][1].gain, plain.drivers[1].gain * db(-3.0), 1e-12);
  EXPECT_NEAR(c.targets[1][1].gain, plain.drivers[1].gain, 1e-12);
}

// The room hears the volume each side's units play at, from the start-up volume on, and nothing
// of a unit muted as a whole; without a subwoofer the speakers' own bass follows their volume.
TEST(DemoRoom, TheMasterVolumeAndTheWholeMuteOfTheUnitsAreHeard) {
  const Sources s;
  const auto targets = two_sides();
  const auto db = [](double v) { return std::pow(10.0, v / 20.0); };
  {
    FakeAmps amps;
    measure_test::stereo(amps, true);
    const auto plain = demo_room(1, targets, amps, amps.system(), s.none());
    EXPECT_TRUE(plain.targets.empty());  // at the start-up volume the speaker plays as it is
    amps.snapshot("L").status.master_volume_db = -34.0;
    amps.snapshot("S").status.master_volume_db = -46.0;  // the subwoofer of both sides
    const auto c = demo_room(1, targets, amps, amps.system(), s.none());
    ASSERT_EQ(c.targets.size(), 2u);
    EXPECT_NEAR(c.targets[0][1].gain, plain.drivers[1].gain * db(6.0), 1e-12);
    EXPECT_NEAR(c.targets[1][1].gain, plain.drivers[1].gain, 1e-12);
    for (const auto& list : c.targets) EXPECT_NEAR(list[0].gain, plain.drivers[0].gain * db(-6.0), 1e-12);
    EXPECT_FALSE(c.targets[0][1].ir);  // a level alone leaves the driver's filters as they are

    amps.snapshot("R").status.mute.global = true;
    const auto muted = demo_room(1, targets, amps, amps.system(), s.none());
    ASSERT_EQ(muted.targets.size(), 2u);
    EXPECT_EQ(muted.targets[1][1].gain, 0.0);
    EXPECT_GT(muted.targets[1][0].gain, 0.0);
    EXPECT_GT(muted.targets[0][1].gain, 0.0);
  }
  {
    FakeAmps amps;
    measure_test::stereo(amps, false);
    amps.snapshot("L").status.master_volume_db = -30.0;
    amps.snapshot("R").status.master_volume_db = -30.0;
    const auto plain = demo_room(1, targets, FakeAmps{}, amps.system(), s.recorded());
    const auto c = demo_room(1, targets, amps, amps.system(), s.recorded());
    ASSERT_EQ(c.targets.size(), 2u);
    for (const auto& list : c.targets) {
      EXPECT_NEAR(list[0].gain, plain.targets[0][0].gain * db(10.0), 1e-12);
      EXPECT_NEAR(list[1].gain, plain.targets[0][1].gain * db(10.0), 1e-12);
    }
  }
}

}  // namespace
