#include "text/i18n_format.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

class I18nFormat : public ::testing::Test {
 protected:
  void TearDown() override { i18n::CURRENT = 0; }
};

constexpr i18n::Texts SENTENCE{"{} : {} ({})", "{}: {} ({})", "{}: {} [{}]", "{}: {} <{}>"};

TEST_F(I18nFormat, EachLanguageTakesItsOwnArgumentsAndTheSharedOnes) {
  const i18n::Message reason("raison", "reason", "Grund", "grunn");
  const i18n::Texts unit{"caisson", "sub", "Subwoofer", "sub"};
  const auto formed = i18n::format(SENTENCE, unit, reason, i18n::each<std::string>("1,5", "1.5", "1,5", "1,5"));
  EXPECT_EQ(formed, i18n::Message("caisson : raison (1,5)", "sub: reason (1.5)", "Subwoofer: Grund [1,5]",
                                  "sub: grunn <1,5>"));
  EXPECT_EQ(i18n::format(SENTENCE, 7, "x", 2.5), i18n::Message("7 : x (2.5)", "7: x (2.5)", "7: x [2.5]", "7: x <2.5>"));
  i18n::CURRENT = 2;
  EXPECT_EQ(i18n::format_current(SENTENCE, unit, reason, 3), "Subwoofer: Grund [3]");
}

// Correctly rounded, a comma for the decimal point but in English, and the window's minus: the
// typographic one, and none on a value that rounds to zero.
TEST_F(I18nFormat, DecimalWritesEachLanguagesSeparator) {
  struct Case {
    std::size_t decimals;
    double value;
    std::string comma, point;
  };
  for (const auto& c : {Case{3, 100.0 * 1000.0 / 93750.0, "1,067", "1.067"}, Case{1, -0.04, "0,0", "0.0"},
                        Case{1, -2.25, "\u22122,2", "\u22122.2"}, Case{0, -0.5, "0", "0"},
                        Case{2, 32.0, "32,00", "32.00"}, Case{0, 1234.6, "1235", "1235"}}) {
    EXPECT_EQ(i18n::decimal(c.decimals, c.value), i18n::each(c.comma, c.point, c.comma, c.comma)) << c.value;
  }
}

// A reason without its Norwegian text is said in English inside the Norwegian sentence, the way
// the reason shown alone would be.
TEST_F(I18nFormat, AReasonWithoutNorwegianGivesItsEnglishText) {
  const i18n::Message reason("raison", "reason", "Grund", "");
  EXPECT_EQ(i18n::format(SENTENCE, "A", reason, 1).nb, "A: reason <1>");
  i18n::CURRENT = 3;
  EXPECT_EQ(i18n::format_current(SENTENCE, "A", reason, 1), "A: reason <1>");
}

// A template held as a Message without Norwegian stays so; what it shows is English throughout.
TEST_F(I18nFormat, ATemplateWithoutNorwegianShowsTheEnglishSentence) {
  const i18n::Message templates("{} fr", "{} en", "{} de", "");
  const auto word = i18n::each<std::string>("un", "one", "eins", "en");
  const auto formed = i18n::format(templates, word);
  EXPECT_EQ(formed, i18n::Message("un fr", "one en", "eins de", ""));
  i18n::CURRENT = 3;
  EXPECT_EQ(formed.text(), "one en");
  EXPECT_EQ(i18n::format_current(templates, word), "one en");
}

// An argument is a value, never a template: braces in it come out as they are.
TEST_F(I18nFormat, BracesInAnArgumentAreKept) {
  const auto formed = i18n::format(SENTENCE, "{}", i18n::Message::same("{0} {"), "}");
  EXPECT_EQ(formed.en, "{}: {0} { (})");
}

TEST_F(I18nFormat, PerLanguageBuildsEachLanguageInOrder) {
  std::string order;
  const auto built = i18n::per_language([&](i18n::Lang lang) {
    order += std::string(i18n::name(lang));
    return std::string(i18n::name(lang)) + "!";
  });
  EXPECT_EQ(order, "FrEnDeNb");
  EXPECT_EQ(built, i18n::Message("Fr!", "En!", "De!", "Nb!"));
}

}  // namespace
