// Step results: folding runs in, the average of each side, which recordings make a curve, the
// sub change of a recording and the snapshot handed to other threads.
#include <gtest/gtest.h>

#include "app/measure/results.hpp"
#include "fake_amps.hpp"
#include "recordings.hpp"

namespace {

using namespace app::measurement;

using measure_test::position;

Results run_of(std::vector<Side> sides, std::vector<std::size_t> targets_of_recordings) {
  Results r;
  for (const auto s : sides) r.targets.push_back(measure_test::on(s));
  for (const auto t : targets_of_recordings) r.recordings.push_back(position(t));
  r.average();
  return r;
}

TEST(Results, AddingARunReindexesItsRecordingsAfterTheKeptTargets) {
  auto kept = run_of({Side::Left, Side::Right}, {0, 1});
  kept.lowpass_hz = 80;
  kept.cal.emplace("Mic A", measure::cal::MicCal{});
  auto run = run_of({Side::Left, Side::Right}, {0, 1});
  run.lowpass_hz = 120;
  const auto* moved = run.recordings[0].get();
  kept.add(std::move(run));
  ASSERT_EQ(kept.recordings.size(), 4u);
  EXPECT_EQ(kept.recordings[2]->target, 2u);
  EXPECT_EQ(kept.recordings[3]->target, 3u);
  EXPECT_EQ(kept.recordings[2].get(), moved);  // held by nothing else: moved, not copied
  EXPECT_EQ(kept.lowpass_hz, 80);              // the first run's settings stay
  EXPECT_EQ(kept.cal->first, "Mic A");         // a run without calibration keeps the earlier one
  ASSERT_EQ(kept.averages.size(), 2u);
  EXPECT_EQ(kept.side_of(*kept.averages[0]), Side::Left);
  EXPECT_EQ(kept.side_of(*kept.averages[1]), Side::Right);

  // A recording still shared elsewhere is copied, and the other holder keeps its index.
  auto again = run_of({Side::Left}, {0});
  const auto shared = again.recordings[0];
  again.cal.emplace("Mic B", measure::cal::MicCal{});
  kept.add(std::move(again));
  EXPECT_EQ(shared->target, 0u);
  EXPECT_EQ(kept.recordings.back()->target, 4u);
  EXPECT_EQ(kept.cal->first, "Mic B");
}

TEST(Results, ASideWithOneRecordingIsItsOwnAverageAndASideWithoutHasNone) {
  const auto right = run_of({Side::Left, Side::Right}, {1, 9});
  ASSERT_EQ(right.averages.size(), 1u);
  EXPECT_EQ(right.averages[0], right.recordings[0]);
}

TEST(Results, MembersOfEachPick) {
  auto r = run_of({Side::Left, Side::Left, Side::Left, Side::Right}, {0, 1, 2, 3, 9});
  const model::Adjustments given{-1, 5};
  r.adjustments = {{0, 0}, {1, 1}};
  const auto both = r.members(Pick{Pick::Both{}}, given);
  ASSERT_EQ(both.size(), 5u);
  EXPECT_DOUBLE_EQ(both[0].weight, 1.0 / 3);
  EXPECT_EQ(both[1].adjustments, (model::Adjustments{1, 1}));  // its target's wanted settings
  EXPECT_EQ(both[2].adjustments, given);                       // none for its target: the caller's
  EXPECT_DOUBLE_EQ(both[3].weight, 1.0);
  EXPECT_DOUBLE_EQ(both[4].weight, 1.0);  // outside the targets

  const auto left = r.members(Pick{Pick::Average{0}}, given);
  EXPECT_EQ(left.size(), 3u);
  EXPECT_EQ(r.members(Pick{Pick::Position{3}}, given).size(), 1u);
  EXPECT_TRUE(r.members(Pick{Pick::Position{7}}, given).empty());
  EXPECT_TRUE(r.members(Pick{Pick::Average{5}}, given).empty());
}

TEST(Results, TheSubChangeIsRelativeToWhatTheTargetHeld) {
  std::vector<TargetInfo> targets{measure_test::on(Side::Left), measure_test::on(Side::Right)};
  targets[0].held = model::Adjustments{-2, 100};
  const auto held = position(0);
  const auto unknown = position(1);
  const auto m = sub_change(targets, *held, {1, 193});
  EXPECT_DOUBLE_EQ(m.gain_db, 3);
  EXPECT_DOUBLE_EQ(m.delay_s, 93.0 * 1000 / 93750 / 1000);
  EXPECT_EQ(sub_change(targets, *unknown, {1, 193}), (measure::average::Move{0, 0}));

  // With recordings of one side only there is no average over both sides.
  auto one_side = run_of({Side::Left}, {0, 0});
  one_side.prepare_all({{0, 0}});
  EXPECT_FALSE(one_side.both);
}

TEST(Results, TheSnapshotSharesTheRecordings) {
  const auto r = run_of({Side::Left}, {0});
  const auto s = r.shared();
  EXPECT_EQ(s.recordings[0].get(), r.recordings[0].get());
}

}  // namespace
