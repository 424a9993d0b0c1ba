// The graphs' curves of a step's results: grid, power averages, the anchored target, the cached
// plot of a pick, the sum at a side's last position and responses shown through other equalisers.
#include <gtest/gtest.h>

#include "app/measure/curves.hpp"
#include "recordings.hpp"

namespace {

using namespace app::measurement;
using namespace measure_test;
using app::measurement::Side;

TEST(Curves, GridAveragesAndAnchoring) {
  const auto grid = graph_grid();
  ASSERT_EQ(grid.size(), 400u);
  EXPECT_EQ(grid.front(), 10.0);
  EXPECT_EQ(grid.back(), 20000.0);

  const std::vector<double> a{0.0, -400.0}, b{10 * std::log10(3.0), -400.0, 7.0};
  const Weighted curves[] = {{&a, 1.0}, {nullptr, 5.0}, {&b, 1.0}};
  const auto avg = power_average(curves);
  ASSERT_TRUE(avg);
  ASSERT_EQ(avg->size(), 2u);                          // as long as the first curve
  EXPECT_NEAR((*avg)[0], 10 * std::log10(2.0), 1e-9);  // the absent curve's weight does not count
  EXPECT_EQ((*avg)[1], -200.0);                        // never below −200 dB
  const Weighted nothing[] = {{nullptr, 1.0}};
  EXPECT_FALSE(power_average(nothing));

  // The upper of the two middle differences; none in the band leaves the curve where it is.
  const std::vector<double> freqs{100, 200, 300, 400}, measured{1, 2, 3, 4}, zero(4, 0.0);
  EXPECT_EQ(anchored(freqs, measured, zero, {100, 400}), std::vector<double>(4, 3.0));
  EXPECT_EQ(anchored(freqs, measured, zero, {500, 600}), zero);

  autoeq::Relief relief;
  relief.anchor_hz = {0.0, 500.0};
  EXPECT_EQ(anchor_band(relief, GRAPH_ANCHOR), GRAPH_ANCHOR);
  relief.anchor_hz = {600.0, 500.0};
  EXPECT_EQ(anchor_band(relief, GRAPH_ANCHOR), GRAPH_ANCHOR);
  relief.anchor_hz = {200.0, 500.0};
  EXPECT_EQ(anchor_band(relief, GRAPH_ANCHOR), (std::pair{200.0, 500.0}));
}

TEST(Curves, PlottedAveragesTheMembersAndIsCachedByItsInputs) {
  auto r = results_of({Side::Left, Side::Right},
                      {recording(0, {0, 0, 0}), recording(0, {std::nullopt, 6, 6}), recording(1, {0, 0, 0})});
  const autoeq::Target target = autoeq::Flat{};
  const auto* p = r.plotted(Pick{Pick::Average{0}}, 0, target, std::nullopt, 0.0);
  ASSERT_TRUE(p);
  // The head-only position adds to head and whole, not to sub and sum.
  EXPECT_NEAR((*p->sub)[200], 0.0, 1e-9);
  EXPECT_NEAR((*p->sum)[200], 20 * std::log10(2.0), 1e-6);
  EXPECT_NEAR((*p->head)[200], 10 * std::log10((1 + std::pow(10.0, 0.6)) / 2), 1e-6);
  ASSERT_TRUE(p->target_db);
  EXPECT_NEAR((*p->target_db)[200], (*p->sum)[200], 1e-9);  // a flat target anchored on the sum
  EXPECT_FALSE(p->views);                                   // no impulse responses

  EXPECT_EQ(r.plotted(Pick{Pick::Average{0}}, 0, target, std::nullopt, 0.0), p);
  EXPECT_EQ(r.plotted_cache->key.target, target);
  autoeq::Relief relief;
  r.plotted(Pick{Pick::Average{0}}, 0, relief, std::nullopt, 0.0);
  relief.anchor_hz = {200.0, 400.0};
  r.plotted(Pick{Pick::Average{0}}, 0, relief, std::nullopt, 0.0);
  EXPECT_EQ(r.plotted_cache->key.target, autoeq::Target{relief});  // the anchor band alone recomputes

  // `Both` needs the average over both sides.
  EXPECT_FALSE(r.plotted(Pick{Pick::Both{}}, 0, target, std::nullopt, 0.0));
  EXPECT_FALSE(r.plotted(Pick{Pick::Position{9}}, 0, target, std::nullopt, 0.0));
}

TEST(Curves, PlottedViewsOfAChosenRecordingWithImpulseResponses) {
  auto r = results_of({Side::Left}, {recording(0, {0, 0, 0}, true)});
  const auto* p = r.plotted(Pick{Pick::Position{0}}, 0, autoeq::Flat{}, std::nullopt, 0.0);
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->views);
}

TEST(Curves, TheSumAtTheLastPosition) {
  auto r = results_of({Side::Left}, {recording(0, {0, 0, 0})});
  EXPECT_FALSE(r.last_position_sum(Side::Left, 0, 0.0));  // one position
  r.add(results_of({Side::Left}, {recording(0, {std::nullopt, 0, 5})}));
  const auto* head_only = r.last_position_sum(Side::Left, 0, 0.0);
  ASSERT_TRUE(head_only);
  EXPECT_NEAR((*head_only)[100], 5.0, 1e-9);  // its whole response
  EXPECT_EQ(r.last_position_sum(Side::Left, 0, 0.0), head_only);
  r.add(results_of({Side::Left}, {recording(0, {-6, -6, 0})}));
  const auto* summed = r.last_position_sum(Side::Left, 0, 0.0);
  ASSERT_TRUE(summed);
  EXPECT_NEAR((*summed)[100], 20 * std::log10(2 * std::pow(10.0, -0.3)), 1e-6);
}

TEST(Curves, AnImpulseResponseShownThroughAnotherEqualiser) {
  const auto ir = click(HEAD_WAY, 5);
  WayEq same{eqmodel::EqModel::hfd_default(), eqmodel::EqModel::hfd_default()};
  EXPECT_EQ(apply(ir, same), ir);  // bit for bit, without a transform
  auto louder = same;
  for (auto& b : louder.now.bands) b.gain_db = 0;
  louder.now.bands[4] = {ampwire::eq::EqBandType::BoostCut, 1000.0, 0.1, 6.0, true};
  const auto out = apply(ir, louder);
  EXPECT_EQ(out.samples.size(), ir.samples.size());
  EXPECT_EQ(out.t0, ir.t0);
  EXPECT_GT(out.samples[ir.t0 + 5], 1.5);  // a broad 6 dB boost around the click
}

}  // namespace
