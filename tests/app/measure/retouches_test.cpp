// The drafts' retouch history, the listener's bass shelf kept through it, the acceptance undone and
// made again, and the volume offsets an acceptance writes.
#include <gtest/gtest.h>

#include <thread>

#include "app/measure/assistant.hpp"
#include "app/measure/assistant_rig.hpp"
#include "app/measure/auto_eq.hpp"
#include "recordings.hpp"

namespace {

using namespace app::measurement;

AutoEq with_drafts(std::size_t count) {
  AutoEq a;
  for (std::size_t i = 0; i < count; ++i) {
    AutoEqRig{a}.drafts().push_back(Draft{{}, i == 0 ? Side::Left : Side::Right, {eqmodel::EqModel::hfd_default()}});
  }
  a.follow_retouches(true);  // the starting point
  return a;
}

product::BassShelf low_shelf() {
  product::BassShelf shelf;
  shelf.band = 1;
  shelf.hz = 80;
  shelf.q = 0.7;
  shelf.min_db = -6;
  shelf.max_db = 6;
  shelf.step_db = 0.5;
  return shelf;
}

double gain(const AutoEq& a, std::size_t draft = 0) { return a.drafts()[draft].eqs[0].bands[3].gain_db; }
// The user's retouch of the first draft's first equaliser.
void set_gain(AutoEq& a, double g) {
  auto eqs = a.drafts()[0].eqs;
  eqs[0].bands[3].gain_db = g;
  a.edit_draft(0, eqs);
}

TEST(Retouches, ADragIsOneStepRecordedWhenItSettles) {
  auto a = with_drafts(1);
  for (int pass = 1; pass <= 5; ++pass) {
    set_gain(a, pass);
    EXPECT_FALSE(a.follow_retouches(false));
  }
  EXPECT_TRUE(a.follow_retouches(true));
  EXPECT_FALSE(a.follow_retouches(true));  // nothing changed since
  ASSERT_EQ(a.retouches().undo.size(), 1u);
  EXPECT_EQ(a.retouches().undo[0].eqs[0][0].bands[3].gain_db, 0.0);  // the state before the whole drag

  EXPECT_TRUE(a.undo_retouch());
  EXPECT_EQ(gain(a), 0.0);
  EXPECT_FALSE(a.follow_retouches(true));  // the undone state is no new retouch
  EXPECT_FALSE(a.undo_retouch());
  EXPECT_TRUE(a.redo_retouch());
  EXPECT_EQ(gain(a), 5.0);
  EXPECT_FALSE(a.redo_retouch());

  // A retouch after an undo forgets what could have been redone.
  a.undo_retouch();
  set_gain(a, -2);
  EXPECT_TRUE(a.follow_retouches(true));
  EXPECT_TRUE(a.retouches().redo.empty());

  // Without drafts the history is emptied.
  AutoEqRig{a}.drafts().clear();
  a.follow_retouches(true);
  EXPECT_TRUE(a.retouches().undo.empty());
  EXPECT_FALSE(a.retouches().current);
}

TEST(Retouches, TheOldestOfTwoHundredStepsIsForgotten) {
  auto a = with_drafts(1);
  for (int i = 1; i <= 201; ++i) {
    set_gain(a, i);
    a.follow_retouches(true);
  }
  EXPECT_EQ(a.retouches().undo.size(), Retouches::MAX_STEPS);
  int steps = 0;
  while (a.undo_retouch()) ++steps;
  EXPECT_EQ(steps, 200);
  EXPECT_EQ(gain(a), 1.0);  // the state before the first retouch is gone
}

TEST(Retouches, TheBassShelfStaysThroughUndo) {
  auto a = with_drafts(1);
  set_gain(a, 4);
  a.follow_retouches(true);
  const auto shelf = low_shelf();
  a.set_shelf(ShelfSetting{{shelf}, 3.0, std::nullopt});
  const auto shelf_band = a.drafts()[0].eqs[0].bands[0];
  EXPECT_EQ(shelf_band, shelf.band_at_hz(3.0, 80));
  ASSERT_TRUE(a.undo_retouch());
  EXPECT_EQ(gain(a), 0.0);
  EXPECT_EQ(a.drafts()[0].eqs[0].bands[0], shelf_band);
}

TEST(Retouches, AnAcceptanceIsUndoneAndMadeAgainAsAWhole) {
  auto a = with_drafts(2);
  AutoEqRig{a}.balance().monitors_db = std::pair{-0.5, 0.0};
  set_gain(a, 2);
  a.follow_retouches(true);
  const auto handed = a.hand_over_drafts();
  EXPECT_EQ(handed.size(), 2u);
  EXPECT_TRUE(a.drafts().empty());
  EXPECT_TRUE(a.retouches().undo.empty());
  ASSERT_TRUE(a.accepted());

  AutoEqRig{a}.balance() = {};
  a.unaccept();
  EXPECT_TRUE(a.accepted()->undone);
  ASSERT_EQ(a.drafts().size(), 2u);
  EXPECT_EQ(gain(a), 2.0);
  EXPECT_EQ(a.retouches().undo.size(), 1u);
  EXPECT_EQ(a.balance().monitors_db, (std::pair{-0.5, 0.0}));

  a.reaccept();
  EXPECT_FALSE(a.accepted()->undone);
  EXPECT_TRUE(a.drafts().empty());
  EXPECT_FALSE(a.drop_undone_accept());

  // Undone, then retouched: the acceptance is gone for good.
  a.unaccept();
  set_gain(a, 7);
  ASSERT_TRUE(a.follow_retouches(true));
  EXPECT_TRUE(a.drop_undone_accept());
  EXPECT_FALSE(a.accepted());
}

TEST(Retouches, LevelsSetPutsTheBalanceOverTheHeldOffsets) {
  Results raw;
  raw.offsets.subs_db = {2.0, std::nullopt};
  Balance b;
  b.subs_db = std::pair{-1.5, 0.0};
  const DraftLevel whole[] = {{std::nullopt, 3.0}};
  const auto out = levels_set(raw, b, whole);
  EXPECT_EQ(out.subs_db[0], 2 + 3 - 1.5);
  EXPECT_EQ(out.subs_db[1], 2 + 3 + 0.0);
  EXPECT_FALSE(out.monitors_db[0]);
  EXPECT_FALSE(out.monitors_db[1]);

  // Without a sub balance each side keeps its own offset; a monitor balance starts from the
  // largest monitor offset; a side without a draft gets no sub offset.
  raw.offsets.monitors_db = {std::nullopt, 1.0};
  b = Balance{std::pair{-1.0, 0.0}, std::nullopt, false};
  raw.sub_offset_db = -4.0;
  const DraftLevel left[] = {{Side::Left, 1.0}};
  const auto per_side = levels_set(raw, b, left);
  EXPECT_EQ(per_side.monitors_db[0], 0.0);
  EXPECT_EQ(per_side.monitors_db[1], 1.0);
  EXPECT_EQ(per_side.subs_db[0], 3.0);
  EXPECT_FALSE(per_side.subs_db[1]);
}

// The pump turns the job's answer into drafts: one per side of a request, with the listener's
// shelf put in; an error is kept; a job that gives up leaves nothing.
TEST(Retouches, ThePumpTurnsTheJobsAnswerIntoDrafts) {
  measure_test::FakeAmps amps;
  const auto answer = [&](autoeq::JobResult result) {
    Assistant a;
    AutoEqRig{a.auto_eq()}.sides() = {Side::Right};
    AutoEqRig{a.auto_eq()}.shelf() = ShelfSetting{{low_shelf()}, 2.0, std::nullopt};
    AutoEqRig{a.auto_eq()}.job().emplace(autoeq::Job::run([result](const autoeq::CancelFlag&) { return result; }));
    while (a.auto_eq().computing()) {
      a.pump(amps);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return a;
  };
  autoeq::SharedProposal p;
  p.eqs.push_back({eqmodel::EqModel::hfd_default(), {}});
  p.eqs[0].eq.bands[2].gain_db = -3;
  const auto two = answer(std::optional(std::vector{p, p}));
  ASSERT_EQ(two.auto_eq().drafts().size(), 1u);  // as many as there are sides
  EXPECT_EQ(two.auto_eq().drafts()[0].side, Side::Right);
  auto shelved = p.eqs[0].eq;
  shelved.bands[0] = low_shelf().band_at_hz(2.0, 80.0);
  EXPECT_EQ(two.auto_eq().drafts()[0].eqs[0], shelved);

  const auto refused = answer(std::unexpected(autoeq::unusable_measurement()));
  EXPECT_EQ(refused.auto_eq().error(), autoeq::unusable_measurement());
  EXPECT_TRUE(refused.auto_eq().drafts().empty());

  const auto cancelled = answer(std::optional<std::vector<autoeq::SharedProposal>>{});
  EXPECT_TRUE(cancelled.auto_eq().drafts().empty());
  EXPECT_FALSE(cancelled.auto_eq().error());

  // A design that fails on its thread never answers: the user is told rather than left with a
  // spinner that vanishes.
  Assistant failed;
  AutoEqRig{failed.auto_eq()}.sides() = {Side::Right};
  AutoEqRig{failed.auto_eq()}.job().emplace(
      autoeq::Job::run([](const autoeq::CancelFlag&) -> autoeq::JobResult { throw std::runtime_error("design"); }));
  while (failed.auto_eq().computing()) {
    failed.pump(amps);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(failed.auto_eq().error(), not_computed());
  EXPECT_TRUE(failed.auto_eq().drafts().empty());
}

// A proposal computed again (another target's bass, Natural or Dry) is one more step of the
// retouch history: undo brings the user's edits back over the new drafts, redo the new proposal,
// each step with the proposal it was edited from (its deviation from the target shows with it).
// Edits survive two recomputations in a row and a refused one; a history of another shape is not
// laid over drafts it does not fit.
TEST(Retouches, ARecomputedProposalIsOneMoreStepOfTheHistory) {
  measure_test::FakeAmps amps;
  const auto recompute = [&](Assistant& a, std::size_t sides, double designed, int starts = 1, double rms = 0.0) {
    for (int i = 0; i < starts; ++i)
      a.auto_eq().start({}, {}, false, autoeq::Target{}, nullptr, std::nullopt, std::nullopt, nullptr);
    ASSERT_TRUE(a.auto_eq().error());  // no raw results: refused, as a failed start is
    AutoEqRig{a.auto_eq()}.sides().assign(sides, std::nullopt);
    autoeq::SharedProposal p;
    p.eqs.push_back({eqmodel::EqModel::hfd_default(), {}});
    p.eqs[0].eq.bands[3].gain_db = designed;
    p.rms_with_db = rms;
    const std::vector<autoeq::SharedProposal> proposals(sides, p);
    AutoEqRig{a.auto_eq()}.job().emplace(
        autoeq::Job::run([proposals](const autoeq::CancelFlag&) -> autoeq::JobResult { return proposals; }));
    while (a.auto_eq().computing()) {
      a.pump(amps);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    a.auto_eq().follow_retouches(true);
  };

  Assistant a;
  a.auto_eq() = with_drafts(1);
  set_gain(a.auto_eq(), -1.0);
  a.auto_eq().follow_retouches(true);
  set_gain(a.auto_eq(), 2.3);  // an edit still under way when the recomputation starts
  recompute(a, 1, 0.56, 2);
  EXPECT_EQ(gain(a.auto_eq()), 0.56);
  EXPECT_TRUE(a.auto_eq().retouches().redo.empty());
  ASSERT_TRUE(a.auto_eq().undo_retouch());
  EXPECT_EQ(gain(a.auto_eq()), 2.3);
  ASSERT_TRUE(a.auto_eq().undo_retouch());
  EXPECT_EQ(gain(a.auto_eq()), -1.0);
  ASSERT_TRUE(a.auto_eq().redo_retouch());
  ASSERT_TRUE(a.auto_eq().redo_retouch());
  EXPECT_EQ(gain(a.auto_eq()), 0.56);
  EXPECT_FALSE(a.auto_eq().redo_retouch());

  recompute(a, 1, 0.56, 1, 7.1);
  recompute(a, 1, 0.9, 1, 4.6);
  const auto deviation = [&] { return a.auto_eq().drafts()[0].proposal.rms_with_db; };
  EXPECT_EQ(deviation(), 4.6);
  ASSERT_TRUE(a.auto_eq().undo_retouch());
  EXPECT_EQ(gain(a.auto_eq()), 0.56);
  EXPECT_EQ(deviation(), 7.1);
  ASSERT_TRUE(a.auto_eq().redo_retouch());
  EXPECT_EQ(gain(a.auto_eq()), 0.9);
  EXPECT_EQ(deviation(), 4.6);

  recompute(a, 2, -4.0);  // one proposal per side now: the single-draft history does not fit
  EXPECT_EQ(gain(a.auto_eq(), 1), -4.0);
  EXPECT_TRUE(a.auto_eq().retouches().undo.empty());
  EXPECT_TRUE(AutoEqRig{a.auto_eq()}.carried().empty());
}

}  // namespace
