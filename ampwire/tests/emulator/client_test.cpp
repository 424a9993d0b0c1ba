// The protocol client against the emulated amplifier, both on one virtual clock: what the
// demonstration mode does, in milliseconds of real time.
#include <gtest/gtest.h>

#include "ampwire/client.hpp"
#include "ampwire/emulator/emulator.hpp"
#include "bench.hpp"

namespace ampwire::emulator {
namespace {

using namespace std::chrono_literals;
using fault::Fault;
using K = fault::FaultKind::Kind;

using testing::Bench;

// One pass for each configuration. The identity and factory state are the same in all three; only
// the first-generation flag differs, and its expected value comes from the configuration.
TEST(ClientOnEmulator, IdentifiesEachKindOfUnit) {
  for (const auto& c : {config::EmulatorConfig::realtime_for(model::Model::Zev3_213),
                        config::EmulatorConfig::realtime_for(model::Model::Zev3_224), config::EmulatorConfig::gen1()}) {
    Bench b(c);
    const auto id = b.zev3.identify();
    ASSERT_TRUE(id) << id.error().display();
    EXPECT_EQ(id->serial, "H99UTHDTEST");
    EXPECT_EQ(id->oem_name, "Enclosure-type-2");
    EXPECT_EQ(b.zev3.first_generation(), c.first_gen_protocol != 0);
    const auto s = b.zev3.read_status();
    ASSERT_TRUE(s) << s.error().display();
    EXPECT_EQ(s->preset, 1);
    EXPECT_DOUBLE_EQ(s->master_volume_db, -40.0);
  }
}

// Checks the emulator's own state rather than the client's cached status, so a change that never
// arrived would show.
TEST(ClientOnEmulator, SettingsChangesReachTheAmplifier) {
  for (auto m : {model::Model::Zev3_213, model::Model::Zev3_224}) {
    Bench b(config::EmulatorConfig::realtime_for(m));
    ASSERT_TRUE(b.zev3.identify());

    const auto v = b.zev3.set_volume_db_keep_mute(-20.0);
    ASSERT_TRUE(v) << v.error().display();
    // The emulator applies a new volume after a delay, so its output is compared only once the
    // pending change has settled. It counts in hundredths of a decibel: -20.0 dB is -2000.
    ASSERT_TRUE(b.zev3.settle_pending_volume());
    EXPECT_EQ(b.shared.lock()->output_volume(), -2000);

    const auto mute = b.zev3.set_channel_mute(2, true);
    ASSERT_TRUE(mute) << mute.error().display();
    // The client numbers channels from 1 and the list starts at 0, so channel 2 is entry 1.
    EXPECT_EQ(b.shared.lock()->dsp.channel_mutes[1], 1);

    const auto input = b.zev3.set_input(std::nullopt, status::Source::AnalogRca);
    ASSERT_TRUE(input) << input.error().display();
    // The input, too, is compared only after the emulator has settled.
    b.shared.lock()->settle();
    EXPECT_EQ(b.shared.lock()->dsp.active_input, 2);

    const auto preset = b.zev3.select_preset(3);
    ASSERT_TRUE(preset) << preset.error().display();
    EXPECT_EQ(preset->preset, 3);
    EXPECT_EQ(b.shared.lock()->dsp.active_preset, 3);

    // Saved after the save delay, so a power cycle keeps them.
    b.clock->advance(3s);
    auto e = b.shared.lock();
    // Advancing the clock is not enough: this read lets the emulator carry out the save that has
    // come due, before the power goes.
    e->read(0ns);
    e->power_cycle();
    EXPECT_EQ(e->settings()[2], 3);
    EXPECT_EQ(e->settings()[12] & 0x0F, 2);
  }
}

// The dropped reply still belongs to a request that arrived, so two received requests mean one
// retry.
TEST(ClientOnEmulator, LostReplyIsRetried) {
  Bench b(config::EmulatorConfig::realtime_for(model::Model::Zev3_213));
  b.shared.lock()->faults.push_back(Fault{K::DropReply, 0, 1, 0x05, 0x01});
  const auto s = b.zev3.read_status();
  ASSERT_TRUE(s) << s.error().display();
  EXPECT_EQ(b.shared.lock()->received.size(), 2u);
}

// The two-second delay applies to one reply only and outlasts the first wait; the second request
// is answered normally.
TEST(ClientOnEmulator, LateReplyTimesOutThenTheRetryIsAnswered) {
  Bench b(config::EmulatorConfig::realtime_for(model::Model::Zev3_213));
  b.shared.lock()->faults.push_back(Fault{fault::FaultKind::delay_by(2s), 0, 1, 0x06, 0x01});
  const auto r = b.zev3.request(packet::Request::of({0x06, 0x01}));
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(r->code(), 0x06);
  EXPECT_EQ(b.shared.lock()->received.size(), 2u);
}

// Dropped requests are still recorded in `received`, which makes the three attempts countable.
TEST(ClientOnEmulator, SilentAmplifierIsNotResponding) {
  Bench b(config::EmulatorConfig::realtime_for(model::Model::Zev3_213));
  b.shared.lock()->faults.push_back(Fault{K::DropRequest, 0, fault::ALWAYS, 0x05, std::nullopt});
  const auto s = b.zev3.read_status();
  ASSERT_FALSE(s);
  EXPECT_TRUE(s.error().is<error::Error::NotResponding>()) << s.error().display();
  EXPECT_EQ(b.shared.lock()->received.size(), 3u);
}

TEST(ClientOnEmulator, DetachedAmplifierIsGone) {
  Bench b(config::EmulatorConfig::realtime_for(model::Model::Zev3_224));
  ASSERT_TRUE(b.zev3.read_status());
  // Called directly, without the reconnect that Bench::power_cycle adds, so the amplifier stays
  // detached.
  b.shared.lock()->power_cycle();
  const auto s = b.zev3.read_status();
  ASSERT_FALSE(s);
  EXPECT_TRUE(s.error().is<error::Error::Disconnected>());
  EXPECT_TRUE(b.zev3.gone());
  const auto events = b.zev3.take_events();
  ASSERT_FALSE(events.empty());
  // The successful read before may have queued a status event, so the loss is looked for at the
  // back.
  EXPECT_TRUE(events.back().is_gone());
}

}  // namespace
}  // namespace ampwire::emulator
