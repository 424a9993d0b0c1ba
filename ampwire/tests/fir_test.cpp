/*
 * Follows FIR filters from tap values to the amplifier's memories. The first tests work on plain
 * values: encoding taps into a blob, checking a configuration and turning it into prepared blobs,
 * finding the flash area and the name's address for a preset, and computing the loaded and enabled
 * flags. The last two drive a client against FakeDevice, first writing prepared blobs and then
 * clearing loaded bits, and judge the result by the device's flash, EEPROM and status bytes rather
 * than by the client's word alone.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ampwire/client.hpp"
#include "ampwire/codec.hpp"
#include "ampwire/fir.hpp"
#include "fixture.hpp"

using namespace ampwire;
using namespace ampwire::fir;
using ampwire::fake::FakeDevice;
using ampwire::fake::FakeTransport;
using ampwire::model::Model;
using ampwire::packet::Request;
using ampwire::status::FirApplication;

namespace {

// Reads the k-th 32-bit word, low byte first, so 00 00 80 FF gives -(1 << 23). The top byte is
// widened to unsigned before its shift, because a set high bit would not fit a signed int. The
// vector must hold at least 4k + 4 bytes.
std::int32_t word_at(const std::vector<std::uint8_t>& b, std::size_t k) {
  return static_cast<std::int32_t>(b[4 * k] | (b[4 * k + 1] << 8) | (b[4 * k + 2] << 16) |
                                   (static_cast<std::uint32_t>(b[4 * k + 3]) << 24));
}

// Gives "(ok)" for a success, so comparing against an expected message fails readably instead of
// asking a successful result for its error.
std::string error_of(const auto& r) { return r ? std::string("(ok)") : r.error().display(); }

TEST(FirBlob, TapsAreStoredLastFirstAndPaddedToTheTargetsLength) {
  const double taps[] = {0.25, -0.5, 1.0};
  const auto blob = FirBlob::encode(Model::Zev3_224, FirTarget::of_channel(2), taps);
  ASSERT_TRUE(blob) << error_of(blob);
  ASSERT_EQ(blob->bytes.size(), 4096u);
  for (std::size_t k = 0; k < 1021; ++k) ASSERT_EQ(word_at(blob->bytes, k), 0) << k;
  // Taps are scaled by 2^24 and tap k sits in word 1023 - k: 1.0 becomes 1 << 24, -0.5 becomes -(1
  // << 23) and 0.25 becomes 1 << 22. The zero padding therefore comes before the taps.
  EXPECT_EQ(word_at(blob->bytes, 1021), 1 << 24);
  EXPECT_EQ(word_at(blob->bytes, 1022), -(1 << 23));
  EXPECT_EQ(word_at(blob->bytes, 1023), 1 << 22);
  EXPECT_EQ(blob->crc, codec::crc16(blob->bytes));
  EXPECT_EQ(blob->taps, 3u);
  EXPECT_EQ(blob->padded().size(), 4096u);

  // Only the ZEV3-213's sizes need the 0xFF fill, which the CRC leaves out.
  const double one[] = {1.0};
  const auto global = FirBlob::encode(Model::Zev3_213, FirTarget::global(), one);
  ASSERT_TRUE(global);
  const auto padded = global->padded();
  // 18000 bytes are 4500 words. Rounded up to whole 256-byte pages they need 72 pages, or 18432
  // bytes, leaving 432 bytes of fill. The channel blob below goes from 6000 bytes to 24 pages, or
  // 6144.
  ASSERT_EQ(padded.size(), 18432u);
  EXPECT_TRUE(std::all_of(padded.begin() + 18000, padded.end(), [](std::uint8_t b) { return b == 0xFF; }));
  EXPECT_EQ(global->crc, codec::crc16(std::span(padded).first(18000)));
  EXPECT_EQ(FirBlob::encode(Model::Zev3_213, FirTarget::of_channel(1), one)->padded().size(), 6144u);
}

TEST(FirBlob, TapWordsAndRefusals) {
  struct Case {
    Model model;
    FirTarget target;
    std::vector<double> taps;
    std::optional<std::int32_t> word0;  // the word of tap 0 (the last word), when accepted
    std::string error;
  };
  // The largest value that fits: times 2^24 it is 2^31 - 1, or 0x7FFFFFFF. A double holds it
  // exactly.
  const double just_below = 128.0 - std::ldexp(1.0, -24);
  // The rows with 2^-25 scale to exactly half a step and must round away from zero, to 1 and -1;
  // rounding to even would give 0. 1501 taps are too many for a channel of the ZEV3-213 but fit
  // its global filter, where 0.001 scales to 16777.216 and is stored as 16777.
  const Case cases[] = {
      {Model::Zev3_213, FirTarget::global(), {just_below}, 0x7FFFFFFF, ""},
      {Model::Zev3_213, FirTarget::global(), {-128.0}, std::numeric_limits<std::int32_t>::min(), ""},
      {Model::Zev3_213, FirTarget::global(), {std::ldexp(0.5, -24)}, 1, ""},
      {Model::Zev3_213, FirTarget::global(), {-std::ldexp(0.5, -24)}, -1, ""},
      {Model::Zev3_213, FirTarget::global(), {128.0}, {}, "invalid argument: global FIR: tap 0 = 128 is not encodable (|h| must be < 128)"},
      {Model::Zev3_224, FirTarget::of_channel(4), {0.0, NAN}, {}, "channel 4 FIR: tap 1 = NaN is not encodable"},
      {Model::Zev3_213, FirTarget::of_channel(1), std::vector<double>(1501, 0.001), {},
       "invalid argument: channel 1 FIR: 1501 taps, the ZEV3-213 streams at most 1500"},
      {Model::Zev3_213, FirTarget::global(), std::vector<double>(1501, 0.001), 16777, ""},
      {Model::Zev3_213, FirTarget::of_channel(4), {1.0}, {}, "FIR channel out of range: 4"},
      {Model::Zev3_224, FirTarget::global(), {}, {}, "invalid argument: global FIR: no taps"},
  };
  for (const auto& c : cases) {
    // The guard matters for the row without taps, where reading element 0 would be undefined.
    SCOPED_TRACE(c.taps.empty() ? 0.0 : c.taps[0]);
    const auto blob = FirBlob::encode(c.model, c.target, c.taps);
    if (c.word0) {
      ASSERT_TRUE(blob) << error_of(blob);
      EXPECT_EQ(word_at(blob->bytes, blob->max_taps - 1), *c.word0);
    } else {
      // A blob accepted by mistake fails here too, since "(ok)" does not contain the expected
      // text.
      EXPECT_NE(error_of(blob).find(c.error), std::string::npos) << error_of(blob);
    }
  }
}

TEST(FirConfig, PrepareChecksCountsAndNames) {
  const FirFilter f{{1.0}, "room.txt", true};
  EXPECT_EQ(error_of(FirConfig::channels({f, f, f, f}).prepare(Model::Zev3_213)),
            "invalid argument: 4 channel FIRs given, the ZEV3-213 has 3 channels");
  // A channel list with no filter in it is refused, whereas off() below is accepted and prepares
  // an empty list.
  EXPECT_EQ(error_of(FirConfig::channels({std::nullopt, std::nullopt, std::nullopt, std::nullopt})
                         .prepare(Model::Zev3_224)),
            "invalid argument: FirConfig::Channels without any channel FIR (use FirConfig::Off)");
  FirFilter long_name = f;
  // One character over the limit: the name field needs its 32nd byte for the closing zero.
  long_name.name = std::string(32, 'a');
  EXPECT_EQ(error_of(FirConfig::channels({std::nullopt, long_name}).prepare(Model::Zev3_224)),
            "invalid argument: channel 2 FIR filename: string \"" + std::string(32, 'a') +
                "\" is longer than 31 characters");
  EXPECT_TRUE(FirConfig::off().prepare(Model::Zev3_213)->empty());

  FirFilter spaced = f;
  spaced.name = "left woofer 2024 final version.";  // 31 characters
  ASSERT_EQ(spaced.name->size(), 31u);
  const auto prepared = FirConfig::channels({std::nullopt, spaced, f}).prepare(Model::Zev3_213);
  ASSERT_TRUE(prepared) << error_of(prepared);
  ASSERT_EQ(prepared->size(), 2u);
  // Empty entries are skipped in the result but still count for numbering, so the first prepared
  // blob belongs to channel 2 and the second to channel 3.
  EXPECT_EQ((*prepared)[0].blob.target, FirTarget::of_channel(2));
  EXPECT_EQ((*prepared)[1].blob.target, FirTarget::of_channel(3));
  EXPECT_EQ(std::string((*prepared)[0].name_field.begin(), (*prepared)[0].name_field.begin() + 31), *spaced.name);
  EXPECT_EQ((*prepared)[0].name_field[31], 0);
}

TEST(FirTarget, AreasAndNameSlots) {
  struct Case {
    Model model;
    FirTarget target;
    std::uint8_t preset;
    std::uint32_t area;
    std::uint16_t name;
  };
  // On the ZEV3-224, channels 3 and 4 of preset 2 start 0x2000 and 0x3000 after the global area's
  // start, so a channel blob and the global FIR compete for the same flash. The flag tests below
  // depend on this overlap.
  const Case cases[] = {
      {Model::Zev3_213, FirTarget::global(), 1, 0x10000, 0x200},
      {Model::Zev3_213, FirTarget::of_channel(3), 3, 0x20000, 0x360},
      {Model::Zev3_224, FirTarget::global(), 2, 0x14000, 0x280},
      {Model::Zev3_224, FirTarget::of_channel(4), 2, 0x17000, 0x280},  // shares the global name
      {Model::Zev3_224, FirTarget::of_channel(3), 2, 0x16000, 0x2E0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.target.area(c.model, c.preset), c.area) << c.target.display();
    EXPECT_EQ(c.target.name_addr(c.model, c.preset), c.name) << c.target.display();
  }
  // The same channel 4 is valid on the ZEV3-224, so the range depends on the model. Preset 0 is
  // refused because presets count from 1.
  EXPECT_EQ(error_of(FirTarget::of_channel(4).name_addr(Model::Zev3_213, 1)), "FIR channel out of range: 4");
  EXPECT_EQ(error_of(FirTarget::global().area(Model::Zev3_213, 0)), "preset out of range: 0");
}

TEST(FirConfig, FlagsStayTruthfulAroundAWrite) {
  const FirFilter on{{1.0}, {}, true};
  const FirFilter off{{1.0}, {}, false};
  const auto global = FirApplication::from_code(0);
  const auto channel = FirApplication::from_code(1);
  const auto unknown = FirApplication::from_code(7);
  struct Case {
    const char* name;
    Model model;
    FirConfig config;
    std::uint8_t flags;
    FirApplication app;
    bool disable;
    std::uint8_t clobbered;
    FirState result;
  };
  // The high four bits of the flags mean loaded, the low four enabled. Writing a disabled channel
  // 2 over 0x33 clobbers 0x20 and ends at 0x31: channel 1 keeps both bits, channel 2 is loaded but
  // not enabled. Switching between global and channels drops the old filters' bits, and with an
  // unknown application all loaded bits count as clobbered. Setting disable leaves a filter loaded
  // but off, even one marked enabled.
  const Case cases[] = {
      {"213 global → channels", Model::Zev3_213, FirConfig::channels({on}), 0x88, global, false, 0x80, {0x11, channel}},
      {"213 global → off", Model::Zev3_213, FirConfig::off(), 0x88, global, false, 0x00, {0x00, global}},
      {"213 channels → global", Model::Zev3_213, FirConfig::global(on), 0x77, channel, false, 0x70, {0x88, global}},
      {"224 channels → global disabled", Model::Zev3_224, FirConfig::global(on), 0xF3, channel, true, 0xF0,
       {0x10, global}},
      {"224 channel 2 over channels 1, 2", Model::Zev3_224, FirConfig::channels({std::nullopt, off}), 0x33, channel,
       false, 0x20, {0x31, channel}},
      {"224 unknown application", Model::Zev3_224, FirConfig::channels({on}), 0xA0, unknown, false, 0xA0,
       {0x11, channel}},
      {"224 global over global", Model::Zev3_224, FirConfig::global(off), 0x11, global, false, 0x10, {0x10, global}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.config.clobbered_loaded_bits(c.model, c.flags, c.app), c.clobbered);
    const auto r = c.config.resulting_flags(c.model, c.flags, c.app, c.disable);
    EXPECT_EQ(r.flags, c.result.flags);
    EXPECT_EQ(r.application, c.result.application);
  }
}

// ---- client operations ------------------------------------------------------------------------

class FirWrites : public ampwire::fake::FakeTransportTest {
 protected:
  FakeDevice device{Model::Zev3_224};
  // FakeTransport keeps its state behind a shared pointer, so even a copy of it inside the client
  // records its writes where the fixture's fake can see them.
  client::Zev3<FakeTransport> zev3{fake, Model::Zev3_224, client::Timing{}, clock};

  void SetUp() override { answer_with(device); }
  // Counts the 05 00 requests, on which FakeDevice copies settings into its status. Other 0x05
  // requests just read the status and are left out.
  std::size_t sets() const {
    std::size_t n = 0;
    for (const auto& w : fake.written()) n += w.request.code() == 0x05 && w.request.sub() == 0x00;
    return n;
  }
};

TEST_F(FirWrites, BlobsNamesAndSlotsLandWhereTheAmplifierReadsThem) {
  const FirFilter f{{0.5, 0.25}, "sub.fir", true};
  const auto prepared = *FirConfig::channels({std::nullopt, std::nullopt, std::nullopt, f}).prepare(Model::Zev3_224);
  std::vector<std::string> seen;
  const auto reports = zev3.fir_write_blobs(2, prepared, [&](std::string_view stage, const client::Progress& p) {
    seen.push_back(fmt::format("{} {}/{}", stage, p.done, p.total));
  });
  ASSERT_TRUE(reports) << error_of(reports);
  ASSERT_EQ(reports->size(), 1u);
  const auto& r = (*reports)[0];
  EXPECT_EQ(r.area, 0x17000u);
  EXPECT_EQ(r.crc_slot, storage::CrcSlot::fir_channel(4));
  // 4096 bytes in pages of 256. Progress is reported after a page is done, so the first call says
  // 1, not 0.
  EXPECT_EQ(r.flash.pages_written, 16u);
  EXPECT_EQ(seen.front(), "channel FIR 1/16");
  EXPECT_EQ(seen.back(), "channel FIR 16/16");

  const auto& blob = prepared[0].blob;
  EXPECT_TRUE(std::equal(blob.bytes.begin(), blob.bytes.end(), device.flash.begin() + 0x17000));
  // Comes to 0x470 for preset 2 and channel 4. The CRC is stored low byte first.
  const std::size_t slot = 0x3C0 + 64 * 2 + 48;
  EXPECT_EQ(device.eeprom[slot], blob.crc & 0xFF);
  EXPECT_EQ(device.eeprom[slot + 1], blob.crc >> 8);
  EXPECT_EQ(device.eeprom[slot + 3], 0x63);
  EXPECT_EQ(std::string(device.eeprom.begin() + 0x280, device.eeprom.begin() + 0x287), "sub.fir");
  EXPECT_EQ(device.eeprom[0x287], 0);
  // Last byte of the 32-byte name field. The EEPROM starts out as 0xFF, so a zero here shows that
  // the padding was written too.
  EXPECT_EQ(device.eeprom[0x29F], 0);

  EXPECT_TRUE(zev3.fir_write_blobs(2, {})->empty());
}

TEST_F(FirWrites, OnlyClobberedLoadedBitsAreClearedAndOnlyWhenThereAreAny) {
  device.status.bytes[29] = 0x11;  // preset 2: global FIR loaded and enabled
  device.status.bytes[32] = 0;     // application Global
  const FirFilter f{{1.0}, {}, true};

  // Nothing cached: a fresh status decides. Channel 2's blob lands inside the global FIR's area,
  // so the global FIR's loaded bit goes.
  ASSERT_TRUE(zev3.fir_clear_clobbered(2, FirConfig::channels({std::nullopt, f})));
  EXPECT_EQ(sets(), 1u);
  // FakeDevice takes this byte from the SET request, so the enabled bit survives just because the
  // client sent the current value back with 0x10 removed.
  EXPECT_EQ(device.status.bytes[29], 0x01);  // loaded bit gone, enabled bit untouched

  // Comparing the total number of writes, not just the SETs, also rules out a fresh status query.
  const auto writes = fake.writes();
  ASSERT_TRUE(zev3.fir_clear_clobbered(2, FirConfig::global(f)));  // cached: nothing loaded any more
  EXPECT_EQ(fake.writes(), writes);
  // Turning FIR off overwrites no blob, so there is no loaded bit to clear.
  ASSERT_TRUE(zev3.fir_clear_clobbered(1, FirConfig::off()));
  EXPECT_EQ(fake.writes(), writes);
}

}  // namespace
