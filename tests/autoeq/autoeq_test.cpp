#include "autoeq/autoeq.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "products/product_toml.hpp"

namespace {

using autoeq::Rules;

autoeq::Rules with(std::function<void(Rules&)> edit) {
  Rules r;
  edit(r);
  return r;
}

TEST(AutoeqRules, DefaultsPassAndTheFailureTextIsOneFixedText) {
  EXPECT_TRUE(Rules{}.check());
  EXPECT_EQ(autoeq::CHECK_FAILURE.size(), 200u);
  constexpr double inf = std::numeric_limits<double>::infinity();
  const double nan = std::nan("");
  struct Case {
    const char* what;
    Rules rules;
    bool passes;
  };
  const Case cases[] = {
      {"no boost at all", with([](Rules& r) { r.max_boost_db = 0; }), false},
      {"zeros that are allowed", with([](Rules& r) {
         r.sub_level_max_db = 0;
         r.sub_level_floor_hz = 0;
         r.relief_db = 0;
         r.bass_db = 0;
         r.peak_leave_db = 0;
         r.peak_leave_big_db = 0;
       }),
       true},
      {"split at the top", with([](Rules& r) { r.q_split_hz = r.max_hz; }), false},
      {"upper Q equal to Q", with([](Rules& r) { r.q_max_above = r.q_max; }), true},
      {"bass end at the bass", with([](Rules& r) { r.bass_hz = r.bass_end_hz; }), false},
      {"infinite partners", with([](Rules& r) {
         r.relief_hi_hz = inf;
         r.bass_end_hz = inf;
         r.anchor_hi_hz = inf;
         r.peak_leave_big_db = inf;
       }),
       true},
      {"infinite limit", with([](Rules& r) { r.max_hz = inf; }), false},
      {"alone band reversed", with([](Rules& r) { r.alone_anchor_lo_hz = 90; }), false},
      {"anchor at 0", with([](Rules& r) { r.anchor_lo_hz = 0; }), false},
      {"negative bass", with([](Rules& r) { r.bass_db = -1; }), false},
  };
  for (const auto& c : cases) {
    auto got = c.rules.check();
    EXPECT_EQ(got.has_value(), c.passes) << c.what;
    if (!got) {
      EXPECT_EQ(got.error(), autoeq::CHECK_FAILURE);
    }
  }
  for (std::size_t i = 0; i < autoeq::RULE_KEY_COUNT; ++i) {
    if (i == autoeq::LOW_BANDS_KEY) continue;
    Rules r;
    *autoeq::number_field(r, i) = nan;
    EXPECT_FALSE(r.check()) << "NaN in " << autoeq::RULE_KEYS[i];
  }
}

TEST(AutoeqRules, AHighestQBelowTheLowestBandQIsToldApart) {
  // Below 0.5 the bands' Q ranges would be reversed; the user is told why in their language.
  const auto saved = i18n::CURRENT.load();
  for (auto [q_max, q_max_above] : {std::pair(8.0, 0.4), std::pair(0.4, 0.3)}) {
    Rules r;
    r.q_max = q_max;
    r.q_max_above = q_max_above;
    i18n::set_current(i18n::Lang::En);
    auto got = r.check();
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), autoeq::q_range_failure().en);
    EXPECT_NE(got.error().find("at least 0.5"), std::string::npos);
    i18n::set_current(i18n::Lang::De);
    EXPECT_EQ(r.check().error(), autoeq::q_range_failure().de);
  }
  i18n::CURRENT.store(saved);
  Rules edge;
  edge.q_max_above = 0.5;
  EXPECT_TRUE(edge.check());
  const auto message = autoeq::q_range_failure();
  for (const std::string* text : {&message.fr, &message.en, &message.de, &message.nb})
    EXPECT_FALSE(text->empty());
}

autoeq::Rules read(std::string_view text) {
  auto doc = product::records::parse(text);
  EXPECT_TRUE(doc) << doc.error().message;
  auto rules = product::records::rules(*doc->get("autoeq"));
  EXPECT_TRUE(rules) << rules.error().message;
  return rules.value_or(Rules{});
}

TEST(AutoeqRules, ReadFromTomlWithDefaults) {
  EXPECT_EQ(read("[autoeq]\n"), Rules{});
  const Rules r = read("[autoeq]\nmax_hz = 300\nlow_bands = 7\nrelief_db = 2.5\n");
  EXPECT_EQ(r.max_hz, 300.0);
  EXPECT_EQ(r.low_bands, 7u);
  EXPECT_EQ(r.relief_db, 2.5);
  EXPECT_EQ(r.q_max, 8.0);
}

TEST(AutoeqRules, ReaderRefusals) {
  struct Case {
    std::string_view text;
    std::string message;
  };
  const Case cases[] = {
      {"autoeq = 5", "invalid type: integer `5`, expected struct Rules"},
      {"[autoeq]\nlow_bands = 5.0", "invalid type: floating point `5.0`, expected usize"},
      {"[autoeq]\nlow_bands = -1", "invalid value: integer `-1`, expected usize"},
      {"[autoeq]\nmax_hz = \"300\"", "invalid type: string \"300\", expected f64"},
      {"[autoeq]\nmax_hz = true", "invalid type: boolean `true`, expected f64"},
  };
  for (const auto& c : cases) {
    auto doc = product::records::parse(c.text);
    ASSERT_TRUE(doc) << c.text;
    auto rules = product::records::rules(*doc->get("autoeq"));
    ASSERT_FALSE(rules) << c.text;
    EXPECT_EQ(rules.error().message, c.message);
  }
  auto doc = product::records::parse("[autoeq]\nmax_hz = 300\npeak_dead = 1\n");
  auto rules = product::records::rules(*doc->get("autoeq"));
  ASSERT_FALSE(rules);
  EXPECT_TRUE(rules.error().message.starts_with(
      "unknown field `peak_dead`, expected one of `max_hz`, `q_max`, `q_max_above`, "))
      << rules.error().message;
  EXPECT_TRUE(rules.error().message.ends_with(", `alone_lowpass_db_per_octave`"));
  ASSERT_TRUE(rules.error().at);
  EXPECT_EQ(rules.error().at->line, 3u);
  EXPECT_EQ(rules.error().at->column, 1u);
}

TEST(AutoeqRules, DryRulesLayTheDryKeysOverTheOrdinaryOnes) {
  const std::string text =
      "[autoeq]\nmax_hz = 300\npeak_dead_db = 3\n[autoeq_dry]\npeak_dead_db = 1\npeak_leave_db = 0\n";
  auto doc = product::records::parse(text);
  ASSERT_TRUE(doc);
  auto dry = product::records::dry_rules(text, *doc->get_as<toml::table>("autoeq_dry"));
  ASSERT_TRUE(dry);
  EXPECT_EQ(dry->max_hz, 300.0);
  EXPECT_EQ(dry->peak_dead_db, 1.0);
  EXPECT_EQ(dry->peak_leave_db, 0.0);
  EXPECT_TRUE(dry->check());

  const std::string alone = "[autoeq_dry]\npeak_dead_db = 1\n";
  doc = product::records::parse(alone);
  dry = product::records::dry_rules(alone, *doc->get_as<toml::table>("autoeq_dry"));
  ASSERT_TRUE(dry);
  EXPECT_EQ(*dry, with([](Rules& r) { r.peak_dead_db = 1; }));
}

}  // namespace
