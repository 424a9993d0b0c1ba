// The operations and snapshot reads on one emulated unit through its protocol client, in
// virtual time: the checks that refuse before anything is sent, the active-preset rule, the mute
// re-assertion, and the first-generation equaliser block that is never left half written.
#include "link/ops.hpp"

#include <gtest/gtest.h>

#include "catalogue.hpp"
#include "link/demo.hpp"
#include "link/snapshot.hpp"

namespace {

using namespace amplink;
namespace emu = ampwire::emulator;
using Client = ampwire::client::Zev3<emu::SharedEmulator>;
using link_test::catalogue;

// Gives each test one emulated unit with a client on the same virtual clock. The member order
// matters: demo is built with clock, and client needs both demo.units[0] and clock, so they must
// be declared in this order.
struct OpsUnit {
  std::shared_ptr<base::VirtualClock> clock = std::make_shared<base::VirtualClock>();
  demo::DemoUnits demo;
  Client client;

  // Products named in gen1 are built as first-generation units; with the default empty list the
  // unit is an ordinary one.
  explicit OpsUnit(std::vector<std::string> gen1 = {})
      : demo(demo::build_units(demo::select_products("tolve", catalogue()), gen1, clock)),
        client(demo.units[0], demo.units[0].lock()->descriptor().model, ampwire::client::Timing{}, *clock) {
    // EXPECT is needed here because the fatal ASSERT macros return from the function, which a
    // constructor does not allow.
    EXPECT_TRUE(client.identify());
  }
  // The count runs from the unit's creation and is not reset, so a test has to compare it before
  // and after a call.
  std::size_t sent() { return demo.units[0].lock()->received.size(); }
  // Calls execute directly on the client, with no worker thread or command queue, so the result is
  // back when run returns.
  worker::Result<OpOutput> run(const Op& op) {
    const auto descriptor = demo.units[0].lock()->descriptor();
    return worker::execute(client, descriptor, std::vector{speaker_system::DspModel::Fa253}, op, {});
  }
};

TEST(Operations, ArgumentsOutsideTheirLimitsAreRefusedBeforeAnythingIsSent) {
  OpsUnit u;
  struct Case {
    Op op;
    std::string text;
  };
  // Each case pairs an operation with text its error must contain. The values sit just past a
  // limit where there is one: 12.01 against 12 dB, 17 characters against 16, preset 4 against 3.
  // NaN needs its own case because every ordered comparison with it is false, so a bare "greater
  // than 12" test would let it through.
  const Case cases[] = {
      {Op::VolumeOffset{12.01, 1}, "a volume offset of 12.01 dB: at most 12 dB either way"},
      {Op::VolumeOffset{std::numeric_limits<double>::infinity(), 1}, "a volume offset of inf dB: at most 12 dB either way"},
      {Op::VolumeOffset{std::nan(""), 1}, "a volume offset of NaN dB: at most 12 dB either way"},
      {Op::Input{std::nullopt, ampwire::status::Source::InternalI2s}, "cannot be selected on the ZEV3-213"},
      {Op::Unlock{std::string(17, 'a')}, "a password is 1 to 16 printable ASCII characters"},
      {Op::Unlock{""}, "a password is 1 to 16 printable ASCII characters"},
      {Op::ProjectName{""}, "an empty project name"},
      {Op::ProjectName{std::string(31, 'n')}, ""},
      {Op::Upload{}, "nothing to upload: neither an IIR preset nor an input EQ"},
      {Op::Upload{ampwire::eq::InputEq{}, nullptr, ampwire::iir::Activation::Select, 1},
       "an upload never selects a preset: use ReloadIfActive or StoreOnly"},
      {Op::WriteInputEq{ampwire::eq::InputEq{}, 4}, "preset"},
      {Op::FirEnabled{true, 1, 0}, "FIR channel"},
  };
  for (const auto& c : cases) {
    // All cases share the same assertions, so the trace is what tells which one failed.
    SCOPED_TRACE(std::string(name(c.op.kind())) + " " + c.text);
    // Taken afresh for each case because they all run on one unit; a request sent by one would
    // otherwise count against the next.
    const auto before = u.sent();
    const auto got = u.run(c.op);
    ASSERT_FALSE(got);
    EXPECT_NE(got.error().display().find(c.text), std::string::npos) << got.error().display();
    EXPECT_EQ(u.sent(), before);
  }
  // The limit itself is accepted, either way.
  EXPECT_TRUE(u.run(Op::VolumeOffset{12, 1}));
  EXPECT_TRUE(u.run(Op::VolumeOffset{-12, 2}));
}

TEST(Operations, AnInputIsSelectableByPlatform) {
  using ampwire::model::Model;
  using ampwire::status::Source;
  EXPECT_TRUE(worker::check_selectable(Model::Zev3_213, Source::AnalogSub));
  EXPECT_FALSE(worker::check_selectable(Model::Zev3_224, Source::AnalogSub));
  // Selectability depends on the model for numeric sources as well: 7 is accepted on the first
  // model, while the second refuses 3 and accepts 6.
  EXPECT_TRUE(worker::check_selectable(Model::Zev3_213, Source::unknown(7)));
  EXPECT_FALSE(worker::check_selectable(Model::Zev3_224, Source::unknown(3)));
  EXPECT_TRUE(worker::check_selectable(Model::Zev3_224, Source::unknown(6)));
}

TEST(Snapshots, ReadTheWholeUnitAndInsistOnTheActivePreset) {
  OpsUnit u;
  const auto descriptor = u.demo.units[0].lock()->descriptor();
  const auto snap = worker::read_snapshot(u.client, descriptor, std::vector{speaker_system::DspModel::Fa253});
  ASSERT_TRUE(snap) << snap.error().display();
  EXPECT_EQ(snap->identity.serial, "DEMO-TOLVE-1");
  EXPECT_TRUE(snap->hw);
  EXPECT_TRUE(snap->ir);
  EXPECT_EQ(snap->declared, std::vector{speaker_system::DspModel::Fa253});

  const auto active = snap->status.preset;
  // Picks a valid preset that is not active: 2 when 1 is active, otherwise 1. The refusal then
  // comes from the active-preset rule and not from the range check.
  const std::uint8_t other = active == 1 ? 2 : 1;
  const auto refused = worker::active_status(u.client, other);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().display().find(
                fmt::format("preset {} is not the active one (preset {} is): not reloaded", other, active)),
            std::string::npos);
  EXPECT_TRUE(worker::active_status(u.client, active));
  const auto out_of_range = worker::active_status(u.client, 4);
  ASSERT_FALSE(out_of_range);
  // A preset outside the range is told apart by its error type, not by the "not the active one"
  // message.
  EXPECT_TRUE(out_of_range.error().is<ampwire::error::Error::OutOfRange>());
}

TEST(Operations, MutesReassertedLeaveTheWantedMutesAndTheGlobalMuteAsItWas) {
  OpsUnit u;
  // The last field is optional: nullopt leaves the global mute alone, which here means off.
  const auto got = u.run(Op::Mutes{{true, false, true}, true, std::nullopt});
  ASSERT_TRUE(got) << got.error().display();
  const auto* status = got->status();
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->mute.channels, (std::vector<bool>{true, false, true}));
  EXPECT_FALSE(status->mute.global);

  // With the global mute asked for, it is left on.
  const auto muted = u.run(Op::Mutes{{false, true, false}, true, true});
  ASSERT_TRUE(muted) << muted.error().display();
  // Every channel is the opposite of the first run, so a mute left over from it would show.
  EXPECT_EQ(muted->status()->mute.channels, (std::vector<bool>{false, true, false}));
  EXPECT_TRUE(muted->status()->mute.global);
}

TEST(Operations, AFirstGenerationBlockIsWrittenAndReadBack) {
  OpsUnit u({"tolve"});
  // Without this check the test could pass through the ordinary write path and prove nothing about
  // first-generation units.
  ASSERT_TRUE(u.client.first_generation());
  ampwire::eq::EqBand band;
  band.gain_db = 4;
  const auto eq = *ampwire::eq::InputEq::from_bands(std::span(&band, 1));
  const auto got = u.run(Op::WriteInputEq{eq, 2});
  ASSERT_TRUE(got) << got.error().display();
  const auto block = *eq.to_block();
  auto unit = u.demo.units[0].lock();
  const auto address = *ampwire::gen1::eq_block_addr(2);
  // Compares the emulator's memory directly with the encoded block, so the check does not depend
  // on the client's own read-back.
  EXPECT_TRUE(std::equal(block.begin(), block.end(), unit->eeprom.data.begin() + address));
}

TEST(Operations, AFirstGenerationBlockIsNeverLeftHalfWritten) {
  OpsUnit u({"tolve"});
  const auto address = *ampwire::gen1::eq_block_addr(1);
  std::vector<std::uint8_t> old;
  {
    auto unit = u.demo.units[0].lock();
    // Copies the 256 bytes before the write, since the emulator's memory changes in place.
    old.assign(unit->eeprom.data.begin() + address, unit->eeprom.data.begin() + address + 256);
    // The first append of the second half is lost: the write fails between the halves.
    unit->faults.push_back({ampwire::emulator::fault::FaultKind::Kind::DropRequest, 4, 1, 0x64, 0x01});
  }
  ampwire::eq::EqBand band;
  band.gain_db = -6;
  const auto eq = *ampwire::eq::InputEq::from_bands(std::span(&band, 1));
  const auto got = u.run(Op::WriteInputEq{eq, 1});
  // The injected fault must really make the write fail; otherwise the comparison below would not
  // be testing recovery.
  ASSERT_FALSE(got);
  auto unit = u.demo.units[0].lock();
  const std::vector<std::uint8_t> now(unit->eeprom.data.begin() + address, unit->eeprom.data.begin() + address + 256);
  // The failure comes between the halves, so matching all 256 old bytes means the first half has
  // been put back too.
  EXPECT_EQ(now, old);
}

}  // namespace
