/*
 * Checks the texts the window shows and the ones a user types: numbers, frequencies, delays, input
 * names and capitals. Most of these functions take no language argument but follow the global
 * i18n::CURRENT, so the table tests call lang before each check and the fixture puts French back
 * afterwards. The tables compare whole strings, so the kind of space, the decimal sign and the
 * minus sign all count.
 */
#include "text/text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "text/i18n.hpp"

namespace {

using ampwire::status::Source;
// The values are those of i18n::CURRENT and also index the four-entry arrays below, so their order
// can't change.
constexpr std::uint8_t FR = 0, EN = 1, DE = 2, NB = 3;
// Macros rather than constants, because only literals can be joined to the strings beside them.
#define NB_SP "\u00a0"
#define MINUS "\u2212"

class Text : public ::testing::Test {
 protected:
  void TearDown() override { i18n::CURRENT = 0; }
  static void lang(std::uint8_t l) { i18n::CURRENT = l; }
};

TEST_F(Text, Numbers) {
  struct Case {
    std::uint8_t lang;
    unsigned decimals;
    bool plus;
    double value;
    const char* text;
  };
  // The sign is settled after rounding: -0.4 with no decimals becomes "0", without a minus. 0.25,
  // 2.25 and 0.125 are exact in binary, so they are true ties and show that the even digit wins.
  const Case cases[] = {
      {FR, 2, true, -0.004, "0,00"},  // rounds to zero: no sign, not even the asked plus
      {FR, 1, true, 0.25, "+0,2"},    // tie to even
      {FR, 1, false, -2.25, MINUS "2,2"},
      {EN, 1, false, -2.25, MINUS "2.2"},
      {FR, 0, false, -0.0, "0"},
      {EN, 0, true, -0.4, "0"},
      {DE, 3, false, 1234.5, "1234,500"},  // never grouped
      {NB, 1, true, 3.0, "+3,0"},
      {4, 1, false, 1.5, "1,5"},  // a language number above 3 reads as French
      {EN, 2, false, 0.125, "0.12"},
  };
  for (const auto& c : cases) {
    lang(c.lang);
    EXPECT_EQ(app::text::number(c.decimals, c.plus, c.value), c.text)
        << int(c.lang) << " " << c.decimals << " " << c.value;
  }
}

TEST_F(Text, FrequencyLabelsAndValues) {
  struct Case {
    std::uint8_t lang;
    double hz;
    const char* label;  // hz
    const char* value;  // hz_value
  };
  // A label counts in k from 1000 Hz up, with one decimal unless the value is a whole number of
  // thousands: 20000 gives "20k" but 1999 gives "2,0k". The value form keeps the decimals, and a
  // small whole number such as 20 still gets one, "20,0". Grouping starts at 10 000, with a
  // no-break space in French and Norwegian, a comma in English and a point in German.
  const Case cases[] = {
      {FR, 1000, "1k", "1000"},
      {FR, 1500, "1,5k", "1500"},
      {EN, 1500, "1.5k", "1500"},
      {FR, 1999, "2,0k", "1999"},
      {FR, 20000, "20k", "20" NB_SP "000"},
      {FR, 63.4, "63", "63,4"},
      {FR, 999.6, "1000", "999,6"},  // rounds to 1000 below 1 kHz: not "1k"
      {FR, 1000.4, "1,0k", "1000,4"},
      {FR, 20, "20", "20,0"},
      {FR, 31.5, "32", "31,5"},
      {FR, 63.25, "63", "63,25"},
      {FR, 150, "150", "150"},
      {FR, 150.5, "150", "150,5"},  // tie to even
      {FR, 12500, "12,5k", "12" NB_SP "500"},
      {NB, 12500, "12,5k", "12" NB_SP "500"},
      {4, 12500, "12,5k", "12" NB_SP "500"},
      {EN, 12500, "12.5k", "12,500"},
      {DE, 12500, "12,5k", "12.500"},
      {FR, 9999.5, "10,0k", "9999,5"},  // no grouping below 10 000
      {EN, 1234567.25, "1234.6k", "1,234,567.25"},
      {FR, 100.0000004, "100", "100"},  // within the tolerance of a whole number
  };
  for (const auto& c : cases) {
    lang(c.lang);
    EXPECT_EQ(app::text::hz(c.hz), c.label) << int(c.lang) << " " << c.hz;
    EXPECT_EQ(app::text::hz_value(c.hz), c.value) << int(c.lang) << " " << c.hz;
  }
  // A whole number in a four-language message is each language's as the window writes it.
  for (const std::uint64_t n : {48'000u, 384'000u, 1'234'567u}) {
    // Asked for once, before the language changes, so each entry must carry its own language's
    // grouping: entry 1 of 48000 is "48,000" whatever CURRENT says.
    const auto each = app::text::whole_each(n);
    for (const auto l : {FR, EN, DE, NB}) {
      lang(l);
      EXPECT_EQ(each[l], app::text::hz_value(static_cast<double>(n))) << int(l) << " " << n;
    }
  }
}

TEST_F(Text, DelaySentences) {
  struct Case {
    std::uint8_t lang;
    std::int64_t samples;
    const char* text;
  };
  // 9375 samples make 100 ms, so 100 samples are 100 / 93.75 = 1.07 ms, and at 34.3 cm per ms that
  // is 37 cm. The sign picks the wording and isn't printed, and zero has a sentence of its own. A
  // single sample, about 0.37 cm, rounds to 0 cm.
  const Case cases[] = {
      {FR, 100, "Sub retardé de 1,07" NB_SP "ms (≈" NB_SP "37" NB_SP "cm plus loin)"},
      {EN, 100, "Sub delayed by 1.07 ms (≈ 37 cm further away)"},
      {DE, 100, "Sub um 1,07 ms verzögert (≈ 37 cm weiter weg)"},
      {NB, 100, "Sub forsinket med 1,07" NB_SP "ms (ca." NB_SP "37" NB_SP "cm lenger unna)"},
      {FR, -9375, "Sub avancé de 100,00" NB_SP "ms (≈" NB_SP "3430" NB_SP "cm plus près)"},
      {EN, -9375, "Sub advanced by 100.00 ms (≈ 3430 cm closer)"},
      {DE, -9375, "Sub um 100,00 ms vorgezogen (≈ 3430 cm näher)"},
      {NB, -9375, "Sub 100,00" NB_SP "ms tidligere (ca." NB_SP "3430" NB_SP "cm nærmere)"},
      {FR, 1, "Sub retardé de 0,01" NB_SP "ms (≈" NB_SP "0" NB_SP "cm plus loin)"},
      {FR, 0, "Délai d'origine"},
      {EN, 0, "Original delay"},
      {DE, 0, "Ursprüngliche Verzögerung"},
      {NB, 0, "Opprinnelig forsinkelse"},
  };
  for (const auto& c : cases) {
    lang(c.lang);
    EXPECT_EQ(app::text::delay_sentence(c.samples), c.text) << int(c.lang) << " " << c.samples;
  }
}

TEST_F(Text, InputNamesAndTheInputsOffered) {
  struct Case {
    Source source;
    std::array<const char*, 4> names;
  };
  const Case cases[] = {
      {Source::Auto, {"Automatique", "Automatic", "Automatisch", "Automatisk"}},
      {Source::AnalogXlr, {"XLR (analogique)", "XLR (analogue)", "XLR (analog)", "XLR (analog)"}},
      {Source::AnalogRca, {"RCA (analogique)", "RCA (analogue)", "Cinch (analog)", "RCA (analog)"}},
      {Source::AnalogSub, {"Entrée SUB", "SUB input", "SUB-Eingang", "SUB-inngang"}},
      {Source::Spdif, {"S/PDIF", "S/PDIF", "S/PDIF", "S/PDIF"}},
      {Source::Aes, {"AES/EBU", "AES/EBU", "AES/EBU", "AES/EBU"}},
      {Source::Optical, {"Optique", "Optical", "Optisch", "Optisk"}},
  };
  for (const auto& c : cases)
    for (std::uint8_t l = 0; l < 4; ++l) {
      lang(l);
      EXPECT_EQ(app::text::source_name(c.source), c.names[l]) << c.source.debug() << int(l);
    }
  // Inputs without a translated name show the library's own name, the same in all four languages.
  for (auto library : {Source::InternalSpdif, Source::InternalI2s, Source::unknown(11)})
    for (std::uint8_t l = 0; l < 4; ++l) {
      lang(l);
      EXPECT_EQ(app::text::source_name(library), library.name());
    }

  using V = std::vector<Source>;
  // The first flag adds the three digital inputs and the second the SUB input. The order is
  // checked too: SUB stands before the digital ones, and Auto comes first.
  EXPECT_EQ(app::text::sources(false, false), (V{Source::Auto, Source::AnalogXlr, Source::AnalogRca}));
  EXPECT_EQ(app::text::sources(false, true),
            (V{Source::Auto, Source::AnalogXlr, Source::AnalogRca, Source::AnalogSub}));
  EXPECT_EQ(app::text::sources(true, true),
            (V{Source::Auto, Source::AnalogXlr, Source::AnalogRca, Source::AnalogSub, Source::Spdif,
               Source::Aes, Source::Optical}));
  EXPECT_EQ(app::text::sources(true, false), (V{Source::Auto, Source::AnalogXlr, Source::AnalogRca,
                                                Source::Spdif, Source::Aes, Source::Optical}));
}

TEST_F(Text, TypedNumbersAndFrequencies) {
  constexpr auto NONE = std::numeric_limits<double>::quiet_NaN();  // "no result" in this table
  // Must outlive the table, which keeps only a pointer to its characters. 400 nines are beyond the
  // largest double, about 1.8e308.
  const std::string huge(400, '9');
  struct Case {
    std::uint8_t lang;
    const char* typed;
    double number;  // parse_number
    double hz;      // parse_hz
  };
  // parse_number accepts a unit but never scales by it, so "5 kHz" is 5 there and 5000 for
  // parse_hz. Only parse_hz takes grouped digits, a k standing for the decimal sign ("2k5" is
  // 2500) and a blank after the minus. A lone separator before three digits depends on the
  // language: parse_hz reads "12,500" as 12500 in English and "1.500 Hz" as 1500 in German, but as
  // 1.5 in the other three.
  const Case cases[] = {
      {FR, MINUS "3,5 dB", -3.5, -3.5},
      {FR, "+2", 2, 2},
      {FR, "5 kHz", 5, 5000},
      {FR, "2k5", NONE, 2500},
      {FR, "2K5Hz", NONE, 2500},
      {FR, "1.5k", 1.5, 1500},
      {FR, "1,5 kHz", 1.5, 1500},
      {EN, "1,5 kHz", 1.5, 1500},
      {DE, "1,5 kHz", 1.5, 1500},
      {NB, "1,5 kHz", 1.5, 1500},
      {EN, "1.5k", 1.5, 1500},
      {FR, "12 500 Hz", NONE, 12500},
      {FR, "12" NB_SP "500", NONE, 12500},
      {FR, "12\u202f500", NONE, 12500},
      {FR, "1'000", NONE, 1000},
      {EN, "1,5", 1.5, 1.5},
      {EN, "12,500", 12.5, 12500},
      {EN, "1,000.5", NONE, 1000.5},
      {EN, "1,000,000", NONE, 1e6},
      {DE, "1.500 Hz", 1.5, 1500},
      {EN, "1.500 Hz", 1.5, 1.5},
      {FR, "1.500 Hz", 1.5, 1.5},
      {NB, "1.500 Hz", 1.5, 1.5},
      {FR, "1.2.3", NONE, NONE},
      {FR, ".", NONE, NONE},
      {FR, "-", NONE, NONE},
      {FR, "", NONE, NONE},
      {FR, "   ", NONE, NONE},
      {FR, "- 5", NONE, -5},
      {FR, "k5", NONE, NONE},
      {FR, "2k5k", NONE, NONE},
      // Trimmed with Unicode white space; a sign only in front; units tolerated, never scaling.
      {FR, NB_SP " 5. ms\t", 5, 5},
      {FR, ".5", 0.5, 0.5},
      {FR, "5-", NONE, NONE},
      {FR, "5 dBm", NONE, NONE},
      {FR, "5 \u212aHz", 5, 5000},  // the Kelvin sign lower-cases to k
      {FR, "1e3", NONE, NONE},
      {FR, "inf", NONE, NONE},
      {FR, huge.c_str(), NONE, NONE},  // overflows to infinity
  };
  // NaN never equals itself, so a wanted NaN is tested with isnan and means that no value may come
  // back. Other values must match exactly.
  auto same = [](std::optional<double> got, double want) {
    return std::isnan(want) ? !got.has_value() : got.has_value() && *got == want;
  };
  for (const auto& c : cases) {
    lang(c.lang);
    const auto number = app::text::parse_number(c.typed);
    const auto hz = app::text::parse_hz(c.typed);
    EXPECT_TRUE(same(number, c.number))
        << int(c.lang) << " parse_number(\"" << c.typed << "\") gave " << number.value_or(NONE);
    EXPECT_TRUE(same(hz, c.hz))
        << int(c.lang) << " parse_hz(\"" << c.typed << "\") gave " << hz.value_or(NONE);
  }
}

}  // namespace

namespace {

// The accented letters take several bytes in UTF-8, so changing case byte by byte wouldn't do. One
// letter can also become two, as in "Maß" to "MASS", while the curly apostrophe stays as it is.
TEST(UpperCase, MapsAccentsAndSharpS) {
  EXPECT_EQ(app::text::upper_case("Mesure brute"), "MESURE BRUTE");
  EXPECT_EQ(app::text::upper_case("réglages de l’égaliseur"), "RÉGLAGES DE L’ÉGALISEUR");
  EXPECT_EQ(app::text::upper_case("Maß"), "MASS");
  EXPECT_EQ(app::text::upper_case(""), "");
}

}  // namespace
