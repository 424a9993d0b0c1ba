/*
 * Encodes small presets and checks what comes out: the sector image, the CRC list, the warnings
 * and the text of refusals. The limits passed to encode decide where a global delay goes, which is
 * into the channel records or a separate delay block on the 213, and into the sector header on the
 * 224. Delays are read back from the image bytes as well as from the result's fields, so both
 * views must agree. The last test closes the loop by parsing an encoded image and encoding it
 * again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ampwire/codec.hpp"
#include "ampwire/iir.hpp"
#include "ampwire/iir_encode.hpp"
#include "base/bytes.hpp"
#include "iir_designs.hpp"
#include "results.hpp"

using namespace ampwire::iir;
using ampwire::model::Model;
using ampwire::storage::CrcSlot;
using ampwire::fake::error_text;

namespace {

// A preset of simple channels with the given delays.
IirPreset preset_with(std::vector<std::uint32_t> delays, std::uint32_t global) {
  // The number of delays sets the number of channels, which the refusal tests use to build presets
  // one channel short.
  IirPreset p;
  for (auto d : delays) p.channels.push_back(IirChannel{{iir_designs::design(iir_designs::Shape::Peak, 1000, 1, 3)}, 0, d, false});
  p.global_delay_samples = global;
  return p;
}

// Channels count from 1 here, while `encodings` counts from 0. The delay is the record's first
// little-endian 32-bit value; the read is dereferenced unchecked, so assert that encoding
// succeeded before calling this.
std::uint32_t record_delay(const PresetImage& img, std::size_t n) {
  return *base::le::read<std::uint32_t>(img.image, channel_offset(img.model, n));
}

}  // namespace

TEST(IirPresetEncode, ZEV3_213WithoutGlobalDelayFoldsItIntoTheChannels) {
  const DelayLimits limits{3000, 3000, false};
  // The limit applies to the sum: 2950 + 100 = 3050. The milliseconds belong to the limit, 3000 /
  // 93750 Hz = 32.00 ms.
  EXPECT_EQ(error_text(preset_with({0, 50, 2950}, 100).encode(Model::Zev3_213, limits)),
            "invalid argument: IIR channel 3: invalid argument: delay of 3050 samples exceeds 3000 (32.00 ms)");

  // 2900 + 100 lands exactly on 3000, which is still accepted.
  auto img = preset_with({0, 50, 2900}, 100).encode(Model::Zev3_213, limits);
  ASSERT_TRUE(img) << error_text(img);
  ASSERT_FALSE(img->warnings.empty());
  EXPECT_EQ(img->warnings.front(), "the 213 has no global delay: 100 samples added to every channel delay");
  EXPECT_EQ(img->image.size(), 1536u);
  EXPECT_EQ(record_delay(*img, 1), 100u);
  EXPECT_EQ(record_delay(*img, 2), 150u);
  EXPECT_EQ(record_delay(*img, 3), 3000u);
  EXPECT_EQ(img->encodings[2].delay_samples, 3000u);
  // Once folded, the delay lives only in the records; reporting it here too would count it twice.
  EXPECT_FALSE(img->global_delay_samples);
  EXPECT_FALSE(img->delay_block);

  // No global delay, no warning; a folded delay saturates rather than wrapping.
  EXPECT_TRUE(preset_with({0, 0, 0}, 0).encode(Model::Zev3_213, limits)->warnings.empty());
  // Wrapped to 32 bits, 4294967280 + 100 would become 84 and pass the limit unnoticed.
  EXPECT_EQ(error_text(preset_with({0xFFFFFFF0u, 0, 0}, 100).encode(Model::Zev3_213, limits)),
            "invalid argument: IIR channel 1: invalid argument: delay of 4294967295 samples exceeds 3000 (32.00 ms)");
}

TEST(IirPresetEncode, GlobalDelayInTheDelayBlockOrTheHeader) {
  // Folding would give channel 3 a delay of 1050, above its limit of 1000, so success already
  // shows that the two delays stay apart.
  auto img = preset_with({0, 50, 950}, 100).encode(Model::Zev3_213, {1000, 14000, true});
  ASSERT_TRUE(img) << error_text(img);
  EXPECT_TRUE(img->warnings.empty());
  EXPECT_EQ(img->global_delay_samples, 100u);
  EXPECT_EQ(img->delay_block, (DelayBlock{{0, 50, 950, 0}, 100}));
  EXPECT_EQ(record_delay(*img, 3), 950u);

  const DelayLimits limits224{1000, 7000, false};
  EXPECT_EQ(error_text(preset_with({0, 0, 0, 0}, 7001).encode(Model::Zev3_224, limits224)),
            "invalid argument: global delay of 7001 samples exceeds 7000 (74.67 ms)");
  // Both delays sit exactly on their own limits; they are checked separately, never as a sum of
  // 8000.
  auto big = preset_with({0, 0, 0, 1000}, 7000).encode(Model::Zev3_224, limits224);
  ASSERT_TRUE(big) << error_text(big);
  EXPECT_EQ(*base::le::read<std::uint32_t>(big->image, 0), 7000u);
  EXPECT_EQ(big->global_delay_samples, 7000u);
  EXPECT_FALSE(big->delay_block);

  auto zero = preset_with({0, 0, 0, 0}, 0).encode(Model::Zev3_224, limits224).value();
  // A zero delay is still written out. Left erased, the header would read back as missing and the
  // sector as incomplete.
  EXPECT_EQ(std::vector<std::uint8_t>(zero.image.begin(), zero.image.begin() + 4), (std::vector<std::uint8_t>{0, 0, 0, 0}));
  EXPECT_TRUE(std::all_of(zero.image.begin() + 4, zero.image.begin() + 512, [](auto b) { return b == 0xFF; }));
  ASSERT_EQ(zero.crcs.size(), 5u);
  EXPECT_EQ(zero.crcs[0], (CrcWrite{CrcSlot::iir_global(), 0x84C0}));
  // Each record's CRC is the one its slot receives.
  EXPECT_EQ(zero.crcs[1], (CrcWrite{CrcSlot::iir_channel(4), zero.encodings[3].crc}));
  // Channel 4 comes before channel 1, the same order `sector_crcs` gives.
  EXPECT_EQ(zero.crcs[2], (CrcWrite{CrcSlot::iir_channel(1), zero.encodings[0].crc}));

  // A delay block holds 16 bits: larger delays are refused, never cut.
  EXPECT_EQ(error_text(preset_with({70000, 0, 0}, 0).encode(Model::Zev3_213, {100000, 100000, true})),
            "invalid argument: IIR channel 1: invalid argument: delay of 70000 samples exceeds 65535 (699.04 ms)");
  // The block's 16 bits cap the global delay below the caller's limit of 100000; cut to 16 bits,
  // 70000 would turn into 4464.
  EXPECT_EQ(error_text(preset_with({0, 0, 0}, 70000).encode(Model::Zev3_213, {100000, 100000, true})),
            "invalid argument: global delay of 70000 samples exceeds 65535 (699.04 ms)");
}

TEST(IirPresetEncode, RefusalsNameTheChannel) {
  EXPECT_EQ(error_text(preset_with({0, 0}, 0).encode(Model::Zev3_213, {1000, 1000, false})),
            "invalid argument: the ZEV3-213 needs exactly 3 IIR channels (2 given); a preset sector is written whole");
  EXPECT_EQ(error_text(preset_with({0, 0, 0}, 0).encode(Model::Zev3_224, {1000, 1000, false})),
            "invalid argument: the ZEV3-224 needs exactly 4 IIR channels (3 given); a preset sector is written whole");
  auto p = preset_with({0, 0, 0}, 0);
  // |a2| = 0.4 passes, but |a1| = 1.5 is not below 1 − (−0.4) = 1.4. Index 1 is reported as
  // channel 2.
  p.channels[1].biquads = {{1, 0, 0, 1.5, -0.4}};
  EXPECT_EQ(error_text(p.encode(Model::Zev3_213, {1000, 1000, false})),
            "invalid argument: IIR channel 2: invalid argument: biquad 1: unstable (a1 = 1.5, a2 = -0.4; need |a2| < 1 "
            "and |a1| < 1 − a2)");
  // The unstable section has to go first, so that the NaN gain is the only fault left to report.
  p.channels[1].biquads.clear();
  p.channels[1].gain_db = NAN;
  EXPECT_EQ(error_text(p.encode(Model::Zev3_213, {1000, 1000, false})),
            "invalid argument: IIR channel 2: channel gain (dB) out of range: NaN");
}

TEST(ChannelEncoding, WarningText) {
  ChannelEncoding e;
  e.channel = 2;
  EXPECT_TRUE(e.warnings().empty());
  e.within_tolerance = false;
  // The text keeps three significant digits: 0.3018… becomes 0.302, 20.349… becomes 20.3 and
  // 0.1554 becomes 0.155.
  e.worst_deviation_db = 0.30184643312162396;
  e.worst_hz = 20.349285915308037;
  e.worst_tolerance_db = 0.1554;
  EXPECT_EQ(e.warnings(), (std::vector<std::string>{
                              "IIR channel 2: 8.24 quantisation changes the response by 0.302 dB at 20.3 Hz, where "
                              "0.155 dB is tolerated (0.1 dB, plus a 0.5 % frequency shift)"}));

  // A design 8.24 words cannot follow closely is encoded with its warning, not refused.
  IirPreset p = preset_with({0, 0, 0}, 0);
  // The quantiser tests list these same sections as a case the search cannot bring within
  // tolerance.
  p.channels[0].biquads = {iir_designs::design(iir_designs::Shape::HighPass, 12, 0.5),
                           iir_designs::design(iir_designs::Shape::HighPass, 15, 1.3),
                           iir_designs::design(iir_designs::Shape::Peak, 25, 5, 6)};
  auto img = p.encode(Model::Zev3_213, {1000, 1000, false});
  ASSERT_TRUE(img) << error_text(img);
  ASSERT_EQ(img->warnings.size(), 1u);
  // Only the start is compared, because the figure that follows depends on the words the search
  // settles on.
  EXPECT_TRUE(img->warnings[0].starts_with("IIR channel 1: 8.24 quantisation changes the response by ")) << img->warnings[0];
}

// A sector read back and encoded again is byte-identical, on both platforms, with realistic
// channels (gains, inversion, spread gain) optimised the first time.
TEST(IirPresetEncode, SectorReadBackEncodesToTheSameBytes) {
  for (Model model : {Model::Zev3_213, Model::Zev3_224}) {
    SCOPED_TRACE(std::string(ampwire::model::display(model)));
    auto designs = iir_designs::preset_channels();
    designs.resize(channel_count(model));
    IirPreset p;
    for (std::size_t i = 0; i < designs.size(); ++i) {
      // 31 dB is a factor of about 35.5, and with all fifteen sections in use there is no free one
      // to hold it, so channel 2 has to spread its gain.
      p.channels.push_back(IirChannel{designs[i], i == 1 ? 31.0 : -4.5, static_cast<std::uint32_t>(10 * i), i == 2});
    }
    // Without a delay block the 213 would fold a global delay into the channels and warn, failing
    // the check for no warnings below.
    p.global_delay_samples = model == Model::Zev3_224 ? 321 : 0;
    const DelayLimits limits{1000, 7000, false};
    auto first = p.encode(model, limits);
    ASSERT_TRUE(first) << error_text(first);
    EXPECT_TRUE(first->warnings.empty()) << first->warnings.front();
    EXPECT_TRUE(first->encodings[1].spread);

    auto sector = PresetSector::parse(model, first->image);
    ASSERT_TRUE(sector);
    // The preset read back is marked verbatim, with gain and inversion already inside its
    // coefficients. Optimising it a second time could pick other words and break the byte
    // comparison.
    auto again = sector->to_iir_preset()->encode(model, limits);
    ASSERT_TRUE(again) << error_text(again);
    EXPECT_EQ(again->image, first->image);
    EXPECT_EQ(again->crcs, first->crcs);
    EXPECT_EQ(again->global_delay_samples, first->global_delay_samples);
  }
}
