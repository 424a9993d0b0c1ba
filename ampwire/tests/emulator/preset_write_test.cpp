// Whole-preset writes of the real client into the emulated amplifier, on one virtual clock: what
// is written reads back identical from the amplifier's memories, and the amplifier plays it
// again after its power was pulled.
#include <gtest/gtest.h>

#include "../fake_transport.hpp"
#include "../iir_designs.hpp"
#include "ampwire/client.hpp"
#include "ampwire/codec.hpp"
#include "ampwire/emulator/emulator.hpp"
#include "bench.hpp"

namespace ampwire::emulator {
namespace {

using testing::Bench;

// Two enabled bands, with the remaining slots left as bypass. Setting active to true makes a write
// also turn the equaliser switch on, which the tests look for as input_flag; an absent value would
// leave the switch alone.
eq::InputEq some_eq() {
  const eq::EqBand bands[] = {{eq::EqBandType::BoostCut, 120.0, 2.0, -4.5, true},
                              {eq::EqBandType::ShelfHi, 6000.0, 0.7, 1.5, true}};
  auto e = *eq::InputEq::from_bands(bands);
  e.active = true;
  return e;
}

TEST(PresetWriteOnEmulator, AnInputEqualiserForAllPresetsSurvivesAPowerCycle) {
  for (auto m : {model::Model::Zev3_213, model::Model::Zev3_224}) {
    SCOPED_TRACE(model::display(m));
    Bench b(m);
    ASSERT_TRUE(b.zev3.identify());
    // The expected bytes are encoded here, apart from the write, so the comparisons below check
    // transfer and storage rather than the encoder itself.
    const auto block = *some_eq().to_block();
    const auto report = b.zev3.write_input_eq(eq::EqTarget::all(), some_eq());
    ASSERT_TRUE(report) << report.error().display();
    EXPECT_TRUE(report->reloaded);

    for (std::uint8_t p = 1; p <= 3; ++p) {
      const auto back =
          b.zev3.storage_read_chunks(storage::Memory::Flash, *storage::input_eq_block(p), 256, storage::FLASH_SIZE);
      ASSERT_TRUE(back) << back.error().display();
      EXPECT_EQ(*back, std::vector(block.begin(), block.end())) << "preset " << int(p);
      // The slot keeps the CRC low byte first, followed by 0x00 and 0x63. A CRC of 0x1234 would be
      // stored as 34 12 00 63.
      const auto slot = b.zev3.storage_read_chunks(storage::Memory::Eeprom,
                                                   *storage::crc_slot_addr(p, storage::CrcSlot::input_eq()), 4,
                                                   storage::EEPROM_SIZE);
      ASSERT_TRUE(slot);
      // 180 bytes are nine sections of five 4-byte words. This is a different CRC from the one
      // inside the block, which covers the first 254 bytes.
      const auto crc = codec::crc16(std::span(block).first(180));  // the coefficient words only
      EXPECT_EQ(*slot, (std::vector<std::uint8_t>{static_cast<std::uint8_t>(crc), static_cast<std::uint8_t>(crc >> 8),
                                                  0x00, 0x63}));
    }

    // The write has already reloaded the equaliser, so the words would be playing at this point
    // anyway. Only after a restart does a match show that they were taken from stored memory.
    b.power_cycle();
    const auto words = eq::EqBlock::parse(block)->words;
    auto e = b.shared.lock();
    for (std::size_t q = 0; q < eq::BANDS; ++q) EXPECT_EQ(e->dsp.input_eq[q], words[q]) << "band " << q;
    EXPECT_TRUE(e->dsp.input_flag);  // the switch was saved on
  }
}

// Builds a preset with one entry per output channel: three for the ZEV3-213 and a fourth for the
// ZEV3-224. The count must fit the model, because the test later walks the emulator's channels and
// indexes the parsed sector with the same number.
iir::IirPreset preset_for(model::Model m) {
  using iir_designs::design;
  using iir_designs::Shape;
  iir::IirPreset p;
  p.channels = {{{design(Shape::LowPass, 250, 0.707), design(Shape::LowPass, 250, 0.707)}, -1.0, 40, false},
                {{design(Shape::HighPass, 250, 0.707), design(Shape::Peak, 1800, 1.5, -2.0)}, 0.0, 12, true},
                {{design(Shape::HighShelf, 8000, 0.7, 1.5)}, 0.0, 0, false}};
  if (m == model::Model::Zev3_224) p.channels.push_back({{design(Shape::LowPass, 80, 0.707)}, 3.0, 100, false});
  // A value other than zero, so the later check for 30 samples cannot pass on a default.
  p.global_delay_samples = 30;
  return p;
}

// Gives the ZEV3-213 one global filter and the ZEV3-224 filters on channels 2 and 4 only.
fir::FirConfig fir_for(model::Model m) {
  std::vector<double> taps(300);
  // The taps alternate in sign and decay, starting 0.3, -0.098, 0.288. Neighbouring taps therefore
  // differ clearly, and swapped or shifted words would show up in the comparison.
  for (std::size_t i = 0; i < taps.size(); ++i) taps[i] = std::exp(-0.02 * static_cast<double>(i)) * (i % 2 ? -0.1 : 0.3);
  if (m == model::Model::Zev3_213) return fir::FirConfig::global({taps, "room-213.txt", true});
  return fir::FirConfig::channels({std::nullopt, fir::FirFilter{taps, "woofer.txt", true}, std::nullopt,
                                   fir::FirFilter{taps, "sub.txt", false}});
}

// A ZEV3-224 whose firmware reads the EEPROM delay block and applies a global delay.
config::EmulatorConfig newer_224() {
  auto c = config::EmulatorConfig::realtime_for(model::Model::Zev3_224);
  c.firmware_major = 1;
  c.firmware_minor = 25;
  return c;
}

// Uploads IIR, FIR, equaliser, name and source into preset 2 in one call, compares the memories
// with the encoded data, restarts the unit, and then compares both the memories and the running
// DSP state.
TEST(PresetWriteOnEmulator, AWholePresetReadsBackIdenticalAndPlaysAfterAPowerCycle) {
  for (const auto& cfg : {config::EmulatorConfig::realtime_for(model::Model::Zev3_213), newer_224()}) {
    const auto m = cfg.platform();
    SCOPED_TRACE(model::display(m));
    Bench b(cfg);
    ASSERT_TRUE(b.zev3.identify());
    iir::PresetConfig config;
    config.iir = preset_for(m);
    config.fir = fir_for(m);
    config.eq = some_eq();
    config.eq_active = true;
    config.project_name = "Tessaval-2.1-L";
    config.source = status::Source::AnalogRca;
    config.volume_offset_db = -1.5;
    std::vector<std::string> stages;
    // Progress may be reported repeatedly within one stage, so the callback stores a name only
    // when it differs from the last one. What remains is the order of the stages.
    const auto report = b.zev3.upload_preset(2, config, iir::Activation::Select, [&](const client::Progress& p) {
      if (stages.empty() || stages.back() != p.stage) stages.emplace_back(p.stage);
    });
    ASSERT_TRUE(report) << report.error().display();
    EXPECT_EQ(report->activation, iir::ActivationOutcome::Selected);
    EXPECT_EQ(stages, (std::vector<std::string>{"preset sector", m == model::Model::Zev3_213 ? "global FIR" : "channel FIR",
                                                "input EQ", "done"}));

    // Encoding needs the delay limits of the connected unit, so this must follow identify(). The
    // limits decide whether the global delay gets a block of its own.
    const auto image = *config.iir->encode(m, b.zev3.iir_delay_limits());
    // The older ZEV3-213 folds the global delay into the channels; the newer ZEV3-224 keeps it
    // in its delay block.
    EXPECT_EQ(image.delay_block.has_value(), m == model::Model::Zev3_224);
    const auto blobs = *config.fir->prepare(m);
    const auto block = *some_eq().to_block();
    // Runs once before and once after the power cycle against the same expected data. A failed
    // ASSERT in here leaves only the lambda, so the test body carries on after it.
    auto check_memories = [&] {
      const auto sector = b.zev3.read_preset_iir(2);
      ASSERT_TRUE(sector) << sector.error().display();
      EXPECT_EQ(sector->image, image.image);
      EXPECT_EQ(sector->delay_block, image.delay_block);
      for (const auto& f : blobs) {
        const auto at = *f.blob.target.area(m, 2);
        EXPECT_EQ(b.zev3.storage_read_chunks(storage::Memory::Flash, at, f.blob.bytes.size(), storage::FLASH_SIZE),
                  f.blob.bytes)
            << f.blob.target.display();
      }
      EXPECT_EQ(b.zev3.storage_read_chunks(storage::Memory::Flash, *storage::input_eq_block(2), 256, storage::FLASH_SIZE),
                std::vector(block.begin(), block.end()));
      EXPECT_EQ(b.zev3.read_project_name(), "Tessaval-2.1-L");
    };
    check_memories();

    b.power_cycle();
    ASSERT_TRUE(b.zev3.read_status());
    check_memories();
    // The emulator stays locked until the end of the loop body; from here on the test reads its
    // state directly and makes no more client calls.
    auto e = b.shared.lock();
    EXPECT_EQ(e->dsp.active_preset, 2);
    EXPECT_EQ(e->dsp.active_input, 2);
    EXPECT_TRUE(e->dsp.input_flag);
    if (image.delay_block) {
      EXPECT_EQ(e->dsp.global_delay, 30u);
    }
    const auto sector = *iir::PresetSector::parse(m, image.image);
    for (std::size_t c = 0; c < e->dsp.channels.size(); ++c) {
      const auto& words = sector.channels[c]->words;
      // The sector holds a channel's coefficients as one flat list, five words to a section:
      // section 1, word 2 is words[7].
      for (std::size_t q = 0; q < iir::SECTIONS; ++q) {
        for (std::size_t w = 0; w < 5; ++w) {
          ASSERT_EQ(e->dsp.channels[c].biquads[q][w], words[5 * q + w]) << "channel " << c + 1 << " section " << q;
        }
      }
    }
    const auto eq_words = eq::EqBlock::parse(block)->words;
    for (std::size_t q = 0; q < eq::BANDS; ++q) EXPECT_EQ(e->dsp.input_eq[q], eq_words[q]);
    // Rebuilds signed 32-bit words from little-endian bytes: 00 00 80 FF becomes 0xFF800000, which
    // is -8388608. The top byte is widened to unsigned before its shift, as 0xFF moved up by 24
    // would overflow an int. The length is the blob's max_taps, not the 300 taps supplied.
    auto words_of = [](const fir::FirBlob& blob) {
      std::vector<std::int32_t> w(blob.max_taps);
      for (std::size_t k = 0; k < w.size(); ++k) {
        w[k] = static_cast<std::int32_t>(blob.bytes[4 * k] | (blob.bytes[4 * k + 1] << 8) | (blob.bytes[4 * k + 2] << 16) |
                                         (static_cast<std::uint32_t>(blob.bytes[4 * k + 3]) << 24));
      }
      return w;
    };
    if (m == model::Model::Zev3_213) {
      ASSERT_TRUE(e->dsp.global_fir.has_value());
      EXPECT_EQ(*e->dsp.global_fir, words_of(blobs[0].blob));
    } else {
      // Channels without a filter produce no blob, so blobs[0] belongs to channel 2 here, whose
      // index in the emulator is 1.
      ASSERT_TRUE(e->dsp.channel_firs[1].has_value());
      EXPECT_EQ(*e->dsp.channel_firs[1], words_of(blobs[0].blob));
      // Channel 4's filter was built with false as its last field, yet its taps must still be
      // loaded.
      ASSERT_TRUE(e->dsp.channel_firs[3].has_value());
      EXPECT_FALSE(e->dsp.channel_firs[0].has_value());
    }
    // The report was returned by the upload, so these flags date from before the power cycle.
    EXPECT_EQ(report->fir_status->flags, m == model::Model::Zev3_213 ? 0x88 : 0xA2);
  }
}

TEST(PresetWriteOnEmulator, ALockedUnitTakesAnUploadOnlyAfterTheRightPassword) {
  Bench b(model::Model::Zev3_224);
  {
    // The inner scope releases the emulator's lock before the power cycle and the client calls
    // that follow.
    auto e = b.shared.lock();
    const std::string password = "Quellor-7";
    // The password is stored as plain characters from 0x20 and closed by a zero byte. Its nine
    // characters fill 0x20 to 0x28, so the zero lands at 0x29.
    e->eeprom.write(0x20, std::span(reinterpret_cast<const std::uint8_t*>(password.data()), password.size()));
    e->eeprom.set(0x20 + static_cast<std::uint16_t>(password.size()), 0);
    e->eeprom.set(0xBA, 0x00);  // nothing may change without it
    e->eeprom.set(0xBB, 0x00);
  }
  b.power_cycle();
  // Capturing starts before the first client call, so the searches at the end cover the failed and
  // the successful unlock alike.
  fake::CapturedLog log;
  ASSERT_TRUE(b.zev3.identify());
  iir::PresetConfig config;
  config.iir = preset_for(model::Model::Zev3_224);
  config.project_name = "Tessaval-2.1-R";

  const auto refused = b.zev3.upload_preset(1, config, iir::Activation::Reload);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display(), "device is locked: UploadFilters is not allowed");
  const auto named = b.zev3.set_project_name("Tessaval-2.1-R");
  ASSERT_FALSE(named);
  EXPECT_EQ(named.error().display(), "device is locked: DeviceSettings is not allowed");

  // A wrong password is an ordinary answer of false, not an error, hence the comparison with a
  // value. The upload after it shows that a failed attempt leaves the lock in place.
  EXPECT_EQ(b.zev3.unlock("quellor-7"), false);
  EXPECT_FALSE(b.zev3.upload_preset(1, config, iir::Activation::Reload));
  EXPECT_EQ(b.zev3.unlock("Quellor-7"), true);
  const auto uploaded = b.zev3.upload_preset(1, config, iir::Activation::Reload);
  ASSERT_TRUE(uploaded) << uploaded.error().display();
  EXPECT_EQ(uploaded->activation, iir::ActivationOutcome::Reloaded);
  EXPECT_EQ(b.zev3.read_project_name(), "Tessaval-2.1-R");

  // The search text leaves out the first letter, so it would find both the wrong and the right
  // spelling, which differ only in that letter's case.
  EXPECT_EQ(log.text().find("uellor-7"), std::string::npos);
  EXPECT_EQ(log.text().find("75656c6c6f72"), std::string::npos);
}

}  // namespace
}  // namespace ampwire::emulator
