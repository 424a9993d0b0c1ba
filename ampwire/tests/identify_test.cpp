/*
 * Tests how the client finds out which amplifier it is talking to. A device information report is
 * parsed by one of two layouts, checked against the model that USB announced, and completed with a
 * serial number and names from EEPROM. The result is kept in the client and also sets the gate's
 * firmware, global delay and generation. A simulated clock lets the tests measure the waits
 * exactly, and a fake device answers whatever no scripted reply covers.
 */
#include "ampwire/identify.hpp"

#include <gtest/gtest.h>

#include "ampwire/client.hpp"
#include "fixture.hpp"

using namespace ampwire;
using namespace ampwire::client;
using namespace std::chrono_literals;
using ampwire::error::Error;
using ampwire::fake::CapturedLog;
using ampwire::fake::device_info;
using ampwire::fake::FakeDevice;
using ampwire::fake::FakeTransport;
using ampwire::model::AmpType;
using ampwire::model::Model;
using ampwire::packet::DeviceInfo;
using ampwire::packet::Report;

namespace {

// Takes the report by value and returns the patched copy; each pair is a byte index and its new
// value.
Report with(Report r, std::initializer_list<std::pair<std::size_t, std::uint8_t>> bytes) {
  for (auto [i, v] : bytes) r.bytes[i] = v;
  return r;
}

// The same byte positions mean different things by protocol and model, so the parser must choose
// the layout before it reads the tables.
TEST(DeviceInfoParse, TheTwoLayouts) {
  // ZEV3-213, protocol 5.5: three entries from their own bytes, no global delay.
  auto old213 = DeviceInfo::parse(false, with(device_info(16, 5, 5, 5, 5), {{5, 2}, {6, 15}, {7, 15}, {8, 15},
                                                                          {9, 20}, {10, 20}, {11, 20}, {12, 3},
                                                                          {13, 13}, {14, 0xA3}}));
  ASSERT_TRUE(old213);
  EXPECT_EQ(old213->biquads, (std::vector<std::uint8_t>{15, 15, 15}));
  // Bytes 9 to 11 hold one delay for each channel in this layout. Byte 8 is the third biquad
  // count, so it must not be taken for a global delay, which stays 0.
  EXPECT_EQ(old213->max_channel_delay_ms, (std::vector<std::uint8_t>{20, 20, 20}));
  EXPECT_EQ(old213->max_global_delay_ms, 0);
  EXPECT_EQ(old213->presets, 3);
  EXPECT_EQ(old213->amps, (std::vector<AmpType>{AmpType::from_byte(13)}));
  // An unlisted type byte is kept as an unknown kind instead of failing the parse.
  EXPECT_EQ(old213->amps[0].kind(), AmpType::Kind::Unknown);
  EXPECT_EQ(old213->third_channel, true);
  EXPECT_TRUE(old213->fir_capable);
  EXPECT_FALSE(old213->module_type);
  EXPECT_EQ(old213->fir_max_taps_channel.size(), 3u);
  EXPECT_EQ(old213->bundle, (model::FirmwareVersion{5, 5}));

  // Protocol 5.6 with two channels: copies of bytes 6 and 7.
  auto new213 = DeviceInfo::parse(false, with(device_info(16, 5, 6, 5, 83), {{5, 2}, {6, 15}, {7, 20}, {8, 30}}));
  ASSERT_TRUE(new213);
  EXPECT_EQ(new213->biquads, (std::vector<std::uint8_t>{15, 15}));
  EXPECT_EQ(new213->max_channel_delay_ms, (std::vector<std::uint8_t>{20, 20}));
  // From protocol 5.6 on, byte 8 is the global delay: 30 here.
  EXPECT_EQ(new213->max_global_delay_ms, 30);

  // The number of table entries is kept between 1 and 4, so a channel byte of 0 gives one entry
  // and 9 gives four. The channels field keeps the raw byte.
  for (auto [byte5, entries] : {std::pair{0, 1u}, std::pair{9, 4u}}) {
    // The tap limits are 16-bit values, low byte first: 00 08 in bytes 50 and 51 is 2048 for the
    // global limit, 00 04 in the next two is 1024 for each channel.
    auto d224 = DeviceInfo::parse(true, with(device_info(32, 1, 25, 1, 25),
                                             {{5, static_cast<std::uint8_t>(byte5)}, {9, 3}, {12, 200}, {14, 0xA3},
                                              {50, 0x00}, {51, 0x08}, {52, 0x00}, {53, 0x04}}));
    ASSERT_TRUE(d224);
    EXPECT_EQ(d224->channels, byte5);
    EXPECT_EQ(d224->biquads.size(), entries);
    EXPECT_EQ(d224->fir_max_taps_channel, std::vector<std::uint16_t>(entries, 1024));
    EXPECT_EQ(d224->fir_max_taps_global, 2048);
    EXPECT_EQ(d224->module_type, 3);
    EXPECT_EQ(d224->fan, true);
    EXPECT_FALSE(d224->third_channel);
    EXPECT_EQ(d224->amps.size(), 4u);
    EXPECT_EQ(d224->amps[2], AmpType::from_byte(200));
  }
}

TEST(DeviceInfoParse, RefusalsAndTheFamilyCheck) {
  auto wrong = DeviceInfo::parse(false, Report::of({0x05, 16}));
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().display(), Error::protocol("report type 0x05 (expected 0x06)").display());
  // Bootloader mode shows in either of two bytes, a device type of 99 or a protocol major of 99,
  // and is an error of its own kind.
  EXPECT_TRUE(DeviceInfo::parse(false, device_info(99, 5, 8, 5, 83)).error().is<Error::Bootloader>());
  EXPECT_TRUE(DeviceInfo::parse(true, device_info(32, 99, 0, 1, 25)).error().is<Error::Bootloader>());

  // Type 33 parses without error. The clash with the USB model appears in check_family, so callers
  // need both steps.
  auto mismatch = DeviceInfo::parse(false, device_info(33, 5, 8, 5, 83))->check_family(Model::Zev3_213);
  ASSERT_FALSE(mismatch);
  EXPECT_EQ(mismatch.error().display(), "model mismatch: USB says Zev3_213, device type byte is 0x21");
  EXPECT_TRUE(DeviceInfo::parse(false, device_info(144, 5, 8, 5, 83))->check_family(Model::Zev3_213));
  EXPECT_TRUE(DeviceInfo::parse(true, device_info(34, 1, 5, 1, 25))->check_family(Model::Zev3_224));
  EXPECT_TRUE(DeviceInfo::parse(false, device_info(40, 5, 8, 5, 83))
                  ->check_family(Model::Zev3_213)
                  .error()
                  .is<Error::ModelMismatch>());
}

// Sets up a client and a fake device on the transport and clock of the base class. Members are
// built in declaration order, so t0 is taken after the client exists and before a test sends
// anything.
class Identify : public ampwire::fake::FakeTransportTest {
 protected:
  FakeDevice device;
  Zev3<FakeTransport> client{fake, Model::Zev3_213, Timing{}, clock};
  base::Clock::TimePoint t0 = clock.now();

  // Fills the fields that identification reads. The serial takes 0x100 to 0x107 with zeros up to
  // 0x11F, and the 11 letters of the name at 0x140 end with a zero at 0x14B. The field at 0x120 is
  // left erased to test that it reads as an empty string.
  void SetUp() override {
    answer_with(device);
    const std::string serial = "12345678";
    std::copy(serial.begin(), serial.end(), device.eeprom.begin() + 0x100);
    std::fill(device.eeprom.begin() + 0x108, device.eeprom.begin() + 0x120, 0);
    const std::string oem = "Quellor Sub";
    std::copy(oem.begin(), oem.end(), device.eeprom.begin() + 0x140);
    device.eeprom[0x140 + oem.size()] = 0;
  }
};

TEST_F(Identify, AFullIdentification) {
  auto id = client.identify();
  ASSERT_TRUE(id) << id.error().debug();
  // The order is part of the contract: device information first, then three reads of 32 bytes. The
  // address is low byte first, so 00 01 is 0x0100, followed by 0x0120 and 0x0140.
  EXPECT_EQ(summaries(), (std::vector<std::string>{"06 01", "06 02", "06 03", "67 00", "65 20 00 01 00 00",
                                                   "65 20 20 01 00 00", "65 20 40 01 00 00"}));
  // The client leaves the device at least 50 ms before the first request.
  EXPECT_GE(fake.written()[0].at - t0, 50ms);
  EXPECT_EQ(id->serial, "12345678");
  EXPECT_EQ(id->hypex_name, "");  // erased field
  EXPECT_EQ(id->oem_name, "Quellor Sub");
  EXPECT_EQ(id->variant, model::ProductVariant(model::ProductVariant::Kind::Fa123));
  EXPECT_EQ(id->info.device_type.value, 16);
  EXPECT_EQ(client.identity(), *id);
  EXPECT_EQ(client.gate().firmware(), (model::FirmwareVersion{5, 83}));
  EXPECT_TRUE(client.gate().global_delay());
  EXPECT_FALSE(client.first_generation());
  ASSERT_TRUE(client.status());
  EXPECT_EQ(client.take_events().size(), 1u);
}

TEST_F(Identify, ADeviceThatIsNotReadyIsAskedAgain) {
  // A device type of 0 means that the unit is still starting. The two scripted replies are used up
  // first, and the third request is answered by the fake device.
  fake.expect({0x06, 0x01}, {device_info(0, 5, 8, 5, 83)}).expect({0x06, 0x01}, {device_info(0, 5, 8, 5, 83)});
  auto id = client.identify();
  ASSERT_TRUE(id) << id.error().debug();
  // Guards the indexing below, which needs three recorded writes.
  ASSERT_GE(fake.writes(), 3u);
  EXPECT_EQ(fake.written()[1].at - fake.written()[0].at, 250ms);
  EXPECT_EQ(fake.written()[2].at - fake.written()[1].at, 250ms);
}

TEST_F(Identify, ADeviceThatStaysNotReadyFails) {
  for (int i = 0; i < 4; ++i) fake.expect({0x06, 0x01}, {device_info(0, 5, 8, 5, 83)});
  auto id = client.identify();
  ASSERT_FALSE(id);
  EXPECT_EQ(id.error().display(), Error::protocol("device not ready (06 01 device type 0)").display());
  EXPECT_EQ(fake.writes(), 4u);
  // Four attempts have three pauses between them: 50 + 3 * 250 = 800 ms.
  EXPECT_EQ(clock.now() - t0, 50ms + 3 * 250ms);
  EXPECT_FALSE(client.identity());
}

TEST_F(Identify, FirmwareFactsAndTheirLogLines) {
  struct Case {
    Report info;
    bool first_generation;
    bool global_delay;
    const char* log;  // expected line, or nothing
    const char* absent;
  };
  // The first two rows share firmware 5.4 and differ in protocol, 4.2 against 5.4. So the protocol
  // decides the generation, and the firmware decides whether the unit is read-only.
  const Case cases[] = {
      {device_info(16, 4, 2, 5, 4), true, false,
       "first-generation FusionAmp, firmware 5.4: its state, input EQ and per-preset bytes only (ampwire::gen1)",
       "read-only"},
      {device_info(16, 5, 4, 5, 4), false, false, "firmware 5.4 is older than 5.5: read-only", "first-generation"},
      {device_info(16, 5, 6, 5, 83), false, true, nullptr, "read-only"},
  };
  for (const auto& c : cases) {
    // Each row gets its own clock, transport, device and client, so no identity or log state
    // carries over from the row before.
    base::VirtualClock vc;
    FakeTransport f(vc);
    FakeDevice dev;
    dev.info = c.info;
    f.set_responder([&dev](const packet::Request& r) { return dev.answer(r); });
    Zev3<FakeTransport> cl(f, Model::Zev3_213, Timing{}, vc);
    auto level = log::logger()->level();
    // Info level has to be on for the expected lines to be captured. The old level is restored
    // right after identify, before an ASSERT can leave the test.
    log::logger()->set_level(spdlog::level::info);
    CapturedLog log;
    auto id = cl.identify();
    log::logger()->set_level(level);
    ASSERT_TRUE(id) << id.error().debug();
    EXPECT_EQ(cl.first_generation(), c.first_generation);
    EXPECT_EQ(cl.gate().global_delay(), c.global_delay);
    if (c.log) {
      EXPECT_EQ(log.count(c.log), 1u) << log.text();
    }
    EXPECT_EQ(log.count(c.absent), 0u) << log.text();
    for (const auto& p : f.problems()) ADD_FAILURE() << p;
  }
}

TEST_F(Identify, AFailureKeepsThePreviousIdentity) {
  auto first = client.identify();
  ASSERT_TRUE(first);
  // Type 33 belongs to the other family, so the second run fails. The client must go on holding
  // the first result rather than an empty or half-filled one.
  device.info = device_info(33, 5, 8, 5, 83);
  auto second = client.identify();
  ASSERT_FALSE(second);
  EXPECT_TRUE(second.error().is<Error::ModelMismatch>());
  EXPECT_EQ(client.identity(), *first);

  // The type is right again but the protocol major is 99, which is reported as bootloader mode.
  device.info = device_info(16, 99, 0, 5, 83);
  EXPECT_TRUE(client.identify().error().is<Error::Bootloader>());
}

}  // namespace
