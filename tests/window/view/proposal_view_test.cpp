// The proposal bar in the main window over the demonstration units: a proposal waiting shows the
// bar under the graphs; "Accept" writes its equalisers to the emulated units, "Reject" clears it
// and writes nothing; results of another preset make the equaliser card drop it.
#include <gtest/gtest.h>

#include "app/proposal_rig.hpp"
#include "test_support/view_harness.hpp"

namespace {

class ProposalView : public ::testing::Test {
 protected:
  void SetUp() override {
    rig.app->settings.lang = i18n::Lang::En;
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
  EXPECT_TRUE(rig.app->assistant.auto_eq.drafts.empty());
  EXPECT_FALSE(harness.find("Automatic equalisation proposal"));
  ASSERT_TRUE(rig.written());
  for (const double gain : rig.held_gains()) EXPECT_NEAR(gain, -4.5, 0.05);
}

TEST_F(ProposalView, RejectClearsTheProposalAndWritesNothing) {
  pass();
  pass();
  ASSERT_TRUE(harness.find("Reject"));
  harness.click("Reject");
  pass();
  EXPECT_TRUE(rig.app->assistant.auto_eq.drafts.empty());
  EXPECT_FALSE(rig.app->assistant.auto_eq.accepted);
  EXPECT_FALSE(harness.find("Automatic equalisation proposal"));
  EXPECT_FALSE(rig.app->devices.eq_write_at);
  ASSERT_TRUE(rig.written());
  EXPECT_EQ(rig.held_gains(), before);
}

}  // namespace

namespace {

// Results measured with the subwoofer low-passed elsewhere than the preset played now: the card
// throws the proposal away and refuses to compute another.
TEST_F(ProposalView, AProposalMeasuredInAnotherPresetIsDropped) {
  const auto now_hz = rig.app->devices.subs_lowpass_hz();
  ASSERT_TRUE(now_hz);
  rig.app->assistant.raw->lowpass_hz = *now_hz + 20.0;
  ASSERT_TRUE(rig.app->another_preset());
  pass();
  pass();
  EXPECT_TRUE(rig.app->assistant.auto_eq.drafts.empty());
  ASSERT_TRUE(harness.find("Equalise automatically"));
  EXPECT_FALSE(harness.item("Equalise automatically").enabled);
  EXPECT_FALSE(rig.app->devices.eq_write_at);
}

}  // namespace
