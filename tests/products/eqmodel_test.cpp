/*
 * Tests the nine-band equaliser model and its conversions. Values are snapped to the steps that
 * the amplifier's record stores, acting bands become filter sections and responses, and the whole
 * model travels to a 256-byte block or JSON text and back. The block tests build valid bytes from
 * a model first, then overwrite single words or records to see which notes from_block gives.
 * Reading a block back gives the snapped model, whereas JSON keeps the values as they were.
 */
#include "products/eqmodel.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "text/json_read.hpp"

namespace {

using ampwire::eq::EqBandType;
using eqmodel::Band;
using eqmodel::EqModel;

constexpr double kInf = std::numeric_limits<double>::infinity();

// A model read from its text by the program's JSON reader, which marks the keys stated twice.
std::expected<EqModel, std::string> model_from_json_text(std::string_view text) {
  // Syntax errors from the parser and refusals by the model come back through the same error
  // string, so the cases below can compare either.
  auto value = json_read::parse<nlohmann::ordered_json>(text);
  if (!value) return std::unexpected(value.error());
  return eqmodel::model_from_json(*value);
}

TEST(EqModelSnap, RoundsTheExactBinaryValueHalvesToEven) {
  struct Case {
    double x, scale, want;
  };
  // A tie exists only when the binary value is exactly halfway: 0.0625 * 1000 = 62.5 goes to the
  // even 62, and 187.5 to 188. The double nearest to 100.005 lies just below it and so goes down
  // to 100.0. The last value is 2^52 + 1, already whole, which rounding after a multiplication by
  // 1000 could disturb.
  for (auto [x, scale, want] : {Case{100.005, 100, 100.0}, Case{-3.0005, 1000, -3.001},
                                Case{0.0625, 1000, 0.062}, Case{0.1875, 1000, 0.188},
                                Case{1000.125, 100, 1000.12}, Case{0.0004, 1000, 0.0},
                                Case{1e300, 100, 1e300}, Case{kInf, 100, kInf},
                                Case{-kInf, 1000, -kInf}, Case{5e-324, 1000, 0.0},
                                Case{4503599627370497.0, 1000, 4503599627370497.0}}) {
    const double got = eqmodel::snap(x, scale);
    EXPECT_EQ(got, want) << x;
    // Snapping must be stable, since a model that was read back is snapped again.
    EXPECT_EQ(eqmodel::snap(got, scale), got) << "snapping twice changes " << x;
  }
  // -0.0 compares equal to 0.0, so only the sign bit shows whether a negative zero got through.
  EXPECT_FALSE(std::signbit(eqmodel::snap(-0.0, 1000)));
  EXPECT_FALSE(std::signbit(eqmodel::snap(-0.0004, 1000)));
  EXPECT_TRUE(std::isnan(eqmodel::snap(std::nan(""), 100)));
}

TEST(EqModelSnap, AgreesWithTheStoredRecord) {
  // A snapped band must be exactly what the block stores, or read-backs would never be exact.
  for (double f : {20.004999, 123.455, 1000.005, 45999.995, 31.25}) {
    const Band b{EqBandType::BoostCut, f, 0.70049, 2.0005, true};
    // The record is built once from the raw band and once from the snapped one. Both must hold the
    // same bytes, even for frequencies close to halfway between two steps.
    auto record = b.to_protocol().record();
    ASSERT_TRUE(record);
    auto snapped_record = b.snapped().to_protocol().record();
    ASSERT_TRUE(snapped_record);
    EXPECT_EQ(*record, *snapped_record) << f;
  }
}

TEST(EqModel, TinyGainsAndDisabledBandsLeaveTheModelFlat) {
  EqModel m = EqModel::hfd_default();
  // 0.0004 dB rounds to 0 at three decimals and does not count, while the 0.0006 used further down
  // rounds to 0.001 and makes the band act.
  m.bands[3].gain_db = 0.0004;
  m.bands[5] = Band{EqBandType::ShelfHi, 3000, 0.7, 12.0, false};
  EXPECT_TRUE(m.is_flat());
  EXPECT_EQ(m.magnitude_db(1000), 0.0);
  EXPECT_TRUE(m.sections().empty());
  const double freqs[] = {20, 1000, 20000};
  // With no section in use the response is exactly 1 + 0i, compared without tolerance.
  for (const auto& h : m.responses(freqs)) EXPECT_EQ(h, (response::C64{1.0, 0.0}));

  m.bands[3].gain_db = 0.0006;
  EXPECT_FALSE(m.is_flat());
  EXPECT_EQ(m.sections().size(), 1u);
}

TEST(EqModel, MagnitudeSumsTheActingBands) {
  EqModel m = EqModel::hfd_default();
  m.bands[1].gain_db = 6.0;  // 100 Hz
  m.bands[6].gain_db = -4.0;  // 5 kHz
  // The tolerance leaves room for the small share that the other band adds at this frequency.
  EXPECT_NEAR(m.magnitude_db(100), 6.0, 0.05);
  EXPECT_NEAR(m.magnitude_db(5000), -4.0, 0.05);
  EXPECT_NEAR(m.magnitude_db(100) + m.magnitude_db(5000) - 2.0, 0.0, 0.1);
  const double freqs[] = {10, 100, 1234, 5000, 20000};
  const auto h = m.responses(freqs);
  ASSERT_EQ(h.size(), 5u);
  // norm() is the magnitude here, not its square as std::norm would give, hence the factor 20. The
  // complex path and magnitude_db must agree.
  for (std::size_t i = 0; i < 5; ++i)
    EXPECT_NEAR(20 * std::log10(h[i].norm()), m.magnitude_db(freqs[i]), 1e-9) << freqs[i];
}

TEST(EqModel, SectionIsTheQuantisedDesignOrThePassThrough) {
  // A band at 50 kHz gets the pass-through section even though it is enabled, just like one that
  // is switched off.
  EXPECT_EQ((Band{EqBandType::BoostCut, 50000, 0.7, 3, true}.section()),
            ampwire::eq::EqBiquad::pass_through());
  EXPECT_EQ((Band{EqBandType::BoostCut, 1000, 0.7, 3, false}.section()),
            ampwire::eq::EqBiquad::pass_through());
  const auto s = Band{EqBandType::ShelfLo, 125, 0.707, 3, true}.section();
  for (double c : {s.b0, s.b1, s.b2, s.a1, s.a2}) {
    // 16777216 is 2^24. Multiplying by a power of two is exact, so a coefficient with more than 24
    // fraction bits would leave a visible remainder.
    const double scaled = c * 16777216.0;
    EXPECT_EQ(scaled, std::round(scaled)) << "not on the 8.24 grid";
  }
}

TEST(EqModel, ToInputEqNamesTheFirstBandOutOfRange) {
  EqModel m = EqModel::hfd_default();
  // Two bands are out of range at once. The lower one is reported, and its index 3 is shown to the
  // user as band 4.
  m.bands[3].gain_db = 31;
  m.bands[6].q = 0;
  m.bands[6].enabled = false;
  auto eq = m.to_input_eq(std::nullopt);
  ASSERT_FALSE(eq);
  EXPECT_EQ(eq.error().en, "Equaliser, band 4: setting out of range (EQ gain (dB) out of range: 31)");
  EXPECT_EQ(eq.error().fr,
            "Égaliseur, bande 4\u00A0: réglage hors limites (EQ gain (dB) out of range: 31)");

  m.bands[3].gain_db = 3;
  eq = m.to_input_eq(std::nullopt);
  ASSERT_FALSE(eq) << "a disabled band out of range is refused all the same";
  EXPECT_EQ(eq.error().en, "Equaliser, band 7: setting out of range (EQ Q out of range: 0)");

  m.bands[6].q = 1.0;
  // The optional flag is handed through to the result as its active state.
  eq = m.to_input_eq(true);
  ASSERT_TRUE(eq);
  EXPECT_EQ(eq->active, std::optional<bool>(true));
}

// For models within range only, since a refused model has no block to return.
std::array<std::uint8_t, 256> block_of(const EqModel& m) {
  auto eq = m.to_input_eq(std::nullopt);
  EXPECT_TRUE(eq);
  auto block = eq->to_block();
  EXPECT_TRUE(block);
  return *block;
}

ampwire::eq::EqBlock parse(const std::array<std::uint8_t, 256>& bytes) {
  auto block = ampwire::eq::EqBlock::parse(bytes);
  EXPECT_TRUE(block);
  return *block;
}

// Writes the word with its lowest byte first. The cast to unsigned makes the shifts well defined
// for negative values too.
void put_i32(std::array<std::uint8_t, 256>& bytes, std::size_t at, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(u >> (8 * i));
}

// The values have more decimals than the block stores, so a test that forgets to snap fails. The
// last band is disabled but has a gain, which must survive as well.
EqModel sample_model() {
  EqModel m = EqModel::hfd_default();
  m.bands[0] = Band{EqBandType::ShelfLo, 97.333, 0.7071, 2.5004, true};
  m.bands[4] = Band{EqBandType::BoostCut, 1234.567, 3.3333, -6.25, true};
  m.bands[8] = Band{EqBandType::ShelfHi, 12000.004, 0.5, 1.0, false};
  return m;
}

TEST(EqModelBlock, ASnappedModelComesBackExactly) {
  const EqModel m = sample_model().snapped();
  // The block is made from the unsnapped model, so equality with the snapped one shows that
  // writing does the same rounding.
  const auto back = eqmodel::from_block(parse(block_of(sample_model())));
  EXPECT_EQ(back.model, m) << back.model.debug();
  EXPECT_TRUE(back.notes.empty());
  EXPECT_TRUE(back.exact);
}

TEST(EqModelBlock, AnErasedBlockShowsTheDefault) {
  std::array<std::uint8_t, 256> bytes;
  // A block filled with 0xFF counts as empty: the user gets one note for the whole block, not one
  // for each band.
  bytes.fill(0xFF);
  const auto back = eqmodel::from_block(parse(bytes));
  EXPECT_EQ(back.model, EqModel::hfd_default());
  EXPECT_FALSE(back.exact);
  ASSERT_EQ(back.notes.size(), 1u);
  EXPECT_EQ(back.notes[0].en,
            "The amplifier's equaliser block is empty: the default equaliser is shown.");
}

TEST(EqModelBlock, SlotsTheModelCannotShowGetANote) {
  // Band i, counted from 0, has five 32-bit words from byte i * 20, and after the nine bands its
  // 8-byte record starts at 180 + 8 * i. For band 5 that means words from byte 80 and a record at
  // 212.
  auto bytes = block_of(sample_model());
  // Band 1: its record still reads, but its words were changed behind the band's back.
  put_i32(bytes, 0 * 20, 12345);
  // Band 3: pass-through words with a record of an unknown kind: simply an unused slot.
  put_i32(bytes, 2 * 20 + 0, 0);
  put_i32(bytes, 2 * 20 + 4, 0);
  // 1 << 24 is 1.0 with 24 fraction bits. With the four other words at 0, the filter leaves the
  // signal unchanged.
  put_i32(bytes, 2 * 20 + 8, 1 << 24);
  put_i32(bytes, 2 * 20 + 12, 0);
  put_i32(bytes, 2 * 20 + 16, 0);
  bytes[180 + 8 * 2] = 5;
  // Band 5: foreign words and a record of an unknown kind.
  put_i32(bytes, 4 * 20, 777);
  bytes[180 + 8 * 4] = 0x85;

  const auto back = eqmodel::from_block(parse(bytes));
  EXPECT_FALSE(back.exact);
  // Band 3 gives no note although its record is unreadable, because its words do nothing that
  // could be lost.
  ASSERT_EQ(back.notes.size(), 2u);
  EXPECT_EQ(back.notes[0].en,
            "Band 1: the filter stored in the amplifier does not exactly match the band's "
            "settings; it will be recalculated at the next change.");
  EXPECT_EQ(back.notes[1].en,
            "Band 5: a filter programmed outside Hypex Filter Design, not editable here; it will "
            "be switched off on the next change.");
  EXPECT_NE(back.notes[1].fr.find("Bande 5\u00A0: "), std::string::npos);
  // Where the record reads, its settings are kept. Where it does not, the slot shows its default
  // frequency, switched off with no gain.
  EXPECT_EQ(back.model.bands[0], sample_model().bands[0].snapped());
  EXPECT_EQ(back.model.bands[2], (Band{EqBandType::BoostCut, 200, 0.7, 0, false}));
  EXPECT_EQ(back.model.bands[4], (Band{EqBandType::BoostCut, 1000, 0.7, 0, false}));
}

TEST(EqModelJson, WritesKeysInOrderAndReadsItBack) {
  const EqModel m = sample_model();
  const std::string compact = eqmodel::to_json_text(m, false);
  const std::string first_band =
      R"({"bands":[{"kind":"ShelfLo","freq_hz":97.333,"q":0.7071,"gain_db":2.5004,"enabled":true},)";
  // The text is compared character by character, so the key order and the shortest form of each
  // number are both fixed.
  EXPECT_EQ(compact.substr(0, first_band.size()), first_band);
  EXPECT_EQ(compact.find(' '), std::string::npos);
  for (bool indented : {false, true}) {
    auto back = model_from_json_text(eqmodel::to_json_text(m, indented));
    ASSERT_TRUE(back) << back.error();
    // Equality is with the unsnapped model: 97.333 and 2.5004 must survive in full.
    EXPECT_EQ(*back, m);
  }
  EXPECT_NE(eqmodel::to_json_text(m, true).find("\n  \"bands\": [\n    {\n      \"kind\": "),
            std::string::npos);
}

TEST(EqModelJson, RefusesWhatCannotBeAModel) {
  // Each edit starts from a valid model, so only the edited spot can cause the error.
  auto text_with = [](auto edit) {
    auto j = eqmodel::to_json(EqModel::hfd_default());
    edit(j);
    return j.dump();
  };
  // A key of one band stated twice, as by a hand that edited a record: neither value is taken.
  const auto twice = [&](std::string_view key, int band, std::string_view value) {
    // A JSON object in memory holds a key once, so the duplicate has to be put into the text
    // itself.
    auto text = text_with([](auto&) {});
    const auto member = fmt::format("\"{}\":", key);
    std::size_t at = 0;
    // Each search starts one past the last hit, so after band + 1 rounds it stands at that band's
    // key. For band 4 it is the fifth hit.
    for (int b = 0; b <= band; ++b) at = text.find(member, at + 1);
    return text.insert(at, member + std::string(value) + ",");
  };
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {text_with([](auto& j) { j["bands"].erase(8); }),
       "invalid length 8, expected an array of length 9"},
      {text_with([](auto& j) { j["bands"][2].erase("q"); }), "missing field `q`"},
      {text_with([](auto& j) { j["bands"][2]["kind"] = "Peak"; }),
       "unknown variant `Peak`, expected one of `BoostCut`, `ShelfLo`, `ShelfHi`"},
      {text_with([](auto& j) { j["bands"][2]["gain_db"] = "3"; }),
       "invalid type: string \"3\", expected f64"},
      {twice("q", 0, "0.8"), "duplicate field `q`"},
      {twice("gain_db", 4, "6.0"), "duplicate field `gain_db`"},
      {R"({"bands":[],"bands":[]})", "duplicate field `bands`"},
      {"{}", "missing field `bands`"},
  };
  for (const auto& c : cases) {
    auto got = model_from_json_text(c.text);
    ASSERT_FALSE(got) << c.text;
    EXPECT_EQ(got.error(), c.error);
  }
  EXPECT_FALSE(model_from_json_text("{\"bands\":"));
}

TEST(EqModelJson, IgnoresUnknownKeysAndKeepsNonFiniteValuesReadable) {
  auto j = eqmodel::to_json(EqModel::hfd_default());
  // The extra key is dropped on reading, so the model equals the default again.
  j["bands"][0]["comment"] = "kept by hand";
  auto back = model_from_json_text(j.dump());
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, EqModel::hfd_default());

  EqModel odd = EqModel::hfd_default();
  // JSON has no infinity, so it is written as null and read back as NaN: the value is lost, but
  // the rest of the model can still be loaded.
  odd.bands[2].gain_db = kInf;
  const std::string text = eqmodel::to_json_text(odd, false);
  EXPECT_NE(text.find("\"gain_db\":null"), std::string::npos);
  back = model_from_json_text(text);
  ASSERT_TRUE(back) << back.error();
  EXPECT_TRUE(std::isnan(back->bands[2].gain_db));
}

}  // namespace
