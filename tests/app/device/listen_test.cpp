// Listening controls over the scripted link: the preset, the volume with its edit, the input,
// the listening mutes, device settings, the global mutes before a measurement, and whether units
// meant to play alike differ.
#include <gtest/gtest.h>

#include "app/device/devices_rig.hpp"
#include "app/device/listening.hpp"
#include "app/device/session.hpp"
#include "app/device/wanted_rig.hpp"
#include "write_rig.hpp"

namespace {

using namespace std::chrono_literals;
using namespace write_test;
using speaker_system::Side;
using ampwire::status::Source;
using app::device::Listen;

// One unit as a test describes it. The product decides its part: `7qx` is a subwoofer and anything
// else counts as a monitor. A preset of 0 lies outside 1 to 3 and is used on purpose in some
// cases.
struct Spec {
  std::string key, serial, product;
  std::uint8_t preset = 1;
  bool slave = false;
  double volume_db = 0;
};

// Units connected in the order given and read; monitors are placed left then right.
struct Listening : write_test::Rig {
  // Leaves the rig with its units read and placed and no job waiting, so whatever a test finds in
  // the queue comes from its own calls.
  explicit Listening(const std::vector<Spec>& specs) {
    std::vector<std::string> monitors;
    for (const auto& s : specs) {
      auto snap = unit(s.key, s.serial, s.product, s.preset);
      // This option value is what makes the manager treat the unit as a slave.
      if (s.slave) snap.status.options.value = 4;
      snap.status.master_volume_db = s.volume_db;
      snap.status.presets[current_index(s.preset)].value = 2;  // analogue RCA in the preset played
      link->connect(snap);
      if (s.product != "7qx") monitors.push_back(s.serial);
    }
    // Sides are kept by serial, not by connection key. They are set before the first pump, so the
    // manager has them by the time it takes in the units.
    for (std::size_t i = 0; i < monitors.size(); ++i) app::device::DevicesRig{devices}.sides()[monitors[i]] = i % 2 == 0 ? Side::Left : Side::Right;
    pump();
    // Placement can ask for more reads; the drain after it answers those as well.
    devices.follow_placement(base, wanted, std::nullopt);
    drain();
  }
  // Clamps before subtracting, so 0 gives index 0 and does not wrap around; 3 gives index 2.
  static std::size_t current_index(std::uint8_t preset) { return std::clamp<std::uint8_t>(preset, 1, 3) - 1u; }
  // The queued jobs as (key, kind).
  std::vector<std::pair<std::string, Kind>> queued() {
    std::vector<std::pair<std::string, Kind>> out;
    for (const auto& p : take()) out.emplace_back(p.key, p.job.kind);
    return out;
  }
};

using Queued = std::vector<std::pair<std::string, Kind>>;

TEST(Listen, APresetIsChosenMastersFirstAndModesSubsKeepTheirs) {
  {
    // With no unit the choice is ignored without raising a problem.
    write_test::Rig none;
    none.devices.select_preset(2);
    EXPECT_TRUE(none.devices.queue().waiting().empty());
    EXPECT_FALSE(none.devices.problem());
  }
  // A slave listed before its master, and a subwoofer whose presets are low-pass modes.
  Listening rig({{"emulator:1", "M2", "tolve", 1, true}, {"emulator:2", "M1", "tolve"}, {"emulator:3", "S1", "7qx"}});
  rig.devices.select_preset(2);
  const auto jobs = rig.take();
  // Two jobs, input then preset, for each of the two monitors. The master's pair comes first
  // although the slave was listed first, and the subwoofer gets none.
  ASSERT_EQ(jobs.size(), 4u);
  EXPECT_EQ(jobs[0].key, "emulator:2");
  EXPECT_EQ(jobs[2].key, "emulator:1");
  // The input goes to the new preset before the switch to it, so the source stays the same when
  // the preset changes.
  const auto& input = std::get<Op::Input>(jobs[0].op.value);
  EXPECT_EQ(input.preset, 2);
  EXPECT_EQ(input.source, Source::from_code(2));  // the input the unit plays now
  EXPECT_EQ(std::get<Op::SelectPreset>(jobs[1].op.value).preset, 2);

  // Every unit already there: nothing to do.
  rig.devices.select_preset(1);
  EXPECT_TRUE(rig.devices.queue().waiting().empty());

  // While an equaliser change is still due nothing is switched.
  rig.devices.send_eq_at(rig.clock->now() + 1s);
  rig.devices.select_preset(3);
  EXPECT_TRUE(rig.devices.queue().waiting().empty());
  EXPECT_EQ(rig.devices.problem()->en, "The settings are still being sent to the amplifiers: try again in a moment.");

  // Subwoofers alone all follow.
  Listening subs({{"emulator:1", "S1", "7qx"}, {"emulator:2", "S2", "7qx"}});
  // With no monitor to lead, subwoofers are no longer held to their own modes and every one gets
  // the input and preset pair.
  subs.devices.select_preset(3);
  EXPECT_EQ(subs.queued(), (Queued{{"emulator:1", Kind::Input}, {"emulator:1", Kind::Preset},
                                   {"emulator:2", Kind::Input}, {"emulator:2", Kind::Preset}}));
}

TEST(Listen, ThePresetPlayedIsAMastersThatFollowsTheChoice) {
  struct Case {
    std::vector<Spec> units;
    std::optional<std::uint8_t> preset;
  };
  // In turn: no unit gives no preset; the slave on 3 is passed over for the master on 2; among
  // subwoofers alone the master's 3 counts; with a monitor present the subwoofer's 2 is ignored,
  // and the monitor's 0 is raised to 1.
  const Case cases[] = {
      {{}, std::nullopt},
      {{{"emulator:1", "M2", "tolve", 3, true}, {"emulator:2", "M1", "tolve", 2}}, 2},
      {{{"emulator:1", "S1", "7qx", 2, true}, {"emulator:2", "S2", "7qx", 3}}, 3},
      {{{"emulator:1", "S1", "7qx", 2}, {"emulator:2", "M1", "tolve", 0}}, 1},
  };
  for (const auto& c : cases) {
    Listening rig(c.units);
    EXPECT_EQ(rig.devices.preset(), c.preset);
  }
}

TEST(Listen, TheVolumeKeepsTheUnitsDistancesForTheWholeEdit) {
  Listening rig({{"emulator:1", "M1", "tolve", 1, false, -20}, {"emulator:2", "M2", "tolve", 1, false, -26}});
  struct Step {
    std::chrono::milliseconds after;
    double asked;
    double first, second;
  };
  // The second unit starts 6 dB below the first. Asked for 20, the first stops at the limit of 18
  // while the second gets 20 − 6 = 14, so the distance is taken from the volume asked and not from
  // the limited one. Asked for −100, both stop at −96. The steps are a second apart, inside one
  // edit.
  const Step steps[] = {{0ms, 16, 16, 10}, {1s, 20, 18, 14}, {1s, -100, -96, -96}};
  for (const auto& s : steps) {
    rig.clock->advance(s.after);
    rig.devices.set_volume(s.asked);
    const auto jobs = rig.take();
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(std::get<Op::Volume>(jobs[0].op.value).db, s.first) << s.asked;
    EXPECT_EQ(std::get<Op::Volume>(jobs[1].op.value).db, s.second) << s.asked;
  }
  const auto& edit = rig.devices.listening().volume_edit();
  ASSERT_TRUE(edit);
  // Every change moves the end on: it is three seconds after the last step, not after the first.
  EXPECT_EQ(edit->until, rig.clock->now() + 3s);
  // The edit keeps the volume as asked; the limits are applied to what is written.
  EXPECT_EQ(edit->volume_db, -100);

  // Four seconds later a new edit takes the distances the units report now (none, here).
  rig.link->events.push_back({amplink::LinkEvent::Status{
      "emulator:2", std::make_shared<const ampwire::status::StatusReport>(rig.devices.snapshot("emulator:1")->status)}});
  rig.pump();
  // Longer than the three seconds an edit lasts. Within the old edit the second unit would get 0 −
  // 6 = −6; the 0 expected below shows that the distances were taken afresh.
  rig.clock->advance(4s);
  rig.devices.set_volume(0);
  const auto jobs = rig.take();
  EXPECT_EQ(std::get<Op::Volume>(jobs[1].op.value).db, 0.0);
}

TEST(Listen, VolumeAndInputGoToMastersOnly) {
  Listening chained({{"emulator:1", "M1", "tolve", 2}, {"emulator:2", "M2", "tolve", 1, true}, {"emulator:3", "S1", "7qx", 0, true}});
  chained.devices.set_volume(-10);
  EXPECT_EQ(chained.queued(), (Queued{{"emulator:1", Kind::Volume}}));
  chained.devices.set_input(Source::from_code(1));
  std::vector<std::optional<std::uint8_t>> presets;
  for (const auto& p : chained.take()) {
    EXPECT_EQ(p.key, "emulator:1");
    presets.push_back(std::get<Op::Input>(p.op.value).preset);
  }
  // The first write names no preset and so concerns the one being played, here 2; the other two
  // follow by number.
  EXPECT_EQ(presets, (std::vector<std::optional<std::uint8_t>>{std::nullopt, 1, 3}));

  // With slaves only there is no master to pass anything on, so every unit is written to.
  Listening slaves({{"emulator:1", "M1", "tolve", 0, true}, {"emulator:2", "M2", "tolve", 1, true}, {"emulator:3", "S1", "7qx", 1, true}});
  slaves.devices.set_volume(-10);
  EXPECT_EQ(slaves.queued().size(), 3u);
  slaves.devices.set_input(Source::from_code(1));
  presets.clear();
  for (const auto& p : slaves.take()) {
    if (p.key == "emulator:1") presets.push_back(std::get<Op::Input>(p.op.value).preset);
  }
  // This unit reports preset 0, which is none of the three, so all of them are written after the
  // unnumbered one.
  EXPECT_EQ(presets, (std::vector<std::optional<std::uint8_t>>{std::nullopt, 1, 2, 3}));
}

TEST(Listen, OutputsPlayByWayAndTheLastWishWins) {
  // Two heads of three ways and a subwoofer for both sides.
  Listening rig({{"emulator:1", "M1", "tolve"}, {"emulator:2", "M2", "tolve"}, {"emulator:3", "S1", "7qx"}});
  ASSERT_TRUE(rig.devices.slot_of("emulator:3"));
  using Mutes = std::array<bool, 3>;
  struct Case {
    std::string key;
    Listen selection;
    Mutes mutes;
  };
  // True means muted. A head has all three ways muted when only the subwoofers play; the
  // subwoofer's first channel alone is muted when they are left out. A key without a place gets a
  // fixed split: its first channel counts as the subwoofer's and the other two as the rest.
  const Case cases[] = {
      {"emulator:1", Listen::All, {false, false, false}},
      {"emulator:1", Listen::SubsOnly, {true, true, true}},
      {"emulator:1", Listen::WithoutSubs, {false, false, false}},
      {"emulator:3", Listen::SubsOnly, {false, false, false}},
      {"emulator:3", Listen::WithoutSubs, {true, false, false}},
      {"emulator:9", Listen::SubsOnly, {false, true, true}},
      {"emulator:9", Listen::WithoutSubs, {true, false, false}},
  };
  for (const auto& c : cases) EXPECT_EQ(rig.devices.listen_mutes(c.key, c.selection), c.mutes) << c.key << int(c.selection);

  // Already playing everything: nothing, unless a mute is still on its way.
  rig.devices.set_listen(Listen::All);
  EXPECT_TRUE(rig.devices.queue().waiting().empty());
  EXPECT_TRUE(rig.devices.units().at("emulator:1").mutes_set);
  rig.devices.set_listen(Listen::SubsOnly);
  // The subwoofer's outputs are already open, so it needs no write.
  EXPECT_EQ(rig.devices.queue().waiting().size(), 2u);  // the heads
  // The units still report open outputs, because the mutes have not been sent. Going by the
  // reports alone would queue nothing and let the waiting mutes through, so the waiting jobs count
  // too.
  rig.devices.set_listen(Listen::All);
  ASSERT_EQ(rig.devices.queue().waiting().size(), 2u);  // replaced, not doubled
  EXPECT_EQ(std::get<Op::Mutes>(rig.devices.queue().waiting().front().op.value).channels, (Mutes{false, false, false}));
  EXPECT_EQ(rig.devices.listening().selection(), Listen::All);

  // Units being put back are left alone.
  rig.take();
  // A journal on a unit's record is what marks it as being put back.
  app::device::DevicesRig{rig.devices}.units().at("emulator:1").journal = journal::Journal{};
  rig.devices.set_listen(Listen::WithoutSubs);
  // The second head is already open for this choice, so only the subwoofer is muted.
  EXPECT_EQ(rig.queued(), (Queued{{"emulator:3", Kind::Mutes}}));
  rig.devices.set_listen(Listen::SubsOnly);
  // That subwoofer mute was taken without an answer, so the unit still reports open outputs and
  // needs nothing; the head without a journal is the one left to mute.
  EXPECT_EQ(rig.queued(), (Queued{{"emulator:2", Kind::Mutes}}));
}

TEST(Listen, GlobalMutesAreLiftedBeforeAMeasurementOnly) {
  write_test::Rig rig;
  auto muted = unit("emulator:1", "M1", "tolve");
  muted.status.mute.global = true;
  rig.connect({muted, unit("emulator:2", "M2", "tolve")});
  rig.drain();
  // While the measuring session runs the call queues nothing; the same call works once the session
  // is idle.
  app::device::DevicesRig{rig.devices}.sessions().enter(app::device::Session::Measuring);
  rig.devices.unmute_global_muted();
  EXPECT_TRUE(rig.devices.queue().waiting().empty());
  app::device::DevicesRig{rig.devices}.sessions().enter(app::device::Session::Idle);
  rig.devices.unmute_global_muted();
  const auto jobs = rig.take();
  ASSERT_EQ(jobs.size(), 1u);
  const auto& op = std::get<Op::Mutes>(jobs[0].op.value);
  EXPECT_EQ(op.global, false);
  // The write states the channel mutes along with the global one, all open.
  EXPECT_EQ(op.channels, (std::array<bool, 3>{false, false, false}));
  EXPECT_TRUE(rig.devices.units().at("emulator:1").mutes_set);
}

TEST(Listen, SettingsGoToUnitsThatAllowThem) {
  write_test::Rig rig;
  auto locked = unit("emulator:2", "M2", "tolve");
  locked.status.password_set = true;
  auto open_settings = unit("emulator:3", "M3", "tolve");
  open_settings.status.password_set = true;
  // Bit 3, value 8, is all that separates this unit from the locked one: with it, settings may be
  // written in spite of the password.
  open_settings.status.protection_mask.value = 1u << 3;
  rig.connect({unit("emulator:1", "M1", "tolve"), locked, open_settings});
  rig.drain();
  ampwire::settings::SettingsUpdate update;
  update.signal_detection = true;
  rig.devices.write_settings(update);
  const auto jobs = rig.take();
  // The locked unit is passed over and the others still get the update.
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0].key, "emulator:1");
  EXPECT_EQ(jobs[1].key, "emulator:3");
  EXPECT_EQ(std::get<Op::Settings>(jobs[1].op.value).update->signal_detection, true);

  // An unknown unit: nothing, and the gate is not even asked.
  app::device::DevicesRig{rig.devices}.sessions().enter(app::device::Session::Measuring);
  // The order of the checks shows here: for an unknown key the call ends before the session is
  // looked at, so no problem is raised, while the same call for a known unit is refused with one.
  rig.devices.write_unit_settings("emulator:9", update);
  EXPECT_FALSE(rig.devices.problem());
  rig.devices.write_unit_settings("emulator:3", update);
  EXPECT_TRUE(rig.devices.problem());
  app::device::DevicesRig{rig.devices}.sessions().enter(app::device::Session::Idle);
  rig.devices.write_unit_settings("emulator:3", update);
  ASSERT_EQ(rig.devices.queue().waiting().size(), 1u);
  EXPECT_EQ(rig.devices.queue().waiting().front().key, "emulator:3");
}

TEST(Listen, LinkedUnitsThatHoldDifferentValuesAreNoticed) {
  Listening rig({{"emulator:1", "M1", "tolve"}, {"emulator:2", "M2", "tolve"}});
  auto& first = app::device::DevicesRig{rig.devices}.units().at("emulator:1");
  auto& second = app::device::DevicesRig{rig.devices}.units().at("emulator:2");
  // Both units must start with the same equaliser, or the differences made below would prove
  // nothing.
  ASSERT_EQ(first.holds_eq, second.holds_eq);
  EXPECT_FALSE(rig.devices.settings_differ(rig.wanted, rig.base));

  struct Case {
    std::size_t band;  // 1 to 9
    bool differ;
  };
  // Band 9 holds the tone of the preset, reserved; band 8 the listener's shelf, compared.
  const Case cases[] = {{3, true}, {9, false}, {8, true}};
  const auto held = *first.holds_eq;
  for (const auto& c : cases) {
    // Back to the common values first, so each case differs in its own band only.
    second.holds_eq = held;
    second.holds_eq->bands[c.band - 1].gain_db += 1.0;
    EXPECT_EQ(rig.devices.settings_differ(rig.wanted, rig.base), c.differ) << c.band;
  }
  // Band 8 still differs from the last case. With the equaliser set per unit the two are not meant
  // to match, so it is no longer reported.
  app::device::WantedRig{rig.wanted}.links()[app::device::EQUALISER] = app::device::Link::PerUnit;
  EXPECT_FALSE(rig.devices.settings_differ(rig.wanted, rig.base));

  // A single unit per group never differs.
  Listening one({{"emulator:1", "M1", "tolve"}});
  EXPECT_FALSE(one.devices.settings_differ(one.wanted, one.base));
}

}  // namespace
