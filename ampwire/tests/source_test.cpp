/*
 * Pins down the input source type in its three forms: the numeric code from the status bytes, the
 * display text and the JSON value. A code converts to a named case where one exists and to an
 * unknown case that keeps the number otherwise. Each form must lead back to the same source,
 * because settings are compared and stored through them.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ampwire/status.hpp"

using ampwire::status::Source;

TEST(Source, CodesGiveTheNamedCasesAndUnknownBeyondEight) {
  EXPECT_EQ(Source::from_code(0), Source::Auto);
  EXPECT_EQ(Source::from_code(3), Source::AnalogSub);
  EXPECT_EQ(Source::from_code(8), Source::InternalI2s);
  EXPECT_EQ(Source::from_code(11), Source::unknown(11));
  EXPECT_EQ(Source::from_code(11).code(), 11);
  EXPECT_EQ(Source::Spdif.code(), 4);
  // Equality looks at the case and not just the code: unknown(3) has the code of AnalogSub but is
  // another value. from_code therefore has to yield the named case for 0 to 8.
  EXPECT_NE(Source::unknown(3), Source::AnalogSub);
}

TEST(Source, NamesAreTheDisplayTexts) {
  const std::pair<Source, const char*> cases[] = {
      {Source::Auto, "Auto detect"},
      {Source::AnalogXlr, "Analogue XLR"},
      {Source::AnalogRca, "Analogue RCA"},
      {Source::AnalogSub, "Analogue SUB"},
      {Source::Spdif, "S/PDIF"},
      {Source::Aes, "AES"},
      {Source::Optical, "Optical"},
      {Source::InternalSpdif, "Internal AddOn S/PDIF"},
      {Source::InternalI2s, "Internal AddOn I2S"},
      {Source::unknown(11), "unknown (11)"},
      {Source::unknown(255), "unknown (255)"},
  };
  for (const auto& [source, text] : cases) EXPECT_EQ(source.name(), text);
  EXPECT_EQ(Source::unknown(11).debug(), "Unknown(11)");
  EXPECT_EQ(Source::InternalSpdif.debug(), "InternalSpdif");
}

TEST(Source, JsonFormsRoundTrip) {
  EXPECT_EQ(ampwire::status::source_to_json(Source::AnalogXlr).dump(), "\"AnalogXlr\"");
  EXPECT_EQ(ampwire::status::source_to_json(Source::unknown(11)).dump(), "{\"Unknown\":11}");
  // Covers each value a status byte can take, so no code is lost or renamed on its way through
  // JSON.
  for (int code = 0; code < 256; ++code) {
    const auto s = Source::from_code(static_cast<std::uint8_t>(code));
    nlohmann::json j = s;
    EXPECT_EQ(j.get<Source>(), s);
  }
}

TEST(Source, JsonReadingAcceptsExactlyTheNames) {
  using ampwire::status::source_from_json;
  EXPECT_EQ(source_from_json(nlohmann::json("Aes")), Source::Aes);
  EXPECT_EQ(source_from_json(nlohmann::json::parse(R"({"Unknown": 3})")), Source::unknown(3));
  // The JSON names are those of debug(), case-sensitive, so the display text is refused. An
  // Unknown object needs exactly one key and a whole number from 0 to 255.
  for (const char* bad : {R"("aes")", R"("Auto detect")", R"("Unknown")", R"(4)", R"({"Unknown": 256})",
                          R"({"Unknown": -1})", R"({"Unknown": 1.5})", R"({"Unknown": 1, "x": 2})",
                          R"({"Other": 1})", R"(null)", R"(["Aes"])"}) {
    EXPECT_EQ(source_from_json(nlohmann::json::parse(bad)), std::nullopt) << bad;
  }
  // Bad input gives nullopt from source_from_json, but the conversion through get throws.
  EXPECT_THROW(nlohmann::json("Nope").get<Source>(), nlohmann::json::exception);
}
