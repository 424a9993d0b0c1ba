/*
 * Pins down how model::Adjustments passes between C++ values and JSON text, along with its
 * equality, its debug text and the warning flag of model::Diagnostic. Text goes in through
 * from_text, which parses first and reads the fields second, so broken syntax and a wrong shape
 * both come back as the error string of one std::expected. Written forms are compared character by
 * character, and several are read back by the same route, which ties writer and reader together.
 */
#include "design/model.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

namespace {

// Adjustments read from outside text, as the records that embed them are.
std::expected<model::Adjustments, std::string> from_text(std::string_view text) {
  const auto j = model::parse_json(text);
  if (!j) return std::unexpected(j.error());
  return model::adjustments_from_json(*j);
}

TEST(Adjustments, ReaderTable) {
  struct Case {
    const char* text;
    // Empty for a row that must fail; this chooses the branch in the loop below.
    std::optional<model::Adjustments> read;
    const char* error;  // a part of the error text
  };
  // An object may give its keys in any order and carry unknown ones, while an array needs exactly
  // two values, gain first. The integer rows sit on the edge of std::int64_t: -9223372036854775808
  // is its minimum and reads, 9223372036854775808 is one above its maximum and is refused.
  const Case cases[] = {
      {R"({"sub_delay_samples": 7, "other": [1, {"x": 2}], "sub_gain_db": -2})", model::Adjustments{-2.0, 7}, ""},
      {R"({"sub_gain_db": 0.5, "sub_delay_samples": -9223372036854775808})",
       model::Adjustments{0.5, std::numeric_limits<std::int64_t>::min()}, ""},
      {"[-1.0, 3]", model::Adjustments{-1.0, 3}, ""},
      {R"({"sub_gain_db": -2})", std::nullopt, "missing field `sub_delay_samples`"},
      {R"({"sub_delay_samples": 1})", std::nullopt, "missing field `sub_gain_db`"},
      {R"({"sub_gain_db": 1, "sub_gain_db": 2, "sub_delay_samples": 0})", std::nullopt,
       "duplicate field `sub_gain_db`"},
      {R"({"sub_gain_db": 1, "sub_delay_samples": 1.5})", std::nullopt,
       "invalid type: floating point `1.5`, expected i64"},
      {R"({"sub_gain_db": 1, "sub_delay_samples": 9223372036854775808})", std::nullopt, "expected i64"},
      {R"({"sub_gain_db": "1", "sub_delay_samples": 1})", std::nullopt, "invalid type: string \"1\", expected f64"},
      {"[1.0]", std::nullopt, "invalid length 1"},
      {"[1.0, 2, 3]", std::nullopt, "invalid length 3"},
      {"true", std::nullopt, "expected struct Adjustments"},
      {"{", std::nullopt, "parse error"},
  };
  for (const auto& c : cases) {
    auto got = from_text(c.text);
    if (c.read) {
      ASSERT_TRUE(got.has_value()) << c.text << ": " << got.error();
      EXPECT_EQ(*got, *c.read) << c.text;
    } else {
      // Has to leave the test here when a value was read, because error() on an expected that
      // holds a value is undefined.
      ASSERT_FALSE(got.has_value()) << c.text;
      // An empty `error` would be found in any text, so a failing row needs a real fragment.
      EXPECT_NE(got.error().find(c.error), std::string::npos) << c.text << ": " << got.error();
    }
  }
}

TEST(Adjustments, DuplicatesOfOtherKeysAndInNestedValuesAreSkipped) {
  auto got = from_text(
      R"({"x": 1, "x": 2, "n": {"a": 1, "a": 2}, "sub_gain_db": 1, "sub_delay_samples": 2})");
  ASSERT_TRUE(got.has_value()) << got.error();
  EXPECT_EQ(*got, (model::Adjustments{1.0, 2}));
}

TEST(Adjustments, WrittenFormsReadBackEqual) {
  const model::Adjustments a{-2.5, 120};
  EXPECT_EQ(model::to_text(a, false), R"({"sub_gain_db":-2.5,"sub_delay_samples":120})");
  EXPECT_EQ(model::to_text({-2.0, 7}, false), R"({"sub_gain_db":-2.0,"sub_delay_samples":7})");
  EXPECT_EQ(model::to_text(a, true), "{\n  \"sub_gain_db\": -2.5,\n  \"sub_delay_samples\": 120\n}");
  for (const auto& text : {model::to_text(a, false), model::to_text(a, true)}) {
    EXPECT_EQ(from_text(text).value(), a);
  }
  // The sum is the double 0.30000000000000004, not 0.3, so it reads back equal only if the writer
  // gives enough digits.
  const model::Adjustments odd{0.1 + 0.2, -1};
  EXPECT_EQ(from_text(model::to_text(odd, false)).value(), odd);

  // Optional values and named lists, as the records that embed them write them.
  nlohmann::ordered_json record = nlohmann::ordered_json::object();
  // The ordered_json record keeps insertion order, so "held" has to be put first to match the
  // dump.
  model::put(record, "held", std::nullopt);
  model::put(record, "wanted", a);
  EXPECT_EQ(record.dump(), R"({"held":null,"wanted":{"sub_gain_db":-2.5,"sub_delay_samples":120}})");
  EXPECT_EQ(model::optional_adjustments_from_json(record["held"]).value(), std::optional<model::Adjustments>{});
  EXPECT_EQ(model::optional_adjustments_from_json(record["wanted"]).value(), std::optional<model::Adjustments>{a});

  const std::vector<std::pair<std::string, model::Adjustments>> named{{"Salon", a}, {"Studio", {0.0, 0}}};
  auto list = model::to_json(named);
  EXPECT_EQ(list.dump(), R"([["Salon",{"sub_gain_db":-2.5,"sub_delay_samples":120}],)"
                         R"(["Studio",{"sub_gain_db":0.0,"sub_delay_samples":0}]])");
  EXPECT_EQ(model::named_adjustments_from_json(list).value(), named);
  // The inner list has a name but no adjustments after it, and that one bad entry fails the whole
  // read.
  EXPECT_FALSE(model::named_adjustments_from_json(nlohmann::ordered_json::parse(R"([["a"]])")).has_value());
}

TEST(Adjustments, NonFiniteGainKeepsTheRecordReadable) {
  const model::Adjustments a{std::numeric_limits<double>::quiet_NaN(), 3};
  // JSON has no NaN: the gain is written as null, and the reader turns null back into NaN.
  EXPECT_EQ(model::to_text(a, false), R"({"sub_gain_db":null,"sub_delay_samples":3})");
  auto back = from_text(model::to_text(a, false));
  ASSERT_TRUE(back.has_value());
  // NaN never equals itself, so comparing whole values would fail here.
  EXPECT_TRUE(std::isnan(back->sub_gain_db));
  EXPECT_EQ(back->sub_delay_samples, 3);
}

TEST(Adjustments, EqualityAndDebugText) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_NE((model::Adjustments{nan, 0}), (model::Adjustments{nan, 0}));
  EXPECT_EQ((model::Adjustments{0.0, 1}), (model::Adjustments{-0.0, 1}));
  EXPECT_NE((model::Adjustments{0.0, 1}), (model::Adjustments{0.0, 2}));
  EXPECT_EQ((model::Adjustments{-2.0, 7}).debug(), "Adjustments { sub_gain_db: -2.0, sub_delay_samples: 7 }");
}

TEST(Diagnostic, WarningAndInformation) {
  const i18n::Message m("a", "b", "c", "d");
  EXPECT_TRUE(model::Diagnostic::warn(m).warning);
  EXPECT_FALSE(model::Diagnostic::info(m).warning);
  EXPECT_EQ(model::Diagnostic::warn(m).message, m);
}

}  // namespace
