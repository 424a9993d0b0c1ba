/*
 * Checks the wording and debug forms of measurement errors, warnings and session errors, and the
 * JSON form of warnings, by comparing them with literal strings. The shared state is the global
 * language byte i18n::CURRENT: text() follows its value at the moment of the call, so a test sets
 * the language first and asks for the text afterwards. message() instead gives the languages side
 * by side, whatever the byte holds. Session errors wrap measurement or level errors, so their
 * expected texts build on the shorter ones. Warnings are also written to JSON and read back
 * through a local parser.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "measure/error.hpp"
#include "measure/json.hpp"
#include "text/i18n.hpp"

namespace {

using measure::MeasureError;
using measure::Warning;
using measure::session::Level;
using measure::session::SessionError;

// Restores the interface language after each test.
class MeasureErrors : public ::testing::Test {
 protected:
  // CURRENT is global and outlives a test. GoogleTest runs TearDown even after a failed ASSERT, so
  // the next test starts in French (0) whichever language this one stopped in.
  void TearDown() override { i18n::CURRENT = 0; }
  static void language(std::uint8_t lang) { i18n::CURRENT = lang; }
};

// Walks a table of errors and compares whole sentences, so a change of wording, rounding, space or
// sign fails here. French and English are covered row by row; German and Norwegian are sampled
// after the loop where their number format matters.
TEST_F(MeasureErrors, EveryErrorShowsItsTextInTheLanguageOfTheMoment) {
  struct Case {
    MeasureError error;
    const char* fr;
    const char* en;
  };
  // The values are picked to show rounding: 29.94 gives 29.9, 6.6 gives 7, -412.6 gives 413 with
  // the typographic minus, and 12.25, an exact tie in binary, goes to the even 12.2. A positive
  // drift carries a plus sign. The calibration point is different: it is echoed unrounded, with an
  // exponent and an ASCII minus.
  const Case cases[] = {
      {MeasureError::Device{"busy"}, "Périphérique audio\u00a0: busy", "Audio device: busy"},
      {MeasureError::NoInput{}, "L'entrée audio ne donne aucun signal", "The audio input delivers nothing"},
      {MeasureError::Dropout{1, 2, 3}, "Échantillons perdus (sortie 1, entrée 2, décrochages 3)\u00a0: mesure à refaire",
       "Samples lost (output 1, input 2, xruns 3): measure again"},
      {MeasureError::Stopped{}, "Mesure arrêtée", "Measurement stopped"},
      {MeasureError::SwitchTimeout{4}, "Les sorties du segment 4 n'ont pas été confirmées en 1\u00a0s",
       "The outputs of segment 4 were not confirmed within 1 s"},
      {MeasureError::NoReference{},
       "Le programme a moins de deux chirps de référence, ou aucun balayage utilisable pour le caler",
       "The program has fewer than two reference chirps, or no sweep usable for timing"},
      {MeasureError::Chirp{3, 29.94}, "Chirp du segment 3 non détecté (pic / bruit 29,9\u00a0dB, 30\u00a0dB requis)",
       "Chirp of segment 3 not detected (peak to noise 29.9 dB, 30 dB needed)"},
      {MeasureError::Drift{12.4}, "Dérive d'horloge de +12\u00a0ppm (400 au plus)\u00a0: défaut d'horloge ou d'USB",
       "Clock drift of +12 ppm (400 at most): clock or USB fault"},
      {MeasureError::Drift{-412.6}, "Dérive d'horloge de \u2212413\u00a0ppm (400 au plus)\u00a0: défaut d'horloge ou d'USB",
       "Clock drift of \u2212413 ppm (400 at most): clock or USB fault"},
      {MeasureError::Residual{12.25}, "Références de temps incohérentes (résidu 12,2\u00a0µs, 10\u00a0µs au plus)",
       "Inconsistent timing references (residual 12.2 µs, 10 µs at most)"},
      {MeasureError::Clipped{17},
       "Le micro a saturé (17\u00a0échantillons à −1\u00a0dBFS ou plus)\u00a0: baissez le volume, ou le gain du micro, puis "
       "mesurez à nouveau",
       "The microphone clipped (17 samples at −1 dBFS or above): turn the volume down, or the microphone's gain, then "
       "measure again"},
      {MeasureError::Processed{250.4},
       "Le signal du micro est traité par le système (réduction de bruit, «\u00a0améliorations audio\u00a0»)\u00a0: "
       "250\u00a0ms des balayages ont été effacés. Désactivez les améliorations audio du micro, puis mesurez à nouveau",
       "The microphone's signal is processed by the system (noise suppression, \"audio enhancements\"): 250 ms of the "
       "sweeps were silenced. Turn off the microphone's audio enhancements, then measure again"},
      {MeasureError::SubSilent{6.6},
       "Le subwoofer ne s'est pas fait entendre (son balayage dépasse le bruit de 7\u00a0dB, 10\u00a0dB requis)\u00a0: "
       "vérifiez qu'il est allumé, que son ampli écoute l'entrée où arrive votre son (RCA, XLR…) et qu'il n'est pas "
       "coupé, puis mesurez à nouveau",
       "The subwoofer was not heard (its sweep stands 7 dB above the noise, 10 dB needed): check that it is switched "
       "on, that its amplifier listens to the input your audio arrives at (RCA, XLR…) and that it is not muted, then "
       "measure again"},
      {MeasureError::Calibration{"x"}, "Fichier de calibration du micro\u00a0: x", "Microphone calibration file: x"},
      {MeasureError::CalibrationRange{1e300, -1e308},
       "Fichier de calibration du micro\u00a0: le point 1e+300\u00a0Hz, -1e+308\u00a0dB sort de ce qu'un micro peut avoir (1\u00a0Hz à "
       "100\u00a0kHz, −60 à +60\u00a0dB)",
       "Microphone calibration file: the point 1e+300 Hz, -1e+308 dB lies outside what a microphone can have (1 Hz to "
       "100 kHz, −60 to +60 dB)"},
      {MeasureError::File{"a.wav: gone"}, "Fichier\u00a0: a.wav: gone", "File: a.wav: gone"},
  };
  // The same const object is asked three times with only the global byte changed in between, which
  // shows that an error stores its case and not a finished sentence.
  for (const Case& c : cases) {
    language(0);
    EXPECT_EQ(c.error.text(), c.fr);
    language(1);
    EXPECT_EQ(c.error.text(), c.en);
    // Any other value of the language byte reads as French.
    language(7);
    EXPECT_EQ(c.error.text(), c.fr);
  }
  // German takes the decimal comma but plain spaces before units, where French and Norwegian have
  // no-break spaces. The calibration point keeps its decimal point even here, since it is echoed
  // and not formatted as a measured number.
  language(2);
  EXPECT_EQ(MeasureError(MeasureError::Chirp{3, 12.5}).text(),
            "Chirp von Segment 3 nicht erkannt (Spitze / Rauschen 12,5 dB, 30 dB nötig)");
  EXPECT_EQ(MeasureError(MeasureError::CalibrationRange{0.5, 2.25}).text(),
            "Mikrofon-Kalibrierdatei: Der Punkt 0.5 Hz, 2.25 dB liegt außerhalb dessen, was ein Mikrofon haben kann "
            "(1 Hz bis 100 kHz, −60 bis +60 dB)");
  language(3);
  // -0.4 rounds to zero and then shows neither minus nor plus, unlike the +12 of the table above.
  EXPECT_EQ(MeasureError(MeasureError::Drift{-0.4}).text(),
            "Klokkedrift på 0\u00a0ppm (høyst 400): feil på klokke eller USB");
  // A large whole value is written out in full, with no grouping, no decimals and no exponent.
  EXPECT_EQ(MeasureError(MeasureError::CalibrationRange{150000, 0}).text(),
            "Mikrofonens kalibreringsfil: punktet 150000\u00a0Hz, 0\u00a0dB ligger utenfor det en mikrofon kan ha "
            "(1\u00a0Hz til 100\u00a0kHz, −60 til +60\u00a0dB)");
  EXPECT_EQ(MeasureError(MeasureError::Processed{10}).text(),
            "Mikrofonsignalet behandles av systemet (støydemping, «lydforbedringer»): 10\u00a0ms av sveipene ble kuttet "
            "ut. Slå av lydforbedringer for mikrofonen, og mål på nytt");
}

// A warning read back from its JSON form, with the reader's texts for another shape, an unknown
// case name and a missing field.
std::expected<Warning, std::string> warning_from_json(const measure::json::Json& j) {
  namespace json = measure::json;
  // A warning is an object with exactly one member, whose key names the case. The size is checked
  // before begin() is used, because an empty object has no first member to read.
  if (!j.is_object() || j.size() != 1) return std::unexpected(json::invalid_type(j, "enum Warning"));
  const std::string& name = j.begin().key();
  const json::Json& fields = j.begin().value();
  if (name == "Drift") {
    // The shape of the inner value is checked before a field is looked up, so a wrong shape gets
    // its own error and is not reported as a missing field.
    if (auto ok = json::expect_object(fields, "struct variant Warning::Drift"); !ok) return std::unexpected(ok.error());
    auto ppm = json::required(fields, "ppm", json::to_f64);
    if (!ppm) return std::unexpected(ppm.error());
    return Warning(Warning::Drift{*ppm});
  }
  if (name == "Clipped") {
    if (auto ok = json::expect_object(fields, "struct variant Warning::Clipped"); !ok)
      return std::unexpected(ok.error());
    // Read as an unsigned 64-bit count, where the drift above is read as a double. A failed read
    // passes its error on unchanged.
    auto samples = json::required(fields, "samples", json::to_u64);
    if (!samples) return std::unexpected(samples.error());
    return Warning(Warning::Clipped{*samples});
  }
  // Reached when the single key matches neither case; the name found is quoted so that the message
  // identifies the bad record.
  return std::unexpected(fmt::format("unknown variant `{}`, expected `Drift` or `Clipped`", name));
}

// Covers both faces of a warning: the sentence, which changes with the language, and the JSON
// form, whose case and field names stay the same.
TEST_F(MeasureErrors, WarningsShowTheirTextAndKeepTheirJsonForm) {
  language(1);
  EXPECT_EQ(Warning(Warning::Drift{12.4}).text(), "High clock drift: +12 ppm");
  EXPECT_EQ(Warning(Warning::Clipped{3}).text(), "Microphone clipped (3 samples ≥ −1 dBFS)");
  language(0);
  EXPECT_EQ(Warning(Warning::Drift{-260}).text(), "Dérive d'horloge élevée\u00a0: \u2212260\u00a0ppm");
  language(3);
  EXPECT_EQ(Warning(Warning::Clipped{3}).text(), "Overstyrt mikrofon (3\u00a0samples ≥ −1\u00a0dBFS)");

  // Round trip through the JSON writer and the parser above. ASSERT_TRUE comes before the
  // dereference because reading a value from a failed std::expected is undefined. 260.5 is exact
  // in binary, so the comparison can be exact.
  for (const Warning& w : {Warning(Warning::Drift{260.5}), Warning(Warning::Clipped{9})}) {
    const auto j = measure::to_json(w);
    auto back = warning_from_json(j);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, w);
  }
  // The literal strings pin the names and nesting as well; a round trip alone would still pass if
  // the writer and the parser were renamed together.
  EXPECT_EQ(measure::to_json(Warning(Warning::Drift{260.5})).dump(), R"({"Drift":{"ppm":260.5}})");
  EXPECT_EQ(measure::to_json(Warning(Warning::Clipped{9})).dump(), R"({"Clipped":{"samples":9}})");
  EXPECT_EQ(warning_from_json(nlohmann::ordered_json::parse(R"({"Foo":{}})")).error(),
            "unknown variant `Foo`, expected `Drift` or `Clipped`");
  EXPECT_EQ(warning_from_json(nlohmann::ordered_json::parse(R"({"Drift":{}})")).error(), "missing field `ppm`");
}

// The same inner error reads differently depending on the stage that wraps it, so the tests below
// pair a wrapper with an inner case and pin the advice that follows from it.
TEST_F(MeasureErrors, SessionTextsDependOnWhatEndedTheRun) {
  language(1);
  const std::string silent =
      "The microphone picks up nothing. Allow access to the microphone in the system's privacy settings, check the "
      "input chosen, then try again.";
  // Two routes lead to one message: a run without input and a level check that found silence both
  // give the advice about microphone access.
  EXPECT_EQ(SessionError(SessionError::Play{MeasureError::NoInput{}}).text(), silent);
  EXPECT_EQ(SessionError(SessionError::Level{Level::Silent{}}).text(), silent);
  EXPECT_EQ(SessionError(SessionError::Play{MeasureError::Stopped{}}).text(), "Measurement stopped.");
  // An unconfirmed switch is blamed on the amplifier, quotes the inner sentence in parentheses and
  // promises that the settings are put back. The drift case below keeps its own sentence in front
  // and only says that the measurement stopped.
  EXPECT_EQ(SessionError(SessionError::Play{MeasureError::SwitchTimeout{2}}).text(),
            "The amplifier did not respond as expected (The outputs of segment 2 were not confirmed within 1 s): the "
            "measurement is stopped and your settings are put back.");
  EXPECT_EQ(SessionError(SessionError::Play{MeasureError::Drift{500}}).text(),
            "Clock drift of +500 ppm (400 at most): clock or USB fault: the measurement is stopped.");
  EXPECT_EQ(SessionError(SessionError::Open{MeasureError::Device{"no input"}}).text(),
            "The audio devices do not open (Audio device: no input): check the output and the input chosen (step 1).");
  EXPECT_EQ(SessionError(SessionError::Level{Level::Clipped{-0.6}}).text(),
            "The microphone clips (peak \u22121 dBFS): turn the volume down or move the microphone away from the speaker, "
            "then try again.");
  // Only the beginning is compared, so the advice after the parenthesis can change without failing
  // here. 21.5 shows as 22.
  EXPECT_TRUE(SessionError(SessionError::Level{Level::Weak{21.5}}).text().starts_with(
      "The microphone hears too little of the speaker over the noise (signal 22 dB above the noise, 30 dB needed)"));
  // The session text is the measurement text with a full stop added; building the expectation from
  // it keeps the two tied together.
  EXPECT_EQ(SessionError(SessionError::SubSilent{4.4}).text(), MeasureError(MeasureError::SubSilent{4.4}).text() + ".");

  const amplink::LinkError link(amplink::ErrorKind::Timeout, "mutes not confirmed within 5s");
  const std::string amplifier = SessionError(SessionError::Mutes{"/dev/hidraw3", link}).text();
  // The expected string has no device path, although the error carries one. The link's message is
  // taken from the object itself, so its wording is not fixed by this test.
  EXPECT_EQ(amplifier, "The amplifier did not respond as expected (" + std::string(link.message().text()) +
                           "): the measurement is stopped and your settings are put back.");
  // A failed probe must read exactly like a failed mute; both therefore give the same advice.
  EXPECT_EQ(SessionError(SessionError::Probe{"/dev/hidraw3", link}).text(), amplifier);
  language(0);
  EXPECT_EQ(SessionError(SessionError::Play{MeasureError::Stopped{}}).text(), "Mesure arrêtée.");
  EXPECT_EQ(SessionError(SessionError::Play{MeasureError::Drift{500}}).text(),
            "Dérive d'horloge de +500\u00a0ppm (400 au plus)\u00a0: défaut d'horloge ou d'USB\u00a0: la mesure est arrêtée.");
}

// The window's one rule for numbers: a value that rounds to zero has no sign (a clip just under
// 0 dBFS is "0", never "−0"), a negative one the typographic minus, each language its separator.
TEST_F(MeasureErrors, NumbersFollowTheWindowsRuleInEveryLanguage) {
  // One measured peak and the fragment expected in each language. The text columns follow the
  // order of the language byte: 0 French, 1 English, 2 German, 3 Norwegian.
  struct Case {
    double peak_db;
    const char* fr;
    const char* en;
    const char* de;
    const char* nb;
  };
  const Case clips[] = {
      {-0.4, "crête 0\u00a0dBFS", "peak 0 dBFS", "Spitze 0 dBFS", "topp 0\u00a0dBFS"},
      {-0.5, "crête 0\u00a0dBFS", "peak 0 dBFS", "Spitze 0 dBFS", "topp 0\u00a0dBFS"},  // tie to even
      {-0.6, "crête \u22121\u00a0dBFS", "peak \u22121 dBFS", "Spitze \u22121 dBFS", "topp \u22121\u00a0dBFS"},
      {0.0, "crête 0\u00a0dBFS", "peak 0 dBFS", "Spitze 0 dBFS", "topp 0\u00a0dBFS"},
  };
  for (const auto& c : clips) {
    // Built once, before the language loop, so the four texts come from the same object and differ
    // only through the global byte.
    const SessionError clipped(SessionError::Level{Level::Clipped{c.peak_db}});
    // Indexed by the language byte, so the order of this list has to match the byte's values.
    const std::array<const char*, 4> expected{c.fr, c.en, c.de, c.nb};
    for (std::uint8_t lang = 0; lang < 4; ++lang) {
      language(lang);
      // find() is used because the peak sits inside a longer sentence. The stream prints the value
      // and the language, since one failing line stands for sixteen combinations.
      EXPECT_NE(clipped.text().find(expected[lang]), std::string::npos) << c.peak_db << " " << int(lang) << ": "
                                                                        << clipped.text();
    }
  }
  // The texts built in each language at once follow the same rule, whatever the current one.
  language(1);
  // The byte says English here, yet the French and German members must have their own format;
  // reading it while building them would give the French text an English decimal point.
  const auto drift = MeasureError(MeasureError::Drift{-0.4}).message();
  EXPECT_NE(drift.fr.find("de 0\u00a0ppm"), std::string::npos) << drift.fr;
  EXPECT_NE(drift.de.find("von 0 ppm"), std::string::npos) << drift.de;
  const auto chirp = MeasureError(MeasureError::Chirp{2, -3.25}).message();
  // -3.25 is an exact tie and goes to the even digit, 3.2, in the three languages checked; only
  // the separator and the spaces differ.
  EXPECT_NE(chirp.fr.find("bruit \u22123,2\u00a0dB"), std::string::npos) << chirp.fr;
  EXPECT_NE(chirp.en.find("noise \u22123.2 dB"), std::string::npos) << chirp.en;
  EXPECT_NE(chirp.nb.find("støy \u22123,2\u00a0dB"), std::string::npos) << chirp.nb;
  // Warnings obey the same rule: -0.5 rounds to zero, so neither a minus nor the plus of a
  // positive drift appears.
  EXPECT_EQ(Warning(Warning::Drift{-0.5}).text(), "High clock drift: 0 ppm");
}

// Pins the developer form: case name, then named fields in braces, or a single value in
// parentheses. Doubles are written with a point and keep one decimal when whole, so 400 becomes
// 400.0, while counts stay bare.
TEST_F(MeasureErrors, DebugFormsNameTheCaseAndItsFields) {
  EXPECT_EQ(MeasureError(MeasureError::Chirp{3, 12.5}).debug(), "Chirp { segment: 3, pnr_db: 12.5 }");
  EXPECT_EQ(MeasureError(MeasureError::Stopped{}).debug(), "Stopped");
  EXPECT_EQ(MeasureError(MeasureError::Dropout{1, 0, 2}).debug(), "Dropout { underruns: 1, overflows: 0, xruns: 2 }");
  // Quotes inside a string are escaped, so the end of the value stays recognisable in the output.
  EXPECT_EQ(MeasureError(MeasureError::Device{"a \"b\""}).debug(), "Device(\"a \\\"b\\\"\")");
  EXPECT_EQ(MeasureError(MeasureError::Drift{400}).debug(), "Drift { ppm: 400.0 }");
  EXPECT_EQ(Warning(Warning::Clipped{2}).debug(), "Clipped { samples: 2 }");
  // Wrapped errors nest their own debug form, without braces when the inner case has no fields.
  EXPECT_EQ(SessionError(SessionError::Play{MeasureError::Stopped{}}).debug(), "Play(Stopped)");
  EXPECT_EQ(SessionError(SessionError::Level{Level::Weak{12}}).debug(), "Level(Weak { pnr_db: 12.0 })");
  EXPECT_EQ(SessionError(SessionError::Level{Level::Silent{}}).debug(), "Level(Silent)");
  const amplink::LinkError link(amplink::ErrorKind::Other, "the ZEV3 worker stopped");
  EXPECT_EQ(SessionError(SessionError::Mutes{"p", link}).debug(), "Mutes { path: \"p\", error: " + link.debug() + " }");
  EXPECT_EQ(SessionError(SessionError::SubSilent{3}).debug(), "SubSilent { heard_db: 3.0 }");
}

}  // namespace
