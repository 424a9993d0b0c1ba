/*
 * Checks the groundwork the loss is built on: filter responses on the design grid, the members'
 * shares and cross powers, the index limits derived from frequencies, and the rules for which
 * bands can be used. Responses are compared with textbook formulas written out in place, and the
 * other results with small inputs whose answers can be worked out by hand. Most tests start from
 * flat_problem, where the wanted curve is 0 dB and the members are identical, so any deviation
 * comes from what the test adds.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "autoeq/problem.hpp"
#include "rooms.hpp"

namespace {

using namespace autoeq;
using ampwire::eq::EqBandType;
using response::C64;

// Indexed [member][grid point]. As the members' curves these are identical flat responses; as the
// fixed responses they stand for 0 dB.
std::vector<std::vector<C64>> ones(std::size_t members, std::size_t n) {
  return std::vector<std::vector<C64>>(members, std::vector<C64>(n, C64{1, 0}));
}

Problem flat_problem(std::size_t members, const Settings& settings = {}) {
  const auto grid = autoeq::design_grid();
  return Problem(grid, std::vector<double>(grid.size(), 0.0), ones(members, grid.size()),
                 ones(members, grid.size()), settings, std::make_shared<std::atomic<bool>>(false));
}

TEST(AutoeqProblem, RealFormOfTheMagnitudeMatchesTheComplexResponse) {
  const auto grid = autoeq::design_grid();
  const auto p = phi(grid);
  const auto delays = unit_delays(grid);
  for (const eqmodel::Band& band : {eqmodel::Band{EqBandType::BoostCut, 40, 6, 5, true},
                                    eqmodel::Band{EqBandType::ShelfLo, 120, 0.7, -4, true},
                                    eqmodel::Band{EqBandType::ShelfHi, 5000, 0.9, 3, true}}) {
    const auto biquad = *band.to_protocol().design();
    const auto db = autoeq::response(biquad, p);
    const auto c = biquad_c(biquad, delays);
    for (std::size_t i = 0; i < grid.size(); i += 13)
      EXPECT_NEAR(db[i], 20 * std::log10(std::hypot(c[i].re, c[i].im)), 1e-6) << grid[i];
    // Both against their formulas written out plainly.
    for (std::size_t i = 0; i < grid.size(); ++i) {
      // The feedback coefficients enter the denominator with a minus sign, 1 - a1·z⁻¹ - a2·z⁻², so
      // a1 and a2 are stored negated compared with the common textbook form.
      const double w = 2 * std::numbers::pi * grid[i] / response::SAMPLE_RATE_HZ;
      const C64 z1{std::cos(w), -std::sin(w)}, z2{std::cos(2 * w), -std::sin(2 * w)};
      const C64 h = (C64{biquad.b0, 0} + biquad.b1 * z1 + biquad.b2 * z2) /
                    (C64{1, 0} - biquad.a1 * z1 - biquad.a2 * z2);
      EXPECT_NEAR(c[i].re, h.re, 1e-12 * h.norm());
      EXPECT_NEAR(c[i].im, h.im, 1e-12 * h.norm());
      const auto& q = biquad;
      // The squared magnitude as a polynomial in p = 4·sin²(w/2), which follows from cos w = 1 -
      // p/2. At zero frequency p is 0 and only the squared sum of the coefficients remains.
      const double num = (q.b0 + q.b1 + q.b2) * (q.b0 + q.b1 + q.b2) +
                         p[i] * (p[i] * q.b0 * q.b2 - (q.b0 * q.b1 + 4 * q.b0 * q.b2 + q.b1 * q.b2));
      const double den = (1 - q.a1 - q.a2) * (1 - q.a1 - q.a2) + p[i] * (p[i] * -q.a2 - (-q.a1 - 4 * q.a2 + q.a1 * q.a2));
      EXPECT_NEAR(db[i], 10 * std::log10(num / den), 1e-12) << grid[i];
    }
  }
}

TEST(AutoeqProblem, FlatAndUndesignableBandsAreTheIdentity) {
  const Problem two = flat_problem(2);
  for (const eqmodel::Band& band : {eqmodel::Band{EqBandType::BoostCut, 100, 1, 0, true},
                                    eqmodel::Band{EqBandType::BoostCut, 100, 100, 6, true}}) {
    // A Q of 100 lies beyond the 65 that in_range allows. Such a band has to answer as no filter
    // at all, in level and in complex value, rather than fail.
    const Resp r = two.response(band);
    for (double v : r.db) EXPECT_NEAR(v, 0, 1e-9);
    for (const C64& v : r.values) EXPECT_NEAR(std::hypot(v.re, v.im), 1, 1e-12);
  }
  // With one member only the dB curve is filled in; code that reads the complex values must not do
  // so for such a problem.
  EXPECT_TRUE(flat_problem(1).response({}).values.empty());

  eqmodel::EqModel model = eqmodel::EqModel::hfd_default();
  const auto delays = unit_delays(two.freqs);
  // Compared for exact equality: flat bands must leave the product at precisely 1, and the single
  // active band set below must come through bit for bit.
  for (const C64& v : eq_response_c(delays, model)) EXPECT_EQ(v, (C64{1, 0}));
  model.bands[3].gain_db = 4;
  model.bands[3].freq_hz = 300;
  const auto one_band = eq_response_c(delays, model);
  const auto section = biquad_c(model.bands[3].section(), delays);
  for (std::size_t i = 0; i < delays.size(); ++i) EXPECT_EQ(one_band[i], section[i]);
}

TEST(AutoeqProblem, PlayableBands) {
  const Problem p = flat_problem(1);
  auto bell = [](double hz, double q, double gain) {
    Fitted f;
    f.hz_range = {10, 20000};
    f.q_range = {0.5, 65};
    f.gain_range = {-12, 6};
    f.band = {EqBandType::BoostCut, hz, q, gain, true};
    return f;
  };
  EXPECT_FALSE(p.playable(bell(1000, 1, 0.04)));
  EXPECT_TRUE(p.playable(bell(1000, 1, 6)));
  // At the grid's bottom a sharp bell's poles sit so close to the unit circle that the 8.24
  // steps move its curve by more than half its gain.
  EXPECT_FALSE(p.playable(bell(10, 60, -10)));
  // Half the gain is only 0.5 dB here, against 5 dB for the bell above, so a third of the Q is
  // already enough to be refused.
  EXPECT_FALSE(p.playable(bell(10, 20, -1)));
}

TEST(AutoeqProblem, SharesFallBackToTheMemberWhereTheSumVanishes) {
  const std::vector<double> grid = {100, 200};
  const std::vector<std::vector<C64>> members = {{C64{1, 0}, C64{1, 0}}, {C64{-1, 0}, C64{1, 0}}};
  const Problem p(grid, {0, 0}, members, ones(2, 2), Settings{}, std::make_shared<std::atomic<bool>>(false));
  // At 100 Hz the members sum to 1 - 1 = 0 and dividing by that is impossible, so each share is
  // the member's own value. At 200 Hz the share is 1 / (1 + 1) = 0.5.
  EXPECT_EQ(p.shares[0][0], (C64{1, 0}));
  EXPECT_EQ(p.shares[1][0], (C64{-1, 0}));
  EXPECT_EQ(p.shares[0][1], (C64{0.5, 0}));
  EXPECT_EQ(p.fixed_db[0][0], 0.0);
}

TEST(AutoeqProblem, MeasuredCrossPowerIsNormalisedWherePositive) {
  Problem p = flat_problem(3);
  const std::size_t n = p.freqs.size();
  // Rows [member][grid][other]: uneven cross terms whose real parts sum to 9 except at point 0,
  // where they cancel.
  std::vector<std::vector<std::vector<C64>>> rows(3, std::vector<std::vector<C64>>(n, std::vector<C64>(3)));
  // Away from point 0 the real parts are 3 · 2 + 6 · 0.5 = 9; at point 0 they are 3 · 1 - 6 · 0.5
  // = 0, which leaves nothing to divide by.
  for (std::size_t a = 0; a < 3; ++a)
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t b = 0; b < 3; ++b)
        rows[a][i][b] = i == 0 ? C64{a == b ? 1.0 : -0.5, 0.25} : C64{a == b ? 2.0 : 0.5, a < b ? 0.1 : -0.1};
  p.measured(rows, ones(3, n));
  // The rows come in as [member][grid][other] but are stored as [member][other][grid].
  EXPECT_EQ(p.cross[0][0][0], (C64{1, 0.25}));  // kept as it was
  for (std::size_t i = 1; i < n; i += 50) {
    EXPECT_NEAR(p.power(i, [](std::size_t) { return C64{1, 0}; }), 1.0, 1e-12);
  }
  // A bell of 0 dB on one member must not change the total. Point 0 is left out because its power
  // is zero and has no meaningful level.
  const auto effect = p.effect(1, p.response(eqmodel::Band{EqBandType::BoostCut, 300, 1, 0, true}));
  for (std::size_t i = 1; i < n; i += 50) EXPECT_NEAR(effect[i], 0, 1e-9);
}

TEST(AutoeqProblem, DecimationRecountsOnTheKeptGrid) {
  const Problem p = flat_problem(1, Settings::with_rules(Flat{}, Rules{}, {}, 40.0));
  const Problem d = p.decimated(autoeq::every_other(p.freqs.size()));
  EXPECT_EQ(d.freqs.size(), 264u);
  EXPECT_EQ(d.freqs.back(), 20000.0);
  EXPECT_EQ(d.q_split_count, d.count_at_or_below(125.0));
  // Keeping indices 0, 2, 4 and so on leaves the rounded-up half of a count: of 5 points, 3
  // remain.
  EXPECT_EQ(d.q_split_count, (p.q_split_count + 1) / 2);
  EXPECT_EQ(d.no_boost_below_index[0], d.count_below(40.0));
  EXPECT_EQ(d.below_10k, d.count_below(10000.0));
  EXPECT_EQ(d.phi[1], p.phi[2]);
  EXPECT_EQ(d.wanted.size(), 264u);

  const Problem bare = flat_problem(1);
  // Without rules the split lies at infinity, so its count covers the whole grid and no point
  // falls under the cut limit that applies above it.
  EXPECT_TRUE(std::isinf(bare.q_split_hz));
  EXPECT_EQ(bare.q_split_count, bare.freqs.size());
  EXPECT_EQ(bare.max_cut_above_db, 12);
}

TEST(AutoeqProblem, BandsBroughtIntoRange) {
  const double nan = std::nan("");
  EXPECT_EQ(in_range({EqBandType::BoostCut, 5, 100, -40, true}),
            (eqmodel::Band{EqBandType::BoostCut, 10, 65, -30, true}));
  // NaN comes out at the lower limit of each range instead of passing through, while the band's
  // type and enabled state are left alone.
  EXPECT_EQ(in_range({EqBandType::ShelfLo, nan, nan, nan, false}),
            (eqmodel::Band{EqBandType::ShelfLo, 10, 0.05, -30, false}));
  EXPECT_EQ(in_range({EqBandType::BoostCut, 30000, 0.01, 31, true}),
            (eqmodel::Band{EqBandType::BoostCut, 20000, 0.05, 30, true}));
}

}  // namespace
