// The amplifier manager over a scripted link and a virtual clock: the queue and its replacement
// rule, the pass that sends one job at a time, connections with their journals, job results,
// identification, names and passwords, placement and couplings.
#include "app/device/device.hpp"

#include <gtest/gtest.h>

#include "app/device/debounce.hpp"
#include "app/device/devices_rig.hpp"
#include "app/device/session.hpp"
#include "fake_link.hpp"
#include "test_support/files.hpp"

namespace {

using namespace std::chrono_literals;
using app::device::Devices;
using app::device::Job;
using app::device::Journals;
using app::device::Pending;
using device_test::FakeLink;
using Kind = Job::Kind;
using amplink::Op;
using amplink::OpOutput;
using speaker_system::Side;

using device_test::snapshot;

// Fills a whole preset image with one byte and parses it. The parse result is dereferenced without
// a check, so the fill has to be one the parser accepts; the tests use 0 for what a unit first
// holds and 1 for a sector that differs from it.
std::shared_ptr<const ampwire::iir::PresetSector> sector(std::uint8_t fill) {
  std::vector<std::uint8_t> bytes(journal::IMAGE_LEN, fill);
  return std::make_shared<const ampwire::iir::PresetSector>(
      *ampwire::iir::PresetSector::parse(ampwire::model::Model::Zev3_213, bytes));
}

// Goes from the default equaliser to its bytes and back through the parser, so the manager gets a
// block in the form a unit would deliver.
std::shared_ptr<const ampwire::eq::EqBlock> shared_default_block() {
  return std::make_shared<const ampwire::eq::EqBlock>(
      *ampwire::eq::EqBlock::parse(*ampwire::eq::InputEq::hfd_default().to_block()));
}

// The order of the members matters: make() runs while devices is initialised, reads clock and sets
// link, so both have to be declared before it. It shares its name with the helper in app::device
// that opens up the manager's internals, hence the full qualification wherever a test wants that
// one.
struct DevicesRig {
  std::shared_ptr<base::VirtualClock> clock = std::make_shared<base::VirtualClock>();
  FakeLink* link = nullptr;
  Devices devices;
  std::optional<models::Base> base;
  app::device::Wanted wanted;

  explicit DevicesRig(Journals journals = Journals::in_memory()) : devices(make(std::move(journals))) {}
  Devices make(Journals journals) {
    auto fake = std::make_unique<FakeLink>();
    // Taken before the fake is moved into the manager, which owns it from then on. Tests script
    // the link through this pointer, and it is valid as long as devices.
    link = fake.get();
    return Devices(Devices::Makings{std::move(fake), std::nullopt, std::move(journals), clock, true});
  }
  void pump() { devices.pump(base, wanted); }
  // Connects units and passes once.
  void connect(std::initializer_list<amplink::DeviceSnapshot> units) {
    for (const auto& u : units) link->connect(u);
    pump();
  }
  // Answers every job the pass sends with `answer` until none is left.
  void drain(const std::function<amplink::OpResult(const device_test::Started&)>& answer) {
    // One job runs at a time, so the last one started is the one to answer. The bound of 200 ends
    // the loop when answers keep bringing new jobs, and a test then fails on its expectations
    // rather than hanging.
    for (int i = 0; i < 200 && devices.queue().running(); ++i) {
      link->finish(answer(link->started.back()));
      pump();
    }
  }
};

// Echoes the preset that was asked for, so the manager files the answer under the right one; any
// job that is not a read is simply done.
amplink::OpResult read_answer(const device_test::Started& s) {
  if (const auto* r = std::get_if<Op::ReadPresetIir>(&s.op.value)) return OpOutput(OpOutput::PresetIir{r->preset, sector(0)});
  if (const auto* r = std::get_if<Op::ReadInputEq>(&s.op.value)) return OpOutput(OpOutput::InputEq{r->preset, shared_default_block()});
  return OpOutput(OpOutput::Done{});
}

TEST(DevicesQueue, ANewJobReplacesQueuedOnesOfTheSameUnitKindAndPreset) {
  struct Case {
    const char* what;
    std::vector<Pending> queued;
    Pending added;
    // Jobs that survive the push. The added job comes on top, so the queue is expected to hold
    // kept + 1.
    std::size_t kept;  // of the queued jobs
  };
  auto job = [](std::string key, Kind kind, Op op, std::uint64_t restore = 0) {
    return Pending{std::move(key), Job{kind, restore}, std::move(op), {}, {}, {}, {}};
  };
  const ampwire::eq::InputEq eq;
  // In the first case three jobs wait and preset 2 of unit a is written again: only a's earlier
  // preset 2 goes, a's preset 3 and b's preset 2 stay, so kept is 2 and the queue ends with three.
  // An input job without a preset counts as a value of its own and leaves the one for preset 2
  // alone.
  const Case cases[] = {
      {"Eq p2 over Eq p2, p3 and another unit's p2",
       {job("a", Kind::Eq, Op::WriteInputEq{eq, 2}), job("a", Kind::Eq, Op::WriteInputEq{eq, 3}),
        job("b", Kind::Eq, Op::WriteInputEq{eq, 2})},
       job("a", Kind::Eq, Op::WriteInputEq{eq, 2}), 2},
      {"Volume has no preset", {job("a", Kind::Volume, Op::Volume{-10}), job("a", Kind::Volume, Op::Volume{-12})},
       job("a", Kind::Volume, Op::Volume{-20}), 0},
      {"Input without a preset replaces only that",
       {job("a", Kind::Input, Op::Input{std::nullopt, {}}), job("a", Kind::Input, Op::Input{2, {}})},
       job("a", Kind::Input, Op::Input{std::nullopt, {}}), 1},
      {"Settings queue in full", {job("a", Kind::Settings, Op::Settings{})}, job("a", Kind::Settings, Op::Settings{}), 1},
      {"reads queue in full", {job("a", Kind::ReadSub, Op::ReadPresetIir{1})}, job("a", Kind::ReadSub, Op::ReadPresetIir{1}), 1},
      {"Restore steps of one restore stay", {job("a", Kind::Restore, Op::Refresh{}, 1)},
       job("a", Kind::Restore, Op::Refresh{}, 1), 1},
      {"ReadNames replaces", {job("a", Kind::ReadNames, Op::Refresh{})}, job("a", Kind::ReadNames, Op::Refresh{}), 0},
  };
  for (const auto& c : cases) {
    DevicesRig rig;
    // The queued jobs go through the same push and are subject to the same rule: in the Volume
    // case the second already replaces the first, and the added one then replaces the second.
    for (auto p : c.queued) app::device::DevicesRig{rig.devices}.queue().push(std::move(p));
    app::device::DevicesRig{rig.devices}.queue().push(c.added);
    EXPECT_EQ(rig.devices.queue().waiting().size(), c.kept + 1) << c.what;
    EXPECT_EQ(rig.devices.queue().waiting().back().key, c.added.key) << c.what;
  }
  // Walks the enumeration by its numbers, so it relies on consecutive values with ReadSub at the
  // start and Upgrade at the end; a kind placed outside that range would not be checked.
  for (auto k = Kind::ReadSub; k <= Kind::Upgrade; k = static_cast<Kind>(static_cast<int>(k) + 1)) {
    const bool in_full = k == Kind::ReadSub || k == Kind::ReadEq || k == Kind::Unlock || k == Kind::ReadOther ||
                         k == Kind::Settings || k == Kind::Restore || k == Kind::Identify || k == Kind::Upgrade;
    EXPECT_EQ(Job::queues_in_full(k), in_full) << Job{k}.name();
  }
  // Restore jobs are of one kind only within the same restore, told apart by the number they
  // carry.
  EXPECT_TRUE((Job{Kind::Restore, 1}).same_kind(Job{Kind::Restore, 1}));
  EXPECT_FALSE((Job{Kind::Restore, 1}).same_kind(Job{Kind::Restore, 2}));
}

// While a close goes, the write it waits for goes ahead of the reads, a unit connecting meanwhile
// is not read and a unit gone takes its reads along; a close that does not go gives the reads back
// in their order, and every unit is read as if nothing had happened.
TEST(DevicesQueue, WhileACloseGoesReadsAreLeftAndComeBackInOrderIfItDoesNot) {
  DevicesRig rig;
  rig.connect({snapshot("emulator:1", "T1")});
  ASSERT_EQ(rig.link->started.size(), 1u);  // the sector read, in flight
  rig.devices.push("emulator:1", Job{Kind::Volume, 0}, Op::Volume{-30});
  // Sets the waiting block read of the first unit aside; the sector read already in flight is not
  // called back and still has to be answered.
  rig.devices.leave_reads(true);
  rig.connect({snapshot("emulator:2", "T2"), snapshot("emulator:3", "T3")});
  // Only the volume write waits. The two units that just connected would each have queued a sector
  // and a block read, and these four went to the reads left instead.
  ASSERT_EQ(rig.devices.queue().waiting().size(), 1u);
  EXPECT_EQ(rig.devices.queue().waiting().front().job.kind, Kind::Volume);
  using Read = std::pair<std::string, Kind>;
  const auto left = [&] {
    std::vector<Read> out;
    for (const auto& p : rig.devices.queue().reads_left()) out.emplace_back(p.key, p.job.kind);
    return out;
  };
  EXPECT_EQ(left(), (std::vector<Read>{{"emulator:1", Kind::ReadEq},
                                       {"emulator:2", Kind::ReadSub},
                                       {"emulator:2", Kind::ReadEq},
                                       {"emulator:3", Kind::ReadSub},
                                       {"emulator:3", Kind::ReadEq}}));

  // The read in flight is answered; the write follows it at once, and then nothing is sent.
  rig.link->finish(read_answer(rig.link->started.back()));
  rig.pump();
  ASSERT_EQ(rig.link->started.size(), 2u);
  EXPECT_EQ(rig.link->started.back().op.kind(), amplink::OpKind::Volume);
  rig.link->finish(OpOutput(OpOutput::Done{}));
  rig.pump();
  // The queue counts as idle although five reads are set aside: they are kept apart from the
  // waiting jobs, so a close need not wait for them.
  EXPECT_TRUE(rig.devices.queue().idle());
  EXPECT_FALSE(rig.devices.sending());
  EXPECT_EQ(rig.link->started.size(), 2u);

  rig.link->disconnect("emulator:3");
  rig.pump();
  const auto given_back = left();
  // Of the five reads left, the two of the unit that went are gone: the first unit's block read
  // and the second unit's sector and block reads remain.
  EXPECT_EQ(given_back.size(), 3u);
  rig.devices.leave_reads(false);
  EXPECT_TRUE(rig.devices.queue().reads_left().empty());
  rig.pump();
  rig.drain(read_answer);
  std::vector<Read> sent;
  // Jobs 0 and 1 are the sector read and the volume write from before, so the reads given back
  // start at index 2. Only as many as were given back are compared, whatever follows them.
  for (std::size_t i = 2; i < rig.link->started.size() && sent.size() < given_back.size(); ++i) {
    const auto& s = rig.link->started[i];
    sent.emplace_back(s.key, std::holds_alternative<Op::ReadPresetIir>(s.op.value) ? Kind::ReadSub : Kind::ReadEq);
  }
  EXPECT_EQ(sent, given_back);
  for (const auto& [key, unit] : rig.devices.units()) EXPECT_TRUE(unit.read) << key;
  EXPECT_EQ(rig.devices.units().size(), 2u);
}

TEST(DevicesPump, ConnectsReadsAndSendsOneJobAtATime) {
  DevicesRig rig;
  // The activities are set when the manager is built; no pass has run yet.
  EXPECT_EQ(rig.link->activities, (std::vector<std::array<bool, 3>>{{true, true, true}}));
  // The product is found although the name has a capital and a suffix, and the serial has blanks
  // around it.
  rig.connect({snapshot("emulator:1", " T1 ", "Tolve_L", 0)});
  const auto& unit = rig.devices.units().at("emulator:1");
  EXPECT_TRUE(unit.recognised);
  ASSERT_TRUE(unit.product);
  EXPECT_EQ(unit.product->id, "tolve");
  // Preset 0 reads as 1; the sector first, and nothing else while it runs.
  ASSERT_EQ(rig.link->started.size(), 1u);
  EXPECT_EQ(std::get<Op::ReadPresetIir>(rig.link->started[0].op.value).preset, 1);
  // The job in flight has no answer yet, so this pass has to leave the block read waiting.
  rig.pump();
  EXPECT_EQ(rig.link->started.size(), 1u);
  EXPECT_TRUE(rig.devices.queue().has(Job{Kind::ReadEq, 0}));
  EXPECT_FALSE(rig.devices.queue().has(Job{Kind::ReadSub, 0}));  // the job in flight does not count
  // Asked and not done: waiting or in flight.
  EXPECT_TRUE(rig.devices.queue().pending(Job{Kind::ReadEq, 0}));
  EXPECT_TRUE(rig.devices.queue().pending(Job{Kind::ReadSub, 0}));
  EXPECT_FALSE(rig.devices.queue().pending(Job{Kind::Eq, 0}));

  // A result with an unknown ticket is dropped; the real one starts the next job in the pass.
  rig.link->events.push_back({amplink::LinkEvent::Finished{"emulator:1", OpOutput(OpOutput::Done{}), 99, {}}});
  rig.pump();
  EXPECT_EQ(rig.link->started.size(), 1u);
  rig.drain(read_answer);
  EXPECT_TRUE(rig.devices.units().at("emulator:1").read);
  EXPECT_EQ(rig.devices.units().at("emulator:1").preset, 1);
  EXPECT_TRUE(rig.devices.queue().waiting().empty());
}

TEST(DevicesPump, BusyKeepsTheJobFirstAndOtherFailuresDropIt) {
  DevicesRig rig;
  // Scripted before the unit connects, so the very first attempt to send, that of the sector read,
  // meets the busy link.
  rig.link->refusals.push_back(amplink::LinkError::busy(amplink::OpKind::Volume));
  rig.connect({snapshot("emulator:1", "T1", "tolve")});
  EXPECT_TRUE(rig.link->started.empty());
  // Busy costs nothing: the sector read is still at the front and the block read behind it. Losing
  // the place would let the block be read before its sector.
  ASSERT_EQ(rig.devices.queue().waiting().size(), 2u);
  EXPECT_EQ(rig.devices.queue().waiting().front().job.kind, Kind::ReadSub);

  rig.link->refusals.push_back(amplink::LinkError::not_connected());
  rig.pump();
  // The sector read is dropped with its message, and the block read starts in the same pass.
  ASSERT_EQ(rig.link->started.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<Op::ReadInputEq>(rig.link->started[0].op.value));
  ASSERT_TRUE(rig.devices.problem());
  EXPECT_EQ(*rig.devices.problem(), amplink::LinkError::not_connected().message());
}

TEST(DevicesPump, DebouncedWritesWaitForQueuedJobsAndTyping) {
  DevicesRig rig;
  rig.connect({snapshot("emulator:1", "T1", "tolve")});
  const auto start = rig.clock->now();
  // Due at once, but an equaliser job is queued next, so the pass puts the send off. The clock has
  // not moved, which makes the new time start plus one full debounce.
  rig.devices.send_eq_at(start);
  rig.devices.push("emulator:1", Job{Kind::Eq, 0}, Op::WriteInputEq{{}, 1});
  rig.pump();
  EXPECT_EQ(rig.devices.debounced().eq_at(), start + app::device::EQ_DEBOUNCE);

  app::device::DevicesRig{rig.devices}.queue().clear();
  rig.devices.take_settings({.typing = true});
  rig.devices.send_sub_at(start);
  // Both sends are due by now, but typing goes on. They are put off from the present moment and
  // not from their old times, hence start + 1s plus the debounce of each.
  rig.clock->advance(1s);
  rig.pump();
  EXPECT_EQ(rig.devices.debounced().sub_at(), start + 1s + app::device::SUB_DEBOUNCE);
  EXPECT_EQ(rig.devices.debounced().eq_at(), start + 1s + app::device::EQ_DEBOUNCE);

  rig.devices.take_settings({.typing = false});
  // Now two seconds after start. The equaliser's debounce has run out within this second and the
  // send fires; the subwoofer's is longer than a second and still runs.
  rig.clock->advance(1s);
  rig.pump();
  EXPECT_EQ(rig.devices.debounced().eq_at(), std::nullopt);  // fired
  EXPECT_TRUE(rig.devices.debounced().sub_at());             // not due yet
}

TEST(DevicesPump, AJournalIsLookedUpOnConnection) {
  // In memory: a journal of the serial puts the unit back and lifts its write guard.
  Journals memory = Journals::in_memory();
  journal::Journal j;
  j.serial = "T1";
  j.preset = 2;
  memory.keep(j);
  // The journal has to be in the store before the unit connects, because the lookup happens on
  // connection.
  DevicesRig rig(std::move(memory));
  rig.connect({snapshot("emulator:1", "T1", "tolve")});
  const auto& unit = rig.devices.units().at("emulator:1");
  ASSERT_TRUE(unit.restore);
  EXPECT_EQ(unit.restore->cause, app::device::Cause::Attach);
  // Restores are numbered from 1, and the number ties the steps of one restore together in the
  // queue.
  EXPECT_EQ(unit.restore->id, 1u);
  ASSERT_FALSE(rig.link->guards.empty());
  EXPECT_EQ(rig.link->guards.front().serial, "T1");
  EXPECT_EQ(rig.link->guards.front().preset, 2);
  EXPECT_FALSE(rig.link->guards.front().installed);
  EXPECT_TRUE(rig.devices.refusal());

  // In a folder: a damaged file warns on the unit, which is read as usual.
  test_support::TempFolder tmp;
  // Well-formed JSON with a format number that is not known, in a file named after the serial of
  // the unit that will connect. This reaches the check of the format and not merely the parser's.
  test_support::write_file(tmp / "T2.json", "{\"format\": 0}");
  DevicesRig folder(Journals::in_folder(tmp.path()));
  folder.connect({snapshot("emulator:1", "T2", "tolve")});
  const auto& warned = folder.devices.units().at("emulator:1");
  ASSERT_TRUE(warned.warning);
  EXPECT_EQ(warned.warning->kind, app::device::Warning::Kind::Journal);
  EXPECT_NE(warned.warning->message().en.find("unknown format 0"), std::string::npos);
  EXPECT_EQ(folder.link->started.size(), 1u);
}

TEST(DevicesReads, OldProtocolsReadOnlyTheBlockOfTheBoundedPreset) {
  DevicesRig rig;
  // The unit reports preset 5, past the last one, and it is bounded to 3. With protocol 4 the
  // sector read is left out, so the block read is the first job and nothing waits behind it.
  auto old = snapshot("emulator:1", "T1", "tolve", 5);
  old.identity.info.protocol = {4, 0};
  rig.connect({old});
  ASSERT_EQ(rig.link->started.size(), 1u);
  EXPECT_EQ(std::get<Op::ReadInputEq>(rig.link->started[0].op.value).preset, 3);
  EXPECT_TRUE(rig.devices.queue().waiting().empty());
}

TEST(DevicesResults, APresetChangeForgetsEveryValueOfTheOldPreset) {
  DevicesRig rig;
  rig.connect({snapshot("emulator:1", "T1", "tolve")});
  rig.drain(read_answer);
  // The reference stays good over the passes below: a std::map does not move its elements when
  // others come or go, and this unit stays connected.
  auto& unit = app::device::DevicesRig{rig.devices}.units().at("emulator:1");
  ASSERT_TRUE(unit.holds_eq && unit.eq_block && unit.image);

  // The unit moved to preset 2: its sector reads, then its block read fails.
  rig.devices.push("emulator:1", Job{Kind::ReadSub, 0}, Op::ReadPresetIir{2});
  rig.devices.push("emulator:1", Job{Kind::ReadEq, 0}, Op::ReadInputEq{2});
  rig.pump();
  // The answer names preset 2 while the unit was held to be on 1. That is what makes the manager
  // drop the old block and equaliser, while the new sector is kept.
  rig.link->finish(OpOutput(OpOutput::PresetIir{2, sector(1)}));
  rig.pump();
  EXPECT_EQ(unit.preset, 2);
  EXPECT_TRUE(unit.image);
  EXPECT_FALSE(unit.eq_block);
  EXPECT_FALSE(unit.holds_eq);  // never preset 1's equaliser under preset 2
  EXPECT_TRUE(unit.eq_notes.empty());
  rig.link->finish(std::unexpected(amplink::LinkError(amplink::ErrorKind::Timeout, "no answer")));
  rig.pump();
  // A failed block read still ends the reading. The unit does not stay unread for ever; it carries
  // the failure as its problem, and the manager shows the same one.
  EXPECT_TRUE(unit.read);
  ASSERT_TRUE(unit.problem);
  EXPECT_EQ(rig.devices.problem(), unit.problem);
}

TEST(DevicesResults, ALockedUnitUnderTheEqualiserPolicyShowsTheLockAndAsksNothing) {
  DevicesRig rig;
  rig.connect({snapshot("emulator:1", "T1", "tolve")});
  // Answers the sector read in flight with a lock. Under the policy a password would not help, so
  // the manager states the lock and opens no question.
  rig.link->finish(std::unexpected(
      amplink::LinkError::locked(ampwire::status::ProtectedItem::Equalizer, "locked")));
  rig.pump();
  EXPECT_EQ(rig.devices.problem()->en, "this amplifier is locked and does not allow the equaliser");
  EXPECT_TRUE(rig.devices.questions().empty());

  // Without the policy a question is asked, once per unit.
  app::device::DevicesRig{rig.devices}.eq_only() = false;
  // The job answered here is the next one in flight, since the refusal above did not stop the
  // queue.
  rig.link->finish(std::unexpected(amplink::LinkError::locked(ampwire::status::ProtectedItem::Equalizer, "x")));
  rig.pump();
  // Asking again for the same unit does not add a second question; the one that stands is marked
  // as following a wrong password.
  rig.devices.ask_password("emulator:1", true);
  ASSERT_EQ(rig.devices.questions().size(), 1u);
  EXPECT_TRUE(rig.devices.questions().front().wrong);
}

TEST(DevicesResults, MutesAreReassertedWithConfirmation) {
  DevicesRig rig;
  auto muted = snapshot("emulator:1", "T1", "tolve");
  muted.status.mute.channels = {false, true, false};
  rig.connect({muted});
  // Sends the channels the unit itself reported, here only the second muted, so confirming them
  // changes nothing that is heard. The global mute is not part of it.
  rig.devices.reassert_mutes("emulator:1");
  ASSERT_EQ(rig.devices.queue().waiting().back().job.kind, Kind::Mutes);
  const auto& op = std::get<Op::Mutes>(rig.devices.queue().waiting().back().op.value);
  EXPECT_EQ(op.channels, (std::array<bool, 3>{false, true, false}));
  EXPECT_TRUE(op.reassert);
  EXPECT_FALSE(op.global);

  // A queued Mutes job is confirmed rather than doubled.
  const auto before = rig.devices.queue().waiting().size();
  // Takes the confirmation off the queued job by hand, which makes it look like an ordinary mute
  // change that was already waiting.
  std::get<Op::Mutes>(
      app::device::DevicesRig{rig.devices}.queue().waiting_on("emulator:1", Job{Kind::Mutes, 0})->op.value)
      .reassert = false;
  rig.devices.reassert_mutes("emulator:1");
  EXPECT_EQ(rig.devices.queue().waiting().size(), before);
  EXPECT_TRUE(std::get<Op::Mutes>(rig.devices.queue().waiting().back().op.value).reassert);
}

TEST(DevicesIdentify, TheFirmwareDecidesHowAUnitShowsItself) {
  struct Case {
    ampwire::model::Model model;
    std::uint8_t protocol;
    std::uint16_t major, minor;
    // True where the unit has an operation of its own for showing itself; false where it has to be
    // made silent for a while instead.
    bool identify_op;
  };
  using M = ampwire::model::Model;
  // The first two cases differ only in the minor number, so the limit for this model lies above
  // 5.8 and no higher than 5.81. The fourth has a bundle new enough but protocol 4, and both are
  // needed. The other model has its own limit, between 1.2 and 1.21, and gets by with protocol 1.
  const Case cases[] = {
      {M::Zev3_213, 5, 5, 8, false}, {M::Zev3_213, 5, 5, 81, true}, {M::Zev3_213, 5, 5, 83, true},
      {M::Zev3_213, 4, 5, 83, false}, {M::Zev3_224, 1, 1, 21, true}, {M::Zev3_224, 1, 1, 2, false},
  };
  for (const auto& c : cases) {
    DevicesRig rig;
    auto s = snapshot("emulator:1", "T1", "tolve");
    s.identity.model = c.model;
    s.identity.info.protocol = {c.protocol, 0};
    s.identity.info.bundle = {c.major, c.minor};
    // A mute of the unit's own, so that putting it back can be told from simply opening every
    // channel.
    s.status.mute.channels = {true, false, false};
    rig.connect({s});
    // Drops the block read that waits, so the one job found below is the identification. It stays
    // waiting because the sector read is still in flight.
    app::device::DevicesRig{rig.devices}.queue().clear();
    rig.devices.identify("emulator:1");
    ASSERT_EQ(rig.devices.queue().waiting().size(), 1u);
    EXPECT_EQ(std::holds_alternative<Op::Identify>(rig.devices.queue().waiting().back().op.value), c.identify_op)
        << c.major << "." << c.minor;
    rig.clock->advance(3500ms);
    // Emptied once more, so that whatever waits after the pass was put there by the end of the
    // identification.
    app::device::DevicesRig{rig.devices}.queue().clear();
    app::device::DevicesRig{rig.devices}.abandon_job();
    rig.pump();
    EXPECT_FALSE(rig.devices.identifying());
    if (!c.identify_op) {
      // The unit showed itself by going silent; its own mutes come back.
      ASSERT_FALSE(rig.devices.queue().waiting().empty());
      EXPECT_EQ(std::get<Op::Mutes>(rig.devices.queue().waiting().back().op.value).channels,
                (std::array<bool, 3>{true, false, false}));
    }
  }
  // No unit is connected to this rig, so the refusal can only come from the session, which is
  // looked at before the unit.
  DevicesRig busy;
  app::device::DevicesRig{busy.devices}.sessions().enter(app::device::Session::Measuring);
  busy.devices.identify("emulator:1");
  EXPECT_EQ(busy.devices.problem()->en, "No identification during a measurement.");
}

TEST(DevicesIdentify, NamesAreCheckedBeforeAnythingIsQueued) {
  DevicesRig rig;
  rig.connect({snapshot("emulator:1", "T1", "tolve")});
  app::device::DevicesRig{rig.devices}.queue().clear();
  // 31 characters is one past the longest name allowed; the other two break the rule on spaces and
  // the lower bound of one character.
  for (std::string bad : {std::string(31, 'a'), std::string("with space"), std::string()}) {
    const auto refused = rig.devices.write_project_name_on(bad, std::nullopt, {});
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->en, "Name refused: \"" + bad + "\" (1 to 30 printable ASCII characters, no space).");
  }
  EXPECT_TRUE(rig.devices.queue().waiting().empty());
  // The name is valid this time, but the filter admits only a model that is not connected, so no
  // unit is left to write to.
  const std::array only_fa123{speaker_system::DspModel::Fa123};
  EXPECT_EQ(rig.devices.write_project_name_on("Tolve_L", std::nullopt, only_fa123)->en, "No amplifier to name.");

  rig.devices.unlock("emulator:1", "secret");
  // The password is kept under the unit's serial and not under its key on the link.
  EXPECT_EQ(app::device::DevicesRig{rig.devices}.passwords().at("T1"), "secret");
  EXPECT_EQ(rig.devices.queue().waiting().back().job.kind, Kind::Unlock);
}

// Two monitors of one product and two subwoofers, as the demonstration has them.
struct Placed : DevicesRig {
  // The monitors get the two lower keys and the subwoofers the two higher; tests below tell them
  // apart by that order.
  Placed() {
    connect({snapshot("emulator:1", "A1", "tolve"), snapshot("emulator:2", "A2", "tolve"),
             snapshot("emulator:3", "S1", "7qx"), snapshot("emulator:4", "S2", "7qx")});
  }
};

TEST(DevicesPlacement, TwinsTakeTheOtherSideAndSharedSubsPlayBoth) {
  Placed rig;
  EXPECT_EQ(rig.devices.placement_refusal()->en, "First identify each amplifier (left or right)");
  EXPECT_EQ(std::get<i18n::Message>(rig.devices.assignment().at("emulator:1")).en,
            "First identify each amplifier (left or right)");
  // With exactly two units of one product, placing one settles the other. The subwoofers are still
  // open, so no system is formed and it has no slots.
  rig.devices.place("emulator:2", Side::Left, rig.base, rig.wanted);
  EXPECT_EQ(rig.devices.side_of("emulator:1"), Side::Right);
  EXPECT_EQ(rig.devices.side_of("emulator:3"), std::nullopt);  // two subs: not a lone one
  EXPECT_EQ(rig.devices.system()->slots.size(), 0u);
  rig.devices.set_subs_shared(true, rig.base, rig.wanted);
  EXPECT_EQ(rig.devices.side_of("emulator:3"), Side::Both);
  EXPECT_EQ(rig.devices.system()->slots.size(), 4u);
  EXPECT_EQ(rig.devices.subs(), 2u);
  EXPECT_EQ(rig.wanted.system(), rig.devices.system());
  for (const auto& key : {"emulator:1", "emulator:2", "emulator:3", "emulator:4"}) {
    const auto slot = rig.devices.slot_of(key);
    ASSERT_TRUE(slot) << key;
    // Keys are compared as text: those before emulator:3 are the monitors, the rest the
    // subwoofers.
    EXPECT_EQ(rig.devices.system()->slots[*slot].product->id, std::string(key) < "emulator:3" ? "tolve" : "7qx");
  }
  // The left monitor takes the left monitor's place.
  EXPECT_EQ(rig.devices.system()->slots[*rig.devices.slot_of("emulator:2")].side(), Side::Left);

  // During a measurement nothing is placed and the refusal shows.
  app::device::DevicesRig{rig.devices}.sessions().enter(app::device::Session::Measuring);
  // Refused as a whole: the unit stays on the left, and the reason is left as the manager's
  // problem.
  rig.devices.place("emulator:2", Side::Right, rig.base, rig.wanted);
  EXPECT_EQ(rig.devices.side_of("emulator:2"), Side::Left);
  EXPECT_EQ(rig.devices.problem()->en, "Not during a measurement or a restoration.");
}

// A placing refused is said while it holds: the next one that goes takes the refusal back, but
// not another text shown in its place since.
TEST(DevicesPlacement, ARefusalGoesWithTheNextPlacingThatGoes) {
  const auto other = i18n::Message::same("another problem");
  for (const bool replaced : {false, true}) {
    SCOPED_TRACE(replaced ? "another text shown meanwhile" : "the refusal still shown");
    Placed rig;
    app::device::DevicesRig internals{rig.devices};
    internals.sessions().enter(app::device::Session::Measuring);
    rig.devices.place("emulator:2", Side::Left, rig.base, rig.wanted);
    ASSERT_TRUE(rig.devices.problem());
    EXPECT_EQ(rig.devices.problem()->en, "Not during a measurement or a restoration.");
    if (replaced) internals.problem() = other;

    // The same placing is tried again with the session idle, so the session is all that differs
    // between the refusal and the success.
    internals.sessions().enter(app::device::Session::Idle);
    rig.devices.place("emulator:2", Side::Left, rig.base, rig.wanted);
    EXPECT_EQ(rig.devices.side_of("emulator:2"), Side::Left);
    EXPECT_EQ(rig.devices.problem(), replaced ? std::optional(other) : std::nullopt);
  }
}

TEST(DevicesPlacement, ThreeUnitsOfOneProductGiveNoTwinAndALoneSubIsBoth) {
  DevicesRig rig;
  rig.connect({snapshot("emulator:1", "A1", "tolve"), snapshot("emulator:2", "A2", "tolve"),
               snapshot("emulator:3", "A3", "tolve"), snapshot("emulator:4", "S1", "7qx")});
  // A single subwoofer plays both sides without being placed or shared by anyone.
  EXPECT_EQ(rig.devices.side_of("emulator:4"), Side::Both);
  rig.devices.place("emulator:1", Side::Left, rig.base, rig.wanted);
  // With three of a product, placing one does not say which of the other two is its partner, so
  // neither gets a side.
  EXPECT_EQ(rig.devices.side_of("emulator:2"), std::nullopt);
  EXPECT_EQ(rig.devices.side_of("emulator:3"), std::nullopt);
  // An empty side takes the placing back.
  rig.devices.place("emulator:1", std::nullopt, rig.base, rig.wanted);
  EXPECT_EQ(rig.devices.side_of("emulator:1"), std::nullopt);
}

TEST(DevicesCouplings, GapsAreNamedAndSubWritesRefusedUnderThePolicy) {
  Placed rig;
  rig.devices.place("emulator:1", Side::Left, rig.base, rig.wanted);
  rig.devices.set_subs_shared(true, rig.base, rig.wanted);
  const auto couplings = rig.devices.system()->couplings();
  // Whether the system has couplings depends on its products, so both outcomes are covered:
  // without any there is no gap to name and nothing to compare.
  if (couplings.empty()) {
    EXPECT_FALSE(rig.devices.coupling_gap());
    EXPECT_FALSE(rig.devices.gap_message());
    EXPECT_FALSE(rig.devices.compare_couplings({}, rig.base, true));
  } else {
    // Nothing is read yet: the first coupled place says so, in a sentence naming the system.
    const auto gap = rig.devices.coupling_gap();
    ASSERT_TRUE(gap);
    EXPECT_TRUE(gap->en.ends_with(": not read yet")) << gap->en;
    EXPECT_TRUE(rig.devices.gap_message()->en.starts_with("Connect all 4 amplifiers of the "));
    // Once each unit's reads are answered the gap closes, which shows that missing reads were its
    // only cause.
    rig.drain(read_answer);
    EXPECT_FALSE(rig.devices.coupling_gap());
  }
  const std::vector<std::string> none;
  EXPECT_FALSE(rig.devices.compare_couplings({}, rig.base, false));
  // All four units are placed by now, so the refusal is about what the policy lets this version
  // write to a subwoofer and not about a missing place.
  EXPECT_EQ(rig.devices.sub_refusal(*rig.devices.snapshot("emulator:3"), rig.base)->en,
            "this version sets the equaliser, and the subs' level through their volume offset: not the sub's own "
            "level or delay settings");
}

}  // namespace
