#include "autoeq/design.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace autoeq;
using response::C64;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

const std::vector<double>& grid() {
  static const std::vector<double> g = design_grid();
  return g;
}

std::vector<double> curve(const std::function<double(double)>& db_at) {
  std::vector<double> out;
  for (double f : grid()) out.push_back(db_at(f));
  return out;
}

std::vector<C64> constant(C64 v) { return std::vector<C64>(GRID_POINTS, v); }

Group group(std::vector<C64> response, std::optional<std::pair<double, double>> sub_band = std::nullopt) {
  return Group{sub_band, default_roles(), std::move(response), {}};
}

// A sub playing alone below 150 Hz and the heads alone above: their sum is the measured level.
std::vector<Group> sub_and_heads(std::pair<double, double> sub_band = {30.0, 60.0}) {
  std::vector<C64> sub, heads;
  for (double f : grid()) {
    sub.push_back(f < 150.0 ? C64{1, 0} : C64{});
    heads.push_back(f < 150.0 ? C64{} : C64{1, 0});
  }
  return {group(sub, sub_band), group(heads)};
}

// Rules whose every field a test relies on is set here.
Rules rules() {
  Rules r;
  r.max_hz = 500;
  r.q_split_hz = 125;
  r.max_boost_db = 6;
  r.max_cut_above_db = 12;
  r.peak_dead_db = 2;
  r.peak_ramp_db = 0.5;
  r.peak_leave_db = 1;
  r.peak_leave_big_db = 2;
  r.peak_knee_db = 6;
  r.peak_knee_width_db = 2;
  r.sub_level_max_db = 6;
  r.sub_level_step_db = 1;
  r.sub_level_floor_hz = 0;
  r.anchor_lo_hz = 100;
  r.anchor_hi_hz = 2000;
  return r;
}

Settings with_rules(const Rules& r) {
  Settings s = Settings::with_rules(Flat{}, r, {}, std::nullopt);
  s.max_boost_db = r.max_boost_db;
  return s;
}

TEST(AutoeqDesign, GridRunsFromTenHzToExactlyTwentyKhz) {
  const auto& g = grid();
  ASSERT_EQ(g.size(), 527u);
  EXPECT_EQ(g.front(), 10.0);
  EXPECT_EQ(g.back(), 20000.0);
  EXPECT_NEAR(g[263], 10.0 * std::sqrt(2000.0), 1e-9);
  EXPECT_EQ(every_other(g.size()).size(), 264u);
}

TEST(AutoeqDesign, InputsThatCannotBeUsedGiveTheUnusableMessage) {
  const std::vector<WeightedCurve> good = {{1.0, curve([](double) { return 0.0; })}};
  const std::vector<Group> one = {group(constant({1, 0}))};
  const auto crossed = [](std::size_t groups, std::size_t rows_of_first) {
    std::vector<Group> out;
    for (std::size_t g = 0; g < groups; ++g) {
      Group x = group(constant({1.0 / static_cast<double>(groups), 0}));
      const std::size_t rows = g == 0 ? rows_of_first : GRID_POINTS;
      x.cross_terms.assign(rows, std::vector<C64>(groups, C64{0.01, 0}));
      out.push_back(std::move(x));
    }
    return out;
  };
  auto short_curve = good;
  short_curve[0].levels_db.pop_back();
  auto long_curve = good;
  long_curve[0].levels_db.push_back(0.0);
  auto nan_level = good;
  nan_level[0].levels_db[300] = NaN;
  auto nan_response = one;
  nan_response[0].relative_response[7] = C64{NaN, 0};
  auto short_response = one;
  short_response[0].relative_response.pop_back();
  std::vector<Group> cross_on_one = crossed(2, GRID_POINTS);
  cross_on_one[1].cross_terms.clear();

  struct Case {
    const char* what;
    std::vector<WeightedCurve> curves;
    std::vector<Group> groups;
    bool usable;
  };
  const Case cases[] = {
      {"fine", good, one, true},
      {"no curves", {}, one, false},
      {"all weights 0", {{0.0, good[0].levels_db}, {0.0, good[0].levels_db}}, one, false},
      {"a weight of -0 beside a weight", {{-0.0, good[0].levels_db}, {1.0, good[0].levels_db}}, one, true},
      {"a negative weight", {{-1.0, good[0].levels_db}, {2.0, good[0].levels_db}}, one, false},
      {"an infinite weight", {{INF, good[0].levels_db}}, one, false},
      {"a weight that is not a number", {{NaN, good[0].levels_db}}, one, false},
      {"526 levels", short_curve, one, false},
      {"528 levels", long_curve, one, false},
      {"a level that is not a number", nan_level, one, false},
      {"no groups", good, {}, false},
      {"a response of 526 values", good, short_response, false},
      {"a response that is not a number", good, nan_response, false},
      {"cross terms on one group only", good, cross_on_one, false},
      {"a group short of cross rows", good, crossed(2, GRID_POINTS - 1), false},
      {"cross terms of 8 groups", good, crossed(8, GRID_POINTS), true},
      {"cross terms of 9 groups", good, crossed(9, GRID_POINTS), false},
  };
  for (const Case& c : cases) {
    const auto basis = shared_basis(Settings{}, c.groups, c.curves);
    EXPECT_EQ(basis.has_value(), c.usable) << c.what;
    if (!basis) {
      EXPECT_EQ(basis.error(), unusable_measurement()) << c.what;
    }
  }
  const auto m = unusable_measurement();
  EXPECT_EQ(m.fr, "Mesure inutilisable pour l'égalisation automatique.");
  EXPECT_EQ(m.en, "Measurement unusable for the automatic equaliser.");
  EXPECT_EQ(m.de, "Messung für die automatische Entzerrung unbrauchbar.");
  EXPECT_EQ(m.nb, "Målingen kan ikke brukes til automatisk EQ.");
}

TEST(AutoeqDesign, MeasuredLevelIsTheWeightedPowerMeanAndTheTargetIsAnchoredToIt) {
  // 0 dB with weight 3 and 10 dB with weight 1: (3 + 10) / 4 in power.
  const std::vector<WeightedCurve> curves = {{3.0, curve([](double) { return 0.0; })},
                                             {1.0, curve([](double) { return 10.0; })}};
  const std::vector<Group> one = {group(constant({1, 0}))};
  const auto basis = shared_basis(Settings{}, one, curves);
  ASSERT_TRUE(basis);
  const double mean = 10.0 * std::log10(13.0 / 4.0);
  for (std::size_t i = 0; i < GRID_POINTS; i += 50) EXPECT_NEAR(basis->measured[i], mean, 1e-12) << i;
  EXPECT_NEAR(basis->target[100], mean, 1e-12);  // a flat target at the median level
  EXPECT_NEAR(basis->predicted[100], mean, 1e-12);
  EXPECT_EQ(basis->sub_level_change_db, 0.0);  // no rules

  // A relief target anchored over its own band (1 to 2 kHz), where the system plays 4 dB up.
  Settings relief;
  relief.target = Relief{0, 0, 0, 0, 0, 0, {1000.0, 2000.0}, 0, 0};
  const std::vector<WeightedCurve> tilted = {{1.0, curve([](double f) { return f >= 900.0 ? 4.0 : 0.0; })}};
  const auto anchored = shared_basis(relief, one, tilted);
  ASSERT_TRUE(anchored);
  EXPECT_NEAR(anchored->target[0], 4.0, 1e-12);
  // Without an anchor band of its own the median runs over 100 Hz to 2 kHz, mostly at 0 dB.
  relief.target = Relief{};
  EXPECT_NEAR(shared_basis(relief, one, tilted)->target[0], 0.0, 1e-12);
}

TEST(AutoeqDesign, SubwoofersAloneLowerTheTargetToTheirFloorLevel) {
  // Subwoofers alone (anchor band inside the corrected range): around the 50 Hz floor they play
  // 3 dB under the anchor band's level, and the target follows them down, by at most the rules'
  // largest subwoofer change.
  Rules r = rules();
  r.max_hz = 200;
  r.anchor_lo_hz = 60;
  r.anchor_hi_hz = 150;
  r.sub_level_floor_hz = 50;
  Settings s = with_rules(r);
  s.target = Relief{0, 0, 0, 0, 0, 0, {60.0, 150.0}, 0, 0};
  const std::vector<Group> subs = {group(constant({1, 0}), std::pair{30.0, 150.0})};
  for (const auto& [dip, lowered] : {std::pair{-3.0, -3.0}, std::pair{-9.0, -6.0}, std::pair{2.0, 0.0}}) {
    const std::vector<WeightedCurve> curves = {{1.0, curve([dip](double f) { return f < 57.0 ? dip : 0.0; })}};
    const auto basis = shared_basis(s, subs, curves);
    ASSERT_TRUE(basis);
    EXPECT_NEAR(basis->target[0], lowered, 1e-12) << dip;
  }
}

TEST(AutoeqDesign, SubwooferLevelIsTheStepNearestTheTargetWithinItsLimits) {
  // Flat target at 0 dB (the heads' level); the sub band plays `sub_db`.
  struct Case {
    double max_db, step_db, sub_db, expected;
  };
  const Case cases[] = {
      {6, 1, -5, 5},   // 13 candidates −6 … +6
      {6, 1, -9, 6},   // capped at the largest change
      {6, 1, 4, -4},
      {6, 4, -5, 4},   // 3 candidates −4, 0, +4
      {6, 4, -1, 0},
      {0, 1, -5, 0},   // no change allowed
  };
  for (const Case& c : cases) {
    Rules r = rules();
    r.sub_level_max_db = c.max_db;
    r.sub_level_step_db = c.step_db;
    const std::vector<WeightedCurve> curves = {{1.0, curve([&](double f) { return f < 150.0 ? c.sub_db : 0.0; })}};
    const auto basis = shared_basis(with_rules(r), sub_and_heads(), curves);
    ASSERT_TRUE(basis);
    EXPECT_EQ(basis->sub_level_change_db, c.expected) << c.max_db << " " << c.step_db << " " << c.sub_db;
    // The rescaled sub plays at its new level.
    EXPECT_NEAR(basis->predicted[100], c.sub_db + c.expected, 1e-9) << c.sub_db;
    EXPECT_NEAR(basis->predicted[400], 0.0, 1e-9);
  }

  // No rules, a zero step, or a sub band between two grid points: no search.
  const std::vector<WeightedCurve> quiet = {{1.0, curve([](double f) { return f < 150.0 ? -5.0 : 0.0; })}};
  EXPECT_EQ(shared_basis(Settings{}, sub_and_heads(), quiet)->sub_level_change_db, 0.0);
  Rules no_step = rules();
  no_step.sub_level_step_db = 0;
  EXPECT_EQ(shared_basis(with_rules(no_step), sub_and_heads(), quiet)->sub_level_change_db, 0.0);
  const std::pair<double, double> between{grid()[200] + 0.001, grid()[201] - 0.001};
  EXPECT_EQ(shared_basis(with_rules(rules()), sub_and_heads(between), quiet)->sub_level_change_db, 0.0);
  // A band where the sub does not play: every candidate scores the same, and 0 dB is nearest.
  EXPECT_EQ(shared_basis(with_rules(rules()), sub_and_heads({300.0, 600.0}), quiet)->sub_level_change_db, 0.0);
}

TEST(AutoeqDesign, LoweringTheSubMayNotLeaveTheFloorUnderTheTarget) {
  // The sub band (30–60 Hz) plays 5 dB too loud, but around 100 Hz the sub is at the target.
  const std::vector<WeightedCurve> curves = {{1.0, curve([](double f) { return f < 70.0 ? 5.0 : 0.0; })}};
  Rules r = rules();
  EXPECT_EQ(shared_basis(with_rules(r), sub_and_heads(), curves)->sub_level_change_db, -5.0);
  r.sub_level_floor_hz = 100;
  EXPECT_EQ(shared_basis(with_rules(r), sub_and_heads(), curves)->sub_level_change_db, 0.0);
}

TEST(AutoeqDesign, GiveBackIsWhatTheSubLevelTookOff) {
  // The sub is already 2 dB up; the change is chosen relative to that.
  for (const auto& [sub_db, change, give_back] : {std::tuple{5.0, -5.0, 3.0}, std::tuple{1.0, -1.0, 0.0}}) {
    Settings s = with_rules(rules());
    s.sub_level_db = 2;
    const std::vector<WeightedCurve> curves = {{1.0, curve([&](double f) { return f < 150.0 ? sub_db : 0.0; })}};
    const auto basis = shared_basis(s, sub_and_heads(), curves);
    ASSERT_TRUE(basis);
    EXPECT_EQ(basis->sub_level_change_db, change);
    EXPECT_EQ(basis->give_back_db, give_back);
  }
}

TEST(AutoeqDesign, LowLimitIsWhereTheSystemComesWithinSixDbOfTheTarget) {
  // 24 dB down below 40 Hz, at the target above: the level smoothed over ±8 points comes within
  // 6 dB a few points above 40 Hz.
  const std::vector<WeightedCurve> curves = {{1.0, curve([](double f) { return f < 40.0 ? -24.0 : 0.0; })}};
  const std::vector<Group> one = {group(constant({1, 0}))};
  const auto basis = shared_basis(Settings{}, one, curves);
  ASSERT_TRUE(basis);
  const double low = grid()[basis->low_index];
  EXPECT_GT(low, 40.0);
  EXPECT_LT(low, 45.0);
  // Nothing is wanted a quarter octave and more below it.
  for (std::size_t i = 0; grid()[i] < low / std::pow(2.0, 0.25); ++i) EXPECT_EQ(basis->wanted_db[i], 0.0) << i;

  // A relief target's bass shelf is left out: 6 dB of shelf over a system 4 dB down is no gap.
  Settings shelf;
  shelf.target = Relief{0, 0, 0, 6, 100, 200, {300.0, 2000.0}, 0, 0};
  const std::vector<WeightedCurve> down = {{1.0, curve([](double f) { return f < 100.0 ? -4.0 : 0.0; })}};
  EXPECT_EQ(shared_basis(shelf, one, down)->low_index, 0u);
}

TEST(AutoeqDesign, WantedBoostsKneeIntoTheLimit) {
  // Without rules: boosts above 250 Hz meet only the knee from 0.8·B to B (B = 6 dB).
  Settings s;
  const auto at_1k = static_cast<std::size_t>(std::lower_bound(grid().begin(), grid().end(), 1000.0) - grid().begin());
  for (const auto& [dip, boost] : {std::pair{4.8, 4.8}, std::pair{5.1, 4.9875}, std::pair{6.0, 6.0},
                                   std::pair{9.0, 6.0}, std::pair{-20.0, -12.0}}) {
    std::vector<double> predicted(GRID_POINTS, 0.0);
    predicted[at_1k] = -dip;
    const auto w = wanted(s, grid(), predicted, std::vector<double>(GRID_POINTS, 0.0), 0, 0.0);
    EXPECT_NEAR(w[at_1k], boost, 1e-12) << dip;
  }
  s.max_boost_db = 0;
  std::vector<double> dip(GRID_POINTS, -3.0);
  EXPECT_EQ(wanted(s, grid(), dip, std::vector<double>(GRID_POINTS, 0.0), 0, 0.0)[300], 0.0);
}

TEST(AutoeqDesign, PeaksAreCutDownToWhatTheRulesLeave) {
  const Settings s = with_rules(rules());
  const auto index_of = [](double hz) {
    return static_cast<std::size_t>(std::lower_bound(grid().begin(), grid().end(), hz) - grid().begin());
  };
  struct Case {
    double hz, height, wanted;
  };
  const Case cases[] = {
      {100, 1.5, 0.0},   // within the dead band
      {100, 2.0, 0.0},   // at its edge
      {100, 10.0, -8.0}, // a big peak keeps 2 dB
      {100, 2.4, -0.8 * 1.4},  // ramping in over 0.5 dB, a small peak keeps 1 dB
      {300, 20.0, -10.0},      // floored at −12, less the 2 dB left
      {700, 8.0, 0.0},         // above the rules' top frequency nothing is wanted
  };
  for (const Case& c : cases) {
    std::vector<double> predicted(GRID_POINTS, 0.0);
    predicted[index_of(c.hz)] = c.height;
    const auto w = wanted(s, grid(), predicted, std::vector<double>(GRID_POINTS, 0.0), 0, 0.0);
    EXPECT_NEAR(w[index_of(c.hz)], c.wanted, 1e-9) << c.hz << " " << c.height;
  }
  // Above the split frequency a cut is at most `max_cut_above_db`.
  Rules shallow = rules();
  shallow.max_cut_above_db = 3;
  std::vector<double> predicted(GRID_POINTS, 0.0);
  predicted[index_of(300)] = 10.0;
  EXPECT_NEAR(wanted(with_rules(shallow), grid(), predicted, std::vector<double>(GRID_POINTS, 0.0), 0, 0.0)[index_of(300)],
              -3.0, 1e-12);
}

TEST(AutoeqDesign, WideDipsAreRaisedOnlyAsFarAsTheTypicalDip) {
  // Over 30 to 250 Hz the system mostly meets the target (the wide-boost limit is 0): a dip of
  // 3 dB over an octave is left alone but for its edges, a one-point dip is filled.
  std::vector<double> predicted(GRID_POINTS, 0.0);
  const auto index_of = [](double hz) {
    return static_cast<std::size_t>(std::lower_bound(grid().begin(), grid().end(), hz) - grid().begin());
  };
  for (std::size_t i = index_of(60); i < index_of(120); ++i) predicted[i] = -3.0;
  predicted[index_of(200)] = -3.0;
  const auto w = wanted(Settings{}, grid(), predicted, std::vector<double>(GRID_POINTS, 0.0), index_of(30), 0.0);
  EXPECT_LT(w[index_of(85)], 0.25);
  EXPECT_NEAR(w[index_of(200)], 3.0 - 3.0 / 49.0, 1e-9);
  for (double v : w) EXPECT_LE(v, 3.0 + 1e-12);
}

TEST(AutoeqDesign, WantedGainsHonourTheBoostBordersAndShareOneValueFromTenKhz) {
  Settings s;
  s.no_boost_below_hz = 80;
  s.boost_max_hz = 5000;
  std::vector<double> predicted = curve([](double f) { return f < 10000.0 ? -2.0 : -1.0 - std::log2(f / 10000.0); });
  const auto w = wanted(s, grid(), predicted, std::vector<double>(GRID_POINTS, 0.0), 0, 1.5);
  for (std::size_t i = 0; i < GRID_POINTS; ++i) {
    const double f = grid()[i];
    const double most = f < 20.0 ? 0.0 : f < 80.0 ? 1.5 : f > 5000.0 ? 0.0 : 2.0;  // 1.5: the give-back
    EXPECT_EQ(w[i], most) << f;
  }
  // No boost above 5 kHz: every value from 10 kHz is 0, their mean.
  EXPECT_EQ(w.back(), 0.0);
  s.boost_max_hz = INF;
  const auto free = wanted(s, grid(), predicted, std::vector<double>(GRID_POINTS, 0.0), 0, 1.5);
  const auto from_10k = std::lower_bound(grid().begin(), grid().end(), 10000.0) - grid().begin();
  for (auto i = static_cast<std::size_t>(from_10k); i < GRID_POINTS; ++i) EXPECT_EQ(free[i], free.back());
  EXPECT_GT(free.back(), 1.0);
  EXPECT_LT(free.back(), 2.0);
}

TEST(AutoeqDesign, CrossTermsSumToThePowerOfTheGroups) {
  // Two groups in phase quadrature: the plain sum and the cross terms of their one position
  // agree, and a silent sum is held at −300 dB.
  std::vector<Group> groups = {group(constant({0.6, 0})), group(constant({0, 0.8}))};
  const std::vector<std::vector<C64>> unit(2, constant({1, 0}));
  const auto plain = sum_db(groups, unit);
  for (std::size_t a = 0; a < 2; ++a) {
    groups[a].cross_terms.assign(GRID_POINTS, std::vector<C64>(2));
    for (std::size_t b = 0; b < 2; ++b)
      for (auto& row : groups[a].cross_terms)
        row[b] = groups[a].relative_response[0] * groups[b].relative_response[0].conj();
  }
  const auto crossed = sum_db(groups, unit);
  EXPECT_NEAR(plain[10], 0.0, 1e-12);
  EXPECT_NEAR(crossed[10], 0.0, 1e-12);
  const std::vector<std::vector<C64>> mute(2, constant({0, 0}));
  EXPECT_NEAR(sum_db(groups, mute)[10], -300.0, 1e-9);
  groups[0].cross_terms.clear();
  groups[1].cross_terms.clear();
  EXPECT_NEAR(sum_db(groups, mute)[10], -300.0, 1e-9);
}

}  // namespace
