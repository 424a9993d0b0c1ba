/*
 * Checks the input equaliser's arithmetic and its 256-byte block in memory, with no amplifier
 * involved. Bands are designed into biquads and stored as 8.24 fixed-point words, next to a packed
 * record of the band's settings. Parsing goes the other way: a slot comes back as a band when its
 * values lie on the record's grid, and as bare coefficients when they do not. Expected results
 * come from a separate analog calculation, from words and records written out as numbers, and from
 * exact error texts. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ampwire/codec.hpp"
#include "ampwire/eq.hpp"
#include "results.hpp"

using namespace ampwire::eq;
using ampwire::fake::error_text;

namespace {

// The analog prototype's magnitude, computed independently with std::complex from the
// textbook forms (peaking and shelving sections of the same corner and Q).
double analog_db(const EqBand& b, double f) {
  using C = std::complex<double>;
  const C s(0.0, 2.0 * std::numbers::pi * f);
  const double w0 = 2.0 * std::numbers::pi * b.freq_hz;
  const double a = std::pow(10.0, b.gain_db / 20.0);
  // At the corner s*s and w*w cancel and only the middle term remains, so two such polynomials
  // with the same corner have a ratio there that depends on their Qs alone.
  auto poly = [&](double w, double q) { return s * s + (w / q) * s + w * w; };
  C h;
  switch (b.kind) {
    case EqBandType::BoostCut:
      // Both branches give exactly the gain a at the corner, and a cut is the inverse of the boost
      // of the same size. For -9 dB and Q 3, a is 0.355 and the denominator's Q becomes 1.06.
      h = b.gain_db > 0 ? poly(w0, b.q / a) / poly(w0, b.q) : poly(w0, b.q) / poly(w0, b.q * a);
      break;
    case EqBandType::ShelfLo: {
      // r is the fourth root of the gain. Moving the two corners apart by r each way gives r^4 at
      // low frequencies and 1 at high ones: for 6 dB, r is 1.189 and r^4 is 1.995.
      const double r = std::pow(10.0, b.gain_db / 80.0);
      h = poly(w0 * r, b.q) / poly(w0 / r, b.q);
      break;
    }
    case EqBandType::ShelfHi: {
      const double r = std::pow(10.0, b.gain_db / 80.0);
      // Here the corners are swapped, which gives 1/a at low frequencies; the factor a lifts that
      // back to 1 and leaves the gain at the high end.
      h = a * poly(w0 / r, b.q) / poly(w0 * r, b.q);
      break;
    }
  }
  return 20.0 * std::log10(std::abs(h));
}

// Returns one slot's words in stored order, which is b2, b1, b0, a2, a1. The array type fixes the
// length, so the parser's size check cannot fail here.
std::array<std::int32_t, 5> words_of_slot(const std::array<std::uint8_t, BLOCK_LEN>& block, std::size_t i) {
  auto parsed = EqBlock::parse(block);
  return parsed->words[i];
}

}  // namespace

// The default of the filter-design tool survives the block: same words, matching CRC, same bands.
TEST(InputEqBlock, DefaultRoundTripsThroughTheBlock) {
  const auto eq = InputEq::hfd_default();
  auto block = eq.to_block();
  ASSERT_TRUE(block) << error_text(block);
  // Nine 20-byte coefficient sets and nine 8-byte records end at byte 252. The two filler bytes
  // that follow are 0xFF and count towards the block's CRC, which covers the first 254 bytes.
  EXPECT_EQ((*block)[252], 0xFF);
  EXPECT_EQ((*block)[253], 0xFF);
  auto parsed = EqBlock::parse(*block);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->crc_stored, parsed->crc_computed);
  EXPECT_EQ(parsed->crc_stored, ampwire::codec::crc16(std::span(*block).first(254)));
  EXPECT_FALSE(parsed->erased);
  EXPECT_EQ(parsed->to_input_eq(), eq);
}

// Bands on the record's grid of every kind read back as themselves, and the block they read back
// as is byte-identical; each designed section is stable.
TEST(InputEqBlock, BandsOnTheRecordGridReadBackAsBands) {
  // The list includes the lowest and highest frequency, Q and gain, and one disabled band. Eight
  // bands are given, so the ninth slot also has to return as bypass for the equality below to
  // hold.
  const std::vector<EqBand> bands = {
      {EqBandType::BoostCut, 63.5, 4.321, -12.5, true},   {EqBandType::BoostCut, 12000, 0.3, 7.25, true},
      {EqBandType::ShelfLo, 100, 0.707, 6, true},         {EqBandType::ShelfHi, 8000, 0.5, -9.125, true},
      {EqBandType::ShelfLo, 1, 0.05, 30, true},           {EqBandType::ShelfHi, 46000, 65, -30, true},
      {EqBandType::BoostCut, 2000, 2, 3, false},          {EqBandType::BoostCut, 25.01, 1.414, -0.001, true},
  };
  auto eq = InputEq::from_bands(bands);
  ASSERT_TRUE(eq);
  for (const auto& b : bands) {
    auto d = b.design();
    ASSERT_TRUE(d) << error_text(d);
    EXPECT_TRUE(d->stable()) << d->debug();
  }
  auto block = eq->to_block();
  ASSERT_TRUE(block) << error_text(block);
  const auto back = EqBlock::parse(*block)->to_input_eq();
  EXPECT_EQ(back, *eq);
  EXPECT_EQ(back.to_block().value(), *block);
  // The on/off switch is not part of the block, so parsing has to leave it absent instead of
  // reporting off.
  EXPECT_FALSE(back.active.has_value());
}

TEST(InputEqBlock, DisabledBandIsPassThroughButKeepsItsRecord) {
  const EqBand band{EqBandType::ShelfLo, 120, 0.9, 4.5, false};
  auto block = InputEq::from_bands(std::span(&band, 1))->to_block().value();
  // 16777216 is 2^24, or 1.0 in 8.24 format, and sits in the b0 place: the output equals the
  // input. The band's settings survive only in its record.
  EXPECT_EQ(words_of_slot(block, 0), (std::array<std::int32_t, 5>{0, 0, 16777216, 0, 0}));
  const auto rec = EqBlock::parse(block)->records[0];
  EXPECT_NE(rec.raw, 0u);
  EXPECT_EQ(rec.kind, EqBandType::ShelfLo);
  EXPECT_FALSE(rec.enabled);
  EXPECT_EQ(rec.freq_hz, 120.0);
  EXPECT_EQ(rec.q, 0.9);
  EXPECT_EQ(rec.gain_db, 4.5);
  // Unused slots: pass-through words and a zero record.
  EXPECT_EQ(words_of_slot(block, 8), (std::array<std::int32_t, 5>{0, 0, 16777216, 0, 0}));
  EXPECT_EQ(EqBlock::parse(block)->records[8].raw, 0u);
}

// The designed magnitudes: flat at 0 dB, shelves on the right side, the peak where it belongs,
// and exactly the analog magnitude at 2 kHz for every shape, real roots (Q < 0.5) included.
TEST(EqBandDesign, MagnitudesFollowTheAnalogPrototype) {
  const EqBand flat{EqBandType::BoostCut, 1000, 0.7, 0, true};
  const auto f0 = flat.design().value();
  for (double f : {5.0, 100.0, 1000.0, 20000.0, 46000.0}) EXPECT_NEAR(f0.magnitude_db(f), 0.0, 1e-9) << f;

  const EqBand lo{EqBandType::ShelfLo, 100, 0.7, 6, true};
  const EqBand hi{EqBandType::ShelfHi, 100, 0.7, 6, true};
  // 10 Hz lies one decade from the 100 Hz corner and 10 kHz two decades, which is why the
  // tolerance is looser at the low end.
  EXPECT_NEAR(lo.design()->magnitude_db(10), 6.0, 0.1);
  EXPECT_NEAR(lo.design()->magnitude_db(10000), 0.0, 0.01);
  EXPECT_NEAR(hi.design()->magnitude_db(10), 0.0, 0.1);
  EXPECT_NEAR(hi.design()->magnitude_db(10000), 6.0, 0.01);

  const EqBand peak{EqBandType::BoostCut, 300, 3, -9, true};
  EXPECT_NEAR(peak.design()->magnitude_db(300), -9.0, 0.05);

  const std::vector<EqBand> shapes = {lo, hi, peak, {EqBandType::BoostCut, 5000, 0.3, 12, true},
                                      {EqBandType::ShelfHi, 3000, 0.2, -20, true}, {EqBandType::ShelfLo, 700, 0.05, 30, true}};
  for (const auto& b : shapes) {
    // The design meets the analog curve at 2 kHz, so this bound leaves room for rounding only. At
    // 50 Hz the digital curve may depart slightly, hence 0.05 dB below.
    EXPECT_NEAR(b.design()->magnitude_db(2000), analog_db(b, 2000), 1e-9) << name(b.kind) << " " << b.freq_hz;
    EXPECT_NEAR(b.design()->magnitude_db(50), analog_db(b, 50), 0.05) << name(b.kind) << " " << b.freq_hz;
  }
}

TEST(EqBandDesign, LimitsAreInclusiveAndRefusalsNameTheValue) {
  // Each entry puts one value exactly on a limit and keeps the others well inside, so a failure
  // points at a single bound.
  for (auto edit : std::vector<EqBand>{{EqBandType::BoostCut, 1, 1, 0, true},
                                       {EqBandType::BoostCut, 46000, 1, 0, true},
                                       {EqBandType::BoostCut, 1000, 0.05, 0, true},
                                       {EqBandType::BoostCut, 1000, 65, 0, true},
                                       {EqBandType::BoostCut, 1000, 1, 30, true},
                                       {EqBandType::BoostCut, 1000, 1, -30, true}}) {
    EXPECT_TRUE(edit.design()) << error_text(edit.design());
  }
  struct Case {
    EqBand band;
    const char* text;
  };
  // Several values lie one record step outside: 46000.01 Hz, Q 0.049 and 30.001 dB. The NaN gain
  // belongs to a disabled band, which shows that being off does not exempt a band from the checks.
  const Case refused[] = {
      {{EqBandType::BoostCut, 46000.01, 1, 0, true}, "EQ frequency (Hz) out of range: 46000.01"},
      {{EqBandType::BoostCut, 0.99, 1, 0, true}, "EQ frequency (Hz) out of range: 0.99"},
      {{EqBandType::BoostCut, NAN, 1, 0, true}, "EQ frequency (Hz) out of range: NaN"},
      {{EqBandType::BoostCut, 1000, 0.049, 0, true}, "EQ Q out of range: 0.049"},
      {{EqBandType::BoostCut, 1000, INFINITY, 0, true}, "EQ Q out of range: inf"},
      {{EqBandType::BoostCut, 1000, 1, 30.001, true}, "EQ gain (dB) out of range: 30.001"},
      {{EqBandType::BoostCut, 1000, 1, NAN, false}, "EQ gain (dB) out of range: NaN"},
      // The frequency is checked first.
      {{EqBandType::BoostCut, 0, 0, 99, true}, "EQ frequency (Hz) out of range: 0"},
  };
  for (const auto& c : refused) {
    EXPECT_EQ(error_text(c.band.validate()), c.text);
    EXPECT_EQ(error_text(c.band.design()), c.text);
    EXPECT_EQ(error_text(c.band.record()), c.text);
    // from_bands() accepts these bands, as it is dereferenced unchecked; the range error appears
    // when the block is built.
    EXPECT_EQ(error_text(InputEq::from_bands(std::span(&c.band, 1))->to_block()), c.text);
  }
}

// Ties to even, decided on the exact binary value; such off-grid bands read back as their exact
// coefficients, which then write back unchanged.
TEST(EqBandRecord, RoundsTiesToEvenFromTheBinaryValue) {
  // The frequency takes 24 bits above the lowest byte, in steps of 0.01 Hz; the limit of 46000 Hz
  // is 4600000 and fits.
  auto freq_field = [](double f) { return (EqBand{EqBandType::BoostCut, f, 1, 0, true}.record().value() >> 8) & 0xFFFFFF; };
  auto gain_field = [](double g) {
    // The gain is the top 16 bits in steps of 0.001 dB. The cast restores the sign, so -0.0625 dB
    // reads as -62.
    return static_cast<std::int16_t>(EqBand{EqBandType::BoostCut, 1000, 1, g, true}.record().value() >> 48);
  };
  EXPECT_EQ(freq_field(1000.004), 100000u);
  EXPECT_EQ(freq_field(1000.005), 100000u);  // just below the tie in binary
  EXPECT_EQ(freq_field(1000.006), 100001u);
  // 0.0625 and 0.1875 are exact in binary, so these are true ties: 62.5 goes to 62 and 187.5 to
  // 188. One representable step off the tie, as tried below, must already settle the direction.
  EXPECT_EQ(gain_field(0.0625), 62);
  EXPECT_EQ(gain_field(0.1875), 188);
  EXPECT_EQ(gain_field(-0.0625), -62);
  EXPECT_EQ(gain_field(std::nextafter(0.1875, 0.0)), 187);
  EXPECT_EQ(gain_field(std::nextafter(0.0625, 1.0)), 63);
  // Near-ties everywhere on the frequency grid: the exact product decides, as a wider type shows.
  for (int k = 0; k < 4000; ++k) {
    // Steps of half a grid unit, so each odd k falls next to a tie, from 1000.005 up to 1019.995.
    const double f = 1000.0 + 0.005 * k;
    // A double has 53 significant bits and 100 needs 7, so the product fits the 64-bit significand
    // of an extended long double without rounding. nearbyintl then rounds ties to even in the
    // default rounding mode.
    const auto exact = static_cast<std::uint64_t>(std::nearbyintl(static_cast<long double>(f) * 100.0L));
    ASSERT_EQ(freq_field(f), exact) << f;
  }
  // From the top: 0x03E8 is 1000, or 1 dB; 0x02BC is 700, or Q 0.7; 0x0186A0 is 100000, or 1000
  // Hz. The low byte is left for kind and enable state.
  EXPECT_EQ((EqBand{EqBandType::ShelfHi, 1000, 0.7, 1, true}.record().value()),
            0x03E802BC0186A082ull);

  // The record can hold only 1000.00 Hz and 0.062 dB, while the coefficients were designed from
  // the exact values. Returning the band would change the sound on the next write, so the slot
  // comes back as coefficients.
  const EqBand off_grid{EqBandType::BoostCut, 1000.005, 1, 0.0625, true};
  auto block = InputEq::from_bands(std::span(&off_grid, 1))->to_block().value();
  const auto back = EqBlock::parse(block)->to_input_eq();
  ASSERT_TRUE(std::holds_alternative<EqBiquad>(back.sections[0]));
  // The coefficients (what the amplifier runs and its CRC slot guards) are written back as they
  // were; the record of a `Biquad` slot is zero.
  const auto again = back.to_block().value();
  EXPECT_TRUE(std::equal(again.begin(), again.begin() + WORDS_LEN, block.begin()));
  EXPECT_EQ(EqBlock::parse(again)->records[0].raw, 0u);
}

TEST(EqBlockParse, RefusesWrongSizesAndReadsAnErasedBlock) {
  const std::vector<std::uint8_t> short_block(255, 0);
  EXPECT_EQ(error_text(EqBlock::parse(short_block)), "invalid argument: input-EQ block of 255 bytes (expected 256)");
  EXPECT_EQ(error_text(EqBlock::parse(std::vector<std::uint8_t>(257, 0))),
            "invalid argument: input-EQ block of 257 bytes (expected 256)");

  // Erased memory is not an error: the block parses and carries a flag, though its records name no
  // band kind.
  const std::vector<std::uint8_t> erased(256, 0xFF);
  auto parsed = EqBlock::parse(erased);
  ASSERT_TRUE(parsed);
  EXPECT_TRUE(parsed->erased);
  EXPECT_EQ(parsed->crc_stored, 0xFFFF);
  for (const auto& rec : parsed->records) EXPECT_FALSE(rec.kind.has_value());
  // Four 0xFF bytes are the word -1, the smallest negative step in 8.24 format.
  const double w = -1.0 / 16777216.0;
  for (const auto& s : parsed->to_input_eq().sections) EXPECT_EQ(s, EqSection(EqBiquad{w, w, w, w, w}));
}

TEST(InputEqBlock, GivenCoefficientsAreCheckedAndKept) {
  InputEq eq;
  eq.sections[3] = EqBiquad{0.5, -0.25, 0.125, 1.5, -0.6};
  auto block = eq.to_block();
  ASSERT_TRUE(block) << error_text(block);
  // Each coefficient is multiplied by 2^24. -0.6 gives -10066329.6 and is rounded to -10066330, so
  // it reads back as that fraction and not as -0.6.
  EXPECT_EQ(words_of_slot(*block, 3), (std::array<std::int32_t, 5>{2097152, -4194304, 8388608, -10066330, 25165824}));
  EXPECT_EQ(EqBlock::parse(*block)->to_input_eq().sections[3],
            EqSection(EqBiquad{0.5, -0.25, 0.125, 1.5, -10066330 / 16777216.0}));

  // Feedback terms are added, so the poles solve z^2 - 1.5z + 0.4 = 0 and one lies at about 1.15,
  // outside the unit circle. With -0.6 as above, both have magnitude 0.77.
  eq.sections[3] = EqBiquad{1, 0, 0, 1.5, -0.4};
  EXPECT_EQ(error_text(eq.to_block()),
            "invalid argument: unstable EQ biquad EqBiquad { b0: 1.0, b1: 0.0, b2: 0.0, a1: 1.5, a2: -0.4 }");
  eq.sections[3] = EqBiquad{1, 0, 0, 0.1, NAN};
  EXPECT_FALSE(eq.to_block());
  eq.sections[3] = EqBiquad{128.0, 0, 0, 0, 0};
  EXPECT_EQ(error_text(eq.to_block()), "8.24 value out of range: 128");
  // The ends of the signed 32-bit range: 128 would be 2^31, one too many, whereas this value
  // rounds to 2^31 - 1 and -128 is exactly -2^31.
  eq.sections[3] = EqBiquad{127.99999994, 0, -128.0, 0, 0};
  EXPECT_TRUE(eq.to_block());
}

TEST(InputEq, BandCountAndTargets) {
  const std::vector<EqBand> ten(10);
  EXPECT_EQ(error_text(InputEq::from_bands(ten)), "EQ band count out of range: 10");
  auto none = InputEq::from_bands({});
  ASSERT_TRUE(none);
  for (const auto& s : none->sections) EXPECT_TRUE(std::holds_alternative<Bypass>(s));

  EXPECT_EQ(EqTarget::all().presets().value(), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(EqTarget::preset(2).presets().value(), (std::vector<std::uint8_t>{2}));
  // A target can be built with any preset number; the range is checked when its presets are asked
  // for.
  EXPECT_EQ(error_text(EqTarget::preset(0).presets()), "preset out of range: 0");
  EXPECT_EQ(error_text(EqTarget::preset(4).presets()), "preset out of range: 4");
}

TEST(EqBandType, JsonFormsAreTheVariantNames) {
  EXPECT_EQ(band_type_to_json(EqBandType::ShelfHi), nlohmann::json("ShelfHi"));
  EXPECT_EQ(band_type_from_json(nlohmann::json("ShelfLo")), EqBandType::ShelfLo);
  EXPECT_EQ(band_type_from_json(nlohmann::json("shelflo")), std::nullopt);
  EXPECT_EQ(band_type_from_json(nlohmann::json(1)), std::nullopt);
  // The two ways in treat unknown names differently: band_type_from_json() returns nothing, while
  // the library's get() throws.
  EXPECT_THROW((void)nlohmann::json("Notch").get<EqBandType>(), nlohmann::json::exception);
  EXPECT_EQ(nlohmann::json("BoostCut").get<EqBandType>(), EqBandType::BoostCut);
}
