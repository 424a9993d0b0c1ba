/*
 * Checks the storage address map, then runs the client's flash and EEPROM writes and its chunked
 * reads against fakes on a virtual clock. Storage attaches a FakeDevice that keeps memory
 * contents, so results are judged by the stored bytes, the requests sent and the device's
 * counters. ScriptedStorage queues literal replies instead, to reach malformed echoes and status
 * codes. A flash write erases, then begins, appends, commits and reads back; the on_program hook
 * alters data on its way into memory and so forces the retry paths.
 */
#include "ampwire/storage.hpp"

#include <gtest/gtest.h>

#include <numeric>

#include "ampwire/client.hpp"
#include "fixture.hpp"

using namespace ampwire;
using namespace ampwire::client;
using namespace std::chrono_literals;
using ampwire::error::Error;
using ampwire::fake::FakeDevice;
using ampwire::fake::FakeTransport;
using ampwire::model::Model;
using ampwire::packet::Report;
using ampwire::storage::CrcSlot;
using ampwire::storage::FlashWriteReport;
using ampwire::storage::Memory;

TEST(MemoryMap, Addresses) {
  // The CRC slots of neighbouring presets lie 0x40 apart. Preset 3 starts at 0x400 + 2 * 0x40 =
  // 0x480, and its FIR channel 4 lies 0x20 + 4 * 4 = 0x30 further on, at 0x4B0.
  EXPECT_EQ(*storage::crc_slot_addr(1, CrcSlot::input_eq()), 0x434);
  EXPECT_EQ(*storage::crc_slot_addr(3, CrcSlot::fir_channel(4)), 0x4B0);
  EXPECT_EQ(*storage::crc_slot_addr(2, CrcSlot::iir_global()), 0x440);
  EXPECT_EQ(*storage::crc_slot_addr(1, CrcSlot::iir_channel(1)), 0x404);
  EXPECT_EQ(*storage::crc_slot_addr(1, CrcSlot::fir_global()), 0x420);
  EXPECT_EQ(*storage::preset_sector(3), 0x24000u);
  EXPECT_EQ(*storage::input_eq_block(1), 0x25000u);
  EXPECT_EQ(*storage::input_eq_block(3), 0x27000u);
  EXPECT_EQ(*storage::delay_block_addr(1), 0x3D0);
  EXPECT_EQ(*gen1::eq_block_addr(1), 0xB00);
  // The FIR layout depends on the model. From 0x10000, preset 3 at 0x1C000 fits 0x6000 per preset
  // on the Zev3_213, while the Zev3_224 values fit 0x4000: its preset 3, channel 4 is 0x10000 + 2
  // * 0x4000 + 3 * 0x1000 = 0x1B000.
  EXPECT_EQ(*storage::fir_area(Model::Zev3_213, 3), 0x1C000u);
  EXPECT_EQ(*storage::fir_area(Model::Zev3_224, 2), 0x14000u);
  EXPECT_EQ(*storage::fir_channel_area(Model::Zev3_213, 1, 1), 0x10000u);
  EXPECT_EQ(*storage::fir_channel_area(Model::Zev3_224, 3, 4), 0x1B000u);
  EXPECT_EQ(*storage::fir_name_addr(2, 1), 0x2A0);
  // The CRC goes in low byte first, so 0x29B1 becomes B1 29, and 00 63 completes the four-byte
  // slot.
  EXPECT_EQ(storage::crc_slot_bytes(0x29B1), (std::array<std::uint8_t, 4>{0xB1, 0x29, 0x00, 0x63}));
}

TEST(MemoryMap, Refusals) {
  // Presets count from 1 to 3, so 0 and 4 are the nearest values on either side that must be
  // refused; the channel loop below does the same for 1 to 4.
  for (std::uint8_t p : {0, 4}) {
    EXPECT_EQ(storage::preset_sector(p).error().display(), Error::out_of_range("preset", p).display());
    EXPECT_FALSE(storage::input_eq_block(p));
    EXPECT_FALSE(storage::delay_block_addr(p));
    EXPECT_FALSE(storage::crc_slot_addr(p, CrcSlot::input_eq()));
  }
  for (std::uint8_t n : {0, 5}) {
    EXPECT_EQ(storage::crc_slot_addr(1, CrcSlot::iir_channel(n)).error().display(),
              Error::out_of_range("CRC slot channel", n).display());
  }
  EXPECT_EQ(gen1::eq_block_addr(4).error().display(), Error::invalid_argument("preset 4: 1..=3").display());
  // The channel limit here follows the model: channel 4 is refused on the Zev3_213, though the
  // address test accepts it on the Zev3_224.
  EXPECT_FALSE(storage::fir_channel_area(Model::Zev3_213, 1, 4));
}

namespace {

class Storage : public ampwire::fake::FakeTransportTest {
 protected:
  FakeDevice device;
  Zev3<FakeTransport> client{fake, Model::Zev3_213, Timing{}, clock};

  void SetUp() override { answer_with(device); }

  static std::vector<std::uint8_t> ramp(std::size_t n, std::uint8_t from = 0) {
    std::vector<std::uint8_t> v(n);
    std::iota(v.begin(), v.end(), from);
    return v;
  }
};

TEST_F(Storage, AShortImageIsPaddedErasedProgrammedAndVerified) {
  const auto image = ramp(100, 1);
  const auto t0 = clock.now();
  std::vector<std::pair<std::size_t, std::size_t>> progress;
  auto r = client.flash_write(0x25000, image, [&](const Progress& p) {
    EXPECT_EQ(p.stage, "flash write");
    progress.emplace_back(p.done, p.total);
  });
  ASSERT_TRUE(r) << r.error().debug();
  // In order: pages written, erased pages skipped, sector erases, page rewrites.
  EXPECT_EQ(*r, (FlashWriteReport{1, 0, 1, 0}));
  EXPECT_EQ(progress, (std::vector<std::pair<std::size_t, std::size_t>>{{1, 1}}));
  EXPECT_TRUE(std::equal(image.begin(), image.end(), device.flash.begin() + 0x25000));
  EXPECT_EQ(device.flash[0x25000 + 100], 0xFF);

  const auto& w = fake.written();
  ASSERT_EQ(w.size(), 1u + 1 + 8 + 1 + 8);  // erase, begin, 8 appends, commit, 8 reads
  // The address travels low byte first, so 0x25000 is 00 50 02. The closing 01 selects flash;
  // EEPROM requests carry 00 there.
  EXPECT_EQ(w[0].request, packet::Request::of({0x64, 0x04, 0x00, 0x50, 0x02, 0x01}));
  EXPECT_EQ(w[1].request, packet::Request::of({0x64, 0x00, 0x00, 0x50, 0x02, 0x01}));
  // An append carries its length and then the data: 32 bytes per request, so a 256-byte page takes
  // eight. The first data byte is 1 because the ramp starts there.
  EXPECT_EQ(w[2].request.bytes[2], 32);
  EXPECT_EQ(w[2].request.bytes[3], 1);
  EXPECT_EQ(w[10].request, packet::Request::of({0x64, 0x02, 0x00}));
  EXPECT_EQ(w[11].request, packet::Request::of({0x65, 0x20, 0x00, 0x50, 0x02, 0x01}));
  // The erase pause comes before the page, the page pause before its read-back.
  EXPECT_GE(w[1].at - w[0].at, 400ms);
  EXPECT_GE(w[11].at - w[10].at, 50ms);
  EXPECT_GE(clock.now() - t0, 450ms);
}

TEST_F(Storage, ErasedPagesAreSkippedOnceAndProgressCountsEveryPage) {
  // Only pages 0 and 2 get a byte other than FF. Page 1 equals what the erase leaves behind, so it
  // needs no commit but still advances the progress count.
  std::vector<std::uint8_t> image(3 * 256, 0xFF);
  image[0] = 0x12;
  image[2 * 256 + 7] = 0x34;
  std::vector<std::size_t> done;
  auto r = client.flash_write(0x22000, image, [&](const Progress& p) {
    EXPECT_EQ(p.total, 3u);
    done.push_back(p.done);
  });
  ASSERT_TRUE(r) << r.error().debug();
  EXPECT_EQ(*r, (FlashWriteReport{2, 1, 1, 0}));
  EXPECT_EQ(done, (std::vector<std::size_t>{1, 2, 3}));
  EXPECT_EQ(device.commits, 2u);
}

TEST_F(Storage, ImagesOutsideTheHostAreaAreRefusedBeforeAnyExchange) {
  struct Case {
    std::uint32_t base;
    std::size_t length;
    std::string text;
  };
  // The range check uses the length rounded up to whole pages: 4097 bytes occupy 0x1100, so the
  // reported end is 0x28100, and 16 bytes from 0x0F000 end at 0x0F100.
  const Case cases[] = {
      {0x27000, 4097, "flash image 0x27000..0x28100 outside the host area 0x10000..0x28000"},
      {0x0F000, 16, "flash image 0x0F000..0x0F100 outside the host area 0x10000..0x28000"},
      {0x25100, 16, "flash image base 0x25100 is not sector-aligned"},
  };
  for (const auto& c : cases) {
    auto r = client.flash_write(c.base, ramp(c.length), {});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display().find(c.text) != std::string::npos, true) << r.error().display();
  }
  // An empty image succeeds without any request, which keeps the write count at zero.
  EXPECT_TRUE(client.flash_write(0x27000, {}, {}));
  EXPECT_EQ(fake.writes(), 0u);

  // The upper bound is exclusive: 4096 bytes from 0x27000 end exactly at 0x28000 and are accepted
  // as 16 pages.
  auto edge = client.flash_write(0x27000, ramp(4096), {});
  ASSERT_TRUE(edge) << edge.error().debug();
  EXPECT_EQ(edge->pages_written, 16u);
}

TEST_F(Storage, AMissingBitIsRewrittenWithoutAnEraseAndAnExtraBitErasesTheSectorAgain) {
  struct Case {
    std::uint8_t corrupt_mask;  // OR into the first programmed byte once (1 bits stay 1 in flash)
    bool clear;                 // clear bit 0 instead (a bit flash cannot set back without an erase)
    FlashWriteReport expected;
  };
  // Programming can turn a 1 into a 0 but not back. A stored 0x91 becomes 0x11 by programming the
  // page again, which counts as one rewrite; a stored 0x10 has lost bit 0 and needs a second
  // erase. The 300 bytes span two pages either way.
  for (const Case c : {Case{0x80, false, {2, 0, 1, 1}}, Case{0, true, {2, 0, 2, 0}}}) {
    base::VirtualClock vc;
    FakeTransport f(vc);
    FakeDevice dev;
    f.set_responder([&dev](const packet::Request& r) { return dev.answer(r); });
    Zev3<FakeTransport> cl(f, Model::Zev3_213, Timing{}, vc);
    // Lives outside the hook so that only the first flash page programmed is damaged and the retry
    // arrives intact.
    bool once = true;
    dev.on_program = [&](bool on_flash, std::uint32_t, std::vector<std::uint8_t>& data) {
      if (!on_flash || !once) return;
      once = false;
      if (c.clear) data[0] &= 0xFE;
      else data[0] |= c.corrupt_mask;
    };
    const std::vector<std::uint8_t> image(300, 0x11);  // bit 0 set, bit 7 clear
    auto r = cl.flash_write(0x26000, image, {});
    ASSERT_TRUE(r) << r.error().debug();
    EXPECT_EQ(*r, c.expected);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), dev.flash.begin() + 0x26000));
  }
}

TEST_F(Storage, APageThatStaysWrongFailsAtItsAddressAfterTheAttempts) {
  device.on_program = [](bool, std::uint32_t address, std::vector<std::uint8_t>& data) {
    // Turns F0 into 00 on each attempt at the second page. The lost ones call for an erase every
    // time, so the four erases are the initial one plus three more. The error names the start of
    // the page, not the bad byte at 0x23105.
    if (address == 0x23100) data[5] &= 0x0F;
  };
  auto r = client.flash_write(0x23000, std::vector<std::uint8_t>(512, 0xF0), {});
  ASSERT_FALSE(r);
  const auto* e = r.error().get_if<Error::FlashWriteFailed>();
  ASSERT_NE(e, nullptr) << r.error().debug();
  EXPECT_EQ(e->addr, 0x23100u);
  EXPECT_EQ(device.erases, 4u);
}

TEST_F(Storage, ALostCommitReplyCountsAsDoneWhenTheReadBackMatches) {
  // The device stores the data but stays silent, so the client can't tell from the reply whether
  // the commit worked and has to decide by the read-back.
  device.answer_commits = false;
  auto f = client.flash_write(0x25000, ramp(256), {});
  ASSERT_TRUE(f) << f.error().debug();
  EXPECT_EQ(f->pages_written, 1u);
  auto e = client.eeprom_write(0x434, std::vector<std::uint8_t>{0xB1, 0x29, 0x00, 0x63});
  ASSERT_TRUE(e) << e.error().debug();
  EXPECT_EQ(device.eeprom[0x437], 0x63);
}

TEST_F(Storage, EepromWritesStayWithinTheirPages) {
  // Four bytes from 0x43E cross the page boundary at 0x440, so the write splits into two sessions
  // of two bytes, each with its own begin.
  auto r = client.eeprom_write(0x43E, std::vector<std::uint8_t>{1, 2, 3, 4});
  ASSERT_TRUE(r) << r.error().debug();
  std::vector<std::string> begins;
  for (const auto& w : fake.written()) {
    if (w.request.code() == 0x64 && w.request.sub() == 0x00) begins.push_back(w.request.summary());
  }
  EXPECT_EQ(begins, (std::vector<std::string>{"64 00 3E 04 00 00", "64 00 40 04 00 00"}));
  EXPECT_EQ(std::vector<std::uint8_t>(device.eeprom.begin() + 0x43E, device.eeprom.begin() + 0x442),
            (std::vector<std::uint8_t>{1, 2, 3, 4}));
  EXPECT_TRUE(client.eeprom_write(0x500, {}));

  // The end is checked as address plus length: 0xFFFE + 3 = 0x10001, one more than the 0x10000
  // bytes available.
  auto past = client.eeprom_write(0xFFFE, std::vector<std::uint8_t>{1, 2, 3});
  ASSERT_FALSE(past);
  EXPECT_EQ(past.error().display(), Error::out_of_range("EEPROM write end", 0x10001).display());
}

TEST_F(Storage, AnEepromPieceThatStaysWrongFailsWithWhatWasReadBack) {
  device.on_program = [](bool on_flash, std::uint32_t, std::vector<std::uint8_t>& data) {
    // Spoils the second byte on every EEPROM attempt. The write gives up after three commits and
    // reports the address of the piece together with both byte lists.
    if (!on_flash) data[1] = 0xEE;
  };
  auto r = client.eeprom_write(0x410, std::vector<std::uint8_t>{0x0A, 0x0B});
  ASSERT_FALSE(r);
  const auto* e = r.error().get_if<Error::VerifyFailed>();
  ASSERT_NE(e, nullptr) << r.error().debug();
  EXPECT_EQ(e->addr, 0x410u);
  EXPECT_EQ(e->detail, "read back [0A, EE], wrote [0A, 0B]");
  EXPECT_EQ(device.commits, 3u);
}

TEST_F(Storage, ReadsGoInChunksOf32) {
  std::iota(device.eeprom.begin() + 0x100, device.eeprom.begin() + 0x146, std::uint8_t{0x20});
  auto r = client.storage_read_chunks(Memory::Eeprom, 0x100, 70, 0x10000);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->size(), 70u);
  EXPECT_EQ((*r)[69], 0x20 + 69);
  // 70 bytes split into 32 + 32 + 6. The second byte of each request is the count, and the address
  // moves on by 0x20 each time.
  EXPECT_EQ(summaries(), (std::vector<std::string>{"65 20 00 01 00 00", "65 20 20 01 00 00", "65 06 40 01 00 00"}));

  // The caller passes the memory size, and the end is checked against it: 0x3FFF0 + 32 = 0x40010
  // exceeds 0x40000. A zero-length read at the same address gives an empty result.
  auto past = client.storage_read_chunks(Memory::Flash, 0x3FFF0, 32, 0x40000);
  ASSERT_FALSE(past);
  EXPECT_EQ(past.error().display(), Error::out_of_range("storage read end", 0x40010).display());
  EXPECT_TRUE(client.storage_read_chunks(Memory::Flash, 0x3FFF0, 0, 0x40000)->empty());
}

// Attaches no device, so each test must queue the replies it needs, in the order the client asks
// for them.
class ScriptedStorage : public ampwire::fake::FakeTransportTest {
 protected:
  Zev3<FakeTransport> client{fake, Model::Zev3_213, Timing{}, clock};
};

TEST_F(ScriptedStorage, AnInvalidReadReplyIsReadAgainThreeTimesAtMost) {
  // Announces 2 bytes where 4 were requested, which makes the reply invalid. One such reply costs
  // a repeat of the same request; three in a row end in a protocol error.
  const auto bad = Report::of({0x65, 0x02, 0xAA});
  const auto good = Report::of({0x65, 0x04, 1, 2, 3, 4});
  fake.expect({0x65, 0x04}, {bad}).expect({0x65, 0x04}, {good});
  auto r = client.storage_read_chunks(Memory::Eeprom, 0x200, 4, 0x10000);
  ASSERT_TRUE(r) << r.error().debug();
  EXPECT_EQ(*r, (std::vector<std::uint8_t>{1, 2, 3, 4}));

  fake.expect({0x65, 0x04}, {bad}).expect({0x65, 0x04}, {bad}).expect({0x65, 0x04}, {bad});
  auto failed = client.storage_read_chunks(Memory::Eeprom, 0x200, 4, 0x10000);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().is<Error::Protocol>());
}

TEST_F(ScriptedStorage, AWrongBeginEchoRestartsTheSessionThenFails) {
  const auto wrong = Report::of({0x64, 0x00, 0x00, 0x05});
  // For EEPROM the begin reply must echo the two low address bytes, 00 04 for 0x400. A mismatch
  // sends the begin again, three times in all, and no data is appended before the echo is right.
  for (int i = 0; i < 3; ++i) fake.expect({0x64, 0x00, 0x00, 0x04, 0x00, 0x00}, {wrong});
  auto r = client.session_write(Memory::Eeprom, 0x400, std::vector<std::uint8_t>{1});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(),
            Error::protocol("session begin echo [00, 05] (expected [00, 04])").display());
}

TEST_F(ScriptedStorage, ACommitStatusIsABusFailureAndAFlashEchoCarriesTheTopByte) {
  // For flash address 0x23000 the begin echo holds 02, the top address byte, instead of the low
  // bytes that EEPROM echoes. The append is acknowledged with 00, and the nonzero commit status 07
  // comes out unchanged in the error.
  fake.expect({0x64, 0x00, 0x00, 0x30, 0x02, 0x01}, {Report::of({0x64, 0x00, 0x02, 0x02})})
      .expect({0x64, 0x01, 0x02, 0xAB, 0xCD}, {Report::of({0x64, 0x00})})
      .expect({0x64, 0x02, 0x00}, {Report::of({0x64, 0x07})});
  auto r = client.session_write(Memory::Flash, 0x23000, std::vector<std::uint8_t>{0xAB, 0xCD});
  ASSERT_FALSE(r);
  const auto* e = r.error().get_if<Error::BusFailure>();
  ASSERT_NE(e, nullptr) << r.error().debug();
  EXPECT_EQ(e->status, 7);
}

}  // namespace
