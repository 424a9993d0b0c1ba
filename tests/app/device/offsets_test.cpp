// Levels and preset volume offsets over the scripted link: the tables read per side, the writes
// with their rounding, limits and threshold, the subwoofer shift and reset, the reference unit.
#include <gtest/gtest.h>

#include "app/device/devices_rig.hpp"
#include "app/device/listening.hpp"
#include "app/device/session.hpp"
#include "write_rig.hpp"

namespace {

using namespace write_test;
using app::device::Offsets;
using speaker_system::Side;

// One unit to connect, as a test describes it. Leaving `side` empty records no side for its
// serial; a lone subwoofer described that way ends up serving both sides. `offsets` is indexed by
// preset minus one, so its first entry belongs to preset 1, and `preset` is the one the unit is
// playing.
struct Held {
  std::string key, serial, product;
  std::optional<Side> side;
  std::array<double, 3> offsets{};
  std::uint8_t preset = 1;
  bool slave = false;
};

// Units of the given products and sides, read.
struct Levels : write_test::Rig {
  explicit Levels(const std::vector<Held>& held = {}) {
    for (const auto& h : held) {
      auto s = unit(h.key, h.serial, h.product, h.preset);
      s.status.volume_offsets_db = h.offsets;
      if (h.slave) s.status.options.value = 4;
      link->connect(s);
      // Sides are recorded by serial, not by connection key, and have to be in place before
      // `follow_placement` below builds the system from them.
      if (h.side) app::device::DevicesRig{devices}.sides()[h.serial] = *h.side;
    }
    // The order matters: the pass takes in the connected units, the placement is then worked out
    // from them, and the drain answers the reads so that the queue is empty when a test starts.
    // Otherwise `queued()` would meet a read, which it cannot unpack.
    pump();
    devices.follow_placement(base, wanted, std::nullopt);
    drain();
  }
  // The offsets queued, as (key, preset, dB).
  std::vector<std::tuple<std::string, std::uint8_t, double>> queued() {
    std::vector<std::tuple<std::string, std::uint8_t, double>> out;
    // Taking the jobs empties the queue, so each call reports just what was asked since the
    // previous one. `std::get` throws if anything other than an offset write is waiting.
    for (const auto& p : take()) {
      const auto& op = std::get<Op::VolumeOffset>(p.op.value);
      EXPECT_EQ(p.job.kind, Kind::Level);
      out.emplace_back(p.key, op.preset, op.db);
    }
    return out;
  }
};

using QueuedLevels = std::vector<std::tuple<std::string, std::uint8_t, double>>;

// Monitors left and right, subwoofers left and right.
Levels four(std::array<double, 3> sub_left = {}) {
  return Levels({{"emulator:1", "M1", "tolve", Side::Left},
                 {"emulator:2", "M2", "tolve", Side::Right},
                 {"emulator:3", "S1", "7qx", Side::Left, sub_left},
                 {"emulator:4", "S2", "7qx", Side::Right}});
}

// Monitors left and right and one subwoofer for both sides.
Levels with_shared_sub(std::array<double, 3> sub = {}) {
  // S1 is given no side, which is what makes it the shared subwoofer.
  return Levels({{"emulator:1", "M1", "tolve", Side::Left},
                 {"emulator:2", "M2", "tolve", Side::Right},
                 {"emulator:3", "S1", "7qx", std::nullopt, sub}});
}

TEST(Offsets, ATableReachesEachPlaceBySide) {
  {
    auto rig = four();
    ASSERT_EQ(rig.devices.system()->slots.size(), 4u);
    // The first pair is for the monitors and the second for the subwoofers, each as left then
    // right. A side without a value is left alone, so neither right-hand unit gets a write.
    rig.devices.set_volume_offsets(Offsets{{1.0, std::nullopt}, {2.0, std::nullopt}});
    EXPECT_EQ(rig.queued(), (QueuedLevels{{"emulator:1", 1, 1.0}, {"emulator:3", 1, 2.0}}));
  }
  struct Case {
    std::optional<double> left, right;
    std::optional<double> written;
  };
  // A shared subwoofer can hold only one value. A value for either side alone is enough, 2.0 and
  // 2.004 count as agreeing and give 2.0, while 2.0 against 3.0 is a conflict and writes nothing.
  const Case both[] = {{2.0, std::nullopt, 2.0}, {std::nullopt, 2.0, 2.0}, {2.0, 3.0, std::nullopt}, {2.0, 2.004, 2.0}};
  for (const auto& c : both) {
    auto rig = with_shared_sub();
    ASSERT_EQ(rig.devices.side_of("emulator:3"), Side::Both);
    rig.devices.set_volume_offsets(Offsets{{}, {c.left, c.right}});
    const auto q = rig.queued();
    if (c.written) {
      EXPECT_EQ(q, (QueuedLevels{{"emulator:3", 1, *c.written}}));
    } else {
      EXPECT_TRUE(q.empty());
    }
  }
}

TEST(Offsets, OtherPresetsKeepTheirDistanceRoundedAndLimited) {
  struct Case {
    std::array<double, 3> held;
    double target;
    bool all_presets;
    QueuedLevels written;
  };
  // With all presets on, the shift is the target minus what the playing preset holds: 2.0 - 1.0 =
  // +1.0, so 3.0 becomes 4.0 and -1.0 becomes 0.0. With it off, just the playing preset is
  // written. The other rows show the 12 dB ceiling, rounding to hundredths with the half going
  // away from zero (-0.125 to -0.13), and a 0.004 dB change too small to send.
  const Case cases[] = {
      {{1.0, 3.0, -1.0}, 2.0, true, {{"emulator:1", 1, 2.0}, {"emulator:1", 2, 4.0}, {"emulator:1", 3, 0.0}}},
      {{1.0, 3.0, -1.0}, 2.0, false, {{"emulator:1", 1, 2.0}}},
      {{0.0, 0.0, 0.0}, 12.5, false, {{"emulator:1", 1, 12.0}}},
      {{0.0, 0.0, 0.0}, -0.125, false, {{"emulator:1", 1, -0.13}}},
      {{2.0, 0.0, 0.0}, 2.004, false, {}},
  };
  for (const auto& c : cases) {
    Levels rig({{"emulator:1", "M1", "tolve", Side::Left, c.held}, {"emulator:2", "M2", "tolve", Side::Right}});
    rig.devices.set_all_presets(c.all_presets);
    rig.devices.set_volume_offsets(Offsets{{c.target, std::nullopt}, {}});
    EXPECT_EQ(rig.queued(), c.written) << c.target;
  }
}

TEST(Offsets, SubwoofersMoveAndEveryOffsetResets) {
  auto rig = four({-1.0, 0.0, 0.0});
  // A change of nothing does not even ask the gate.
  app::device::DevicesRig{rig.devices}.sessions().enter(app::device::Session::Measuring);
  rig.devices.shift_sub_levels(std::nullopt, 0.0);
  EXPECT_FALSE(rig.devices.problem());
  rig.devices.shift_sub_levels(std::nullopt, 1.0);
  EXPECT_EQ(rig.devices.problem()->en, "A measurement is running: this change is not sent.");
  app::device::DevicesRig{rig.devices}.sessions().enter(app::device::Session::Idle);

  // Without a list of sides both subwoofers move, each from its own level: -1.0 + 1.5 = 0.5 and
  // 0.0 + 1.5 = 1.5. The shift refused above left nothing in the queue.
  rig.devices.shift_sub_levels(std::nullopt, 1.5);
  EXPECT_EQ(rig.queued(), (QueuedLevels{{"emulator:3", 1, 0.5}, {"emulator:4", 1, 1.5}}));
  // The writes just taken never changed what the units report, so the right subwoofer starts from
  // 0.0 again and gets 1.5, not 3.0.
  rig.devices.shift_sub_levels(std::vector{Side::Right}, 1.5);
  EXPECT_EQ(rig.queued(), (QueuedLevels{{"emulator:4", 1, 1.5}}));

  rig.devices.set_all_presets(true);
  // Even across all presets a single write goes out, because preset 1 of the left subwoofer is the
  // only offset that is not already zero.
  rig.devices.reset_levels();
  EXPECT_EQ(rig.queued(), (QueuedLevels{{"emulator:3", 1, 0.0}}));
}

TEST(Offsets, WhatTheUnitsHoldIsReadPerSideAndKind) {
  // M2 plays preset 2, so its -1.0 is read from the second entry. The shared subwoofer reports its
  // 3.0 for both sides.
  Levels heads({{"emulator:1", "M1", "tolve", Side::Left, {-2.0, 0, 0}},
                {"emulator:2", "M2", "tolve", Side::Right, {0, -1.0, 0}, 2},
                {"emulator:3", "S1", "7qx", std::nullopt, {3.0, 0, 0}}});
  EXPECT_EQ(heads.devices.preset_offsets(), (Offsets{{-2.0, -1.0}, {3.0, 3.0}}));

  Levels two({{"emulator:1", "S1", "7qx", Side::Left, {-1.0, 0, 0}}, {"emulator:2", "S2", "7qx", Side::Right, {2.5, 0, 0}}});
  EXPECT_EQ(two.devices.subs_volume_offset_db(), 2.5);

  // Without units, a stored system opened offline gives its own.
  write_test::Rig offline;
  offline.devices.use_offline_system(two.devices.system());
  offline.devices.set_offline_sub_offset(1.5);
  EXPECT_EQ(offline.devices.subs_volume_offset_db(), 1.5);
  offline.devices.use_offline_system(std::nullopt);
  EXPECT_EQ(offline.devices.subs_volume_offset_db(), std::nullopt);
}

TEST(Offsets, TheSubwoofersKnobsAreReadWhereTheyReportOne) {
  write_test::Rig rig;
  auto left = unit("emulator:1", "S1", "7qx");
  left.status.subin_level_db = -4.5;
  rig.connect({left, unit("emulator:2", "S2", "7qx")});
  app::device::DevicesRig{rig.devices}.sides()["S1"] = Side::Left;
  app::device::DevicesRig{rig.devices}.sides()["S2"] = Side::Right;
  rig.devices.follow_placement(rig.base, rig.wanted, std::nullopt);
  // The right subwoofer reports no level and is left out of the list instead of appearing as 0 dB.
  EXPECT_EQ(rig.devices.subs_knob_db(), (std::vector<std::pair<Side, double>>{{Side::Left, -4.5}}));
}

TEST(Offsets, VolumeChangesAreMeasuredFromAMasterHead) {
  struct Case {
    std::vector<Held> units;
    std::optional<std::string> reference;
  };
  // A monitor that is not a slave is preferred, even when a subwoofer connected first. If every
  // monitor is a slave, a subwoofer that is not one serves; if all units are slaves, the first is
  // used. With no units there is no reference, and the pointer is null.
  const Case cases[] = {
      {{}, std::nullopt},
      {{{"emulator:1", "S1", "7qx", std::nullopt}, {"emulator:2", "M1", "tolve", Side::Left}, {"emulator:3", "M2", "tolve", Side::Right}},
       "emulator:2"},
      {{{"emulator:1", "M1", "tolve", Side::Left, {}, 1, true}, {"emulator:2", "M2", "tolve", Side::Right, {}, 1, true}},
       "emulator:1"},
      {{{"emulator:1", "M1", "tolve", Side::Left, {}, 1, true}, {"emulator:2", "S1", "7qx", std::nullopt}}, "emulator:2"},
  };
  for (const auto& c : cases) {
    Levels rig(c.units);
    const auto* reference = rig.devices.volume_reference();
    EXPECT_EQ(reference ? std::optional(reference->descriptor.path) : std::nullopt, c.reference);
  }
}

}  // namespace
