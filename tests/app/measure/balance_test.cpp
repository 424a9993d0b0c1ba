// The side balance: the louder side brought down on the step grid within the limit, which ways
// are compared in each kind of system, and offsets already held.
#include <gtest/gtest.h>

#include "app/measure/balance.hpp"
#include "recordings.hpp"

namespace {

using namespace app::measurement;
using namespace measure_test;
using app::measurement::Side;
using speaker_system::Way;
namespace ss = speaker_system;

ss::System stereo_monitors(bool with_subs) {
  ss::System s;
  s.slots.push_back(slot("left", monitor(), {{Way::Woofer, ss::Side::Left, ""}}));
  s.slots.push_back(slot("right", monitor(), {{Way::Woofer, ss::Side::Right, ""}}));
  if (with_subs) {
    s.slots.push_back(slot("sub-l", sub(), {{Way::Sub, ss::Side::Left, ""}}));
    s.slots.push_back(slot("sub-r", sub(), {{Way::Sub, ss::Side::Right, ""}}));
  }
  return s;
}

Results heads(double left_db, double right_db) {
  return results_of({Side::Left, Side::Right}, {recording(0, {std::nullopt, left_db, std::nullopt}),
                                                recording(1, {std::nullopt, right_db, std::nullopt})});
}

constexpr std::pair<double, double> ANCHOR{100.0, 2000.0};

TEST(Balance, TheLouderSideComesDownOnTheStepGridWithinTheLimit) {
  const auto system = stereo_monitors(false);
  const autoeq::Rules rules;  // step 0.5 dB, at most 6 dB
  struct Case {
    double left, right;
    std::pair<double, double> expected;
  } cases[] = {
      {0.74, 0.0, {-0.5, 0.0}}, {9.0, 0.0, {-6.0, 0.0}}, {0.2, 0.0, {0.0, 0.0}}, {0.0, 1.3, {0.0, -1.5}},
  };
  for (const auto& c : cases) {
    const auto b = balance(heads(c.left, c.right), system, nullptr, rules, std::nullopt, ANCHOR);
    ASSERT_TRUE(b.monitors_db) << c.left;
    EXPECT_NEAR(b.monitors_db->first, c.expected.first, 1e-9) << c.left;
    EXPECT_NEAR(b.monitors_db->second, c.expected.second, 1e-9) << c.left;
    EXPECT_FALSE(b.subs_db);
    EXPECT_FALSE(b.whole);
  }
  auto no_step = rules;
  no_step.sub_level_step_db = 0;
  EXPECT_EQ(balance(heads(3, 0), system, nullptr, no_step, std::nullopt, ANCHOR).monitors_db, (std::pair{0.0, 0.0}));
  // A band without a grid point gives both sides −0 dB: nothing to correct.
  EXPECT_EQ(balance(heads(3, 0), system, nullptr, rules, std::nullopt, {5000, 4000}).monitors_db,
            (std::pair{0.0, 0.0}));
  EXPECT_EQ(balance(heads(0.74, 0), system, nullptr, rules, std::nullopt, ANCHOR).debug(),
            "Balance { monitors_db: Some((-0.5, 0.0)), subs_db: None, whole: false }");
}

TEST(Balance, HeldOffsetsCountAsIfBothSidesHadTheLargest) {
  const auto system = stereo_monitors(false);
  auto r = heads(2.0, 0.0);
  r.offsets.monitors_db = {2.0, std::nullopt};  // the left side is louder by its own offset
  EXPECT_EQ(balance(r, system, nullptr, {}, std::nullopt, ANCHOR).monitors_db, (std::pair{-2.0, 0.0}));
  // Louder by 2 dB while held 2 dB below the right: 4 dB louder at equal offsets.
  r.offsets.monitors_db = {0.0, 2.0};
  EXPECT_EQ(balance(r, system, nullptr, {}, std::nullopt, ANCHOR).monitors_db, (std::pair{-4.0, 0.0}));
  r.offsets.monitors_db = {-2.0, 0.0};
  EXPECT_EQ(balance(r, system, nullptr, {}, std::nullopt, ANCHOR).monitors_db, (std::pair{-4.0, 0.0}));
}

TEST(Balance, WhichWaysAreComparedInEachKindOfSystem) {
  // With a sub level band: heads over the anchor band, subs over their own band.
  const auto r = results_of({Side::Left, Side::Right},
                            {recording(0, {3, 1, std::nullopt}), recording(1, {0, 0, std::nullopt})});
  const auto with_subs = balance(r, stereo_monitors(true), nullptr, {}, std::pair{30.0, 100.0}, ANCHOR);
  EXPECT_EQ(with_subs.monitors_db, (std::pair{-1.0, 0.0}));
  EXPECT_EQ(with_subs.subs_db, (std::pair{-3.0, 0.0}));

  // Subs alone: compared through their whole response, or their sub one without it.
  ss::System subs_only;
  subs_only.slots.push_back(slot("sub-l", sub(), {{Way::Sub, ss::Side::Left, ""}}));
  subs_only.slots.push_back(slot("sub-r", sub(), {{Way::Sub, ss::Side::Right, ""}}));
  const auto subs = results_of({Side::Left, Side::Right},
                               {recording(0, {9, std::nullopt, 1}), recording(1, {0, std::nullopt, std::nullopt})});
  const auto b = balance(subs, subs_only, nullptr, {}, std::nullopt, ANCHOR);
  EXPECT_TRUE(b.whole);
  EXPECT_FALSE(b.monitors_db);
  EXPECT_EQ(b.subs_db, (std::pair{-1.0, 0.0}));

  // A mono sub on both sides has no side to compare.
  ss::System mono = stereo_monitors(false);
  mono.slots.push_back(slot("sub", sub(), {{Way::Sub, ss::Side::Both, ""}}));
  EXPECT_FALSE(balance(r, mono, nullptr, {}, std::pair{30.0, 100.0}, ANCHOR).subs_db);
}

}  // namespace
