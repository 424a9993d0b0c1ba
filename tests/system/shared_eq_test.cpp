// The shared equaliser over systems composed from placed products: the sections that the heads'
// and the sub's crossovers make, and the cache that keeps them per system and grid.
#include "products/shared_eq.hpp"

#include <cstddef>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "products/speaker_system/products.hpp"
#include "response/response.hpp"
#include "system/system.hpp"

namespace {

using namespace shared_eq;
using speaker_system::EqGroup;
using speaker_system::System;
using system_test::sevenqx;
using system_test::tolve;

TEST(SharedEqSections, OfAComposedSystem) {
  const auto grid = response::log_frequencies(527, 10, 20000);
  // A composed stereo pair with a shared sub: the heads' high-pass and the sub's low-pass.
  const std::vector<speaker_system::Placed> units = {{tolve(), speaker_system::Side::Left},
                                                     {tolve(), speaker_system::Side::Right},
                                                     {sevenqx(), speaker_system::Side::Both}};
  auto composed = speaker_system::compose(units);
  ASSERT_TRUE(composed.has_value());
  auto sections = Sections::of(*composed, grid);
  ASSERT_TRUE(sections.has_value() && sections->has_value());
  const Sections& s = **sections;
  EXPECT_EQ(s.freqs, grid);
  EXPECT_EQ(s.subs, (std::vector<bool>{false, true}));
  ASSERT_EQ(s.sections.size(), 2u);
  for (std::size_t i = 0; i < grid.size(); ++i) {
    EXPECT_EQ(s.sections[0].response[i], composed->eq_groups[0].crossover->response(grid[i]));
    EXPECT_EQ(s.sections[1].response[i], composed->eq_groups[1].crossover->response(grid[i]));
  }
  EXPECT_EQ(s.sections[0].hi_hz, 20000);
  EXPECT_EQ(s.sections[1].lo_hz, 10);
  EXPECT_GT(s.sections[0].lo_hz, 40);
  EXPECT_LT(s.sections[0].lo_hz, 80);
  EXPECT_GT(s.sections[1].hi_hz, 80);
  EXPECT_LT(s.sections[1].hi_hz, 160);

  // A group whose first slot plays no sub but whose second does is a sub section.
  System mixed = *composed;
  mixed.slots[2].eq_group = 0;
  mixed.slots[0].eq_group = 1;
  EXPECT_EQ((*Sections::of(mixed, grid))->subs, (std::vector<bool>{true, false}));
}

TEST(SharedEqSections, CacheKeepsFourSystemsAndGrids) {
  const std::vector<speaker_system::Placed> units = {{tolve(), speaker_system::Side::Left},
                                                     {sevenqx(), speaker_system::Side::Left}};
  auto system = std::make_shared<const System>(*speaker_system::compose(units));
  auto twin = std::make_shared<const System>(*system);
  std::vector<std::vector<double>> grids;
  for (std::size_t n = 10; n < 15; ++n) grids.push_back(response::log_frequencies(n, 10, 20000));

  SectionsCache cache;
  const auto first = cache.get(system, grids[0]);
  ASSERT_TRUE(first);
  EXPECT_EQ(cache.get(system, grids[0]), first);  // served, not computed again
  const auto second = cache.get(system, grids[1]);
  cache.get(system, grids[2]);
  cache.get(system, grids[3]);
  EXPECT_EQ(cache.get(system, grids[0]), first);  // four entries: all still there
  cache.get(system, grids[4]);                    // the fifth evicts the first
  EXPECT_NE(cache.get(system, grids[0]), first);
  EXPECT_NE(cache.get(system, grids[1]), second);  // asking for the first again evicted the second

  // An equal system is another system.
  SectionsCache other;
  const auto mine = other.get(system, grids[0]);
  const auto its = other.get(twin, grids[0]);
  EXPECT_NE(mine, its);
  EXPECT_EQ(*mine, *its);

  // A system whose impulse response cannot be read has no sections, asked once or twice.
  EqGroup unreadable;
  unreadable.response = {'n', 'o'};
  System broken;
  broken.name = "Brevalorne";
  broken.eq_groups = {unreadable};
  const auto shared_broken = std::make_shared<const System>(broken);
  EXPECT_EQ(cache.get(shared_broken, grids[0]), nullptr);
  EXPECT_EQ(cache.get(shared_broken, grids[0]), nullptr);
}

}  // namespace
