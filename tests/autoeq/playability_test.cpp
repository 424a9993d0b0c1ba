// Between the search and the proposal: which search's bands are kept, and the rounds that drop
// unplayable bands and polish the rest, followed band by band over a problem whose judgement and
// polish the test writes.
#include "autoeq/playability.hpp"

#include <functional>
#include <limits>

#include <gtest/gtest.h>

namespace {

using namespace autoeq;

// A band known by its slot; its gain says how it plays: bands below 1 dB do not.
Fitted band(std::size_t slot, double gain_db = 3.0) {
  Fitted f;
  f.slot = slot;
  f.band.gain_db = gain_db;
  return f;
}

std::vector<std::size_t> slots(const std::vector<Fitted>& bands) {
  std::vector<std::size_t> out;
  for (const auto& b : bands) out.push_back(b.slot);
  return out;
}

struct ScriptedProblem {
  // What each polish makes of the bands it is given; by default it keeps them.
  std::function<std::optional<Scored>(std::vector<Fitted>)> polishing = [](std::vector<Fitted> b) {
    return std::optional<Scored>(Scored{1.0, std::move(b)});
  };
  struct Polish {
    std::vector<std::size_t> slots;
    std::vector<std::size_t> free;
    std::size_t limit = 0;
  };
  mutable std::vector<Polish> polished;

  bool playable(const Fitted& b) const { return b.band.gain_db >= 1.0; }
  std::optional<Scored> polish(std::vector<Fitted> bands, std::span<const std::size_t> free, std::size_t limit,
                               std::size_t /*threads*/ = 1) const {
    polished.push_back({slots(bands), {free.begin(), free.end()}, limit});
    return polishing(std::move(bands));
  }
};

TEST(Playability, EveryBandPlayableNeedsNoPolish) {
  ScriptedProblem p;
  const auto out = made_playable(p, {band(0), band(3), band(8)}, 500);
  ASSERT_TRUE(out);
  EXPECT_EQ(slots(*out), (std::vector<std::size_t>{0, 3, 8}));
  EXPECT_TRUE(p.polished.empty());
}

TEST(Playability, AnUnplayableBandIsDroppedAndTheOthersPolishedAllFree) {
  ScriptedProblem p;
  const auto out = made_playable(p, {band(0), band(2, 0.3), band(5), band(7)}, 500);
  ASSERT_TRUE(out);
  EXPECT_EQ(slots(*out), (std::vector<std::size_t>{0, 5, 7}));
  ASSERT_EQ(p.polished.size(), 1u);
  EXPECT_EQ(p.polished[0].slots, (std::vector<std::size_t>{0, 5, 7}));
  EXPECT_EQ(p.polished[0].free, (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_EQ(p.polished[0].limit, 500u);
}

TEST(Playability, ABandStillUnplayableAfterTheThirdPolishStays) {
  // Each polish leaves its last band too weak to play: rounds 1 to 3 drop one band each and the
  // third polish's weak band is kept as it is.
  ScriptedProblem p;
  p.polishing = [](std::vector<Fitted> b) {
    if (!b.empty()) b.back().band.gain_db = 0.2;
    return std::optional<Scored>(Scored{1.0, std::move(b)});
  };
  const auto out = made_playable(p, {band(0), band(1), band(2), band(3), band(4, 0.1)}, 50);
  ASSERT_TRUE(out);
  ASSERT_EQ(p.polished.size(), static_cast<std::size_t>(PLAYABILITY_ROUNDS));
  EXPECT_EQ(p.polished[0].slots, (std::vector<std::size_t>{0, 1, 2, 3}));
  EXPECT_EQ(p.polished[1].slots, (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_EQ(p.polished[2].slots, (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(slots(*out), (std::vector<std::size_t>{0, 1}));
  EXPECT_FALSE(p.playable(out->back()));  // the proposal shows it disabled
}

TEST(Playability, ACancelledPolishEndsTheDesign) {
  ScriptedProblem p;
  p.polishing = [](std::vector<Fitted>) { return std::optional<Scored>(); };
  EXPECT_FALSE(made_playable(p, {band(0), band(1, 0.0)}, 50));
}

TEST(Playability, TheLowerLossWinsAndTheGrowthOnATie) {
  struct Case {
    std::optional<double> growth, reference;
    std::optional<std::size_t> kept;  // slot 1 the growth's, 2 the reference's; none: nothing
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {1.0, 2.0, 1},     {2.0, 1.0, 2},          {1.5, 1.5, 1},
      {nan, 1.0, 2},     // a loss that is not a number never wins
      {std::nullopt, 1.0, std::nullopt}, {1.0, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.growth ? *c.growth : -1) << " vs " << (c.reference ? *c.reference : -1));
    std::optional<Scored> growth, reference;
    if (c.growth) growth = Scored{*c.growth, {band(1)}};
    if (c.reference) reference = Scored{*c.reference, {band(2)}};
    const auto kept = better_of(std::move(growth), std::move(reference));
    if (!c.kept) {
      EXPECT_FALSE(kept);
      continue;
    }
    ASSERT_TRUE(kept);
    EXPECT_EQ(slots(*kept), std::vector<std::size_t>{*c.kept});
  }
}

}  // namespace
