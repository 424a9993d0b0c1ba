/*
 * Checks volume, mute, input and noise calls against a simulated amplifier that runs on a virtual
 * clock. A client call passes through the fake transport to VolumeDevice, which records every
 * status SET, lets FakeDevice apply it and then shows the old volume until the lag has passed. The
 * tests compare the recorded SETs, the transport's write log and the client's pending volume.
 * Device and client must share the fixture's clock, since advancing it is what makes a delayed
 * volume take effect.
 */
#include <gtest/gtest.h>

#include "ampwire/client.hpp"
#include "base/bytes.hpp"
#include "fixture.hpp"

using namespace ampwire;
using namespace ampwire::client;
using namespace std::chrono_literals;
using ampwire::error::Error;
using ampwire::fake::FakeDevice;
using ampwire::fake::FakeTransport;
using ampwire::model::Model;
using ampwire::packet::Report;
using ampwire::packet::Request;

namespace {

// A ZEV3-213 that applies a new volume `lag` after the SET and may drop the global mute with it.
struct VolumeDevice {
  explicit VolumeDevice(base::VirtualClock& c) : clock(c) {}

  base::VirtualClock& clock;
  FakeDevice dev;
  Duration lag = 0ms;
  bool drops_mute = false;
  std::uint8_t noise_status = 1;
  std::vector<Request> sets;
  // The applied volume from before the last SET, shown in status bytes 52 and 53 until
  // `applies_at`.
  std::array<std::uint8_t, 2> actual{};
  base::Clock::TimePoint applies_at{};

  std::vector<Report> answer(const Request& r) {
    if (r.code() == 0x05 && r.sub() == 0x00) {
      sets.push_back(r);
      // Must be worked out before dev.answer(), which overwrites the bytes compared here. Only a
      // changed volume starts the lag or drops the mute, so a SET repeating the volume can restore
      // the mute.
      const bool volume = r.bytes[3] != dev.status.bytes[3] || r.bytes[4] != dev.status.bytes[4];
      actual = {dev.status.bytes[52], dev.status.bytes[53]};
      dev.answer(r);
      if (volume) {
        applies_at = clock.now() + lag;
        if (drops_mute) dev.status.bytes[6] &= 0x7F;
      }
      return {current()};
    }
    if (r.code() == 0x08 && r.sub() == 0x1E) return {Report::of({0x08, noise_status})};
    auto out = dev.answer(r);
    for (auto& report : out) {
      // Status replies go through current() too, so a client that polls sees the lag as well.
      if (report.code() == 0x05) report = current();
    }
    return out;
  }
  Report current() const {
    Report r = dev.status;
    // With a lag of 300 ms, reads up to 299 ms after the SET show the old volume and a read at 300
    // ms shows the new one.
    if (clock.now() < applies_at) {
      r.bytes[52] = actual[0];
      r.bytes[53] = actual[1];
    }
    return r;
  }
};

class Volumes : public ampwire::fake::FakeTransportTest {
 protected:
  VolumeDevice device{clock};
  Zev3<FakeTransport> client{fake, Model::Zev3_213, Timing{}, clock};

  void SetUp() override { answer_with(device); }
  std::size_t reads() const {
    std::size_t n = 0;
    for (const auto& w : fake.written()) n += w.request.code() == 0x05 && w.request.sub() == 0x01;
    return n;
  }
};

TEST_F(Volumes, AVolumeChangeOnAMutedUnitPutsTheDroppedMuteBackInASecondSet) {
  device.dev.status.bytes[6] = 0x80;
  device.drops_mute = true;
  auto r = client.set_volume_db_keep_mute(-12.34);
  ASSERT_TRUE(r) << r.error().debug();
  ASSERT_EQ(device.sets.size(), 2u);
  // The volume travels in hundredths of a dB as a signed 16-bit number, low byte first: -12.34 dB
  // is -1234, bytes 2E FB.
  EXPECT_EQ(base::le::load<std::int16_t>(std::span<const std::uint8_t>(device.sets[0].bytes).subspan<3, 2>()), -1234);
  EXPECT_EQ(device.sets[1].bytes[6] & 0x80, 0x80);
  EXPECT_EQ(device.sets[1].bytes[3], device.sets[0].bytes[3]);
  EXPECT_TRUE(r->mute.global);
  EXPECT_DOUBLE_EQ(r->master_volume_db, -12.34);
  EXPECT_FALSE(client.pending_volume());
}

TEST_F(Volumes, TheVolumeAlreadySetSendsNothingAndLeavesNothingPending) {
  // -20 dB is the volume the fake device starts with.
  auto r = client.set_volume_db_keep_mute(-20.0);
  ASSERT_TRUE(r) << r.error().debug();
  EXPECT_TRUE(device.sets.empty());
  EXPECT_FALSE(client.pending_volume());
}

TEST_F(Volumes, VolumeRefusalsComeBeforeAnySet) {
  // 400 dB would be 40000 hundredths, beyond the 16-bit maximum of 32767. 100 dB is 10000 and
  // fits, so it is the volume range that refuses it.
  EXPECT_EQ(client.set_volume_db_keep_mute(400).error().display(), Error::out_of_range("dB value", 400).display());
  EXPECT_EQ(client.set_volume_db_keep_mute(100).error().display(),
            Error::out_of_range("master volume (dB)", 100).display());
  EXPECT_TRUE(device.sets.empty());
}

TEST_F(Volumes, MutingSoonAfterAVolumeChangeWaitsUntilItIsApplied) {
  device.lag = 300ms;
  ASSERT_TRUE(client.set_volume_db_keep_mute(-10));
  ASSERT_TRUE(client.pending_volume());
  const auto volume_write = clock.now();
  ASSERT_TRUE(client.set_global_mute(true));
  ASSERT_EQ(device.sets.size(), 2u);
  // The upper bound leaves room for the polling interval but catches a wait that runs on after the
  // volume is applied.
  const auto waited = fake.written().back().at - volume_write;
  EXPECT_GE(waited, 300ms);
  EXPECT_LT(waited, 400ms);
  EXPECT_FALSE(client.pending_volume());
}

TEST_F(Volumes, MutingLaterOrUnmutingNeverWaits) {
  device.lag = 2s;  // never seen applied in time
  ASSERT_TRUE(client.set_volume_db_keep_mute(-10));
  ASSERT_TRUE(client.set_global_mute(false));  // already unmuted: nothing to wait for, nothing sent
  EXPECT_TRUE(client.pending_volume());
  // The device still reports the old volume at 600 ms, so the client drops the pending volume
  // because of its age, not because it saw it applied.
  clock.advance(600ms);
  const auto before = reads();
  ASSERT_TRUE(client.set_global_mute(true));
  EXPECT_EQ(reads() - before, 1u);  // the status write's own read, no polls
  EXPECT_FALSE(client.pending_volume());
}

TEST_F(Volumes, ChannelMutesAreCheckedAfterOneStatusRead) {
  for (std::uint8_t channel : {0, 4}) {
    // The valid first entry shows that one bad channel refuses the whole list.
    const ChannelMute list[] = {{1, true}, {channel, true}};
    const auto before = fake.writes();
    auto r = client.set_mutes(GlobalMute::Unchanged, list);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), Error::out_of_range("channel", channel).display());
    EXPECT_EQ(fake.writes() - before, 1u);
  }
  // The last entry for a channel wins, so channel 2 ends unmuted. Channel n is bit n-1: 0x04 for
  // channel 3 plus 0x80 for the global mute gives 0x84.
  const ChannelMute list[] = {{2, true}, {3, true}, {2, false}};
  auto r = client.set_mutes(GlobalMute::Muted, list);
  ASSERT_TRUE(r) << r.error().debug();
  EXPECT_EQ(device.sets.back().bytes[6], 0x84);
  ASSERT_TRUE(client.set_channel_mute(3, false));
  EXPECT_EQ(device.sets.back().bytes[6], 0x80);
}

TEST_F(Volumes, TheInputOfTheActivePresetOrOfAGivenOne) {
  device.dev.status.bytes[2] = 2;
  ASSERT_TRUE(client.set_input(std::nullopt, status::Source::Spdif));
  // The source sits in the low four bits of byte 11 plus the preset number: byte 13 for preset 2,
  // byte 14 for preset 3.
  EXPECT_EQ(device.dev.status.bytes[13] & 0x0F, 4);
  ASSERT_TRUE(client.set_input(3, status::Source::Optical));
  EXPECT_EQ(device.dev.status.bytes[14] & 0x0F, 6);
  const auto writes = fake.writes();
  EXPECT_EQ(client.set_input(0, status::Source::Spdif).error().display(), Error::out_of_range("preset", 0).display());
  EXPECT_EQ(fake.writes(), writes);
}

TEST_F(Volumes, TheNoiseGenerator) {
  device.noise_status = 0;
  auto off = client.start_noise();
  ASSERT_FALSE(off);
  EXPECT_EQ(off.error().display(), "unexpected reply: noise generator not started (status 0: the DSP is not running)");
  device.noise_status = 1;
  EXPECT_TRUE(client.start_noise());
  EXPECT_EQ(fake.written().back().request, Request::of({0x08, 0x1E, 0x01}));
}

TEST_F(Volumes, StoppingTheNoiseWritesTheChannelMutesAgain) {
  device.dev.status.bytes[6] = 0x05;  // channels 1 and 3
  auto r = client.stop_noise();
  ASSERT_TRUE(r) << r.error().debug();
  EXPECT_EQ(fake.written().front().request, Request::of({0x08, 0x1E, 0x00}));
  // The first SET clears the channel mutes and the second restores them, so the mutes reach the
  // device as a real change.
  ASSERT_EQ(device.sets.size(), 2u);
  EXPECT_EQ(device.sets[0].bytes[6], 0x00);
  EXPECT_EQ(device.sets[1].bytes[6], 0x05);
  EXPECT_EQ(r->mute.channels, (std::vector<bool>{true, false, true}));

  device.sets.clear();
  device.dev.status.bytes[6] = 0x80;  // only the global mute: nothing to write again
  const auto writes = fake.writes();
  ASSERT_TRUE(client.stop_noise());
  EXPECT_TRUE(device.sets.empty());
  // The stop request and one other that is not a SET.
  EXPECT_EQ(fake.writes() - writes, 2u);
}

}  // namespace
