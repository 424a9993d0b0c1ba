/*
 * Tests the path from automatic equaliser rules to the settings and limits used in a run. Rules
 * are read from TOML and checked, then turned into one role per band, with its ranges and default
 * band. An Allotment adds reserved bands, a working band and the limits of each output before it
 * becomes Settings or eqlimits::Limits. Band numbers in reserved lists count from 1 while the role
 * arrays count from 0, so 8 and 9 mean indexes 7 and 8. The check's error text depends on the
 * global current language, which the test concerned saves and restores.
 */
#include "products/autoeq_rules.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "products/eqlimits.hpp"
#include "products/product_toml.hpp"

namespace {

using namespace autoeq;
using ampwire::eq::EqBandType;
using Range = std::pair<double, double>;

// The three sets share ranges, free roles and default frequencies. Only the first and last bands
// differ, in whether a shelf is among the allowed kinds.
TEST(AutoeqRoles, FixedSetsDifferOnlyInTheirEndBands) {
  const Roles d = default_roles(), s = satellite_roles(), u = sub_roles();
  EXPECT_EQ(d[0].kinds, (std::vector{EqBandType::ShelfLo, EqBandType::BoostCut}));
  EXPECT_EQ(d[8].kinds, (std::vector{EqBandType::ShelfHi, EqBandType::BoostCut}));
  EXPECT_EQ(s[0].kinds, (std::vector{EqBandType::BoostCut}));
  EXPECT_EQ(u[8].kinds, (std::vector{EqBandType::BoostCut}));
  // The kind listed first is also the kind of the default band: a low shelf at the start, a high
  // shelf at the end.
  EXPECT_EQ(d[0].default_band, (eqmodel::Band{EqBandType::ShelfLo, 50, 0.7, 0, true}));
  EXPECT_EQ(d[8].default_band.kind, EqBandType::ShelfHi);
  for (const Roles* set : {&d, &s, &u})
    for (std::size_t k = 0; k < BANDS; ++k) {
      const BandRole& r = (*set)[k];
      EXPECT_EQ(r.hz_range, Range(10, 20000));
      EXPECT_EQ(r.q_range, Range(0.5, 10));
      EXPECT_EQ(r.gain_range, Range(-12, 6));
      EXPECT_EQ(r.role, Role::Free);
      EXPECT_EQ(r.default_band.freq_hz, eqmodel::DEFAULT_HZ[k]);
    }
}

TEST(AutoeqRoles, WithinNarrowsFreeBandsInEitherOrder) {
  // Both orders of the two frequencies must give the same result, so the lower one always becomes
  // the start of the range.
  for (auto [a, b] : {Range(30, 150), Range(150, 30)}) {
    const Roles roles = within(default_roles(), a, b);
    // Default frequencies are pulled into the range: 50 and 100 Hz already lie in 30 to 150 and
    // stay, and each later default, from 200 Hz up, becomes 150.
    const double defaults[] = {50, 100, 150, 150, 150, 150, 150, 150, 150};
    for (std::size_t k = 0; k < BANDS; ++k) {
      EXPECT_EQ(roles[k].role, Role::Free);
      EXPECT_EQ(roles[k].hz_range, Range(30, 150));
      EXPECT_EQ(roles[k].default_band.freq_hz, defaults[k]) << k;
    }
  }
}

TEST(AutoeqRoles, RulesGiveLowAndUpperBandsAndKeepReservedOnesIdle) {
  const std::vector<std::uint8_t> reserved = {8, 9};
  const Roles roles = Rules{}.roles(reserved);
  // With default rules the first five bands work up to 125 Hz with a Q of up to 8. The bands after
  // them work from 125 to 500 Hz with a Q of at most 1.
  for (std::size_t k = 0; k < 5; ++k) {
    EXPECT_EQ(roles[k].hz_range, Range(10, 125));
    EXPECT_EQ(roles[k].q_range, Range(0.5, 8));
    EXPECT_EQ(roles[k].gain_range, Range(-12, 3));
  }
  for (std::size_t k : {5, 6}) {
    EXPECT_EQ(roles[k].hz_range, Range(125, 500));
    EXPECT_EQ(roles[k].q_range, Range(0.5, 1));
  }
  for (std::size_t k : {7, 8}) {
    EXPECT_EQ(roles[k].role, Role::Idle);
    EXPECT_FALSE(roles[k].default_band.enabled);
    // An idle role has its gain range closed to 0, so a fit that keeps to the ranges cannot use
    // the band.
    EXPECT_EQ(roles[k].gain_range, Range(0, 0));
  }
  Rules deep;
  // The upper bands' cut is limited by the smaller of two values: 20 dB still gives -12, while 6
  // dB gives -6. The low bands keep -12 either way.
  deep.max_cut_above_db = 20;
  EXPECT_EQ(deep.roles({})[8].gain_range, Range(-12, 3));
  deep.max_cut_above_db = 6;
  EXPECT_EQ(deep.roles({})[8].gain_range, Range(-6, 3));
  EXPECT_EQ(deep.roles({})[0].gain_range, Range(-12, 3));
}

TEST(AutoeqRoles, RolesInBandNarrowAndIdleWhatMissesTheBand) {
  Allotment a;
  a.reserved_bands = {{8, 9}};
  // The low bands' 10 to 125 Hz does not meet 200 to 2000 Hz at all, so they go idle, while the
  // upper bands' 125 to 500 Hz is cut to 200 to 500.
  a.band = Range(200, 2000);
  const Roles roles = a.roles_in_band(0);
  // Idle bands are spread evenly on a logarithmic scale, at the middle of nine equal parts of the
  // band: low * (high / low)^((k + 0.5) / 9). For k = 0 that is 200 * 10^(0.5 / 9) = 227.3 Hz, and
  // for k = 4 it is 200 * 10^0.5 = 632.5 Hz.
  const double idle[] = {227.3, 293.6, 379.1, 489.7, 632.5};
  for (std::size_t k = 0; k < 5; ++k) {
    EXPECT_EQ(roles[k].role, Role::Idle);
    EXPECT_EQ(roles[k].gain_range, Range(0, 0));
    EXPECT_NEAR(roles[k].default_band.freq_hz, idle[k], 0.05);
  }
  for (std::size_t k : {5, 6}) {
    EXPECT_EQ(roles[k].role, Role::Free);
    EXPECT_EQ(roles[k].hz_range, Range(200, 500));
    EXPECT_EQ(roles[k].default_band.freq_hz, 500);
  }
  // The reserved bands follow the same spacing: k = 7 gives 200 * 10^(7.5 / 9), about 1363 Hz.
  // Unlike them, a band that merely misses the range need not be reserved to go idle.
  EXPECT_NEAR(roles[7].default_band.freq_hz, 1363, 0.5);
  EXPECT_NEAR(roles[8].default_band.freq_hz, 1760, 0.5);
  EXPECT_FALSE(roles[8].default_band.enabled);
  // An output past the lists takes the first list.
  EXPECT_EQ(a.roles_in_band(5), roles);

  // A range narrowed to one frequency leaves nothing to fit.
  a.reserved_bands = {{9}};
  a.band = Range(30, 125);
  const Roles low = a.roles_in_band(0);
  // The upper bands start at 125 Hz, exactly where this band ends, so the overlap is one point.
  // They are idle but stay enabled, which sets them apart from a reserved band.
  for (std::size_t k : {5, 6, 7}) {
    EXPECT_EQ(low[k].role, Role::Idle) << k;
    EXPECT_EQ(low[k].hz_range, Range(125, 125));
    EXPECT_TRUE(low[k].default_band.enabled);
    EXPECT_EQ(low[k].default_band.freq_hz, 125);
  }
  EXPECT_EQ(low[0].role, Role::Free);

  // With no reservation and no working band, the allotment must add nothing to what the rules
  // give.
  a.reserved_bands.clear();
  a.band.reset();
  EXPECT_EQ(a.roles_in_band(0), Rules{}.roles({}));
}

TEST(AutoeqRoles, SettingsFromRulesAndFromAnAllotment) {
  Rules rules;
  rules.q_max_above = 0.8;
  rules.max_boost_db = 4;
  const Settings s = Settings::with_rules(Flat{}, rules, std::vector<std::uint8_t>{9}, std::nullopt);
  EXPECT_EQ(s.rules, rules);
  // The cap on the Q of boosts stays at 1.0 although q_max_above was lowered to 0.8, whereas both
  // boost limits in decibels follow max_boost_db.
  EXPECT_EQ(s.boost_q_max, 1.0);
  EXPECT_EQ(s.max_boost_db, 4);
  EXPECT_EQ(s.boost_ceiling_db, 4);
  EXPECT_EQ(s.no_boost_below_hz, 0);
  EXPECT_EQ(s.roles[8].role, Role::Idle);
  EXPECT_TRUE(std::isinf(s.boost_max_hz));

  const Settings plain{};
  EXPECT_EQ(plain.max_boost_db, 6);
  EXPECT_EQ(plain.boost_q_max, 4);
  EXPECT_EQ(plain.roles, default_roles());

  Allotment a;
  a.rules.bass_db = 2;
  a.lowpass = Range(90, 24);
  // One entry for each output. The second has no frequency of its own and takes the one handed to
  // settings(), or 0 when none is handed over.
  a.no_boost_below_hz = {35.0, std::nullopt};
  a.boost_max_hz = 400;
  const Settings run = a.settings(25.0);
  // The changed bass_db and the low-pass pair must both arrive in the target, the pair as its last
  // two values.
  EXPECT_EQ(run.target, Target(Relief{1.5, 100, 500, 2, 100, 200, {100, 2000}, 90, 24}));
  EXPECT_EQ(run.output_no_boost_below_hz, (std::vector<double>{35, 25}));
  EXPECT_EQ(run.no_boost_below_hz, 25);
  EXPECT_EQ(run.boost_max_hz, 400);
  EXPECT_EQ(a.settings(std::nullopt).output_no_boost_below_hz, (std::vector<double>{35, 0}));
}

TEST(AutoeqRoles, EqLimitsOfAnAllotment) {
  autoeq::Allotment a;
  a.rules.max_boost_db = 4;
  // Numbers outside 1 to 9 are dropped, so 0 and 12 vanish without an index wrapping below zero or
  // running past the bands. The empty second list still gets its own Limits.
  a.reserved_bands = {{8, 9, 0, 12}, {}};
  a.no_boost_below_hz = {std::nullopt, 40.0};
  const auto limits = eqlimits::Limits::of_allotment(a, 30.0);
  ASSERT_EQ(limits.size(), 2u);
  EXPECT_EQ(limits[0].kept_out, (std::vector<std::size_t>{7, 8}));
  // The first output has no frequency, so the argument 30 fills in. The second keeps its own 40.
  EXPECT_EQ(limits[0].no_boost_hz, 30);
  EXPECT_EQ(limits[1].no_boost_hz, 40);
  EXPECT_EQ(limits[1].boost_db, 4);
  // An allotment without any lists still yields one set of limits, with nothing kept out and no
  // frequency below which boosts are barred.
  const auto none = eqlimits::Limits::of_allotment(autoeq::Allotment{}, std::nullopt);
  ASSERT_EQ(none.size(), 1u);
  EXPECT_TRUE(none[0].kept_out.empty());
  EXPECT_EQ(none[0].no_boost_hz, 0);
}

// Starts from the default rules, which pass the check, so a case fails or passes only through the
// fields it edits.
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
  // The cases sit on the edges of the check. The split must lie strictly below max_hz and the bass
  // strictly below its end, but the upper Q may equal q_max. Infinity is accepted for the upper
  // partners listed here and refused for max_hz.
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
  // A comparison with NaN is false, so a check written as a list of refusals would let it through;
  // hence each numeric field is tried in turn.
  for (std::size_t i = 0; i < autoeq::RULE_KEY_COUNT; ++i) {
    // low_bands is a whole number and cannot hold NaN.
    if (i == autoeq::LOW_BANDS_KEY) continue;
    Rules r;
    *autoeq::number_field(r, i) = nan;
    EXPECT_FALSE(r.check()) << "NaN in " << autoeq::RULE_KEYS[i];
  }
}

TEST(AutoeqRules, AHighestQBelowTheLowestBandQIsToldApart) {
  // Below 0.5 the bands' Q ranges would be reversed; the user is told why in their language.
  const auto saved = i18n::CURRENT.load();
  // First only the upper Q is below 0.5, then both are. In both pairs the upper Q is below q_max,
  // so the order rule is not what fails.
  for (auto [q_max, q_max_above] : {std::pair(8.0, 0.4), std::pair(0.4, 0.3)}) {
    Rules r;
    r.q_max = q_max;
    r.q_max_above = q_max_above;
    i18n::set_current(i18n::Lang::En);
    auto got = r.check();
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), autoeq::q_range_failure().en);
    EXPECT_NE(got.error().find("at least 0.5"), std::string::npos);
    // The same rules are checked again after the switch, which shows that the text is picked at
    // the time of the call.
    i18n::set_current(i18n::Lang::De);
    EXPECT_EQ(r.check().error(), autoeq::q_range_failure().de);
  }
  // The language is global to the process, so the value found at the start is put back for the
  // tests that follow.
  i18n::CURRENT.store(saved);
  Rules edge;
  // The bound is inclusive: at 0.5 the Q range shrinks to one value but is not reversed.
  edge.q_max_above = 0.5;
  EXPECT_TRUE(edge.check());
  const auto message = autoeq::q_range_failure();
  for (const std::string* text : {&message.fr, &message.en, &message.de, &message.nb})
    EXPECT_FALSE(text->empty());
}

// Needs an [autoeq] table in the text. Refused rules are recorded as a test failure and replaced
// by the defaults, so the caller can go on comparing.
autoeq::Rules read(std::string_view text) {
  auto doc = product::records::parse(text);
  EXPECT_TRUE(doc) << doc.error().message;
  auto rules = product::records::rules(*doc->get("autoeq"));
  EXPECT_TRUE(rules) << rules.error().message;
  return rules.value_or(Rules{});
}

TEST(AutoeqRules, ReadFromTomlWithDefaults) {
  EXPECT_EQ(read("[autoeq]\n"), Rules{});
  // Keys left out keep their defaults, and a whole number such as 300 is accepted for a
  // floating-point field.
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
  // The conversion works one way only: low_bands refuses 5.0 although it is whole. A negative
  // count has the right type, so it is reported as an invalid value instead.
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
  // The dry table is laid over the ordinary one: max_hz = 300 is inherited, peak_dead_db goes from
  // 3 to 1, and a stated 0 counts as a value, not as absent.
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

  // Without an [autoeq] table the dry keys are laid over the built-in defaults.
  const std::string alone = "[autoeq_dry]\npeak_dead_db = 1\n";
  doc = product::records::parse(alone);
  dry = product::records::dry_rules(alone, *doc->get_as<toml::table>("autoeq_dry"));
  ASSERT_TRUE(dry);
  EXPECT_EQ(*dry, with([](Rules& r) { r.peak_dead_db = 1; }));
}

}  // namespace
