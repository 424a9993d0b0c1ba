/*
 * Checks what the nine equaliser bands are given before a search starts: their kinds, ranges and
 * starting values, and how rules, reserved bands and an output's frequency band change them. Role
 * sets come ready-made, from within() or from Rules::roles(), and an Allotment turns its rules
 * into roles, settings and limits. Numbers in the reserved lists count from 1, while roles and
 * kept_out count from 0. The last tests pin the default equaliser and the small numeric helpers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "autoeq/autoeq.hpp"
#include "products/eqlimits.hpp"

namespace {

using namespace autoeq;
using ampwire::eq::EqBandType;
using Range = std::pair<double, double>;

TEST(AutoeqRoles, FixedSetsDifferOnlyInTheirEndBands) {
  const Roles d = default_roles(), s = satellite_roles(), u = sub_roles();
  EXPECT_EQ(d[0].kinds, (std::vector{EqBandType::ShelfLo, EqBandType::BoostCut}));
  EXPECT_EQ(d[8].kinds, (std::vector{EqBandType::ShelfHi, EqBandType::BoostCut}));
  // Satellites give up the low shelf and subwoofers the high one. The default sets list the shelf
  // first and also start with it.
  EXPECT_EQ(s[0].kinds, (std::vector{EqBandType::BoostCut}));
  EXPECT_EQ(u[8].kinds, (std::vector{EqBandType::BoostCut}));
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
  for (auto [a, b] : {Range(30, 150), Range(150, 30)}) {
    const Roles roles = within(default_roles(), a, b);
    // Starting frequencies are clamped, not spread anew: 50 and 100 Hz lie inside 30 to 150 and
    // stay, the later ones are pulled down to 150.
    const double defaults[] = {50, 100, 150, 150, 150, 150, 150, 150, 150};
    for (std::size_t k = 0; k < BANDS; ++k) {
      EXPECT_EQ(roles[k].role, Role::Free);
      EXPECT_EQ(roles[k].hz_range, Range(30, 150));
      EXPECT_EQ(roles[k].default_band.freq_hz, defaults[k]) << k;
    }
  }
}

TEST(AutoeqRoles, RulesGiveLowAndUpperBandsAndKeepReservedOnesIdle) {
  // Numbers 8 and 9 are roles[7] and roles[8] below.
  const std::vector<std::uint8_t> reserved = {8, 9};
  const Roles roles = Rules{}.roles(reserved);
  for (std::size_t k = 0; k < 5; ++k) {
    EXPECT_EQ(roles[k].hz_range, Range(10, 125));
    EXPECT_EQ(roles[k].q_range, Range(0.5, 8));
    EXPECT_EQ(roles[k].gain_range, Range(-12, 3));
  }
  for (std::size_t k : {5, 6}) {
    EXPECT_EQ(roles[k].hz_range, Range(125, 500));
    EXPECT_EQ(roles[k].q_range, Range(0.5, 1));
  }
  // A reserved band is disabled as well as idle, and its gain range collapses to 0, which leaves a
  // fit nothing to move.
  for (std::size_t k : {7, 8}) {
    EXPECT_EQ(roles[k].role, Role::Idle);
    EXPECT_FALSE(roles[k].default_band.enabled);
    EXPECT_EQ(roles[k].gain_range, Range(0, 0));
  }
  Rules deep;
  deep.max_cut_above_db = 20;
  // This limit can tighten the range but not widen it: 20 dB leaves the lower end at -12, 6 dB
  // raises it to -6, while band 0, a low band, keeps -12.
  EXPECT_EQ(deep.roles({})[8].gain_range, Range(-12, 3));
  deep.max_cut_above_db = 6;
  EXPECT_EQ(deep.roles({})[8].gain_range, Range(-6, 3));
  EXPECT_EQ(deep.roles({})[0].gain_range, Range(-12, 3));
}

TEST(AutoeqRoles, RolesInBandNarrowAndIdleWhatMissesTheBand) {
  Allotment a;
  a.reserved_bands = {{8, 9}};
  a.band = Range(200, 2000);
  const Roles roles = a.roles_in_band(0);
  // Bands whose range misses 200 to 2000 Hz are spread evenly on a logarithmic scale, at (k + 0.5)
  // / 9 of the way: band 0 lands at 200 * 10^(0.5/9) = 227.3 Hz.
  const double idle[] = {227.3, 293.6, 379.1, 489.7, 632.5};
  for (std::size_t k = 0; k < 5; ++k) {
    EXPECT_EQ(roles[k].role, Role::Idle);
    EXPECT_EQ(roles[k].gain_range, Range(0, 0));
    EXPECT_NEAR(roles[k].default_band.freq_hz, idle[k], 0.05);
  }
  // The range 125 to 500 Hz overlaps the band from 200 to 500, so these two stay free within the
  // overlap.
  for (std::size_t k : {5, 6}) {
    EXPECT_EQ(roles[k].role, Role::Free);
    EXPECT_EQ(roles[k].hz_range, Range(200, 500));
    EXPECT_EQ(roles[k].default_band.freq_hz, 500);
  }
  // Reserved bands follow the same spread, 200 * 10^(7.5/9) = 1363 Hz for roles[7].
  EXPECT_NEAR(roles[7].default_band.freq_hz, 1363, 0.5);
  EXPECT_NEAR(roles[8].default_band.freq_hz, 1760, 0.5);
  EXPECT_FALSE(roles[8].default_band.enabled);
  // An output past the lists takes the first list.
  EXPECT_EQ(a.roles_in_band(5), roles);

  // A range narrowed to one frequency leaves nothing to fit.
  a.reserved_bands = {{9}};
  // The upper bands' 125 to 500 Hz meets 30 to 125 in the single point 125. These bands turn idle
  // but stay enabled, unlike reserved ones, so the two states must not be confused.
  a.band = Range(30, 125);
  const Roles low = a.roles_in_band(0);
  for (std::size_t k : {5, 6, 7}) {
    EXPECT_EQ(low[k].role, Role::Idle) << k;
    EXPECT_EQ(low[k].hz_range, Range(125, 125));
    EXPECT_TRUE(low[k].default_band.enabled);
    EXPECT_EQ(low[k].default_band.freq_hz, 125);
  }
  EXPECT_EQ(low[0].role, Role::Free);

  a.reserved_bands.clear();
  a.band.reset();
  EXPECT_EQ(a.roles_in_band(0), Rules{}.roles({}));
}

TEST(AutoeqRoles, SettingsFromRulesAndFromAnAllotment) {
  Rules rules;
  rules.q_max_above = 0.8;
  rules.max_boost_db = 4;
  // The Q allowed for boosts comes out as 1.0 although q_max_above is 0.8, and the absent no-boost
  // frequency becomes 0, which excludes nothing.
  const Settings s = Settings::with_rules(Flat{}, rules, std::vector<std::uint8_t>{9}, std::nullopt);
  EXPECT_EQ(s.rules, rules);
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
  // The first output has its own frequency; the second takes the argument of settings(), 25 below,
  // or 0 when that is empty too.
  a.no_boost_below_hz = {35.0, std::nullopt};
  a.boost_max_hz = 400;
  const Settings run = a.settings(25.0);
  EXPECT_EQ(run.target, Target(Relief{1.5, 100, 500, 2, 100, 200, {100, 2000}, 90, 24}));
  EXPECT_EQ(run.output_no_boost_below_hz, (std::vector<double>{35, 25}));
  EXPECT_EQ(run.no_boost_below_hz, 25);
  EXPECT_EQ(run.boost_max_hz, 400);
  EXPECT_EQ(a.settings(std::nullopt).output_no_boost_below_hz, (std::vector<double>{35, 0}));
}

TEST(AutoeqRoles, EqLimitsOfAnAllotment) {
  autoeq::Allotment a;
  a.rules.max_boost_db = 4;
  // 0 and 12 name no band and are dropped; 8 and 9 become indices 7 and 8.
  a.reserved_bands = {{8, 9, 0, 12}, {}};
  a.no_boost_below_hz = {std::nullopt, 40.0};
  const auto limits = eqlimits::Limits::of_allotment(a, 30.0);
  ASSERT_EQ(limits.size(), 2u);
  EXPECT_EQ(limits[0].kept_out, (std::vector<std::size_t>{7, 8}));
  EXPECT_EQ(limits[0].no_boost_hz, 30);
  EXPECT_EQ(limits[1].no_boost_hz, 40);
  EXPECT_EQ(limits[1].boost_db, 4);
  // Without any lists there is still one entry, so limits[0] exists.
  const auto none = eqlimits::Limits::of_allotment(autoeq::Allotment{}, std::nullopt);
  ASSERT_EQ(none.size(), 1u);
  EXPECT_TRUE(none[0].kept_out.empty());
  EXPECT_EQ(none[0].no_boost_hz, 0);
}

TEST(AutoeqRoles, DefaultEqSpreadsNineFlatBands) {
  const auto sat = default_eq(satellite_roles(), 20, 20000);
  // Centres sit at (k + 0.5) / 9 of the three decades: the middle band is at 20 * 10^1.5 = 632.46
  // Hz.
  const double hz[] = {29.36, 63.25, 136.26, 293.56, 632.46, 1362.58, 2935.60, 6324.56, 13625.84};
  for (std::size_t k = 0; k < BANDS; ++k) {
    EXPECT_NEAR(sat.bands[k].freq_hz, hz[k], 0.006) << k;
    EXPECT_EQ(sat.bands[k].kind, k == 8 ? EqBandType::ShelfHi : EqBandType::BoostCut);
    EXPECT_EQ(sat.bands[k].q, 0.7);
    EXPECT_EQ(sat.bands[k].gain_db, 0);
    EXPECT_TRUE(sat.bands[k].enabled);
  }
  // The limits may come in either order: the first band is at 20 * 5^(0.5/9) = 21.87 Hz.
  const auto sub = default_eq(sub_roles(), 100, 20);
  EXPECT_EQ(sub.bands[0].kind, EqBandType::ShelfLo);
  EXPECT_NEAR(sub.bands[0].freq_hz, 21.87, 0.006);
  EXPECT_EQ(sub.bands[8].kind, EqBandType::BoostCut);
  EXPECT_NEAR(sub.bands[8].freq_hz, 91.45, 0.006);
  for (const auto& band : default_eq(default_roles(), 30, 30).bands) EXPECT_EQ(band.freq_hz, 30);
}

TEST(AutoeqRoles, NumericHelpers) {
  EXPECT_EQ(median({3, 1, 2}), 2);
  EXPECT_EQ(median({4, 1, 3, 2}), 2.5);
  EXPECT_EQ(median({}), 0);
  const std::vector<double> v = {1, 2, 6, 3};
  EXPECT_EQ(moving_average(v, 0), v);
  // The second argument is the reach to each side, and the window is cut off at the ends: reach 10
  // averages all four values, reach 1 gives (1 + 2) / 2 = 1.5 first and (2 + 6 + 3) / 3 third.
  EXPECT_EQ(moving_average(v, 10), (std::vector<double>(4, 3.0)));
  EXPECT_EQ(moving_average(v, 1), (std::vector<double>{1.5, 3, 11.0 / 3, 4.5}));
  // The expected values are those of 4 * sin^2(pi * f / 93750): half that rate gives 4, a sixth of
  // it gives 4 * 0.25 = 1.
  const auto p = phi(std::vector<double>{0, 46875, 93750 / 6.0});
  EXPECT_EQ(p[0], 0);
  EXPECT_NEAR(p[1], 4, 1e-15);
  EXPECT_NEAR(p[2], 1, 1e-15);
}

}  // namespace
