// Trimming and forgetting measurements: a deleted raw position and the kept folder that follows
// it, starting over, and forgetting everything after an amplifier update but not during a run.
#include "app/measure/trim.hpp"

#include <gtest/gtest.h>

#include "app/kept/kept.hpp"
#include "app/kept/recordings.hpp"
#include "app/measure/assistant_rig.hpp"
#include "test_support/files.hpp"

namespace {

using namespace app::measurement;
using kept_test::results_of;

TEST(Trim, DeletingPositionsKeepsTheRestAndForgetsTheFolderWithTheLast) {
  const test_support::TempFolder data;
  const std::string key = "systeme-0123456789ab";
  const auto folder = *app::kept::dir(data.path(), key, false);
  app::kept::Store store(data.path());
  Assistant a;
  AssistantRig{a}.raw() = results_of({{Side::Left, "A"}, {Side::Right, "B"}}, 1);
  ASSERT_TRUE(app::kept::save(*a.raw(), folder));
  AssistantRig{a}.export_outcome() = std::filesystem::path("/x");

  app::measurement::AutoEqRig{a.auto_eq()}.drafts() = {Draft{}};

  const auto before = a.generation();
  delete_position(a, 5, key, &store);  // not a position: nothing removed, the rest still reset
  ASSERT_EQ(a.raw()->recordings.size(), 2u);
  EXPECT_FALSE(a.export_outcome());
  EXPECT_TRUE(a.auto_eq().drafts().empty());  // computed with positions that may be gone
  EXPECT_GT(a.generation(), before);

  delete_position(a, 0, key, &store);
  ASSERT_EQ(a.raw()->recordings.size(), 1u);
  ASSERT_EQ(a.raw()->averages.size(), 1u);
  EXPECT_EQ(a.raw()->side_of(*a.raw()->averages[0]), Side::Right);
  store.wait();
  auto kept = app::kept::load(folder);
  ASSERT_TRUE(kept && *kept);
  EXPECT_EQ((*kept)->recordings.size(), 1u);

  AssistantRig{a}.raw_from_disk() = true;
  delete_position(a, 0, key, &store);
  EXPECT_FALSE(a.raw());
  EXPECT_FALSE(a.raw_from_disk());
  store.wait();
  EXPECT_FALSE(std::filesystem::exists(folder));
  delete_position(a, 0, key, &store);  // nothing left: nothing happens
}

TEST(Trim, StartingOverAndForgetting) {
  Assistant a;
  const auto fill = [&] {
    AssistantRig{a}.raw() = results_of({{Side::Left, "A"}}, 1);
    AssistantRig{a}.final() = results_of({{Side::Left, "A"}}, 1);
    AssistantRig{a}.raw_from_disk() = AssistantRig{a}.accepted_loaded() = true;
    AssistantRig{a}.loaded_key() = "systeme-0123456789ab";
    AssistantRig{a}.export_outcome() = std::unexpected("x");
    AssistantRig{a}.outcome() = Outcome{Outcome::Done{}};
    AssistantRig{a}.input_processed() = true;
  };
  fill();
  start_over(a);
  EXPECT_FALSE(a.raw() || a.final() || a.loaded_key() || a.export_outcome());
  EXPECT_FALSE(a.raw_from_disk() || a.accepted_loaded());
  EXPECT_TRUE(a.outcome());  // what the last run said stays

  fill();
  forget_measurements(a);
  EXPECT_FALSE(a.raw() || a.final() || a.outcome() || a.loaded_key() || a.export_outcome() || a.input_processed());
}

// A composed system measures its subwoofers with the rest: a change of their settings keeps the
// proposal; otherwise the proposal, designed for the old settings, goes unless a run is going.
TEST(Trim, FollowingTheSubwooferKeepsTheProposalOnlyInPlacementMode) {
  Assistant a;
  const auto at = std::chrono::steady_clock::now();
  app::measurement::AutoEqRig{a.auto_eq()}.drafts() = {Draft{}};
  follow_sub(a, true, at);
  EXPECT_EQ(a.auto_eq().drafts().size(), 1u);
  follow_sub(a, false, at);
  EXPECT_TRUE(a.auto_eq().drafts().empty());
}

}  // namespace
