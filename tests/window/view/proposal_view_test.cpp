// The proposal bar in the main window over the demonstration units: a proposal waiting shows the
// bar under the graphs; "Accept" writes its equalisers to the emulated units, "Reject" clears it
// and writes nothing; results of another preset make the equaliser card drop it.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/measure/assistant_rig.hpp"
#include "app/device/debounce.hpp"
#include "app/proposal_rig.hpp"
#include "autoeq/job.hpp"
#include "test_support/view_harness.hpp"

namespace {

class ProposalView : public ::testing::Test {
 protected:
  void SetUp() override {
    app::AppRig{*rig.app}.settings().lang = i18n::Lang::En;
    i18n::set_current(i18n::Lang::En);
    ASSERT_TRUE(rig.place());
    ASSERT_TRUE(rig.written());
    before = rig.held_gains();
    rig.propose(-4.5);
  }
  // One pass of the application, then one drawn frame.
  void pass() {
    rig.app->logic(rig.viewport);
    harness.frame();
  }

  proposal_test::DemoApp rig;
  view_test::Harness harness{[this] { rig.app->ui(); }, {.display = {1800.0f, 1050.0f}, .window = false}};
  std::vector<double> before;
};

TEST_F(ProposalView, AcceptWritesTheProposalToTheUnits) {
  pass();
  pass();
  ASSERT_TRUE(harness.find("Automatic equalisation proposal"));
  ASSERT_TRUE(harness.find("Accept"));
  harness.click("Accept");
  pass();
  EXPECT_TRUE(rig.app->assistant().auto_eq().drafts().empty());
  EXPECT_FALSE(harness.find("Automatic equalisation proposal"));
  ASSERT_TRUE(rig.written());
  for (const double gain : rig.held_gains()) EXPECT_NEAR(gain, -4.5, 0.05);
}

// Another target's bass (+ or −) or calibration (Dry, Natural) computes the proposal shown again:
// the new proposal is one more step of the editor's history, so "Undo" brings the user's retouch
// back, with the target's bass and calibration it was computed with, and "Redo" the new proposal
// with its own. The design itself is the automatic equaliser's: the job here
// answers with a proposal of the same shape.
TEST_F(ProposalView, UndoBringsTheRetouchBackAcrossARecomputedProposal) {
  auto& auto_eq = app::AppRig{*rig.app}.assistant().auto_eq();
  const std::size_t groups = auto_eq.drafts().at(0).eqs.size();
  struct Case {
    const char* label;
    const char* kind;
  };
  const Case cases[] = {{" + ", "button"}, {" \u2212 ", "button"}, {"Dry", "segment"}, {"Natural", "segment"}};
  double retouched = 2.3;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    pass();
    app::measurement::AutoEqRig{auto_eq}.drafts().at(0).eqs.at(0).bands[proposal_test::BAND].gain_db = retouched;
    pass();
    pass();
    ASSERT_TRUE(rig.app->can_undo());
    // The target's bass is the card's last stepper, below the listener's bass shelf.
    const view_test::Item* control = nullptr;
    for (const auto& i : harness.items()) {
      if (i.label == c.label && i.kind == c.kind) control = &i;
    }
    ASSERT_TRUE(control);
    const auto settings_of = [&] {
      const auto& m = rig.app->settings().measure;
      return std::pair{m.dry, m.target_bass_db};
    };
    const auto before_change = settings_of();
    harness.click_at(control->rect.GetCenter());
    pass();
    ASSERT_TRUE(auto_eq.computing() || auto_eq.error());  // the proposal is computed again
    const auto after_change = settings_of();
    ASSERT_NE(after_change, before_change);
    autoeq::SharedProposal designed;
    for (std::size_t g = 0; g < groups; ++g) {
      auto eq = eqmodel::EqModel::hfd_default();
      eq.bands[proposal_test::BAND].gain_db = 0.5;
      designed.eqs.push_back({eq, {}});
    }
    app::measurement::AutoEqRig{auto_eq}.error().reset();
    app::measurement::AutoEqRig{auto_eq}.sides() = {std::nullopt};
    app::measurement::AutoEqRig{auto_eq}.job().emplace(autoeq::Job::run([designed](const autoeq::CancelFlag&) -> autoeq::JobResult {
      return std::vector{designed};
    }));
    ASSERT_TRUE(rig.pass_until([&] { return !auto_eq.computing() && !auto_eq.drafts().empty(); }));
    pass();
    pass();
    EXPECT_EQ(auto_eq.drafts()[0].eqs[0].bands[proposal_test::BAND].gain_db, 0.5);
    ASSERT_TRUE(harness.find("Undo", "button"));
    ASSERT_TRUE(harness.item("Undo", "button").enabled);
    EXPECT_FALSE(harness.item("Redo", "button").enabled);
    harness.click("Undo", "button");
    pass();
    EXPECT_EQ(auto_eq.drafts()[0].eqs[0].bands[proposal_test::BAND].gain_db, retouched);
    // With the settings the earlier proposal was computed with, shown as such, and nothing
    // computed again for them.
    EXPECT_EQ(settings_of(), before_change);
    pass();
    EXPECT_FALSE(auto_eq.computing());
    harness.click("Redo", "button");
    pass();
    EXPECT_EQ(auto_eq.drafts()[0].eqs[0].bands[proposal_test::BAND].gain_db, 0.5);
    EXPECT_EQ(settings_of(), after_change);
    pass();
    EXPECT_FALSE(auto_eq.computing());
    retouched += 0.1;
  }
}

// While a measurement is asked for, the target's rows are locked with the reason the program
// gives; a recomputation asked meanwhile (from a pass drawn before the measurement was asked)
// waits, and the proposal it replaces is no longer offered: the bar says it computes, with a
// "Cancel" that drops the start that waits, or the recomputation is made once the measurement
// no longer holds it.
TEST_F(ProposalView, AProposalWhoseRecomputationWaitsIsNotOffered) {
  const auto& auto_eq = rig.app->assistant().auto_eq();
  // The last of its label: the target's bass is the card's last stepper, below the listener's
  // bass shelf, and the bar is drawn after the tools panel.
  const auto last = [&](std::string_view label, std::string_view kind) -> const view_test::Item* {
    const view_test::Item* found = nullptr;
    for (const auto& i : harness.items())
      if (i.label == label && i.kind == kind) found = &i;
    return found;
  };
  for (const bool cancel : {true, false}) {
    SCOPED_TRACE(cancel ? "Cancel" : "the measurement dropped");
    rig.propose(-4.5);
    pass();
    pass();
    ASSERT_TRUE(harness.find("Accept", "button"));
    // Frames alone from here: the pass would start the measurement asked for.
    app::AppRig{*rig.app}.assistant().ask(false);
    harness.frame();
    const auto why = rig.app->waits(app::App::Work::Recompute);
    ASSERT_TRUE(why);
    const auto settings = rig.app->settings().measure;
    for (const auto& [label, kind] : {std::pair{" + ", "button"}, std::pair{"Dry", "segment"}}) {
      SCOPED_TRACE(label);
      const auto* control = last(label, kind);
      ASSERT_TRUE(control);
      const ImVec2 at = control->rect.GetCenter();
      harness.move_to(at);
      harness.frames(2);
      EXPECT_TRUE(harness.find(why->text(), "tooltip"));
      harness.click_at(at);
      EXPECT_EQ(rig.app->settings().measure, settings);
      EXPECT_FALSE(rig.app->auto_eq_start().pending);
    }
    rig.app->recompute_auto_eq();
    ASSERT_TRUE(rig.app->auto_eq_start().pending);
    ASSERT_FALSE(auto_eq.drafts().empty());
    harness.frames(2);
    EXPECT_FALSE(harness.find("Accept", "button"));
    EXPECT_FALSE(harness.find("Automatic equalisation proposal"));
    EXPECT_TRUE(harness.find("Computing the equaliser\u2026"));
    // Nor retouched: its bands stay as they were computed, under the bar that says it computes.
    ASSERT_TRUE(harness.find("eq_curve", "plot"));
    EXPECT_FALSE(harness.find("eq_curve", "plot")->enabled);
    if (cancel) {
      // The bar's, under the graphs: the tools panel may hold the card locked while a run is on.
      const auto* bar_cancel = last("Cancel", "button");
      ASSERT_TRUE(bar_cancel);
      harness.click_at(bar_cancel->rect.GetCenter());
      EXPECT_FALSE(rig.app->auto_eq_start().pending);
      EXPECT_TRUE(auto_eq.drafts().empty());
      app::AppRig{*rig.app}.assistant().drop_request();
      pass();
      EXPECT_FALSE(auto_eq.computing() || auto_eq.error());  // nothing computed
      EXPECT_TRUE(harness.find("Equalise automatically", "button"));
    } else {
      app::AppRig{*rig.app}.assistant().drop_request();
      pass();
      EXPECT_FALSE(rig.app->auto_eq_start().pending);
      EXPECT_TRUE(auto_eq.computing() || auto_eq.error());  // computed again, or said why not
      EXPECT_TRUE(auto_eq.drafts().empty());
      pass();
      EXPECT_FALSE(harness.find("Accept", "button"));
    }
    EXPECT_FALSE(rig.app->devices().debounced().eq_at());
    app::AppRig{*rig.app}.assistant().drop_proposal();
  }
}

// Out of the demonstration mode ("No speaker") nothing of its system is left: no curve, no
// proposal, and the equaliser of one group with its bands numbered 1 to 9, as at a start.
TEST_F(ProposalView, SwitchingTheDemonstrationOffLeavesNothingOfItsSystem) {
  pass();
  pass();
  ASSERT_TRUE(harness.find("Automatic equalisation proposal"));
  const auto points = [&] {
    return std::count_if(harness.items().begin(), harness.items().end(),
                         [](const view_test::Item& i) { return i.kind == "eq_point"; });
  };
  ASSERT_GT(points(), 9);
  const char* const empty = "The graphs appear after a measurement (Raw measurement card, on the left).";
  ASSERT_FALSE(harness.find(empty, "hint"));
  harness.click("\u2630", "button");
  pass();
  harness.click("Demo mode (simulated speakers)", "menu");
  pass();
  pass();
  ASSERT_FALSE(rig.app->devices().demo());
  EXPECT_TRUE(harness.find("No speaker"));
  EXPECT_FALSE(harness.find("Automatic equalisation proposal"));
  EXPECT_FALSE(harness.find("Accept"));
  EXPECT_TRUE(harness.find(empty, "hint"));
  EXPECT_FALSE(rig.app->assistant().raw());
  EXPECT_TRUE(rig.app->assistant().auto_eq().drafts().empty());
  EXPECT_FALSE(rig.app->can_undo());
  EXPECT_EQ(points(), 9);
  EXPECT_EQ(rig.app->wanted().eqs().size(), 1u);
}

TEST_F(ProposalView, RejectClearsTheProposalAndWritesNothing) {
  pass();
  pass();
  ASSERT_TRUE(harness.find("Reject"));
  harness.click("Reject");
  pass();
  EXPECT_TRUE(rig.app->assistant().auto_eq().drafts().empty());
  EXPECT_FALSE(rig.app->assistant().auto_eq().accepted());
  EXPECT_FALSE(harness.find("Automatic equalisation proposal"));
  EXPECT_FALSE(rig.app->devices().debounced().eq_at());
  ASSERT_TRUE(rig.written());
  EXPECT_EQ(rig.held_gains(), before);
}

}  // namespace

namespace {

// Results measured with the subwoofer low-passed elsewhere than the preset played now: the card
// throws the proposal away and refuses to compute another.
TEST_F(ProposalView, AProposalMeasuredInAnotherPresetIsDropped) {
  const auto now_hz = rig.app->devices().subs_lowpass_hz();
  ASSERT_TRUE(now_hz);
  app::measurement::AssistantRig{app::AppRig{*rig.app}.assistant()}.raw()->lowpass_hz = *now_hz + 20.0;
  ASSERT_TRUE(rig.app->another_preset());
  pass();
  pass();
  EXPECT_TRUE(rig.app->assistant().auto_eq().drafts().empty());
  ASSERT_TRUE(harness.find("Equalise automatically"));
  EXPECT_FALSE(harness.item("Equalise automatically").enabled);
  EXPECT_FALSE(rig.app->devices().debounced().eq_at());
}

}  // namespace
