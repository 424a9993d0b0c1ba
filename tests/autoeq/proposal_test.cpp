#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "autoeq/design.hpp"
#include "rooms.hpp"

namespace {

using namespace autoeq;
using response::C64;

std::vector<WeightedCurve> room_curve(std::initializer_list<rooms::Mode> modes) {
  return {{1.0, rooms::db(rooms::room(design_grid(), modes))}};
}

std::vector<Group> one_group(const Roles& roles = default_roles()) {
  return {Group{std::nullopt, roles, std::vector<C64>(GRID_POINTS, C64{1, 0}), {}}};
}

CancelFlag flag(bool set = false) { return std::make_shared<std::atomic<bool>>(set); }

TEST(AutoeqProposal, FlattensARoomWithBandsTheAmplifierPlays) {
  // Four free bands for three modes keep the search short.
  Settings s;
  s.max_evaluations = 60;
  Roles roles = default_roles();
  for (std::size_t k = 4; k < BANDS; ++k) {
    roles[k].role = Role::Idle;
    roles[k].gain_range = {0.0, 0.0};
  }
  const auto curves = room_curve({{45, 5, 8}, {90, 4, -5}, {160, 3, 4}});
  const auto designed = design_shared(s, one_group(roles), curves, flag());
  ASSERT_TRUE(designed && *designed);
  const SharedProposal& p = **designed;

  EXPECT_EQ(p.grid, design_grid());
  for (std::size_t i = 0; i < GRID_POINTS; ++i) ASSERT_NEAR(p.measured[i], curves[0].levels_db[i], 1e-9) << i;
  ASSERT_EQ(p.eqs.size(), 1u);
  EXPECT_LT(p.rms_with_db, 0.5 * p.rms_without_db);
  EXPECT_GE(p.loss, 0.0);
  EXPECT_EQ(p.sub_level_change_db, 0.0);
  // Without rules the evaluation band ends at 10 kHz; it starts at the low limit.
  EXPECT_EQ(p.to_hz, 10000.0);
  EXPECT_EQ(p.from_hz, 10.0);
  // The step error is what rounding to the stored steps costs: small, never negative.
  EXPECT_GE(p.step_error_db, 0.0);
  EXPECT_LT(p.step_error_db, 0.5);

  // Every band is stored as the amplifier keeps it, inside its role and the boost limits, and the
  // predicted level is the measured one with the equaliser as played.
  for (std::size_t k = 0; k < BANDS; ++k) {
    const eqmodel::Band& b = p.eqs[0].eq.bands[k];
    EXPECT_EQ(b, b.snapped()) << k;
    EXPECT_EQ(p.eqs[0].roles[k], roles[k].role);
    if (!b.enabled) continue;
    EXPECT_GE(b.gain_db, roles[k].gain_range.first - 1e-9) << k;
    EXPECT_LE(b.gain_db, s.max_boost_db + 1e-9) << k;
    if (b.gain_db > 0 && b.kind == ampwire::eq::EqBandType::BoostCut) {
      EXPECT_LE(b.q, s.boost_q_max + 1e-9) << k;
    }
  }
  for (std::size_t i = 0; i < GRID_POINTS; i += 13)
    EXPECT_NEAR(p.predicted[i], p.measured[i] + p.eqs[0].eq.magnitude_db(p.grid[i]), 1e-6) << i;
}

// The deviation of bands retouched after the design is measured as the design's own: the same
// bands give the same figure, a band raised over the target a larger one, and bands that do not
// fit the groups none.
TEST(AutoeqProposal, TheDeviationOfRetouchedBandsIsMeasuredAsTheDesignsOwn) {
  Settings s;
  s.max_evaluations = 60;
  const auto designed = design_shared(s, one_group(), room_curve({{45, 5, 8}, {90, 4, -5}}), flag());
  ASSERT_TRUE(designed && *designed);
  const SharedProposal& p = **designed;
  std::vector<eqmodel::EqModel> eqs{p.eqs[0].eq};
  EXPECT_EQ(rms_with(p, eqs), p.rms_with_db);

  eqs[0].bands[0] = eqmodel::Band{ampwire::eq::EqBandType::BoostCut, 40, 2, 6, true};
  const auto raised = rms_with(p, eqs);
  ASSERT_TRUE(raised);
  EXPECT_GT(*raised, p.rms_with_db + 0.3);

  EXPECT_EQ(rms_with(p, {}), std::nullopt);
  EXPECT_EQ(rms_with(SharedProposal{}, eqs), std::nullopt);
}

TEST(AutoeqProposal, ACancelledDesignGivesNothingButUnusableInputStillTheMessage) {
  const auto curves = room_curve({{60, 4, 6}});
  const auto cancelled = design_shared(Settings{}, one_group(), curves, flag(true));
  ASSERT_TRUE(cancelled);
  EXPECT_FALSE(*cancelled);
  Settings one_stage;
  one_stage.two_stage = false;
  EXPECT_FALSE(*design_shared(one_stage, one_group(), curves, flag(true)));

  const std::vector<WeightedCurve> none;
  const auto refused = design_shared(Settings{}, one_group(), none, flag(true));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), unusable_measurement());
}

TEST(AutoeqProposal, EvaluationBandRunsFromTheLowLimitToTheCorrectedTop) {
  // A system at its target: the evaluation band alone is of interest, so the search is kept short.
  const std::vector<WeightedCurve> flat = {{1.0, std::vector<double>(GRID_POINTS, 0.0)}};
  Rules alone;  // subwoofers alone: the anchor band lies inside the corrected range
  alone.max_hz = 200;
  alone.anchor_lo_hz = 40;
  alone.anchor_hi_hz = 150;
  struct Case {
    std::optional<Rules> rules;
    std::size_t low_index;
    double from_hz, to_hz;
  };
  const Case cases[] = {
      {std::nullopt, 0, 10.0, 10000.0},
      {Rules{}, 100, design_grid()[100], 10000.0},  // anchor band above the corrected top
      {alone, 0, 10.0, 200.0},
      {std::nullopt, GRID_POINTS - 1, 20000.0, 20000.0},  // a single point
  };
  for (const Case& c : cases) {
    Settings s;
    s.rules = c.rules;
    s.two_stage = false;
    s.max_evaluations = 3;
    auto basis = shared_basis(s, one_group(), flat);
    ASSERT_TRUE(basis);
    basis->low_index = c.low_index;
    basis->measured[GRID_POINTS - 1] = 2.0;  // off the target by 2 dB at the top only
    const auto p = propose(s, std::move(*basis), flag());
    ASSERT_TRUE(p);
    EXPECT_EQ(p->from_hz, c.from_hz) << c.low_index;
    EXPECT_EQ(p->to_hz, c.to_hz) << c.low_index;
    EXPECT_NEAR(p->rms_without_db, c.low_index == GRID_POINTS - 1 ? 2.0 : 0.0, 1e-12) << c.low_index;
  }
}

}  // namespace
