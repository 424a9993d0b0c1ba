/*
 * Checks how a four-language message chooses its text, how a locale gives a language, and how both
 * are written as notation and read back. The choice hangs on one shared byte, i18n::CURRENT, with
 * 0 for French, 1 English, 2 German and 3 Norwegian, so a test that changes it has to put it back
 * to 0. Reading goes in two stages, notation::parse first and then the conversion to a language or
 * message, and an error from either comes out as text.
 */
#include "text/i18n.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "text/notation.hpp"

namespace {

// Restores the language byte after each test.
class I18n : public ::testing::Test {
 protected:
  void TearDown() override { i18n::CURRENT = 0; }
};

TEST_F(I18n, MessageShowsTheCurrentLanguageWithOnlyTheNorwegianFallback) {
  // German and Norwegian are both left empty to show the difference: at 2 the empty German text is
  // shown as it is, while at 3 the empty Norwegian one gives way to English. Numbers above 3 show
  // French.
  const i18n::Message m("fr", "en", "", "");
  struct Case {
    std::uint8_t current;
    std::string_view shown;
  };
  for (auto [current, shown] : {Case{0, "fr"}, Case{1, "en"}, Case{2, ""}, Case{3, "en"},
                                Case{4, "fr"}, Case{255, "fr"}}) {
    i18n::CURRENT = current;
    // The cast makes a failure print a number, as a std::uint8_t would be streamed as a character.
    EXPECT_EQ(m.text(), shown) << int(current);
  }
  i18n::CURRENT = 3;
  EXPECT_EQ(i18n::Message("fr", "en", "de", "nb").text(), "nb");
}

TEST_F(I18n, StaticTablesPickByNumberAndReadFrenchAboveThree) {
  const i18n::Texts t{"Français", "English", "Deutsch", "Norsk"};
  i18n::CURRENT = 2;
  EXPECT_EQ(i18n::pick(t), "Deutsch");
  i18n::CURRENT = 4;
  EXPECT_EQ(i18n::pick(t), "Français");
}

TEST_F(I18n, SameShowsOneTextEverywhereAndDebugNamesTheFields) {
  auto m = i18n::Message::same("05 01: refused");
  for (std::uint8_t l = 0; l < 4; ++l) {
    i18n::CURRENT = l;
    EXPECT_EQ(m.text(), "05 01: refused");
  }
  // Fields are shown as stored: the empty nb stays empty, with no fallback to English, and the
  // quote in en is escaped.
  EXPECT_EQ(i18n::Message("a", "b\"", "c", "").debug(),
            "Message { fr: \"a\", en: \"b\\\"\", de: \"c\", nb: \"\" }");
}

TEST(Lang, OfLocale) {
  struct Case {
    const char* locale;
    i18n::Lang lang;
  };
  // Case, region and encoding don't matter, and no, nn and nb all mean Norwegian. Other languages,
  // "C" and texts too short to name a language give English.
  for (auto [locale, lang] :
       {Case{"fr-CH", i18n::Lang::Fr}, Case{"fr_FR.UTF-8", i18n::Lang::Fr}, Case{"FR", i18n::Lang::Fr},
        Case{"fra", i18n::Lang::Fr}, Case{"de-AT", i18n::Lang::De}, Case{"no-NO", i18n::Lang::Nb},
        Case{"nn", i18n::Lang::Nb}, Case{"NN", i18n::Lang::Nb}, Case{"nb_NO", i18n::Lang::Nb},
        Case{"en-US", i18n::Lang::En}, Case{"it-IT", i18n::Lang::En}, Case{"x", i18n::Lang::En},
        Case{"", i18n::Lang::En}, Case{"C", i18n::Lang::En}, Case{"Éf", i18n::Lang::En}}) {
    EXPECT_EQ(i18n::of_locale(locale), lang) << locale;
  }
}

// Works on the process environment, so the three variables are cleared first, or the machine's own
// locale would decide the result. Each later step sets a stronger variable while the weaker ones
// stay: LC_ALL beats LC_MESSAGES, which beats LANG.
TEST(Lang, SystemReadsThePosixVariablesInOrder) {
  ::unsetenv("LC_ALL");
  ::unsetenv("LC_MESSAGES");
  ::unsetenv("LANG");
  EXPECT_EQ(i18n::system(), i18n::Lang::En);
  ::setenv("LANG", "de_DE.UTF-8", 1);
  EXPECT_EQ(i18n::system(), i18n::Lang::De);
  ::setenv("LC_MESSAGES", "nb_NO.UTF-8", 1);
  EXPECT_EQ(i18n::system(), i18n::Lang::Nb);
  ::setenv("LC_ALL", "", 1);  // set but empty: skipped
  EXPECT_EQ(i18n::system(), i18n::Lang::Nb);
  ::setenv("LC_ALL", "fr_CA", 1);
  EXPECT_EQ(i18n::system(), i18n::Lang::Fr);
  ::unsetenv("LC_ALL");
  ::unsetenv("LC_MESSAGES");
  ::unsetenv("LANG");
}

std::expected<i18n::Lang, std::string> read_lang(std::string_view text) {
  auto v = notation::parse(text);
  if (!v) return std::unexpected(v.error());
  return i18n::lang_from_notation(*v);
}

std::expected<i18n::Message, std::string> read_message(std::string_view text) {
  auto v = notation::parse(text);
  if (!v) return std::unexpected(v.error());
  return i18n::message_from_notation(*v);
}

TEST(LangNotation, ReadsExactNamesOnly) {
  EXPECT_EQ(read_lang("Nb"), i18n::Lang::Nb);
  EXPECT_EQ(i18n::to_notation(i18n::Lang::De), "De");
  auto lower = read_lang("nb");
  ASSERT_FALSE(lower);
  EXPECT_EQ(lower.error(), "unknown variant `nb`, expected one of `Fr`, `En`, `De`, `Nb`");
  // These are a number, a string and a record rather than a bare name, so the error speaks of the
  // kind of value instead of listing the variants.
  for (auto other : {"3", "\"Nb\"", "(a:1)"}) {
    auto r = read_lang(other);
    ASSERT_FALSE(r) << other;
    EXPECT_TRUE(r.error().starts_with("expected enum Lang")) << r.error();
  }
}

TEST(MessageNotation, RoundTripsAndReadsTheLenientForms) {
  const i18n::Message m("« a »", "b\\", "c\n", "");
  EXPECT_EQ(i18n::to_notation(m), "(fr:\"« a »\",en:\"b\\\\\",de:\"c\\n\",nb:\"\")");
  EXPECT_EQ(read_message(i18n::to_notation(m)), m);

  // nb is the one field that may be missing. It reads as empty, so language 3 then shows the
  // English "e".
  auto no_nb = read_message(R"((fr:"f",en:"e",de:"d"))");
  ASSERT_TRUE(no_nb);
  EXPECT_EQ(no_nb->nb, "");
  // This test doesn't use the I18n fixture, so it sets the byte back to 0 itself.
  i18n::CURRENT = 3;
  EXPECT_EQ(no_nb->text(), "e");
  i18n::CURRENT = 0;

  // The record name is optional, fields come in any order, and an unknown field is skipped with
  // everything nested in it.
  auto reordered = read_message(R"(Message(nb:"n",de:"d",extra:[1,(x:2)],en:"e",fr:"f"))");
  ASSERT_TRUE(reordered);
  EXPECT_EQ(*reordered, i18n::Message("f", "e", "d", "n"));
}

TEST(MessageNotation, Refusals) {
  struct Case {
    const char* text;
    const char* error;
  };
  for (auto [text, error] : {
           Case{R"((fr:"f",en:"e"))", "missing field `de`"},
           Case{R"((fr:"f",en:"e",de:"d",fr:"g"))", "duplicate field `fr`"},
           Case{R"(Other(fr:"f",en:"e",de:"d"))", "expected struct Message, found the record name Other"},
           Case{"\"text\"", "expected struct Message, found a string"},
           Case{"Fr", "expected struct Message, found a name"},
           Case{R"((fr:1,en:"e",de:"d"))", "expected a string, found a number"},
       }) {
    auto r = read_message(text);
    ASSERT_FALSE(r) << text;
    EXPECT_EQ(r.error(), error) << text;
  }
}

}  // namespace
