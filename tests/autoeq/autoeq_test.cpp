/*
 * Pins the default nine-band equaliser layouts and the small numeric helpers to values worked out
 * by hand.
 */
#include "autoeq/autoeq.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace autoeq;
using ampwire::eq::EqBandType;

TEST(AutoeqRoles, DefaultEqSpreadsNineFlatBands) {
  const auto sat = default_eq(satellite_roles(), 20, 20000);
  // Centres of nine equal logarithmic slices: 20 · 1000^((k + 0.5) / 9), so k = 0 gives 29.36.
  const double hz[] = {29.36, 63.25, 136.26, 293.56, 632.46, 1362.58, 2935.60, 6324.56, 13625.84};
  for (std::size_t k = 0; k < BANDS; ++k) {
    EXPECT_NEAR(sat.bands[k].freq_hz, hz[k], 0.006) << k;
    EXPECT_EQ(sat.bands[k].kind, k == 8 ? EqBandType::ShelfHi : EqBandType::BoostCut);
    EXPECT_EQ(sat.bands[k].q, 0.7);
    EXPECT_EQ(sat.bands[k].gain_db, 0);
    EXPECT_TRUE(sat.bands[k].enabled);
  }
  // Limits given high to low still yield rising bands: 20 · 5^(1/18) = 21.87 comes first.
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
  EXPECT_EQ(moving_average(v, 10), (std::vector<double>(4, 3.0)));
  // The window shrinks at the ends: (1 + 2) / 2, then (1 + 2 + 6) / 3.
  EXPECT_EQ(moving_average(v, 1), (std::vector<double>{1.5, 3, 11.0 / 3, 4.5}));
  // The expected values fit 4·sin²(π·f / 93750): a sixth gives 4 · 0.5² = 1.
  const auto p = phi(std::vector<double>{0, 46875, 93750 / 6.0});
  EXPECT_EQ(p[0], 0);
  EXPECT_NEAR(p[1], 4, 1e-15);
  EXPECT_NEAR(p[2], 1, 1e-15);
}

}  // namespace
