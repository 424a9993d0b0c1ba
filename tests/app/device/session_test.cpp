// Measurement sessions over a scripted link: the refusals before one starts, the journals saved
// before anything changes (all or none), the values kept before a raw measurement, the temporary
// programs, the order of the journaled units and the hot-plug scan.
#include <gtest/gtest.h>

#include "app/device/devices_rig.hpp"
#include "app/device/session.hpp"
#include "measure/session.hpp"
#include "session_rig.hpp"

namespace {

using namespace session_test;

// The refusals are compared as exact English text, so rewording one in the manager breaks this
// table. Each case builds its own rig, so a state forced by one setup cannot decide the next.
TEST(BeginSession, RefusesWithTheFirstReasonThatApplies) {
  struct Case {
    const char* what;
    std::function<void(session_test::Rig&)> setup;
    std::string refusal;
  };
  const std::vector<Case> cases = {
      {"no unit", [](session_test::Rig&) {}, "No measurement: no speaker is connected."},
      {"a write waits",
       [](session_test::Rig& r) {
         r.connect({unit("u1", "S1")});
         // connect() has already drained the queue, so this write is the only thing outstanding.
         // Nothing pumps between here and begin_session(); a drain would answer the write and take
         // the reason away.
         r.devices.send_eq_at(r.clock->now());
       },
       "No measurement yet: the settings are still being read or sent."},
      {"already measuring",
       [](session_test::Rig& r) {
         r.connect({unit("u1", "S1")});
         // The state is forced through DevicesRig rather than by a first begin_session(), so no
         // journal exists and the state alone has to cause the refusal.
         app::device::DevicesRig{r.devices}.sessions().enter(Session::Measuring);
       },
       "A measurement is already running."},
      {"a journal left by an earlier session",
       [](session_test::Rig& r) {
         r.connect({unit("u1", "S1")});
         // A default-constructed journal is enough, because the refusal depends on one being
         // present and not on what it holds.
         app::device::DevicesRig{r.devices}.units().at("u1").journal = journal::Journal{};
       },
       "No measurement: speaker S1 is not restored from the previous measurement yet."},
      {"locked, and the policy does not let the equaliser through",
       [](session_test::Rig& r) {
         auto locked = unit("u1", "S1");
         locked.status.password_set = true;
         locked.status.protection_mask.value = 1u << 1;  // volume and mutes only
         r.connect({locked});
       },
       "No measurement: speaker S1 is locked by a password."},
      {"a sector not read, with the policy off",
       [](session_test::Rig& r) {
         r.connect({unit("u1", "S1")});
         app::device::DevicesRig{r.devices}.eq_only() = false;
         // connect() has already answered the read of this sector, so the image must be dropped
         // afterwards, with no pump following that could ask for it again.
         app::device::DevicesRig{r.devices}.units().at("u1").image.reset();
       },
       "No measurement: speaker S1 has not been read yet."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    session_test::Rig rig;
    c.setup(rig);
    const auto refused = rig.devices.begin_session();
    // begin_session() returns the refusal itself: a result that tests true means no session
    // started, and an empty one means success.
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->en, c.refusal);
  }
  // This case stays outside the table because the journals are chosen when the rig is constructed.
  // The unit is connected and read, so that none of the other refusals applies first.
  session_test::Rig nowhere(Journals::unavailable());
  nowhere.connect({unit("u1", "S1")});
  EXPECT_EQ(nowhere.devices.begin_session()->en,
            "No measurement: the system gives the application no folder for its session journals.");
}

TEST(BeginSession, JournalsEveryUnitOrNone) {
  test_support::TempFolder folder{"session-journals"};
  {
    session_test::Rig rig(Journals::in_folder(folder.path()));
    auto second = unit("u2", "S2");
    // The volume and mutes differ from those unit() gives u1, so the journal loaded below can only
    // match if it was filled from u2.
    second.status.master_volume_db = -31.5;
    second.status.mute.channels = {false, true, false};
    rig.connect({unit("u1", "S1"), second});
    // The second journal cannot replace the file of another amplifier that stands in its place.
    journal::Journal stranger;
    stranger.serial = "Z9";
    test_support::write_file(journal::path(folder.path(), "S2"), *journal::to_text(stranger));
    EXPECT_TRUE(rig.devices.begin_session());
    // Nothing stands in the way of S1 itself, so a file here would be the remains of a
    // half-started session.
    EXPECT_FALSE(std::filesystem::exists(journal::path(folder.path(), "S1")));
    EXPECT_EQ(rig.devices.sessions().state(), Session::Idle);
    for (const auto& [key, u] : rig.devices.units()) EXPECT_FALSE(u.journal) << key;
    // With the obstacle gone the same rig tries again, which also shows that the failed attempt
    // left no journal in memory to refuse the next one.
    std::filesystem::remove(journal::path(folder.path(), "S2"));

    ASSERT_FALSE(rig.devices.begin_session());
    EXPECT_EQ(rig.devices.sessions().state(), Session::Measuring);
    // The flags are in the order of set_activity(): active, poll, scan.
    EXPECT_EQ(rig.link->sent, (std::array<bool, 3>{true, true, false}));  // no hot-plug scan while measuring
    const auto saved = journal::load(folder.path(), "S2");
    ASSERT_TRUE(saved && *saved);
    const auto& j = **saved;
    EXPECT_EQ(j.serial, rig.devices.units().at("u2").journal->serial);
    EXPECT_EQ(j.volume_db, -31.5);
    EXPECT_EQ(j.channel_mutes, (std::array<bool, 3>{false, true, false}));
    EXPECT_EQ(j.input, ampwire::status::Source::AnalogXlr);
    EXPECT_TRUE(j.eq_active);
    // The rig answers every preset read with rig.image, so the original must hold exactly these
    // bytes.
    EXPECT_TRUE(std::ranges::equal(j.original->bytes(), rig.image));
    EXPECT_EQ(journal::block_bytes(*j.input_eq), journal::block_bytes(rig.eq));

    // A temporary program is on disk before it can be played.
    EXPECT_EQ(rig.devices.record_temporary("u9", std::nullopt, false, 0)->en,
              "This speaker is not part of the running measurement.");
    const auto probe = *journal::Image::make(Images().probe);
    // The journal is loaded from the folder again right after this call, with no pump in between,
    // so the record must be written before the call returns.
    ASSERT_FALSE(rig.devices.record_temporary("u1", probe, true, 0x12));
    const auto with_probe = journal::load(folder.path(), "S1");
    EXPECT_EQ((*with_probe)->temporary, probe);
    EXPECT_EQ((*with_probe)->fir_flags, 0x12);
    rig.devices.end_session();
    EXPECT_EQ(rig.devices.record_temporary("u1", probe, false, 0)->en, "No measurement is running.");
  }
}

TEST(BeginSession, TheValuesKeptBeforeARawMeasurementWin) {
  session_test::Rig rig;
  rig.connect({unit("u1", "S1")});
  rig.devices.keep_before_raw();
  // The raw measurement switches the equaliser off and changes the program.
  rig.status("u1", [](auto& s) { s.presets[0].value = 0x01; });
  // Copied before the next line replaces the unit's image, to have the first record to compare
  // with.
  const auto kept = rig.devices.units().at("u1").image;
  app::device::DevicesRig{rig.devices}.units().at("u1").image = *journal::Image::make(Images().other);
  rig.devices.keep_before_raw();  // a second raw measurement keeps the first record
  ASSERT_FALSE(rig.devices.begin_session());
  const auto& j = *rig.devices.units().at("u1").journal;
  // By now the live status says off and the live image is the other program, so a journal filled
  // from current values would fail both checks.
  EXPECT_TRUE(j.eq_active);
  EXPECT_EQ(j.original, kept);
}

TEST(BeginSession, SlavesAreJournaledAndMutedLast) {
  session_test::Rig rig;
  auto slave = unit("u1", "S1");
  slave.status.options.value = 4;
  // The slave is connected first and has the lowest key, so neither connection order nor key order
  // could put it last by accident.
  rig.connect({slave, unit("u2", "S2"), unit("u3", "S3")});
  ASSERT_FALSE(rig.devices.begin_session());
  std::vector<std::string> order;
  for (const auto& [key, j] : rig.devices.journaled(false)) order.push_back(key);
  EXPECT_EQ(order, (std::vector<std::string>{"u2", "u3", "u1"}));
  rig.devices.end_session_muted();
  // Three units get two urgent operations each, in two rounds: entries 0 to 2, then 3 to 5. The
  // slave closes each round, hence u1 at 2 and 5.
  ASSERT_EQ(rig.link->urgent.size(), 6u);
  EXPECT_EQ(rig.link->urgent[2].key, "u1");
  EXPECT_EQ(rig.link->urgent[5].key, "u1");
  EXPECT_EQ(rig.devices.sessions().state(), Session::Ending);
  // The session stays in Ending until the queued jobs are answered; only then does it become Idle.
  rig.drain();
  EXPECT_EQ(rig.devices.sessions().state(), Session::Idle);
  EXPECT_EQ(rig.link->sent, (std::array<bool, 3>{true, true, true}));  // scanning again
}

// What reaches the link, which the emulated units' tests cannot see: one guard per probe,
// installed after its journal, and taken away when the session ends.
TEST(ArmProbes, EachProbeIsJournaledBeforeItsGuardLetsItThrough) {
  session_test::Rig rig;
  rig.connect({unit("u1", "S1")});
  ASSERT_FALSE(rig.devices.begin_session());
  // The number comes back as the probe's unit, and the string is the key of the unit to arm.
  const std::vector<std::pair<std::size_t, std::string>> targets{{0, "u1"}};
  rig.base = Images().base;
  app::device::DevicesRig{rig.devices}.units().at("u1").holds = model::Adjustments{};
  // Only the growth from here is checked, so guards set while connecting or starting the session
  // do not matter.
  const auto guards = rig.link->guards.size();
  auto probes = rig.devices.arm_probes(targets, rig.base);
  ASSERT_TRUE(probes) << probes.error().en;
  ASSERT_EQ(probes->size(), 1u);
  const auto& probe = probes->front();
  EXPECT_EQ(probe.unit, 0u);
  EXPECT_EQ(probe.preset, 1);
  ASSERT_TRUE(probe.iir_first && probe.iir_second);
  // The second filter set must equal the program the unit already held, converted from the same
  // image the rig served.
  EXPECT_EQ(*probe.iir_second, *sector_of(rig.image)->to_iir_preset());
  const auto& j = *rig.devices.units().at("u1").journal;
  ASSERT_TRUE(j.temporary);
  EXPECT_NE(j.temporary, j.original);
  ASSERT_EQ(rig.link->guards.size(), guards + 1);
  EXPECT_TRUE(rig.link->guards.back().installed);
  // The guards leave the worker when the session ends.
  rig.devices.end_session();
  // No drain runs after end_session(), so the guard has to be withdrawn within that call.
  EXPECT_FALSE(rig.link->guards.back().installed);
}

}  // namespace
