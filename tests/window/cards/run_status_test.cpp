// What the raw and final cards say of a measurement: the progress text and share, the
// microphone position to use next, the outcome lines and the position labels.
#include <gtest/gtest.h>

#include "app/measure/assistant_rig.hpp"
#include "app/measure/fake_amps.hpp"
#include "app/measure/steps.hpp"
#include "test_support/language.hpp"
#include "window/cards/measure_cards.hpp"
#include "window/cards/run_status.hpp"

namespace {

using namespace app::measure_view;
using app::measurement::Side;
using app::theme::Tone;

// Builds bare results for the text functions: each recording carries nothing but the index of its
// target, with no sound in it. The indexes are not checked against the targets, so a test can name
// one that does not exist, as the label test does with 7.
app::measurement::Results results_of(std::vector<Side> target_sides, std::vector<std::size_t> recording_targets) {
  app::measurement::Results r;
  for (const auto side : target_sides) r.targets.push_back(measure_test::on(side));
  for (const auto t : recording_targets) {
    auto rec = std::make_shared<measure::session::Recorded>();
    rec->target = t;
    r.recordings.push_back(rec);
  }
  return r;
}

// Both halves of the run status are checked from one progress value: the text comes from the phase
// and the target's place in the list, the share from the target's index, the phase and how far the
// phase has gone.
TEST(RunStatus, ProgressTextAndShare) {
  test_support::Language en;
  const std::vector<app::measurement::TargetInfo> targets{measure_test::on(Side::Left), measure_test::on(Side::Right),
                                                      measure_test::on(Side::Left), measure_test::on(Side::Right)};
  struct Case {
    app::measurement::Progress progress;
    // The number of targets the share is divided by, passed apart from the list: with 0 here the
    // list still gives the speaker's name.
    std::size_t n;
    std::string text;
    float fraction;
  };
  // Each progress is target index, phase, and share of that phase done. Half of the sweeps counts
  // as 0.55 of a target and half of the level as 0.05, so target 1 of 4 at mid-sweep gives (1 +
  // 0.55) / 4 = 0.3875, and target 2 at mid-level gives (2 + 0.05) / 4 = 0.5125. In the last case
  // index 4 is past the four targets, and (4 + 1) / 4 = 1.25 must come out as 1.
  const Case cases[] = {
      {{0, 255, 0.0f}, 4, "Preparing…", 0.0f},
      {{1, 0, 0.7f}, 4, "Preparing…", 0.0f},  // the probes come before anything the user follows
      {{1, 2, 0.5f}, 4, "Right speaker — sweeps…", (1 + 0.55f) / 4},
      {{2, 1, 0.5f}, 4, "Left speaker — level…", (2 + 0.05f) / 4},
      {{0, 2, 0.5f}, 0, "Left speaker — sweeps…", 0.55f},  // no targets counts as one
      // The whole system, swept after the last target, keeps the bar full instead of past its end.
      {{4, 2, 1.0f}, 4, "The whole system — sweeps…", 1.0f},
  };
  for (const auto& c : cases) {
    const auto shown = progress_shown(c.progress, targets, c.n);
    EXPECT_EQ(shown.text, c.text);
    // The shares are computed in floating point, so they are compared within a tolerance; the text
    // is printed on failure to tell the cases apart.
    EXPECT_NEAR(shown.fraction, c.fraction, 1e-6) << c.text;
  }
}

// The sentence needs two things at once: a reason stored for the step, and results of that step
// still there to speak of.
TEST(RunStatus, ResultsThatCouldNotBeSavedAreToldInTheirCard) {
  test_support::Language en;
  app::measurement::Assistant assistant;
  app::measurement::AssistantRig{assistant}.raw() = results_of({Side::Left}, {0});
  // The reasons are stored by step, 0 for the raw measurement and 1 for the final one.
  app::measurement::AssistantRig{assistant}.not_kept()[0] =
      i18n::Message::same("brute.nouvelle/enregistrement-0.wav: No space left on device");
  EXPECT_EQ(not_kept_text(assistant, CardStep::Raw),
            "These measurements could not be saved (brute.nouvelle/enregistrement-0.wav: No space left on device). "
            "They stay shown until the program closes, but the next start will not have them.");
  // A raw failure must not leak onto the final card, which has neither a reason nor results here.
  EXPECT_FALSE(not_kept_text(assistant, CardStep::Final));
  // Results that are gone are not spoken of.
  app::measurement::AssistantRig{assistant}.not_kept()[1] = i18n::Message::same("full");
  // Now the final step has a reason, but no final results were ever set, so its card still says
  // nothing.
  EXPECT_FALSE(not_kept_text(assistant, CardStep::Final));
  // The raw reason stays stored; taking away the results alone is enough to silence the card.
  app::measurement::AssistantRig{assistant}.raw().reset();
  EXPECT_FALSE(not_kept_text(assistant, CardStep::Raw));
}

// Kept measurements that could not be read are said on their step's card, whether or not
// anything is shown there.
TEST(RunStatus, KeptMeasurementsNotReadAreSaidOnTheirCard) {
  test_support::Language en;
  app::measurement::Assistant assistant;
  // With nothing recorded as unreadable there is no text at all, rather than an empty sentence.
  EXPECT_FALSE(not_read_text(assistant, CardStep::Raw));
  // Slot 1 is the final step. No results are set in this test, which shows that this text does not
  // depend on them, unlike the one for results that could not be saved.
  app::measurement::AssistantRig{assistant}.not_read()[1] =
      i18n::Message::same("finale/enregistrement-0.wav: sample 3 is not a number");
  EXPECT_FALSE(not_read_text(assistant, CardStep::Raw));
  EXPECT_EQ(not_read_text(assistant, CardStep::Final),
            "The kept measurements of this step could not be read (finale/enregistrement-0.wav: sample 3 is not a "
            "number). Measure again to keep new ones.");
}

// Kept recordings left out, as they no longer analyse, are said by their positions on their
// step's card, with or without other positions kept there.
TEST(RunStatus, KeptRecordingsLeftOutAreSaidOnTheirCard) {
  test_support::Language en;
  app::measurement::Assistant assistant;
  EXPECT_FALSE(left_out_text(assistant, CardStep::Raw));
  // Two entries in the raw step's slot, to check that they are joined with a semicolon in the
  // order stored.
  app::measurement::AssistantRig{assistant}.left_out()[0] = {
      i18n::Message::same("Left speaker, position 2 (enregistrement-2.wav: too short)"),
      i18n::Message::same("Right speaker, position 1 (enregistrement-1.wav: too short)")};
  // No raw results exist yet, so nothing is left of the step and the sentence ends by asking for a
  // new measurement.
  EXPECT_EQ(left_out_text(assistant, CardStep::Raw),
            "The kept recordings of this step can no longer be analysed: Left speaker, position 2 "
            "(enregistrement-2.wav: too short); Right speaker, position 1 (enregistrement-1.wav: too short). Measure "
            "again to keep new ones.");
  // Once the step has results, the same entries give the other wording: the recordings are left
  // out and the rest stays, with no call to measure again.
  app::measurement::AssistantRig{assistant}.raw() = results_of({Side::Left}, {0});
  EXPECT_EQ(left_out_text(assistant, CardStep::Raw),
            "These kept recordings can no longer be analysed and are left out: Left speaker, position 2 "
            "(enregistrement-2.wav: too short); Right speaker, position 1 (enregistrement-1.wav: too short). The "
            "other positions stay.");
  EXPECT_FALSE(left_out_text(assistant, CardStep::Final));
}

// The cases build on one assistant, so their order matters: the unusable side added after the
// first outcome is still there when the outcome becomes lost, then stopped. The second argument of
// outcome_line says whether the amplifiers are still being put back.
TEST(RunStatus, OutcomeLines) {
  test_support::Language en;
  app::measurement::Assistant assistant;
  EXPECT_FALSE(outcome_line(assistant, false));
  app::measurement::AssistantRig{assistant}.outcome() = app::measurement::Outcome{app::measurement::Outcome::Done{}};
  EXPECT_EQ(outcome_line(assistant, false), (Line{Tone::Success, "Measurement done."}));
  // One unusable side is enough to turn the success line into a warning, though the outcome itself
  // is still Done.
  app::measurement::AssistantRig{assistant}.unusable().push_back(
      {Side::Left, measure::MeasureError{measure::MeasureError::NoInput{}}});
  EXPECT_EQ(outcome_line(assistant, false), (Line{Tone::Warning, "Measurement done, but not all of it is usable."}));
  app::measurement::AssistantRig{assistant}.outcome() = app::measurement::Outcome{app::measurement::Outcome::Lost{}};
  // With the put-back under way its sentence is appended to the outcome's own, and the loss keeps
  // the danger tone.
  EXPECT_EQ(outcome_line(assistant, true),
            (Line{Tone::Danger, "USB link with an amplifier lost. The amplifiers are put back as before the "
                                "measurement, then the sound comes back."}));
  app::measurement::AssistantRig{assistant}.outcome() = app::measurement::Outcome{app::measurement::Outcome::Stopped{}};
  EXPECT_EQ(outcome_line(assistant, false)->tone, Tone::Warning);

  // The first argument stands for processing on the microphone, the second for processing on the
  // audio output; with neither there is no text.
  EXPECT_FALSE(processing_text(false, false));
  EXPECT_NE(processing_text(true, true)->find("to the microphone and the audio output"), std::string::npos);
  EXPECT_NE(processing_text(false, true)->find("applies its processing to the audio output"), std::string::npos);
  // No instructions of another system's settings.
  EXPECT_EQ(processing_text(true, false)->find("Windows"), std::string::npos);
}

// One speaker at a time: once the other side is picked, the last run's outcome speaks of none of
// the sides to measure; the put-back still shows while it lasts. Picking the side measured again
// brings the outcome back.
TEST(RunStatus, TheOutcomeIsNotShownForASideTheLastRunDidNotMeasure) {
  test_support::Language en;
  app::measurement::Assistant assistant;
  app::measurement::AssistantRig rig{assistant};
  rig.outcome() = app::measurement::Outcome{app::measurement::Outcome::Done{}};
  // Left, then right: the last run measured the left side only.
  rig.run_sides() = {true, false};
  struct Case {
    std::array<bool, 2> chosen;
    bool back;
    std::optional<Line> line;
  };
  const std::string back = "The amplifiers are put back as before the measurement, then the sound comes back.";
  // The outcome shows when no chosen side is missing from the last run. Both sides chosen hides
  // it, since the right was not measured; no side chosen leaves it, since nothing chosen is
  // missing. With the right side alone and the put-back running, only the put-back sentence is
  // left, in the neutral tone.
  const Case cases[] = {
      {{true, false}, false, Line{Tone::Success, "Measurement done."}},
      {{false, true}, false, std::nullopt},
      {{false, true}, true, Line{Tone::Neutral, back}},
      {{true, true}, false, std::nullopt},
      {{false, false}, false, Line{Tone::Success, "Measurement done."}},
  };
  for (const auto& c : cases) {
    // The same assistant goes through all the cases, so the last one, which shows the outcome
    // again after it was hidden, also proves that choosing sides does not erase it.
    assistant.choose_sides(c.chosen);
    EXPECT_EQ(outcome_line(assistant, c.back), c.line) << c.chosen[0] << c.chosen[1] << c.back;
  }
}

// Each state must appear on the card of its own step and leave the other card empty. Only states
// are compared, no text, so no language is set.
TEST(RunStatus, WhatACardShows) {
  app::measurement::Assistant assistant;
  EXPECT_EQ(shows(assistant, CardStep::Raw), Shows::Nothing);
  // True asks for the final measurement, so the final card is the one that waits.
  assistant.ask(true);
  EXPECT_EQ(shows(assistant, CardStep::Final), Shows::Waiting);
  EXPECT_EQ(shows(assistant, CardStep::Raw), Shows::Nothing);
  // The request is withdrawn first, so that the refusal set next is the only thing left to show.
  assistant.drop_request();
  // This flag decides which card the refusal belongs to. No outcome is set: a refused start counts
  // as Shows::Outcome too.
  app::measurement::AssistantRig{assistant}.is_final() = true;
  app::measurement::AssistantRig{assistant}.refusal() = i18n::Message::same("no");
  EXPECT_EQ(shows(assistant, CardStep::Final), Shows::Outcome);
  EXPECT_EQ(shows(assistant, CardStep::Raw), Shows::Nothing);
}

TEST(MeasureCards, PositionLabelsNumberEachSide) {
  test_support::Language en;
  // The naming mode is shared by the whole process, so the test sets the one it needs and puts
  // Speakers back at its end for the tests that follow.
  app::measurement::NAMING = app::measurement::Naming::Speakers;
  // Five left and two right positions, measured in a mixed order, and one of an unknown target.
  const auto r = results_of({Side::Left, Side::Right}, {0, 1, 0, 0, 1, 0, 0, 7});
  std::vector<std::string> labels;
  // A label's number counts the recordings of the same side up to that one, not the place in the
  // list: index 4 is the second with target 1, hence "Right 2". Index 7 points at no target, so
  // its name is empty and only the space and the number are left.
  for (std::size_t i = 0; i < r.recordings.size(); ++i) labels.push_back(position_label(r, i));
  EXPECT_EQ(labels, (std::vector<std::string>{"Left 1", "Right 1", "Left 2", "Left 3", "Right 2", "Left 4", "Left 5",
                                              " 1"}));
  EXPECT_EQ(positions_of(r, Side::Right), (std::vector<std::size_t>{1, 4}));
  // Asking for no side returns the recordings whose target is unknown, so that they can still be
  // reached.
  EXPECT_EQ(positions_of(r, std::nullopt), (std::vector<std::size_t>{7}));
  app::measurement::NAMING = app::measurement::Naming::Subs;
  // Another naming changes the word but not the count: recording 4 is still the second of its
  // side.
  EXPECT_EQ(position_label(r, 4), "Subs 2");
  app::measurement::NAMING = app::measurement::Naming::Speakers;
}

// The cable of one speaker at a time, and the final card's side, named in every naming mode as
// each language's sentence takes it: the German genitive above all.
TEST(MeasureCards, TheCableHintNamesThePlaceInEveryNamingMode) {
  using app::measurement::Naming;
  // Every case carries all four languages, as a message holds them together; the current language
  // plays no part here.
  struct Case {
    Naming naming;
    Side side;
    std::array<std::string, 4> hint;  // fr, en, de, nb
  };
  const Case cases[] = {
      {Naming::Speakers, Side::Left,
       {"Sortie 1 câblée à l'amplificateur de l'enceinte gauche.", "Output 1 cabled to the amplifier of the left speaker.",
        "Ausgang 1 ist mit dem Verstärker des linken Lautsprechers verbunden.",
        "Utgang 1 er kablet til forsterkeren til venstre høyttaler."}},
      {Naming::Speakers, Side::Right,
       {"Sortie 1 câblée à l'amplificateur de l'enceinte droite.", "Output 1 cabled to the amplifier of the right speaker.",
        "Ausgang 1 ist mit dem Verstärker des rechten Lautsprechers verbunden.",
        "Utgang 1 er kablet til forsterkeren til høyre høyttaler."}},
      {Naming::SidedSubs, Side::Left,
       {"Sortie 1 câblée à l'amplificateur des caissons gauches.", "Output 1 cabled to the amplifier of the left subs.",
        "Ausgang 1 ist mit dem Verstärker der linken Subwoofer verbunden.",
        "Utgang 1 er kablet til forsterkeren til venstre subwoofere."}},
      {Naming::SidedSubs, Side::Right,
       {"Sortie 1 câblée à l'amplificateur des caissons droits.", "Output 1 cabled to the amplifier of the right subs.",
        "Ausgang 1 ist mit dem Verstärker der rechten Subwoofer verbunden.",
        "Utgang 1 er kablet til forsterkeren til høyre subwoofere."}},
      {Naming::OneSub, Side::Left,
       {"Sortie 1 câblée à l'amplificateur du caisson de basses.", "Output 1 cabled to the amplifier of the subwoofer.",
        "Ausgang 1 ist mit dem Verstärker des Subwoofers verbunden.",
        "Utgang 1 er kablet til forsterkeren til subwooferen."}},
      {Naming::Subs, Side::Left,
       {"Sortie 1 câblée à l'amplificateur des caissons de basses.",
        "Output 1 cabled to the amplifier of the subwoofers.", "Ausgang 1 ist mit dem Verstärker der Subwoofer verbunden.",
        "Utgang 1 er kablet til forsterkeren til subwooferne."}},
  };
  for (const auto& c : cases) {
    app::measurement::NAMING = c.naming;
    // The channel counts from 0 and the text from 1, so channel 0 reads as output 1.
    const auto hint = cable_hint(c.side, 0);
    EXPECT_EQ((std::array{hint.fr, hint.en, hint.de, hint.nb}), c.hint);
  }
  // Puts the shared naming back for later tests and also sets the one the final hint below is
  // written in.
  app::measurement::NAMING = Naming::Speakers;
  // Channel 1 becomes output 2, while the step number 3 is written as given.
  const auto final_hint = final_side_hint(Side::Right, 1, 3);
  EXPECT_EQ(final_hint.en, "To measure: Right speaker (output 2); the other side is chosen in step 3.");
  EXPECT_EQ(final_hint.de, "Zu messen: Rechter Lautsprecher (Ausgang 2); die andere Seite wird in Schritt 3 gewählt.");
}

// Two subwoofer places that each serve both sides must give a single choice, not a left and a
// right one.
TEST(MeasureCards, SubwoofersForBothSidesOfferOnlyThePresentSides) {
  measure_test::FakeAmps amps;
  using speaker_system::Way;
  amps.sys->slots.push_back(measure_test::slot("a", measure_test::sub(), {{Way::Sub, speaker_system::Side::Both, ""}}));
  amps.sys->slots.push_back(measure_test::slot("b", measure_test::sub(), {{Way::Sub, speaker_system::Side::Both, ""}}));
  amps.add("A", "SER-A", 0);
  const auto offered = offered_sides(amps);
  // Stops the test here if the list has another size, before its first element is read.
  ASSERT_EQ(offered.size(), 1u);
  EXPECT_EQ(offered[0], Side::Left);  // a place for both sides stands on the left among subwoofers

  // The counterpart: an ordinary left and right pair without a shared subwoofer offers both sides.
  measure_test::FakeAmps stereo;
  measure_test::stereo(stereo, false);
  EXPECT_EQ(offered_sides(stereo).size(), 2u);
}

}  // namespace
