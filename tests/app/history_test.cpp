#include "app/history.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A stand-in for the wanted values: what matters here is copying and comparing.
struct Values {
  double gain = 0;
  std::vector<double> bands;
  friend bool operator==(const Values&, const Values&) = default;
};
using History = app::history::History<Values>;

Values v(double gain) { return {gain, {gain, -gain}}; }

TEST(History, The201stStepDropsTheOldestAndCountsAGeneration) {
  History h;
  for (int i = 0; i < 200; ++i) h.push(v(i), v(i + 1));
  EXPECT_EQ(h.undo_steps().size(), 200u);
  EXPECT_EQ(h.generation(), 0u);
  h.push(v(200), v(201));
  EXPECT_EQ(h.undo_steps().size(), 200u);
  EXPECT_EQ(h.generation(), 1u);
  EXPECT_EQ(h.undo_steps().front(), v(1));
  EXPECT_EQ(h.undo_steps().back(), v(200));
}

TEST(History, UndoAndRedoOnEmptyListsChangeNothing) {
  History h;
  h.follow(v(1), false, true);
  EXPECT_FALSE(h.undo());
  EXPECT_FALSE(h.redo());
  EXPECT_EQ(h.last(), v(1));
  EXPECT_EQ(h.generation(), 0u);
}

TEST(History, UndoingNStepsThenRedoingThemGivesEverythingBack) {
  History h;
  for (int i = 0; i < 199; ++i) h.push(v(i), v(i + 1));
  h.push(v(199), v(200));
  h.push(v(200), v(201));  // at the cap: one generation
  const auto undo_before = h.undo_steps();
  const auto last_before = h.last();
  const auto generation_before = h.generation();
  for (int n = 0; n < 5; ++n) EXPECT_EQ(h.undo(), v(200 - n));
  EXPECT_EQ(h.last(), v(196));
  EXPECT_EQ(h.redo_steps().size(), 5u);
  for (int n = 0; n < 5; ++n) EXPECT_EQ(h.redo(), v(197 + n));
  EXPECT_EQ(h.undo_steps(), undo_before);
  EXPECT_EQ(h.last(), last_before);
  EXPECT_EQ(h.generation(), generation_before);
  EXPECT_TRUE(h.redo_steps().empty());
}

TEST(History, ANewStepAfterUndoEmptiesRedo) {
  History h;
  h.follow(v(0), true, true);
  h.follow(v(1), true, true);
  h.follow(v(2), true, true);
  ASSERT_EQ(h.undo(), v(1));
  EXPECT_EQ(h.redo_steps().size(), 1u);
  h.follow(v(5), true, true);
  EXPECT_TRUE(h.redo_steps().empty());
  EXPECT_EQ(h.undo_steps().back(), v(1));
}

TEST(History, ALongDragMakesOneStepAtTheFirstSettledPass) {
  History h;
  h.follow(v(0), true, true);
  for (int pass = 1; pass <= 50; ++pass) h.follow(v(pass * 0.1), true, /*settled=*/false);
  EXPECT_TRUE(h.undo_steps().empty());
  h.follow(v(5.0), true, true);
  ASSERT_EQ(h.undo_steps().size(), 1u);
  EXPECT_EQ(h.undo_steps().front(), v(0));
  EXPECT_EQ(h.last(), v(5.0));
  h.follow(v(5.0), true, true);  // nothing changed since
  EXPECT_EQ(h.undo_steps().size(), 1u);
}

TEST(History, ValuesReadFromTheUnitsNeverMakeStepsAndClearTheListsOnce) {
  History h;
  h.follow(v(0), true, true);
  h.follow(v(1), true, true);
  h.follow(v(2), true, true);
  h.undo();
  ASSERT_EQ(h.undo_steps().size(), 1u);
  ASSERT_EQ(h.redo_steps().size(), 1u);
  h.follow(v(7), false, true);
  EXPECT_TRUE(h.undo_steps().empty());
  EXPECT_TRUE(h.redo_steps().empty());
  EXPECT_EQ(h.generation(), 1u);
  h.follow(v(8), false, true);
  EXPECT_EQ(h.last(), v(8));
  EXPECT_EQ(h.generation(), 1u);
}

TEST(History, PushStepRecordsOnlyAChange) {
  History h;
  EXPECT_FALSE(h.push_step(v(1)));  // the first call only sets the state
  EXPECT_FALSE(h.push_step(v(1)));
  EXPECT_TRUE(h.undo_steps().empty());
  EXPECT_TRUE(h.push_step(v(2)));
  EXPECT_EQ(h.undo_steps().back(), v(1));
  h.undo();
  h.clear_redo();
  EXPECT_TRUE(h.redo_steps().empty());
  EXPECT_EQ(h.generation(), 0u);
}

// A step that also moved what the values do not hold is one even where they stay the same.
TEST(History, PushStepBesideTheValuesRecordsAStepOverTheSameValues) {
  History h;
  h.push_step(v(1));
  EXPECT_TRUE(h.push_step(v(1), true));
  ASSERT_EQ(h.undo_steps().size(), 1u);
  EXPECT_EQ(h.undo(), v(1));
}

// The mark taken after a step says when it is the next to undo or to redo, and only while no
// step has taken its place.
TEST(History, AMarkNamesItsStepUntilAnotherTakesItsPlace) {
  History h;
  h.push_step(v(0));
  h.push_step(v(1));
  const auto mark = h.mark();
  EXPECT_TRUE(h.undoes(mark));
  EXPECT_FALSE(h.redoes(mark));

  h.push_step(v(2));  // a later step: the marked one waits behind it
  EXPECT_FALSE(h.undoes(mark));
  h.undo();
  EXPECT_TRUE(h.undoes(mark));
  h.undo();
  EXPECT_TRUE(h.redoes(mark));
  const auto undone_at = h.recorded();

  h.push_step(v(3));  // recorded in its place
  h.undo();
  EXPECT_TRUE(h.redoes(mark)) << "the place alone does not tell the steps apart";
  EXPECT_NE(h.recorded(), undone_at);

  for (int i = 0; i < 201; ++i) h.push_step(v(10 + i));  // past the cap: a new generation
  while (h.undo()) {}
  EXPECT_FALSE(h.undoes(mark) || h.redoes(mark));
}

// A step that moved more than the values says whether the next undo or redo is its own, and
// stops being the one to redo once a step is recorded in its place.
TEST(History, AStepIsToldApartFromOneRecordedInItsPlace) {
  History h;
  h.push_step(v(0));
  h.push_step(v(1));
  auto step = h.step();
  EXPECT_TRUE(h.undoes(step));
  EXPECT_FALSE(h.redoes(step));
  h.undo();
  h.undone(step);
  EXPECT_FALSE(h.undoes(step));
  EXPECT_TRUE(h.redoes(step));
  h.redo();
  History::redone(step);
  EXPECT_TRUE(h.undoes(step));

  h.undo();
  h.undone(step);
  h.push_step(v(3));
  h.undo();
  EXPECT_FALSE(h.redoes(step)) << "the step recorded in its place is the one to redo";
  EXPECT_FALSE(h.undoes(step));
}

}  // namespace
