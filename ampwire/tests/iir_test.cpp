/*
 * Checks the stored formats of a preset sector from the smallest part up, then the filter
 * arithmetic. It starts with single 8.24 words and goes on to channel records, the delay block,
 * whole sectors and their CRCs. The sector tests share `image_with_records`, which marks each
 * record with its channel number so that a wrong offset shows up. Coefficients are ordered b0, b1,
 * b2, a1, a2 in a Biquad but b2, b1, b0, a2, a1 as words, and tests that index raw words rely on
 * this. The response tests need no sector and compare against values worked out by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "ampwire/codec.hpp"
#include "ampwire/iir.hpp"
#include "results.hpp"

using namespace ampwire::iir;
using ampwire::fake::error_text;
using ampwire::model::Model;
using ampwire::storage::CrcSlot;

namespace {

// Index 5k + 2 is b0 of section k. Leaving it at zero would make the section silent rather than
// neutral.
Words pass_through_words() {
  Words w{};
  for (std::size_t k = 0; k < SECTIONS; ++k) w[5 * k + 2] = UNITY_WORD;
  return w;
}

// An erased image with a record (delay d, pass-through words, section 1 given) in each channel.
std::vector<std::uint8_t> image_with_records(Model model, std::vector<std::uint32_t> delays) {
  // On the 224 the header stays erased as well, so a test that needs a complete sector must write
  // its first four bytes itself. Pass no more delays than the model has channels, or the copy
  // below runs past the image.
  std::vector<std::uint8_t> image(sector_len(model), 0xFF);
  for (std::size_t n = 1; n <= delays.size(); ++n) {
    Words w = pass_through_words();
    w[0] = static_cast<std::int32_t>(n);  // b2 of section 1 tells the channels apart
    const auto rec = encode_channel_record(delays[n - 1], w);
    std::copy(rec.begin(), rec.end(), image.begin() + static_cast<std::ptrdiff_t>(channel_offset(model, n)));
  }
  return image;
}

}  // namespace

TEST(IirWords, RoundHalfAwayAndRefuseWhatDoesNotFit) {
  EXPECT_EQ(to_word(1.0), UNITY_WORD);
  EXPECT_EQ(to_word(0.5 / 16777216.0), 1);
  EXPECT_EQ(to_word(-0.5 / 16777216.0), -1);
  // Rounding half to even would give 2 here.
  EXPECT_EQ(to_word(2.5 / 16777216.0), 3);
  EXPECT_EQ(to_word(-128.0), INT32_MIN);
  // Scaled by 2^24 this is about 2147483646.99, which rounds to the largest 32-bit value.
  EXPECT_EQ(to_word(127.99999994), 2147483647);
  // The range is lopsided as in two's complement: −128 fits, while +128 would need 2^31.
  EXPECT_EQ(to_word(128.0), std::nullopt);
  EXPECT_EQ(to_word(NAN), std::nullopt);
  EXPECT_EQ(to_word(-INFINITY), std::nullopt);
}

// Word order in a record is b2, b1, b0, a2, a1; no sign changes.
TEST(ChannelRecord, DecodesWordsAndRoundTripsItsBytes) {
  Words w = pass_through_words();
  // A word is the value times 2^24, so 2^22 stands for 0.25, 2^23 for 0.5 and −2^21 for −0.125.
  w[5] = 1 << 22;         // section 2: b2
  w[6] = 0;               // b1
  w[7] = 1 << 22;         // b0
  w[8] = -(1 << 21);      // a2
  w[9] = 1 << 23;         // a1
  const auto bytes = encode_channel_record(3200, w);
  // 3200 is 0x0C80, stored low byte first.
  EXPECT_EQ(bytes[0], 0x80);
  EXPECT_EQ(bytes[1], 0x0C);
  auto rec = ChannelRecord::parse(bytes);
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->delay_samples, 3200u);
  // The CRC covers the whole record, its four delay bytes included, so changing only the delay
  // changes it too.
  EXPECT_EQ(rec->crc, ampwire::codec::crc16(bytes));
  const auto bq = rec->biquads();
  EXPECT_EQ(bq[0], Biquad::pass_through());
  EXPECT_EQ(bq[1], (Biquad{0.25, 0.0, 0.25, 0.5, -0.125}));
  EXPECT_EQ(rec->to_bytes(), bytes);

  auto empty = bytes;
  // 0xFF in either of the two upper delay bytes is enough to make the record count as empty, even
  // when the other delay bytes are zero and the words are valid.
  empty[0] = 0x00, empty[1] = 0x00, empty[2] = 0xFF, empty[3] = 0x00;
  EXPECT_FALSE(ChannelRecord::parse(empty));
  empty[2] = 0x00, empty[3] = 0xFF;
  EXPECT_FALSE(ChannelRecord::parse(empty));
  // A record is 4 delay bytes plus 75 words of 4 bytes, 304 in all; this is one short.
  EXPECT_FALSE(ChannelRecord::parse(std::span(bytes).first(303)));
}

TEST(DelayBlock, LayoutAndRefusals) {
  const DelayBlock block{{10, 20, 30, 0}, 7};
  // The global delay comes first, then two tag bytes, then four 16-bit channel delays, all low
  // byte first. The tag tells a real block from other data, so one wrong byte in it is refused.
  const std::array<std::uint8_t, 12> bytes = {0x07, 0x00, 0x63, 0x64, 0x0A, 0x00, 0x14, 0x00, 0x1E, 0x00, 0x00, 0x00};
  EXPECT_EQ(block.to_bytes(), bytes);
  EXPECT_EQ(DelayBlock::parse(bytes), block);
  auto wrong_tag = bytes;
  wrong_tag[3] = 0x65;
  EXPECT_FALSE(DelayBlock::parse(wrong_tag));
  EXPECT_FALSE(DelayBlock::parse(std::span(bytes).first(11)));
}

TEST(PresetSector, ParsesBothPlatforms) {
  auto image = image_with_records(Model::Zev3_224, {0, 10, 20, 30});
  image[0] = 0x80, image[1] = 0x0C, image[2] = 0x00, image[3] = 0x00;
  image.push_back(0xAB);  // extra bytes are ignored
  auto s = PresetSector::parse(Model::Zev3_224, image);
  ASSERT_TRUE(s) << error_text(s);
  EXPECT_EQ(s->image.size(), 2560u);
  EXPECT_EQ(s->global_delay_samples, 3200u);
  ASSERT_EQ(s->channels.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    ASSERT_TRUE(s->channels[i]);
    // The marker shows that each channel was read from its own offset.
    EXPECT_EQ(s->channels[i]->words[0], static_cast<std::int32_t>(i + 1));
    EXPECT_EQ(s->channels[i]->delay_samples, 10 * i);
  }
  EXPECT_TRUE(s->is_complete());
  EXPECT_FALSE(s->delay_block);

  // All four records are still intact, so the missing header alone makes the sector incomplete and
  // stops it from becoming a preset.
  image[3] = 0xFF;  // an erased header, whatever the other bytes hold
  s = PresetSector::parse(Model::Zev3_224, image);
  EXPECT_FALSE(s->global_delay_samples);
  EXPECT_FALSE(s->is_complete());
  EXPECT_FALSE(s->to_iir_preset());

  const std::vector<std::uint8_t> erased(1536, 0xFF);
  // An erased sector is a valid result with empty channels, not an error; only a short image is
  // refused.
  auto e = PresetSector::parse(Model::Zev3_213, erased);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->channels, (std::vector<std::optional<ChannelRecord>>(3)));
  EXPECT_FALSE(e->global_delay_samples);
  EXPECT_FALSE(e->is_complete());
  EXPECT_FALSE(e->to_iir_preset());

  EXPECT_EQ(error_text(PresetSector::parse(Model::Zev3_213, std::vector<std::uint8_t>(1535, 0))),
            "invalid argument: preset-sector image too short");
  EXPECT_EQ(error_text(PresetSector::parse(Model::Zev3_224, std::vector<std::uint8_t>(1536, 0xFF))),
            "invalid argument: preset-sector image too short");
}

TEST(PresetSector, DelaysPreferAPlausibleDelayBlock) {
  // 0x10005 does not fit 16 bits, so the expected values show whether the full delay (65541) or
  // just its low half (5) was used.
  auto image = image_with_records(Model::Zev3_213, {0x10005, 40, 50});
  auto s = PresetSector::parse(Model::Zev3_213, image).value();
  EXPECT_EQ(s.delays(), (SectorDelays{0, {0x10005u, 40u, 50u}}));

  // Each value is judged by itself: 1001 is above the channel limit of 1000 and gives way to the
  // record's 40, while its neighbours and the global 14000, exactly on the limit, are kept.
  s.delay_block = DelayBlock{{7, 1001, 9, 0}, 14000};
  EXPECT_EQ(s.delays(), (SectorDelays{14000, {7u, 40u, 9u}}));
  s.delay_block = DelayBlock{{1001, 1000, 9, 0}, 14001};
  // Above the limits: the record's low 16 bits, and no global delay.
  EXPECT_EQ(s.delays(), (SectorDelays{0, {5u, 1000u, 9u}}));

  // The block still offers 9 for this channel, but without a record the channel has no delay at
  // all.
  s.channels[2].reset();
  EXPECT_EQ(s.delays().channel_samples[2], std::nullopt);
}

TEST(PresetSector, BecomesAVerbatimEncoderInput) {
  auto image = image_with_records(Model::Zev3_224, {1, 2, 3, 4});
  image[0] = 0x64, image[1] = 0x00, image[2] = 0x00, image[3] = 0x00;
  const auto preset = PresetSector::parse(Model::Zev3_224, image)->to_iir_preset();
  ASSERT_TRUE(preset);
  EXPECT_TRUE(preset->verbatim);
  EXPECT_EQ(preset->global_delay_samples, 100u);
  ASSERT_EQ(preset->channels.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    const auto& c = preset->channels[i];
    EXPECT_EQ(c.delay_samples, i + 1);
    // Gain and inversion are neutral because the stored coefficients already contain them; setting
    // them again would apply them twice.
    EXPECT_EQ(c.gain_db, 0.0);
    EXPECT_FALSE(c.invert);
    ASSERT_EQ(c.biquads.size(), SECTIONS);  // pass-through sections included
    EXPECT_EQ(c.biquads[0].b2, from_word(static_cast<std::int32_t>(i + 1)));
    EXPECT_EQ(c.biquads[14], Biquad::pass_through());
  }
}

TEST(SectorCrcs, OrderAndRangesPerPlatform) {
  const auto image = image_with_records(Model::Zev3_224, {1, 2, 3, 4});
  // Only the bytes in use are covered: 4 of the header and 304 of each channel's 512. The order,
  // with channel 4 ahead of channel 1, is part of what is checked.
  auto crcs = sector_crcs(Model::Zev3_224, image);
  ASSERT_TRUE(crcs);
  auto crc_at = [&](std::size_t off, std::size_t len) { return ampwire::codec::crc16(std::span(image).subspan(off, len)); };
  EXPECT_EQ(*crcs, (std::vector<CrcWrite>{{CrcSlot::iir_global(), crc_at(0, 4)},
                                          {CrcSlot::iir_channel(4), crc_at(2048, 304)},
                                          {CrcSlot::iir_channel(1), crc_at(512, 304)},
                                          {CrcSlot::iir_channel(2), crc_at(1024, 304)},
                                          {CrcSlot::iir_channel(3), crc_at(1536, 304)}}));

  const auto small = image_with_records(Model::Zev3_213, {1, 2, 3});
  auto crcs213 = sector_crcs(Model::Zev3_213, small).value();
  ASSERT_EQ(crcs213.size(), 3u);
  for (std::uint8_t n = 1; n <= 3; ++n) {
    EXPECT_EQ(crcs213[n - 1].slot, CrcSlot::iir_channel(n));
    // The 213 has no header block, so channel 1 starts at offset 0 instead of 512.
    EXPECT_EQ(crcs213[n - 1].crc, ampwire::codec::crc16(std::span(small).subspan((n - 1) * 512u, 304)));
  }
  EXPECT_EQ(error_text(sector_crcs(Model::Zev3_224, small)), "invalid argument: preset-sector image too short");

  // Unlike the CRC list, this one runs in ascending channel order on both models.
  EXPECT_EQ(invalidated_slots(Model::Zev3_213),
            (std::vector<CrcSlot>{CrcSlot::iir_channel(1), CrcSlot::iir_channel(2), CrcSlot::iir_channel(3)}));
  EXPECT_EQ(invalidated_slots(Model::Zev3_224),
            (std::vector<CrcSlot>{CrcSlot::iir_global(), CrcSlot::iir_channel(1), CrcSlot::iir_channel(2),
                                  CrcSlot::iir_channel(3), CrcSlot::iir_channel(4)}));
}

TEST(Responses, GridEndsAndKnownSections) {
  const auto grid = analysis_grid();
  ASSERT_EQ(grid.size(), 1026u);
  EXPECT_EQ(grid[0], 0.0);
  EXPECT_EQ(grid[1], 5.0);
  EXPECT_NEAR(grid[1024], 46875.0, 1e-9);
  EXPECT_EQ(grid[1025], 46875.0);
  // Strictly rising also means that point 1024 must fall just below 46875, since the last point is
  // exactly that.
  for (std::size_t i = 1; i < grid.size(); ++i) EXPECT_LT(grid[i - 1], grid[i]);

  for (double f : {0.0, 100.0, 46875.0}) EXPECT_EQ(cascade_magnitude({}, f), 1.0);

  // y[n] = x[n] + 0.5·y[n−1]: 2 at DC and 2/3 at half the clock (the amplifier's sign on a1).
  const Biquad pole{1, 0, 0, 0.5, 0};
  // With a1 added as feedback the gain is 1 / (1 − 0.5) at DC and 1 / (1 + 0.5) at half the clock;
  // the opposite sign convention would swap the two.
  EXPECT_NEAR(cascade_magnitude(std::span(&pole, 1), 0.0), 2.0, 1e-15);
  EXPECT_NEAR(cascade_magnitude(std::span(&pole, 1), 46875.0), 2.0 / 3.0, 1e-15);
  // A two-tap average delays by half a sample: H = cos(ω/2)·e^(−jω/2).
  const Biquad avg{0.5, 0.5, 0, 0, 0};
  const double f = 10000.0, w = 2 * std::numbers::pi * f / SAMPLE_RATE_HZ;
  const Cx h = cascade_response(std::span(&avg, 1), f);
  // Multiplied out, the real part is cos²(ω/2) and the imaginary part −cos(ω/2)·sin(ω/2).
  EXPECT_NEAR(h.re, std::cos(w / 2) * std::cos(w / 2), 1e-15);
  EXPECT_NEAR(h.im, -std::cos(w / 2) * std::sin(w / 2), 1e-15);

  const std::vector<Biquad> cascade = {pole, avg, {0.3, -0.2, 0.1, -0.4, 0.2}};
  const auto mags = Grid::analysis().magnitudes(cascade);
  ASSERT_EQ(mags.size(), grid.size());
  // Exact equality is intended: the grid version must give the same doubles as the plain function.
  // Steps of 41 reach both ends, as 25 · 41 = 1025.
  for (std::size_t i = 0; i < grid.size(); i += 41) EXPECT_EQ(mags[i], cascade_magnitude(cascade, grid[i])) << i;
  for (double m : Grid::analysis().magnitudes({})) EXPECT_EQ(m, 1.0);
}
