/*
 * Pins the small conversions around a system: sides and ways to and from text, amplifier modules
 * to DSP models, an optional side in JSON, and the normalised form in which unit names are
 * compared. Error texts are compared in full, so a change of wording fails here.
 */
#include "products/speaker_system/speaker_system.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

using namespace speaker_system;
using Kind = ampwire::model::ProductVariant::Kind;

// A way read back by its name; no record holds a way on its own.
std::optional<Way> way_from_text(std::string_view text) {
  // Goes through name(), so the spellings tested are the ones the program writes.
  for (const Way way : {Way::Sub, Way::Woofer, Way::Mid, Way::Tweeter}) {
    if (name(way) == text) return way;
  }
  return std::nullopt;
}

TEST(SystemNames, TextFormsAreExactAndLowerCase) {
  EXPECT_EQ(side_from_text("left"), Side::Left);
  EXPECT_EQ(side_from_text("both"), Side::Both);
  EXPECT_EQ(side_from_text("Left").error(),
            "unknown variant `Left`, expected one of `left`, `right`, `both`");
  EXPECT_EQ(way_from_text("tweeter"), Way::Tweeter);
  EXPECT_EQ(way_from_text("bass"), std::nullopt);
  EXPECT_EQ(name(Way::Mid), "mid");
  EXPECT_EQ(name(Side::Right), "right");
}

TEST(SystemNames, DspModelsOfModules) {
  struct Case {
    Kind kind;
    std::optional<DspModel> model;
  };
  // Fa502 and Fa503 share one model, Fa50x. The last four kinds have none, which is an empty
  // result and not an error.
  for (auto [kind, model] : {Case{Kind::Fa123, DspModel::Fa123}, Case{Kind::Fa251, DspModel::Fa251},
                             Case{Kind::Fa253, DspModel::Fa253}, Case{Kind::Fa501, DspModel::Fa501},
                             Case{Kind::Fa502, DspModel::Fa50x}, Case{Kind::Fa503, DspModel::Fa50x},
                             Case{Kind::Fa252, std::nullopt}, Case{Kind::Fa122, std::nullopt},
                             Case{Kind::OemZev3_213, std::nullopt}, Case{Kind::Unknown, std::nullopt}})
    EXPECT_EQ(dsp_model_of(kind), model) << static_cast<int>(kind);
  EXPECT_EQ(dsp_model_of(ampwire::model::ProductVariant::other(17)), std::nullopt);
  EXPECT_EQ(name(DspModel::Fa50x), "FA50x");
  EXPECT_EQ(outputs(DspModel::Fa50x), 2u);
  EXPECT_EQ(outputs(DspModel::Fa253), 3u);
  EXPECT_EQ(outputs(DspModel::Fa251), 1u);
}

TEST(SystemNames, OptionalSideInJson) {
  using json = nlohmann::ordered_json;
  EXPECT_EQ(side_to_json(Side::Both).dump(), "\"both\"");
  EXPECT_EQ(side_to_json(std::nullopt).dump(), "null");
  // A null is a successful read of no side, so the result holds an empty optional; a wrong type or
  // an unknown word is an error.
  EXPECT_EQ(side_from_json(json(nullptr)).value(), std::optional<Side>());
  EXPECT_EQ(side_from_json(json("right")).value(), std::optional<Side>(Side::Right));
  EXPECT_EQ(side_from_json(json(1)).error(), "invalid type: integer `1`, expected enum Side");
  EXPECT_EQ(side_from_json(json("Right")).error(),
            "unknown variant `Right`, expected one of `left`, `right`, `both`");
}

TEST(SystemNames, UnitNamesCompareWithoutPunctuationOrCase) {
  EXPECT_EQ(normalised("Left_Sub-1"), normalised("left sub 1"));
  EXPECT_EQ(normalised("Left_Sub-1"), "leftsub1");
  // Space, comma and full stop are dropped like the underscore and hyphen above, while accented
  // letters are lowered and keep their accents.
  EXPECT_EQ(normalised("ÉTÉ, Ünit."), "étéünit");
  EXPECT_EQ(normalised("\u0130x"), "i\u0307x");  // one capital becomes two characters
  // Each character on its own: a word-final capital sigma is σ, as when written letter by letter.
  EXPECT_EQ(normalised("ΣΟΣ_1"), "σοσ1");
  EXPECT_EQ(normalised("ΣΟΣ"), normalised("σοσ"));
}

}  // namespace
