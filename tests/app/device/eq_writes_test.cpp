// Equaliser writes over the scripted link: the change gate, the debounce, the limits, the bands a
// product keeps, every preset of a unit, a change made while the last one goes, batches all or
// none, the equaliser switch and the resynchronisation on the main amplifier.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/device/devices_rig.hpp"
#include "app/device/debounce.hpp"
#include "app/device/session.hpp"
#include "app/device/wanted_rig.hpp"
#include "write_rig.hpp"

namespace {

using namespace std::chrono_literals;
using namespace write_test;
using speaker_system::Side;
using ampwire::eq::EqBandType;

eqmodel::EqModel with_band(std::size_t number, eqmodel::Band band, eqmodel::EqModel model = eqmodel::EqModel::hfd_default()) {
  model.bands[number - 1] = band;
  return model;
}

eqmodel::Band peak(double hz, double gain_db, double q = 1.0) { return {EqBandType::BoostCut, hz, q, gain_db, true}; }
eqmodel::Band low_shelf(double hz, double gain_db) { return {EqBandType::ShelfLo, hz, 0.707, gain_db, true}; }

// Two units of one product, left and right, read in every preset.
struct Pair : write_test::Rig {
  explicit Pair(const std::string& product = "tolve", Blocks held = {}) {
    blocks = std::move(held);
    connect({unit("emulator:1", "A1", product), unit("emulator:2", "A2", product)});
    drain();
    devices.place("emulator:1", Side::Left, base, wanted);
    drain();
  }
  const app::device::Unit& at(const std::string& key) const { return devices.units().at(key); }
};

// The equaliser a write will make its unit hold.
const eqmodel::EqModel& written(const Pending* job) {
  static const eqmodel::EqModel none{};
  if (!job || !job->holds_eq) {
    ADD_FAILURE() << "no equaliser written";
    return none;
  }
  return *job->holds_eq;
}

TEST(EqWrites, TheGateRefusesChangesDuringAMeasurementAndClearsTheNoticeOtherwise) {
  Pair rig;
  rig.devices.set_notice(i18n::Message::same("units put back"));
  app::device::DevicesRig{rig.devices}.sessions().enter(app::device::Session::Measuring);
  EXPECT_FALSE(rig.devices.accept_change());
  EXPECT_EQ(rig.devices.problem()->en, "A measurement is running: this change is not sent.");
  EXPECT_TRUE(rig.devices.sessions().notice());
  rig.devices.set_eq_on(false);
  EXPECT_TRUE(rig.devices.queue().waiting().empty());

  app::device::DevicesRig{rig.devices}.sessions().enter(app::device::Session::Idle);
  EXPECT_TRUE(rig.devices.accept_change());
  EXPECT_FALSE(rig.devices.sessions().notice());
}

TEST(EqWrites, AChangeGoesOutAfterTheDebounceWithTheProductsBands) {
  Pair rig;
  app::device::WantedRig{rig.wanted}.eqs()[0] = with_band(3, peak(200, -3));
  rig.wanted.mark_eq_chosen();
  rig.devices.send_eq_at(rig.clock->now() + app::device::EQ_DEBOUNCE);
  rig.clock->advance(700ms);
  rig.pump();
  EXPECT_TRUE(rig.jobs().empty());
  rig.clock->advance(100ms);
  rig.pump();
  const auto jobs = rig.jobs();
  ASSERT_EQ(jobs.size(), 2u);
  for (const auto* key : {"emulator:1", "emulator:2"}) {
    const auto* job = write_to(jobs, key, 1);
    ASSERT_TRUE(job) << key;
    EXPECT_EQ(job->job.kind, Kind::Eq);
    const auto& eq = written(job);
    EXPECT_EQ(eq.bands[2], peak(200, -3));
    // The listener's shelf in band 8 and the preset's tone in band 9 (a flat high shelf).
    EXPECT_EQ(eq.bands[7], low_shelf(125, 0));
    EXPECT_EQ(eq.bands[8], (eqmodel::Band{EqBandType::ShelfHi, 2000, 0.707, 0, true}));
    // What the unit will hold is the block the operation encodes, read back.
    const auto& op = std::get<Op::WriteInputEq>(job->op.value);
    EXPECT_EQ(job->eq_block->words, block_of(op.eq).words);
  }

  // Confirmed, the same wish sends nothing again.
  rig.drain();
  EXPECT_TRUE(rig.eq_write().empty());
  EXPECT_EQ(rig.at("emulator:1").holds_eq->bands[2], peak(200, -3));
}

TEST(EqWrites, TheLimitsLeaveRoomForWhatAUnitAlreadyHolds) {
  // A unit holding 2 dB over the 3 dB boost limit may get up to 2.5 dB over, not 2.6 dB.
  const auto held = with_band(5, peak(1000, 5.0));
  Pair rig("tolve", {{{"emulator:1", 1}, block_of(held)}, {{"emulator:2", 1}, block_of(held)}});
  ASSERT_EQ(rig.at("emulator:1").holds_eq, held);
  rig.wanted.mark_eq_chosen();

  app::device::WantedRig{rig.wanted}.eqs()[0] = with_band(5, peak(1000, 5.6));
  EXPECT_TRUE(rig.eq_write().empty());
  ASSERT_TRUE(rig.devices.problem());
  EXPECT_EQ(rig.devices.problem()->en, "Equaliser not sent: Boost limited to +3 dB.");
  EXPECT_EQ(rig.devices.problem()->fr, "Égaliseur non envoyé\u00a0: Relèvement limité à +3\u00a0dB.");

  app::device::WantedRig{rig.wanted}.eqs()[0] = with_band(5, peak(1000, 5.4));
  EXPECT_EQ(rig.eq_write().size(), 2u);
}

TEST(EqWrites, ASubsGiveBackIsTheOffsetItsPresetWillHave) {
  write_test::Rig rig;
  auto s = unit("emulator:1", "S1", "7qx");
  s.status.volume_offsets_db = {-1.0, 0.0, 0.0};
  rig.connect({s});
  rig.drain();
  EXPECT_EQ(rig.devices.volume_offset_soon("emulator:1", 1), -1.0);
  rig.devices.push("emulator:1", Job{Kind::Level, 0}, Op::VolumeOffset{-2.0, 1});
  rig.devices.push("emulator:1", Job{Kind::Level, 0}, Op::VolumeOffset{4.0, 2});
  rig.pump();  // the first is sent now
  EXPECT_EQ(rig.devices.volume_offset_soon("emulator:1", 1), -2.0);
  rig.devices.push("emulator:1", Job{Kind::Level, 0}, Op::VolumeOffset{-3.0, 1});
  EXPECT_EQ(rig.devices.volume_offset_soon("emulator:1", 1), -3.0);
  EXPECT_EQ(rig.devices.volume_offset_soon("emulator:1", 3), 0.0);
  EXPECT_EQ(rig.devices.volume_offset_soon("emulator:9", 1), 0.0);
}

TEST(EqWrites, EveryReadyPresetFollowsWhenValuesAreNotKeptPerPreset) {
  Pair rig;
  app::device::WantedRig{rig.wanted}.eqs()[0] = with_band(3, peak(200, -3));
  rig.wanted.mark_eq_chosen();
  auto jobs = rig.eq_write();
  EXPECT_EQ(jobs.size(), 2u);  // the active preset only
  rig.take();

  rig.devices.set_all_presets(true);
  app::device::WantedRig{rig.wanted}.eqs()[0] = with_band(3, peak(200, -4));
  jobs = rig.eq_write();
  ASSERT_EQ(jobs.size(), 6u);
  for (const auto* key : {"emulator:1", "emulator:2"}) {
    for (std::uint8_t p = 1; p <= 3; ++p) {
      const auto* job = write_to(jobs, key, p);
      ASSERT_TRUE(job) << key << " preset " << int(p);
      EXPECT_EQ(job->job.kind, p == 1 ? Kind::Eq : Kind::EqOther);
      EXPECT_EQ(written(job).bands[2], peak(200, -4));
      // Each preset keeps its own tone: a high shelf of 0, +2 and −2 dB.
      const double tone[] = {0, 2, -2};
      EXPECT_EQ(written(job).bands[8].gain_db, tone[p - 1]);
    }
  }
}

// A change that comes while the writes of the one before are on their way (an undo 1 s after a
// drag) is compared with what each preset will hold once they land, not with what it holds now:
// the presets the earlier writes have not reached yet get it too, after them.
TEST(EqWrites, AChangeWhileTheLastOneGoesReachesThePresetsItHasNotReachedYet) {
  Pair rig;
  rig.devices.set_all_presets(true);
  const auto before = with_band(3, peak(200, -3));
  app::device::WantedRig{rig.wanted}.eqs()[0] = before;
  rig.wanted.mark_eq_chosen();
  ASSERT_EQ(rig.eq_write().size(), 6u);
  rig.drain();

  app::device::WantedRig{rig.wanted}.eqs()[0] = with_band(6, peak(2000, 2), before);
  ASSERT_EQ(rig.eq_write().size(), 6u);
  // The first unit's presets and the second's played preset written; its preset 2 in flight, its
  // preset 3 waiting.
  for (int i = 0; i < 4; ++i) {
    rig.link->finish(rig.answer(rig.link->started.back()));
    rig.pump();
  }
  ASSERT_FALSE(rig.devices.queue().has(Job{Kind::Eq, 0}));
  ASSERT_TRUE(rig.devices.queue().in_flight(Job{Kind::EqOther, 0}));
  ASSERT_EQ(rig.at("emulator:2").others.at(2).holds_eq->bands[5], before.bands[5]);

  // The undo: every preset that holds, or is about to hold, the drag gets the band back.
  app::device::WantedRig{rig.wanted}.eqs()[0] = before;
  rig.devices.send_eq_at(rig.clock->now());
  rig.pump();
  auto jobs = rig.jobs();
  std::reverse(jobs.begin(), jobs.end());  // the last write to a preset is what it keeps
  for (const auto* key : {"emulator:1", "emulator:2"}) {
    for (std::uint8_t p = 1; p <= 3; ++p) {
      const auto* job = write_to(jobs, key, p);
      ASSERT_TRUE(job) << key << " preset " << int(p);
      EXPECT_EQ(written(job).bands[5], before.bands[5]) << key << " preset " << int(p);
    }
  }
  // The drag still in flight lands first, the undo over it.
  rig.drain();
  for (const auto* key : {"emulator:1", "emulator:2"}) {
    EXPECT_EQ(rig.at(key).holds_eq->bands[5], before.bands[5]) << key;
    for (std::uint8_t p = 2; p <= 3; ++p) {
      EXPECT_EQ(rig.at(key).others.at(p).holds_eq->bands[5], before.bands[5]) << key << " preset " << int(p);
    }
  }
}

// The same product, reserving band 3 as well.
void reserve_band_3(write_test::Rig& rig) {
  auto custom = std::make_shared<product::Product>(*rig.devices.units().at("emulator:1").product);
  custom->id = "tolve-3";
  custom->reserved_bands = {3, 8, 9};
  for (auto& [key, unit] : app::device::DevicesRig{rig.devices}.units()) unit.product = custom;
  rig.devices.follow_placement(rig.base, rig.wanted, std::nullopt);
  rig.drain();
}

TEST(EqWrites, ReservedBandsAreTakenBackBitForBitFromThePreset) {
  Pair rig;
  reserve_band_3(rig);
  // Band 3 holds coefficients that its record does not reproduce; bands 8 and 9 the flat shelf
  // and the tone of preset 1.
  auto held = with_band(3, peak(200, 6));
  held.bands[7] = low_shelf(125, 0);
  held.bands[8] = {EqBandType::ShelfHi, 2000, 0.707, 0, true};
  auto odd = block_of(held);
  for (auto& word : odd.words[2]) word += 1;
  for (auto& [key, unit] : app::device::DevicesRig{rig.devices}.units()) {
    unit.eq_block = odd;
    unit.holds_eq = eqmodel::from_block(odd).model;
  }

  // Only band 3 changes: it is taken back, so nothing is sent.
  app::device::WantedRig{rig.wanted}.eqs()[0] = with_band(3, peak(200, -3), *rig.at("emulator:1").holds_eq);
  rig.wanted.mark_eq_chosen();
  EXPECT_TRUE(rig.eq_write().empty());

  // Band 4 changes: band 3 is written with the words the preset holds.
  app::device::WantedRig{rig.wanted}.eqs()[0].bands[3] = peak(500, -2);
  const auto jobs = rig.eq_write();
  ASSERT_EQ(jobs.size(), 2u);
  const auto& op = std::get<Op::WriteInputEq>(jobs[0].op.value);
  EXPECT_TRUE(std::holds_alternative<ampwire::eq::EqBiquad>(op.eq.sections[2]));
  EXPECT_EQ(op.eq.sections[2], odd.to_input_eq().sections[2]);
  EXPECT_EQ(jobs[0].eq_block->words[2], odd.words[2]);
  EXPECT_EQ(written(&jobs[0]).bands[3], peak(500, -2));
}

TEST(EqWrites, APresetNotReadIsSkippedWhenItHasBandsToKeep) {
  Pair rig;
  reserve_band_3(rig);
  rig.devices.set_all_presets(true);
  // The second unit moved to preset 2 on its own; nothing of that preset has been read since.
  app::device::DevicesRig{rig.devices}.units().at("emulator:2").others.erase(2);
  auto moved = rig.devices.snapshot("emulator:2")->status;
  moved.preset = 2;
  rig.link->events.push_back(
      {amplink::LinkEvent::Status{"emulator:2", std::make_shared<const ampwire::status::StatusReport>(moved)}});
  app::device::WantedRig{rig.wanted}.eqs()[0] = with_band(4, peak(500, -2));
  rig.wanted.mark_eq_chosen();
  const auto jobs = rig.eq_write();
  EXPECT_EQ(rig.devices.problem()->en, "preset 2 has not been read: its reserved bands cannot be kept");
  EXPECT_FALSE(write_to(jobs, "emulator:2", 2));
  // A unit that changed preset on its own is read again before anything more is written to it.
  EXPECT_FALSE(rig.devices.units().at("emulator:2").read);
  EXPECT_FALSE(write_to(jobs, "emulator:2", 3));
  EXPECT_TRUE(write_to(jobs, "emulator:1", 1));
}

TEST(EqWrites, AToneBandThatIsAlsoTheShelfKeepsWhatEachPresetHolds) {
  // Band 9 is both the tone (a low shelf of 0, 1.5 and 3 dB) and the listener's bass shelf.
  Pair rig("liossa", {{{"emulator:1", 2}, block_of(with_band(9, low_shelf(125, -1)))}});
  rig.devices.set_all_presets(true);
  app::device::WantedRig{rig.wanted}.eqs()[0] = with_band(3, peak(200, -3));
  rig.wanted.set_bass_shelf_at(-2, std::nullopt);
  rig.wanted.mark_eq_chosen();

  auto jobs = rig.eq_write();
  const eqmodel::Band held_shelf = low_shelf(125, -1);
  EXPECT_EQ(written(write_to(jobs, "emulator:1", 1)).bands[8], low_shelf(125, -2));   // the user's shelf
  EXPECT_EQ(written(write_to(jobs, "emulator:1", 2)).bands[8], held_shelf);            // kept
  EXPECT_EQ(written(write_to(jobs, "emulator:1", 3)).bands[8], low_shelf(125, 3.0));  // its tone
  // The kept shelf goes back as stored.
  const auto& kept = std::get<Op::WriteInputEq>(write_to(jobs, "emulator:1", 2)->op.value);
  EXPECT_EQ(kept.eq.sections[8], rig.blocks.at({"emulator:1", 2}).to_input_eq().sections[8]);
  rig.take();

  // After the equaliser reset every preset gets its tone, once.
  rig.devices.restore_tones_next();
  jobs = rig.eq_write();
  const double tone[] = {0, 1.5, 3};
  for (std::uint8_t p = 1; p <= 3; ++p) {
    EXPECT_EQ(written(write_to(jobs, "emulator:1", p)).bands[8], low_shelf(125, tone[p - 1])) << int(p);
  }
  EXPECT_FALSE(app::device::DevicesRig{rig.devices}.restores_tones());
}

TEST(EqWrites, PresetsOfTheirOwnShareOnlyTheBassShelf) {
  // A lone subwoofer whose presets are three low-pass modes.
  write_test::Rig rig;
  rig.blocks[{"emulator:1", 2}] = block_of(with_band(8, low_shelf(125, -2)));
  rig.connect({unit("emulator:1", "S1", "7qx")});
  rig.drain();
  ASSERT_TRUE(rig.devices.slot_of("emulator:1"));
  rig.devices.set_all_presets(true);
  app::device::WantedRig{rig.wanted}.eqs()[0] = with_band(3, peak(60, -3));
  rig.wanted.set_bass_shelf_at(-2, std::nullopt);
  rig.wanted.mark_eq_chosen();
  const auto jobs = rig.eq_write();
  // The active preset gets the whole equaliser; preset 2 holds the shelf already; preset 3 gets
  // the shelf and nothing else.
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(written(write_to(jobs, "emulator:1", 1)).bands[2], peak(60, -3));
  EXPECT_FALSE(write_to(jobs, "emulator:1", 2));
  const auto* third = write_to(jobs, "emulator:1", 3);
  ASSERT_TRUE(third);
  EXPECT_EQ(third->job.kind, Kind::EqOther);
  EXPECT_EQ(written(third), with_band(8, low_shelf(125, -2)));
  const auto& op = std::get<Op::WriteInputEq>(third->op.value);
  const auto raw = block_of(eqmodel::EqModel::hfd_default()).to_input_eq();
  for (std::size_t i = 0; i < 9; ++i) {
    if (i != 7) {
      EXPECT_EQ(op.eq.sections[i], raw.sections[i]) << i;
    }
  }
}

// Two subwoofers that feed one driver together, each with a place of its own, and a monitor on
// the left that is coupled to nothing.
app::device::SystemRef subs_both_and_right(const product::ProductRef& sub, const product::ProductRef& monitor) {
  auto system = std::make_shared<speaker_system::System>();
  system->name = "coupled";
  for (auto side : {Side::Both, Side::Right}) {
    speaker_system::Slot slot;
    slot.id = side == Side::Both ? "both" : "right";
    slot.product = sub;
    slot.outputs = {{side, speaker_system::Way::Sub, "shared"}};
    system->slots.push_back(slot);
  }
  speaker_system::Slot left;
  left.id = "left";
  left.product = monitor;
  left.outputs = {{Side::Left, speaker_system::Way::Woofer, "left woofer"}};
  system->slots.push_back(left);
  return system;
}

// The second subwoofer is not connected: the coupled one is in its place, the monitor in its own.
struct MissingPartner : write_test::Rig {
  MissingPartner() {
    connect({unit("emulator:1", "S1", "7qx"), unit("emulator:3", "M1", "tolve")});
    drain();
    take_places();
    EXPECT_EQ(devices.slot_of("emulator:1"), 0u);
    EXPECT_EQ(devices.slot_of("emulator:3"), 2u);
    take();
  }
  // The units connected take their places in the system, the partner on the right once it came.
  void take_places() {
    app::device::DevicesRig rig{devices};
    rig.system() =
        subs_both_and_right(devices.units().at("emulator:1").product, devices.units().at("emulator:3").product);
    rig.sides()["M1"] = Side::Left;
    if (devices.units().contains("emulator:2")) {
      rig.sides()["S1"] = Side::Both;
      rig.sides()["S2"] = Side::Right;
    }
  }
};

TEST(EqWrites, AnEqualiserTouchingACoupledUnitWhosePartnerIsMissingIsDroppedWhole) {
  MissingPartner rig;
  app::device::WantedRig{rig.wanted}.eqs()[0] = with_band(3, peak(200, -3));
  rig.wanted.mark_eq_chosen();
  // Neither unit gets it, not even the monitor, whose place is coupled to nothing.
  EXPECT_TRUE(rig.eq_write().empty());
  ASSERT_TRUE(rig.devices.problem());
  EXPECT_TRUE(rig.devices.problem()->en.starts_with("Connect all 3 amplifiers of the coupled"))
      << rig.devices.problem()->en;

  app::device::DevicesRig{rig.devices}.problem().reset();
  rig.devices.set_eq_on(true);
  EXPECT_TRUE(rig.devices.queue().waiting().empty());
  EXPECT_TRUE(rig.devices.problem());
}

// The switch refused is said while it holds: the next switch that goes takes the refusal back,
// but not another text shown in its place since.
TEST(EqWrites, TheSwitchsRefusalGoesWithTheNextSwitchThatGoes) {
  const auto other = i18n::Message::same("another problem");
  for (const bool replaced : {false, true}) {
    SCOPED_TRACE(replaced ? "another text shown meanwhile" : "the refusal still shown");
    MissingPartner rig;
    rig.devices.set_eq_on(false);
    ASSERT_TRUE(rig.devices.problem());
    EXPECT_TRUE(rig.devices.problem()->en.starts_with("Connect all 3 amplifiers of the coupled"));
    if (replaced) app::device::DevicesRig{rig.devices}.problem() = other;

    // The partner comes, on the right.
    rig.connect({unit("emulator:2", "S2", "7qx")});
    rig.drain();
    rig.take_places();
    ASSERT_EQ(rig.devices.slot_of("emulator:2"), 1u);
    ASSERT_FALSE(rig.devices.placement_refusal());
    rig.take();
    rig.devices.set_eq_on(false);
    EXPECT_EQ(rig.take().size(), 3u);
    EXPECT_EQ(rig.devices.problem(), replaced ? std::optional(other) : std::nullopt);
  }
}

TEST(EqWrites, TheSwitchReachesEveryPresetWhoseBlockIsRead) {
  Pair rig;
  rig.take();
  rig.devices.set_eq_on(false);
  auto jobs = rig.take();
  ASSERT_EQ(jobs.size(), 2u);
  for (const auto& j : jobs) {
    EXPECT_EQ(j.job.kind, Kind::EqOn);
    const auto& op = std::get<Op::EqActive>(j.op.value);
    EXPECT_FALSE(op.on);
    EXPECT_EQ(op.preset, 1);
  }

  // With one value for every preset, the other presets follow although no base tells what
  // their programs hold.
  rig.devices.set_all_presets(true);
  ASSERT_FALSE(rig.at("emulator:1").others.at(2).holds);
  rig.devices.set_eq_on(true);
  jobs = rig.take();
  std::vector<std::pair<Kind, std::uint8_t>> seen;
  for (const auto& j : jobs) {
    if (j.key == "emulator:1") seen.emplace_back(j.job.kind, std::get<Op::EqActive>(j.op.value).preset);
  }
  EXPECT_EQ(seen, (std::vector<std::pair<Kind, std::uint8_t>>{{Kind::EqOn, 1}, {Kind::EqOnOther, 2}, {Kind::EqOnOther, 3}}));

  // Without the equaliser-only policy a preset must also be known by its program.
  app::device::DevicesRig{rig.devices}.eq_only() = false;
  rig.devices.set_eq_on(true);
  EXPECT_EQ(rig.take().size(), 2u);
}

TEST(EqWrites, ResyncMakesTheMainAmplifierTheReference) {
  Pair rig;
  const auto main_eq = with_band(4, peak(500, 2));
  app::device::DevicesRig{rig.devices}.units().at("emulator:1").eq_block = block_of(main_eq);
  app::device::DevicesRig{rig.devices}.units().at("emulator:1").holds = model::Adjustments{-2.0, 12};
  app::device::WantedRig{rig.wanted}.links() = {app::device::Link::PerUnit, app::device::Link::PerUnit, app::device::Link::PerUnit};
  rig.take();

  rig.devices.resync(rig.wanted);
  EXPECT_EQ(rig.wanted.eqs()[0], main_eq);
  EXPECT_EQ(rig.wanted.adjustments().sub_gain_db, -2.0);
  EXPECT_EQ(rig.wanted.adjustments().sub_delay_samples, 12);
  EXPECT_EQ(rig.wanted.links()[2], app::device::Link::Same);
  EXPECT_TRUE(rig.wanted.eq_chosen() && rig.wanted.sub_chosen());
  for (const auto& [key, unit] : rig.devices.units()) EXPECT_FALSE(unit.holds_eq || unit.holds) << key;
  EXPECT_EQ(rig.devices.debounced().eq_at(), rig.clock->now());

  // The next pass writes every unit with it.
  rig.pump();
  const auto jobs = rig.jobs();
  for (const auto* key : {"emulator:1", "emulator:2"}) {
    const auto* job = write_to(jobs, key, 1);
    ASSERT_TRUE(job) << key;
    EXPECT_EQ(written(job).bands[3], peak(500, 2));
  }
}

}  // namespace
