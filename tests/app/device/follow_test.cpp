// What the manager does for connected units without being asked, over a scripted link: reads
// after a preset change, the mutes lifted at start, the start-up volume after a volume edit, and
// the presets ready for writes.
#include <gtest/gtest.h>

#include "app/device/devices_rig.hpp"
#include "app/device/debounce.hpp"
#include "app/device/listening.hpp"
#include "app/device/session.hpp"
#include "manager_rig.hpp"
#include "session_rig.hpp"

namespace {

using namespace session_test;
using amplink::OpKind;

TEST(FollowPreset, AnotherPresetIsReadAgainAndTheMastersValuesCountAgain) {
  session_test::Rig rig;
  rig.connect({unit("u1", "S1")});
  const auto sent = rig.link->started.size();
  rig.status("u1", [](auto& s) { s.preset = 1; });
  EXPECT_EQ(rig.link->started.size(), sent);  // the same preset: nothing read

  rig.wanted.mark_eq_chosen();
  rig.wanted.mark_sub_chosen();
  rig.devices.send_eq_at(rig.clock->now() + 1s);
  rig.status("u1", [](auto& s) { s.preset = 2; });
  EXPECT_FALSE(rig.devices.units().at("u1").read);
  EXPECT_FALSE(rig.wanted.eq_chosen());
  EXPECT_FALSE(rig.wanted.sub_chosen());
  EXPECT_FALSE(rig.devices.debounced().eq_at());
  EXPECT_EQ(rig.kinds(sent), (std::vector<OpKind>{OpKind::ReadPresetIir}));
  // Not read yet: a further report asks for nothing more.
  rig.status("u1", [](auto& s) { s.preset = 3; });
  EXPECT_EQ(rig.devices.queue().waiting().size(), 1u);  // the equaliser read of preset 2
}

TEST(UnmuteAtStart, EachUnitIsLookedAtOncePerRun) {
  struct Case {
    const char* what;
    std::vector<bool> channels;
    bool global;
    std::uint8_t protocol_app;
    bool cleared;
  };
  const Case cases[] = {
      {"nothing muted", {false, false, false}, false, 5, false},
      {"a channel muted", {false, true, false}, false, 5, true},
      {"the global mute on", {false, false, false}, true, 5, true},
      {"early firmware, nothing muted", {false, false, false}, false, 4, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    session_test::Rig rig;
    auto u = unit("u1", "S1");
    u.status.mute.channels = c.channels;
    u.status.mute.global = c.global;
    u.identity.info.protocol = {c.protocol_app, 5};
    if (c.protocol_app < 5) u.identity.info.bundle = {1, 51};  // a first-generation unit's firmware
    rig.connect({u});
    std::size_t mutes = 0;
    for (const auto& s : rig.link->started) {
      if (const auto* m = std::get_if<Op::Mutes>(&s.op.value)) {
        ++mutes;
        EXPECT_EQ(m->channels, (std::array<bool, 3>{false, false, false}));
        EXPECT_EQ(m->global, false);
      }
    }
    EXPECT_EQ(mutes, c.cleared ? 1u : 0u);
    EXPECT_EQ(rig.devices.units().at("u1").mutes_set, c.cleared);
    EXPECT_TRUE(rig.devices.listening().unmuted("S1"));
    // Plugged in again, it is left as it is.
    rig.link->disconnect("u1");
    rig.connect({u});
    EXPECT_FALSE(rig.devices.units().at("u1").mutes_set);
  }
}

TEST(StartupVolume, FollowsTheSettledVolumeWithinItsLimits) {
  struct Case {
    double volume_db;
    double offset_db;
    std::optional<double> written;
  };
  const Case cases[] = {
      {-20.03, 0, std::nullopt},  // within 0.05 dB of the unit's −20
      {-25, 2, -23},
      {-100, 0, -96},
      {30, 0, 18},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.volume_db);
    session_test::Rig rig;
    auto u = unit("u1", "S1");
    u.status.startup_volume_db = -20;
    rig.connect({u});
    const auto sent = rig.link->started.size();
    app::device::DevicesRig{rig.devices}.listening().keep_volume_edit(
        app::device::VolumeEdit{{{"u1", c.offset_db}}, rig.clock->now() + 3s, c.volume_db});
    app::device::DevicesRig{rig.devices}.sessions().enter(Session::Measuring);
    rig.clock->advance(3s);
    rig.pump();
    EXPECT_TRUE(rig.devices.listening().volume_edit());  // waits for the session to end
    app::device::DevicesRig{rig.devices}.sessions().enter(Session::Idle);
    rig.pump();
    EXPECT_FALSE(rig.devices.listening().volume_edit());
    if (!c.written) {
      EXPECT_EQ(rig.link->started.size(), sent);
      continue;
    }
    ASSERT_EQ(rig.link->started.size(), sent + 1);
    const auto& settings = std::get<Op::Settings>(rig.link->started.back().op.value);
    EXPECT_EQ(settings.update->startup_volume_db, std::optional<std::optional<double>>(*c.written));
  }
}

TEST(PresetsReady, NoRecognisedUnitMeansNoPresetIsReady) {
  session_test::Rig rig;
  EXPECT_EQ(rig.devices.presets_ready(rig.base), (std::array<bool, 3>{false, false, false}));
  auto stranger = unit("u1", "S1");
  stranger.project_name = "unknown";
  rig.connect({stranger});
  EXPECT_EQ(rig.devices.presets_ready(rig.base), (std::array<bool, 3>{false, false, false}));
  EXPECT_TRUE(rig.devices.ready_presets("u1", rig.base).empty());
}

}  // namespace

// Whether a unit is still being read: until the preset it plays is read, and while a read of any
// preset waits or runs (a placement or a preset change asks for more), whatever asked for it.
TEST(Reading, LastsWhileAUnitOrAnyOfItsPresetsIsStillToBeRead) {
  write_test::ManagerRig rig;
  EXPECT_FALSE(rig.devices.reading());  // no unit, none on its way

  rig.connect({write_test::unit("u1", "S1", "tolve")});
  EXPECT_FALSE(rig.devices.units().at("u1").read);
  EXPECT_TRUE(rig.devices.reading());
  rig.drain();
  ASSERT_TRUE(rig.devices.units().at("u1").read);
  EXPECT_FALSE(rig.devices.reading());

  rig.devices.push("u1", app::device::Job{app::device::Job::Kind::ReadOther, 0}, amplink::Op::ReadInputEq{2});
  EXPECT_TRUE(rig.devices.reading());  // waiting
  rig.pump();
  ASSERT_TRUE(rig.devices.queue().running());
  EXPECT_TRUE(rig.devices.reading());  // in flight
  rig.drain();
  EXPECT_FALSE(rig.devices.reading());

  // A write alone is no read.
  rig.devices.push("u1", app::device::Job{app::device::Job::Kind::Volume, 0}, amplink::Op::Volume{-30.0});
  EXPECT_FALSE(rig.devices.reading());
}
