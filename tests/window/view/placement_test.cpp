// The placement card's texts and rules: the detection sentence in four languages, which
// firmware plays the identification noise, and the sentence of a finished placement.
#include "window/view/placement.hpp"

#include <gtest/gtest.h>

#include "window/view/listen.hpp"

namespace {

using app::view::detected;

// The sentence must agree in number and gender: French "enceinte" takes "détectée", while "1
// enceinte et 1 subwoofer" takes the masculine plural "détectés" although each count is one. A
// count of zero drops its noun, and two zeros give an empty text.
TEST(Placement, TheDetectionSentenceAgreesWithItsCounts) {
  struct Case {
    i18n::Lang lang;
    std::size_t speakers, subs;
    const char* text;
  };
  for (const Case c : {
           Case{i18n::Lang::Fr, 1, 0, "1 enceinte détectée"},
           Case{i18n::Lang::Fr, 3, 0, "3 enceintes détectées"},
           Case{i18n::Lang::Fr, 0, 1, "1 subwoofer détecté"},
           Case{i18n::Lang::Fr, 0, 2, "2 subwoofers détectés"},
           Case{i18n::Lang::Fr, 1, 1, "1 enceinte et 1 subwoofer détectés"},
           Case{i18n::Lang::En, 2, 1, "2 speakers and 1 subwoofer detected"},
           Case{i18n::Lang::En, 0, 2, "2 subwoofers detected"},
           Case{i18n::Lang::De, 2, 2, "2 Lautsprecher und 2 Subwoofer erkannt"},
           Case{i18n::Lang::Nb, 1, 0, "1 høyttaler funnet"},
           Case{i18n::Lang::Nb, 2, 3, "2 høyttalere og 3 subwoofere funnet"},
           Case{i18n::Lang::En, 0, 0, ""},
       }) {
    // `detected` takes no language argument, so the current language has to be set before each
    // call.
    i18n::set_current(c.lang);
    EXPECT_EQ(detected(c.speakers, c.subs), c.text) << c.speakers << " " << c.subs;
  }
  // The language outlives the test, so English is put back whatever language the last row of the
  // table used.
  i18n::set_current(i18n::Lang::En);
}

TEST(Placement, OnlyFirmwareWithTheNoiseGeneratorPlaysIt) {
  using ampwire::model::Model;
  struct Case {
    Model model;
    std::uint16_t major, minor;
    std::uint8_t protocol;
    bool silent;
  };
  // The rows pin that the minor number is ordered by its digits after the point, not as an
  // integer: 1.3 counts as 1.30 and plays the noise, though 3 is less than the silent 20, and 5.9
  // counts as 5.90, above 5.81. The last row shows that the version alone is not enough: 5.83 is
  // still silent with protocol 4.
  for (const Case c : {Case{Model::Zev3_224, 1, 3, 5, false}, Case{Model::Zev3_224, 1, 21, 5, false},
                       Case{Model::Zev3_224, 1, 20, 5, true}, Case{Model::Zev3_224, 1, 210, 5, false},
                       Case{Model::Zev3_213, 5, 80, 5, true}, Case{Model::Zev3_213, 5, 81, 5, false},
                       Case{Model::Zev3_213, 5, 9, 5, false}, Case{Model::Zev3_213, 5, 83, 4, true}}) {
    amplink::DeviceSnapshot s;
    s.identity.model = c.model;
    s.identity.info.bundle = {c.major, c.minor};
    s.identity.info.protocol.app = c.protocol;
    EXPECT_EQ(app::view::silent(s), c.silent) << c.major << "." << c.minor;
  }
}

// The second flag picks the pair of labels, playing noise or cutting the sound, and the first one
// turns the label into the way back.
TEST(Placement, TheIdentificationButtonSaysWhatAClickDoes) {
  i18n::set_current(i18n::Lang::En);
  EXPECT_EQ(app::view::identify_label(false, false), "Play noise");
  EXPECT_EQ(app::view::identify_label(true, false), "Stop the noise");
  EXPECT_EQ(app::view::identify_label(false, true), "Silence it");
  EXPECT_EQ(app::view::identify_label(true, true), "Sound back");
}

TEST(Placement, AFinishedPlacementSaysWhatWasIdentified) {
  i18n::set_current(i18n::Lang::En);
  using speaker_system::Output;
  using speaker_system::Side;
  speaker_system::System plain;
  EXPECT_EQ(app::view::placed_text(0, 1, plain), "✔ 1 sub alone identified: only the bass is measured and corrected");
  EXPECT_EQ(app::view::placed_text(0, 2, plain), "✔ 2 subs alone identified: only the bass is measured and corrected");
  EXPECT_EQ(app::view::placed_text(1, 2, plain), "✔ 1 speaker(s) and 2 sub(s) identified");
  // Two speakers sharing one sub get a sentence of their own; the other mixes use the general
  // "speaker(s)" form.
  EXPECT_EQ(app::view::placed_text(2, 1, plain), "✔ 2 speakers and 1 sub for both sides identified");
  EXPECT_EQ(app::view::placed_text(2, 2, plain), "✔ 2 speaker(s) and 2 sub(s) identified");
}

TEST(ListeningCard, TheInputsOfferedFollowTheDeviceType) {
  using Kind = ampwire::status::Source::Kind;
  // Reduces the sources to their kinds, so that comparing the vectors checks the order and any
  // extra entry too.
  const auto kinds = [](std::uint8_t type) {
    std::vector<Kind> out;
    for (const auto& s : app::view::offered_sources(type)) out.push_back(s.kind());
    return out;
  };
  const std::vector<Kind> analogue{Kind::Auto, Kind::AnalogXlr, Kind::AnalogRca};
  // The cast makes a failure print the number, since a `std::uint8_t` is streamed as a character.
  for (std::uint8_t type : {0, 1, 2, 3, 5, 7, 99, 144, 16, 20}) EXPECT_EQ(kinds(type), analogue) << int(type);
  EXPECT_EQ(kinds(17), (std::vector<Kind>{Kind::Auto, Kind::AnalogXlr, Kind::AnalogRca, Kind::AnalogSub}));
  const std::vector<Kind> digital{Kind::Auto, Kind::AnalogXlr, Kind::AnalogRca, Kind::Spdif, Kind::Aes, Kind::Optical};
  EXPECT_EQ(kinds(34), digital);
  EXPECT_EQ(kinds(18), digital);
  // Type 19 offers both additions, the sub input of 17 ahead of the three digital inputs of 18.
  EXPECT_EQ(kinds(19), (std::vector<Kind>{Kind::Auto, Kind::AnalogXlr, Kind::AnalogRca, Kind::AnalogSub, Kind::Spdif,
                                          Kind::Aes, Kind::Optical}));
}

}  // namespace
