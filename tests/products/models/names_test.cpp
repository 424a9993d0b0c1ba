/*
 * Checks how free-form speaker names are read against a catalogue of models and what is then
 * concluded from them. Text first becomes number lists and speaker names, with a missing number
 * kept apart from a zero. Those readings then choose the most detailed name, find an exact or
 * closest model, and produce the refusal or mismatch message shown to the user. The last tests
 * cover logo identity, FIR readiness and the list of admitted amplifier families. Tests build
 * small catalogues of their own, and several expectations depend on the order of the entries, so
 * reordering a catalogue changes results.
 */
#include "products/models/names.hpp"

#include <gtest/gtest.h>

#include "catalogue.hpp"

namespace {

using models::Numbers;
using models::SpeakerName;
using models_test::model;

// Wraps the list in an optional so that a table row can hold either numbers or std::nullopt in the
// same column.
std::optional<Numbers> n(std::vector<std::uint32_t> values) { return Numbers{std::move(values)}; }

TEST(ModelsNumbers, ParseCompareAndWrite) {
  // A plus sign and leading zeros are accepted, so "+1" gives 1 and "05" gives 5. An empty piece,
  // a blank, a minus sign or a letter fails the whole text instead of yielding the part before it.
  // The largest piece is 4294967295; one more is refused, not wrapped to 0.
  const std::pair<const char*, std::optional<Numbers>> cases[] = {
      {"2.2", n({2, 2})},       {"1.0.3", n({1, 0, 3})}, {"+1", n({1})},      {"05", n({5})},
      {"4294967295", n({4294967295u})},
      {"", std::nullopt},       {"1..2", std::nullopt},  {"+", std::nullopt}, {" 1", std::nullopt},
      {"1.", std::nullopt},     {"-1", std::nullopt},    {"1.a", std::nullopt}, {"4294967296", std::nullopt},
      {"beta", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    const auto parsed = Numbers::parse(text);
    ASSERT_EQ(parsed.has_value(), expected.has_value()) << text;
    if (parsed) {
      // Compares the raw lists, because equality of Numbers ignores trailing zeros: a parser that
      // dropped the 0 of "1.0" would go unnoticed through ==.
      EXPECT_EQ(parsed->values, expected->values) << text;
    }
  }
  // Missing places count as zero in comparisons, so 1.0 equals 1 and an empty list equals 0. A
  // zero in the middle still counts: 1.0.1 is greater than 1.
  EXPECT_EQ(*Numbers::parse("1.0"), *Numbers::parse("1"));
  EXPECT_EQ(*Numbers::parse("2.0.0"), *Numbers::parse("2"));
  EXPECT_EQ(Numbers{}, *Numbers::parse("0"));
  EXPECT_NE(*Numbers::parse("1.0.1"), *Numbers::parse("1"));
  EXPECT_GT(*Numbers::parse("1.0.1"), *Numbers::parse("1"));
  // Pieces compare as numbers, not as text, where "1.10" would sort before "1.9".
  EXPECT_GT(*Numbers::parse("1.10"), *Numbers::parse("1.9"));
  EXPECT_LT(*Numbers::parse("1.05"), *Numbers::parse("1.6"));  // each piece is a number: 1.5
  EXPECT_EQ(*Numbers::parse("1.0") <=> *Numbers::parse("1"), std::strong_ordering::equal);
  EXPECT_EQ(Numbers::parse("1.0.3")->text(), "1.0.3");
  // An empty list equals 0 in comparisons but writes as nothing, so equal values can have
  // different texts.
  EXPECT_EQ(Numbers{}.text(), "");
  EXPECT_EQ(Numbers::parse("2.10")->debug(), "Numbers([2, 10])");
}

TEST(ModelsNames, ProjectNamesParseAgainstTheCatalogue) {
  // Order matters here: the second and third entries both match names such as "breval_orne 2", and
  // the earlier one wins. Separators in a pattern are ignored, as they are in the name.
  const std::vector<models::ModelRef> catalogue = {model("Other", "1", "1", {"Other", "zz"}),
                                                   model("BrevalOrne", "2.2", "1.0", {"brevalorne"}),
                                                   model("Split", "1", "1", {"breval orne"})};
  // The speaker defaults to the one most rows expect, so a row names it only where another entry
  // or a special pattern is the point.
  struct Case {
    const char* name;
    std::optional<Numbers> variant;
    std::optional<Numbers> version;
    const char* speaker = "BrevalOrne";
  };
  // The first number after the speaker is the variant and the next, or one marked v, ver or
  // version, is the version. "BrevalOrne_2.2_v1.0_SubR" gives 2.2 and 1.0, and the trailing word
  // changes nothing. With "V1" directly after the speaker the variant stays empty. An unknown word
  // there ends the reading: "Pro 2.2" yields neither number. A marker with no number after it
  // leaves the version empty.
  const Case cases[] = {
      {"BrevalOrne_2.2_v1.0_SubR", n({2, 2}), n({1, 0})},
      {"brevalorne 2.2 1.0.3", n({2, 2}), n({1, 0, 3})},
      {"BrevalOrne 3", n({3}), std::nullopt},
      {"BrevalOrne V1", std::nullopt, n({1})},
      {"BrevalOrne Pro 2.2", std::nullopt, std::nullopt},
      {"BREVALORNE-2.2", n({2, 2}), std::nullopt},
      {"xbrevalorne 2", n({2}), std::nullopt},
      {"BrevalOrne 2.2 Ver 3", n({2, 2}), n({3})},
      {"BrevalOrne 2.2 version", n({2, 2}), std::nullopt},
      // The first place of the pattern; the numbers come from after it.
      {"brevalorne 1 brevalorne 2", n({1}), std::nullopt},
      // A digit run beyond u32 is a word.
      {"brevalorne 99999999999 1", std::nullopt, std::nullopt},
      // Separators after the first matched character are skipped; the match starts at the b.
      {"b.revalorne 4", n({4}), std::nullopt},
      {".brevalorne 4", n({4}), std::nullopt},
      // Another model's pattern, written with separators, matches names with or without them.
      {"breval_orne 2", n({2}), std::nullopt, "BrevalOrne"},
      {"zz 7", n({7}), std::nullopt, "Other"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = models::parse_name(c.name, catalogue);
    // Stops the test on a failed parse, since the lines below dereference the result.
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->speaker, c.speaker);
    EXPECT_EQ(parsed->variant, c.variant);
    EXPECT_EQ(parsed->version, c.version);
  }
  // "Other" is written with a capital: it matches no name, the lower-cased "other" included.
  EXPECT_FALSE(models::parse_name("other 1", catalogue));
  EXPECT_FALSE(models::parse_name("", catalogue));
  EXPECT_FALSE(models::parse_name("brevxalorne", catalogue));
  EXPECT_FALSE(models::parse_name("BrevalOrne_2.2_v1.0", {}));
  // The split pattern's own model is reached when the first model's pattern does not match.
  const std::vector<models::ModelRef> split_first = {catalogue[2], catalogue[1]};
  EXPECT_EQ(models::parse_name("breval_orne 2", split_first)->speaker, "Split");
}

// Each letter of a name is lower-cased on its own: a capital sigma at the end of a word reads
// as σ, never as the final ς that lower-casing the whole text would give.
TEST(ModelsNames, NamesAreLowerCasedCharacterByCharacter) {
  // The patterns hold lower-case Greek with both sigma forms and a decomposed dotted i, so a match
  // shows which lower-casing the name went through.
  const std::vector<models::ModelRef> catalogue = {model("Sos", "2", "1", {"σοσ"}), model("Final", "1", "1", {"ος"}),
                                                   model("Dotted", "1", "1", {"i\u0307x"})};
  struct Case {
    const char* name;
    const char* speaker;  // nullptr: no model
    std::optional<Numbers> variant;
  };
  const Case cases[] = {
      {"ΣΟΣ 2", "Sos", n({2})},
      {"ΣΟΣ", "Sos", std::nullopt},
      {"ΣΟΣ_2_v1", "Sos", n({2})},
      {"σοσ 2", "Sos", n({2})},
      // Written with the final form, the name matches only a pattern that has it.
      {"σος 3", "Final", n({3})},
      {"ΟΣ 3", nullptr, std::nullopt},
      {"\u0130X 4", "Dotted", n({4})},  // İ becomes two characters, i and a combining dot
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = models::parse_name(c.name, catalogue);
    // Rows without a speaker end here: there is no result to dereference, and the null pointer
    // must not reach the string comparison below.
    if (c.speaker == nullptr) {
      EXPECT_FALSE(parsed.has_value());
      continue;
    }
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->speaker, c.speaker);
    EXPECT_EQ(parsed->variant, c.variant);
  }
}

TEST(ModelsNames, IdentifyTakesTheMostDetailedReading) {
  const std::vector<models::ModelRef> catalogue = {model("BrevalOrne", "2.2", "1.0", {"brevalorne"})};
  using Names = std::vector<std::string>;
  // Turns the optional result into text, so that a missing match can be compared as "none" beside
  // real labels.
  const auto label = [&](const Names& names) {
    const auto found = models::identify(names, catalogue);
    return found ? found->label() : std::string("none");
  };
  // The fuller name wins wherever it stands in the list. Between two names with both numbers, v1.0
  // and v2.0, the first is kept, so a higher version gives no advantage.
  EXPECT_EQ(label({"BrevalOrne 2.2", "BrevalOrne 2.2 v1.0"}), "BrevalOrne 2.2 v1.0");
  EXPECT_EQ(label({"BrevalOrne 2.2 v1.0", "BrevalOrne 2.2"}), "BrevalOrne 2.2 v1.0");
  EXPECT_EQ(label({"BrevalOrne 2.2 v1.0", "BrevalOrne 2.2 v2.0"}), "BrevalOrne 2.2 v1.0");
  EXPECT_EQ(label({"BrevalOrne V1", "BrevalOrne"}), "BrevalOrne v1");  // both score 0: the first
  // A name that matches no model is passed over and does not stop the search. The result keeps the
  // variant 3 although the catalogue has only 2.2.
  EXPECT_EQ(label({"Tolve", "BrevalOrne 3"}), "BrevalOrne 3");
  EXPECT_EQ(label({"Tolve"}), "none");
  EXPECT_EQ(label({}), "none");
}

TEST(ModelsNames, WhatANameSaysOfTheCatalogue) {
  // The expectations below use positions: 0 and 1 are two versions of variant 2.2, 2 is variant
  // 3.0, and 3 is another speaker that must stay out of the BrevalOrne answers.
  const std::vector<models::ModelRef> catalogue = {
      model("BrevalOrne", "2.2", "1.0", {"brevalorne"}), model("BrevalOrne", "2.2", "1.1", {"brevalorne"}),
      model("BrevalOrne", "3.0", "1.0", {"brevalorne"}), model("Tolve", "1", "1", {"tolve"})};
  // Dereferences without a check, so it may be given only texts that contain a pattern of this
  // catalogue.
  const auto name = [&](const char* text) { return *models::parse_name(text, catalogue); };

  // A version without a variant settles nothing. Variant and version together do, even for the
  // unknown v9. Variant 2.2 alone leaves two models open, while 5 alone is decisive because no
  // model has it.
  EXPECT_FALSE(name("BrevalOrne V1").is_decisive(catalogue));
  EXPECT_TRUE(name("BrevalOrne 2.2 v9").is_decisive(catalogue));
  EXPECT_FALSE(name("BrevalOrne 2.2").is_decisive(catalogue));
  EXPECT_TRUE(name("BrevalOrne 5").is_decisive(catalogue));

  // An exact model needs both numbers. 3.0.0 v1 finds 3.0 v1.0 through the trailing-zero rule, but
  // 3 without a version finds nothing.
  EXPECT_EQ(name("BrevalOrne 3.0.0 v1").model(catalogue), catalogue[2]);
  EXPECT_EQ(name("BrevalOrne 3").model(catalogue), nullptr);
  // The search widens step by step: an exact match first, then a model of the same variant (3
  // finds 3.0), then the speaker's first entry when the variant is unknown or absent.
  EXPECT_EQ(name("BrevalOrne 2.2 v1.1").closest(catalogue), catalogue[1]);
  EXPECT_EQ(name("BrevalOrne 3").closest(catalogue), catalogue[2]);
  EXPECT_EQ(name("BrevalOrne 4").closest(catalogue), catalogue[0]);
  EXPECT_EQ(name("BrevalOrne v2").closest(catalogue), catalogue[0]);
  // Built by hand because parsing takes the speaker from a catalogue entry and could not produce
  // this one. With no entry for the speaker, there is no closest model.
  const SpeakerName gone{"Gone", Numbers{{1}}, std::nullopt};
  EXPECT_EQ(gone.closest(catalogue), nullptr);

  const auto refusal = [&](const char* text) {
    const auto r = name(text).refusal(catalogue);
    return r ? r->en : std::string("none");
  };
  // An unknown variant lists every model of that speaker, and Tolve is left out.
  EXPECT_EQ(refusal("BrevalOrne 2.1 v1.0"),
            "the amplifier holds the BrevalOrne 2.1 v1.0, which this application does not know (it knows the "
            "BrevalOrne 2.2 v1.0, BrevalOrne 2.2 v1.1, BrevalOrne 3.0 v1.0): update the application to set the sub "
            "level and delay, which rewrite the whole preset from the base configuration");
  // Within a known variant, the unknown version is compared with the highest known one, v1.1. v2
  // is above it, so the application has to be updated. v1.0.5 is below it, so the advice turns
  // round and the amplifiers are to be updated.
  EXPECT_EQ(refusal("BrevalOrne 2.2 v2"),
            "the amplifier holds the BrevalOrne 2.2 v2, newer than the v1.1 this application knows: update the "
            "application to set the sub level and delay, which rewrite the whole preset from the base configuration");
  EXPECT_EQ(refusal("BrevalOrne 2.2 v1.0.5"),
            "the amplifier holds the BrevalOrne 2.2 v1.0.5, which this application does not know: update the "
            "amplifiers to the v1.1 (the application offers it) to set the sub level and delay, which rewrite the "
            "whole preset from the base configuration");
  // No refusal without a complete reading: a missing version or variant is not evidence of an
  // unknown model. v1.1.0 equals the known v1.1.
  EXPECT_EQ(refusal("BrevalOrne 2.2"), "none");
  EXPECT_EQ(refusal("BrevalOrne 2.2 v1.1.0"), "none");
  EXPECT_EQ(refusal("BrevalOrne v1"), "none");
  const auto newer = name("BrevalOrne 2.2 v2").refusal(catalogue);
  EXPECT_EQ(newer->fr,
            "l'ampli contient la BrevalOrne 2.2 v2, plus récente que la v1.1 que connaît l'application\u00a0: mettez "
            "l'application à jour pour régler le niveau et le délai du sub, qui réécrivent tout le preset d'après la "
            "configuration de base");
  EXPECT_EQ(newer->nb,
            "forsterkeren inneholder BrevalOrne 2.2 v2, som er nyere enn den v1.1 denne appen kjenner til: oppdater "
            "appen for å stille inn subens nivå og forsinkelse, som skriver hele presetet på nytt ut fra "
            "grunnkonfigurasjonen");

  // Takes the held name as an optional, since the amplifier's content may be unidentified.
  const auto misfit = [&](const models::ModelRef& in_use, std::optional<SpeakerName> held) {
    const auto m = models::misfit(in_use, held, catalogue);
    return m ? m->en : std::string("none");
  };
  // Both models are known here and differ only in version, which is enough for a message naming
  // the two.
  EXPECT_EQ(misfit(catalogue[1], name("BrevalOrne 2.2 v1.0")),
            "the amplifier holds the BrevalOrne 2.2 v1.0, while the configuration in use is the BrevalOrne 2.2 v1.1's");
  EXPECT_EQ(misfit(catalogue[1], name("BrevalOrne 2.2 v1.1")), "none");
  // Silence is the answer when there is nothing to contradict: the held name lacks its version, no
  // configuration is in use, or no name was read.
  EXPECT_EQ(misfit(catalogue[1], name("BrevalOrne 2.2")), "none");
  EXPECT_EQ(misfit(nullptr, name("BrevalOrne 2.2 v1.0")), "none");
  EXPECT_EQ(misfit(catalogue[1], std::nullopt), "none");
  // An unknown held version gives the refusal text in place of the mismatch text, so the user
  // reads the same advice from both calls.
  EXPECT_EQ(misfit(catalogue[1], name("BrevalOrne 2.2 v7")), refusal("BrevalOrne 2.2 v7"));
  EXPECT_EQ(models::misfit(catalogue[1], name("BrevalOrne 2.2 v1.0"), catalogue)->de,
            "der Verstärker enthält die BrevalOrne 2.2 v1.0, die verwendete Konfiguration ist aber die der "
            "BrevalOrne 2.2 v1.1");
}

// Calls the forms without a catalogue argument, which fall back on the compiled-in list. That list
// is empty here, so the families come from the products alone.
TEST(ModelsNames, AnEmptyCatalogueKnowsNoName) {
  EXPECT_TRUE(models::MODELS.empty());
  EXPECT_FALSE(models::parse_name("BrevalOrne_2.2_v1.0_SubR"));
  const std::vector<std::string> names = {"BrevalOrne 2.2 v1.0"};
  EXPECT_FALSE(models::identify(names));
  EXPECT_EQ(models::dsp_models(), models::admitted({}, product::PRODUCTS.list()));
}

TEST(ModelsQueries, LogosAreKnownByIdentity) {
  const std::vector<models::ModelRef> catalogue = {model("A", "1", "1", {}, false, true), model("B", "1", "1")};
  EXPECT_TRUE(models::known_logo(*catalogue[0]->logo, catalogue));
  // A copy with the same content at another address. It must be unknown, both as a logo and
  // through its image, since the lookup compares objects and not their content.
  const models::ModelLogo equal = *catalogue[0]->logo;
  EXPECT_FALSE(models::known_logo(equal, catalogue));
  EXPECT_FALSE(models::known_logo(equal));
  EXPECT_TRUE(models::known_logo(catalogue[0]->logo->image, catalogue));
  EXPECT_FALSE(models::known_logo(equal.image, catalogue));
}

TEST(ModelsQueries, FirReadiness) {
  using ampwire::fir::FirConfig;
  using ampwire::fir::FirFilter;
  // The two filters have the same taps and differ only in the last field, which says whether the
  // base wants the filter on.
  const FirFilter on{{1.0}, std::nullopt, true};
  const FirFilter off{{1.0}, std::nullopt, false};
  struct Case {
    const char* what;
    FirConfig fir;
    std::uint8_t flags;
    std::uint8_t program;
    bool ready;
  };
  // The high four bits say loaded and the low four say on. The input uses the top bit of each
  // half, so 0x88 is 0x80 loaded plus 0x08 on; output 2 uses 0x20 and 0x02. Program 0 runs the
  // input FIR and 1 the output FIRs, and it matters only if the base has a filter switched on.
  const Case cases[] = {
      {"no FIR, whatever the flags", FirConfig::off(), 0x00, 7, true},
      {"input FIR loaded and on, global program", FirConfig::global(on), 0x88, 0, true},
      {"input FIR not loaded", FirConfig::global(on), 0x08, 0, false},
      {"input FIR loaded but off", FirConfig::global(on), 0x80, 0, false},
      {"input FIR under the per-output program", FirConfig::global(on), 0x88, 1, false},
      {"an input FIR the base leaves off", FirConfig::global(off), 0x00, 1, true},
      {"no output FIR listed", FirConfig::channels({}), 0x00, 1, true},
      {"output 2's FIR loaded and on", FirConfig::channels({std::nullopt, on}), 0x22, 1, true},
      {"output 2's FIR only loaded", FirConfig::channels({std::nullopt, on}), 0x20, 1, false},
      {"output 2's FIR under the input program", FirConfig::channels({std::nullopt, on}), 0x22, 0, false},
      {"output FIRs the base leaves off, input program", FirConfig::channels({off, std::nullopt}), 0x00, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    model::BasePreset base;
    base.fir = c.fir;
    ampwire::status::StatusReport status;
    // Presets are numbered from 1 and the arrays from 0, so index 1 belongs to the preset 2 asked
    // for below.
    status.fir_flags[1] = ampwire::status::FirFlags{c.flags};
    status.fir_application[1] = ampwire::status::FirApplication::from_code(c.program);
    EXPECT_EQ(models::fir_ready(base, status, 2), c.ready);
  }
  // Preset numbers without a place in the report answer false, where 0 minus one would index
  // outside the arrays.
  for (std::uint8_t preset : {0, 4}) EXPECT_FALSE(models::fir_ready(model::BasePreset{}, {}, preset));
}

TEST(ModelsQueries, AdmittedFamiliesInDeclarationOrder) {
  using speaker_system::DspModel;
  auto m = std::make_shared<models::SpeakerModel>();
  // Fa50x comes twice, and Fa253 appears again among the product's amps, so duplicates arise both
  // within one source and across the two.
  for (DspModel d : {DspModel::Fa50x, DspModel::Fa253, DspModel::Fa50x}) {
    speaker_system::Slot s;
    s.model = d;
    m->system.slots.push_back(s);
  }
  auto p = std::make_shared<product::Product>();
  p->amps = {DspModel::Fa251, DspModel::Fa501, DspModel::Fa253};
  const std::vector<models::ModelRef> catalogue = {m};
  const std::vector<product::ProductRef> products = {p};
  // The result follows the order of the enum, not the order of discovery: Fa50x was met first, yet
  // Fa253 leads.
  EXPECT_EQ(models::admitted(catalogue, products),
            (std::vector<DspModel>{DspModel::Fa253, DspModel::Fa50x, DspModel::Fa501, DspModel::Fa251}));
  EXPECT_EQ(models::admitted(catalogue, {}), (std::vector<DspModel>{DspModel::Fa253, DspModel::Fa50x}));
  EXPECT_TRUE(models::admitted({}, {}).empty());
}

}  // namespace
