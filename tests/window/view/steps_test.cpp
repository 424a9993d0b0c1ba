// The states of the workflow steps: locks, statuses and ticks as the step bar and the cards show
// them, in the four languages where their forms differ.
#include "window/view/steps.hpp"

#include <gtest/gtest.h>

#include "test_support/language.hpp"

namespace {

using app::measurement::Step;
using app::view::step_states;
using app::view::StepInputs;

const std::vector<Step> ALL{Step::Identify, Step::Connection, Step::Raw, Step::Equaliser, Step::Final};

TEST(StepStates, BeforeAnyPlacementEveryLaterStepWaitsForTheIdentification) {
  test_support::Language en(i18n::Lang::En);
  StepInputs in;
  in.setup_refusal = "Connect the speakers.";
  const auto states = step_states(ALL, in);
  ASSERT_EQ(states.size(), ALL.size());
  EXPECT_FALSE(states[0].lock);
  EXPECT_FALSE(states[0].done);
  for (std::size_t i = 1; i < states.size(); ++i) EXPECT_EQ(states[i].lock, "Identify the products first.") << i;

  // Without the Identify step the placement never locks anything.
  const std::vector<Step> no_identify{Step::Connection, Step::Raw, Step::Final};
  const auto plain = step_states(no_identify, in);
  EXPECT_EQ(plain[1].lock, "Connect the speakers.");
  EXPECT_EQ(plain[2].lock, "Measure first (step 2).");
}

TEST(StepStates, PlacedSystemShowsItsCompositionAndTheFinalStepNamesTheMeasurementStep) {
  test_support::Language en(i18n::Lang::En);
  StepInputs in;
  in.placed = true;
  in.made_of = "2× TOLVE";
  in.output = "USB Audio";
  const auto states = step_states(ALL, in);
  EXPECT_EQ(states[0].status, "2× TOLVE");
  EXPECT_TRUE(states[0].done);
  EXPECT_EQ(states[1].status, "USB Audio · default");
  EXPECT_TRUE(states[1].done);
  EXPECT_FALSE(states[2].lock);
  EXPECT_EQ(states[4].lock, "Measure first (step 3).");

  // A run in progress keeps the Measurement step unlocked whatever the refusal says.
  in.measuring = true;
  in.setup_refusal = "A measurement runs.";
  EXPECT_FALSE(step_states(ALL, in)[2].lock);
}

TEST(StepStates, PositionsAndDemoInEveryLanguage) {
  struct Case {
    i18n::Lang lang;
    std::size_t positions;
    const char* text;
    const char* demo;
  };
  for (const Case c : {Case{i18n::Lang::Fr, 1, "1 position", "Démo"}, Case{i18n::Lang::En, 1, "1 position", "Demo"},
                       Case{i18n::Lang::De, 1, "1 Position", "Demo"}, Case{i18n::Lang::Nb, 1, "1 posisjon", "Demo"},
                       Case{i18n::Lang::En, 2, "2 positions", "Demo"}, Case{i18n::Lang::De, 3, "3 Positionen", "Demo"},
                       Case{i18n::Lang::Nb, 2, "2 posisjoner", "Demo"}}) {
    test_support::Language l(c.lang);
    StepInputs in;
    in.placed = true;
    in.demo = true;
    in.output = "ignored";
    in.raw_positions = c.positions;
    in.final_results = true;
    const auto states = step_states(ALL, in);
    EXPECT_EQ(states[1].status, c.demo);
    EXPECT_EQ(states[2].status, c.text);
    EXPECT_TRUE(states[2].done);
    EXPECT_FALSE(states[4].lock);
    EXPECT_TRUE(states[4].done);
  }
}

TEST(StepStates, RawResultsOfAnotherPresetAreNotDoneAndTheEqualiserFollowsTheProposal) {
  test_support::Language en(i18n::Lang::En);
  StepInputs in;
  in.placed = true;
  in.raw_positions = 1;
  in.another_preset = true;
  in.proposals = true;
  auto states = step_states(ALL, in);
  EXPECT_FALSE(states[2].done);
  EXPECT_EQ(states[3].status, "Proposal to review");
  EXPECT_FALSE(states[3].done);
  in.accepted = true;
  states = step_states(ALL, in);
  EXPECT_EQ(states[3].status, "Automatic EQ applied");
  EXPECT_TRUE(states[3].done);
}

// Kept final results whose raw measurement could not be read: no curve of them can be drawn, so
// the step is locked behind the measurement and not ticked.
TEST(StepStates, AFinalMeasurementWithoutTheRawOneIsNotDone) {
  test_support::Language en(i18n::Lang::En);
  StepInputs in;
  in.placed = true;
  in.final_results = true;
  const auto states = step_states(ALL, in);
  EXPECT_FALSE(states[4].done);
  EXPECT_FALSE(states[4].status);
  EXPECT_EQ(states[4].lock, "Measure first (step 3).");
}

// While the start reads, the placement and the connection worked out from the units listed so far
// are neither ticked nor named, and the final step waits for what is read rather than for a
// measurement that may well be kept; the steps after them tick only once the kept measurements
// and the units are read, whatever part of them is in already.
TEST(StepStates, WhileTheStartReadsNothingIsTickedAndTheFinalStepSaysWhatItWaitsFor) {
  test_support::Language en(i18n::Lang::En);
  struct Case {
    const char* name;
    std::optional<std::string> units, measurements;
    bool ticked;
    const char* final_lock;
  };
  const std::vector<Case> cases{
      {"the units read", "Reading the amplifiers…", "Reading the amplifiers…", false, "Reading the amplifiers…"},
      {"the kept measurements read", std::nullopt, "Reading the kept measurements…", true,
       "Reading the kept measurements…"},
      {"everything read", std::nullopt, std::nullopt, true, "Measure first (step 3)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StepInputs in;
    in.placed = true;
    in.made_of = "1× BASSO";
    in.units_unread = c.units;
    in.measurements_unread = c.measurements;
    const auto states = step_states(ALL, in);
    EXPECT_EQ(states[0].done, c.ticked);
    EXPECT_EQ(states[0].status.has_value(), c.ticked);
    EXPECT_EQ(states[1].done, c.ticked);
    EXPECT_EQ(states[4].lock, c.final_lock);

    in.raw_positions = 1;
    in.accepted = true;
    in.final_results = true;
    const auto done = step_states(ALL, in);
    for (std::size_t i = 2; i < done.size(); ++i) {
      EXPECT_EQ(done[i].done, !c.units && !c.measurements) << "step " << i + 1;
    }
  }
}

}  // namespace
