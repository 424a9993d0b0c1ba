// The amplifier upgrade's notice and window, driven headless over a manager with a scripted link
// and the test's own speaker models.
#include "app/amp_upgrade.hpp"

#include <gtest/gtest.h>

#include "app/device/devices_rig.hpp"
#include "app/device/upgrade.hpp"
#include "app/device/upgrade_rig.hpp"
#include "test_support/language.hpp"
#include "test_support/view_harness.hpp"
#include "text/i18n.hpp"

namespace {

using app::amp_upgrade::State;
using app::device::upgrade::Stage;
using device_test::Rig;
using view_test::Harness;

struct Window {
  Rig rig;
  State state;
  bool measuring = false;
  // What the application does with the user's choice.
  Harness h{[this] {
              if (const auto chosen = app::amp_upgrade::show(state, rig.devices, measuring, 40.0f))
                app::amp_upgrade::apply(chosen->action, state, rig.devices, rig.wanted, chosen->offer, chosen->before);
            },
            {.window = false}};
};

TEST(AmpUpgradeWindow, TheNoticeOpensTheOfferAndLaterPutsItOffForTheRun) {
  test_support::Language en;
  Window w;
  w.rig.three();
  w.h.frames(2);
  w.h.item("Amplifier update \u2014 Orne 2 v1.2 \u27a1 v1.4", "title");
  w.h.item("Your settings (sub, equaliser) are kept.", "hint");

  w.measuring = true;
  w.h.frame();
  EXPECT_EQ(w.h.find("View the update…", "button"), nullptr) << "not during a measurement";
  w.measuring = false;
  w.h.frame();
  w.h.click("View the update…", "button");
  ASSERT_TRUE(w.state.open);
  w.h.frames(2);
  w.h.item("Orne 2 v1.2 \u27a1 v1.4", "title");
  w.h.item("The new base configuration is installed in every amplifier, then the amplifiers are renamed.");
  w.h.item("The new logo is also sent to the amplifiers that have a display (about a minute each).", "hint");
  w.h.item("\u2022 Right \u2014 A1", "hint");
  w.h.item("\u2022 Left \u2014 B2", "hint");
  w.h.item("\u2022 Both sides \u2014 C3", "hint");
  EXPECT_TRUE(w.h.item("Update", "button").enabled);
  // The first button of the action row is the rightmost.
  EXPECT_GT(w.h.item("Update", "button").rect.Min.x, w.h.item("Later", "button").rect.Max.x);

  w.h.pause();
  w.h.click("Later", "button");
  w.h.frames(2);
  EXPECT_FALSE(w.state.open);
  EXPECT_EQ(w.state.dismissed, std::vector<std::string>{"Orne_2_v1.4"});
  EXPECT_EQ(w.h.find("View the update…", "button"), nullptr);
}

TEST(AmpUpgradeWindow, ARefusedOfferCannotStart) {
  test_support::Language en;
  Window w;
  w.rig.connect({{device_test::unit("a", "A1", "right"), "1.3"}, {device_test::unit("b", "B2", "left"), "1.2"}});
  w.state.open = w.rig.devices.upgrade_offer();
  w.h.frames(2);
  EXPECT_FALSE(w.h.item("Update", "button").enabled);
  w.h.item("Connect the 3 amplifiers of the Orne 2 v1.4 (2 connected): they are updated together.", "status");
  w.h.pause();
  w.h.press(ImGuiKey_Escape);
  w.h.frame();
  EXPECT_FALSE(w.state.open) << "Escape closes the window before an update";
}

TEST(AmpUpgradeWindow, ARunningUpgradeStaysOpenAndReportsHowItEnded) {
  test_support::Language en;
  Window w;
  w.rig.three();
  w.state.open = w.rig.devices.upgrade_offer();
  w.h.frames(2);
  w.h.pause();
  w.h.click("Update", "button");
  ASSERT_TRUE(w.rig.devices.upgrades().record());
  EXPECT_FALSE(w.state.open);
  w.h.frames(2);
  for (const char* row : {"Configuring the amplifiers", "Renaming the amplifiers", "Sending the logo"}) w.h.item(row);
  w.h.item("0\u00a0%", "progress");
  w.h.item("Do not unplug the amplifiers or close the application.", "hint");
  EXPECT_EQ(w.h.find("Close", "button"), nullptr);

  // Escape and a click outside leave a running upgrade's window open.
  w.h.pause();
  w.h.press(ImGuiKey_Escape);
  w.h.click_at(ImVec2(5, 5));
  w.h.frame();
  ASSERT_TRUE(w.rig.devices.upgrades().record());
  w.h.item("Configuring the amplifiers");

  w.rig.run_past(Stage::Base);
  w.h.frame();
  w.h.item("\u2714", "mark");
  w.rig.run_past(Stage::Rename);
  w.rig.run_past(Stage::Logo);
  ASSERT_EQ(w.rig.devices.upgrades().record()->stage, Stage::Done);
  w.h.frame();
  w.h.item("100\u00a0%", "progress");
  w.h.item("Done: the amplifiers hold v1.4.", "status");
  w.h.item("Switch the amplifiers off and on again to show the new logo.", "status");
  w.h.press(ImGuiKey_Escape);
  w.h.frame();
  EXPECT_FALSE(w.rig.devices.upgrades().record()) << "an ended update closes and is forgotten";
}

TEST(AmpUpgradeWindow, AStoppedUpgradeCanStartAgainAndAFailedLogoBeSentAgain) {
  test_support::Language en;
  Window w;
  w.rig.connect({{device_test::unit("a", "A1", "right", true), "1.2"}, {device_test::unit("b", "B2", "left"), "1.3"},
                 {device_test::unit("c", "C3", "centre"), "1.3"}});
  ASSERT_TRUE(w.rig.devices.start_upgrade(*w.rig.devices.upgrade_offer(), w.rig.wanted));
  w.rig.pump();
  w.rig.answer(std::unexpected(amplink::LinkError(amplink::ErrorKind::Other, "flash write failed")));
  ASSERT_EQ(w.rig.devices.upgrades().record()->stage, Stage::Stopped);
  w.h.frames(2);
  w.h.item("\u2716", "mark");
  w.h.item(w.rig.devices.upgrades().record()->units[0].base.message.en, "status");
  w.h.item("The amplifiers keep their version and their name: start the update again once the problem is solved.");
  w.rig.answer_all();
  w.h.pause();
  w.h.click("Start again", "button");
  ASSERT_TRUE(w.rig.devices.upgrades().record());
  EXPECT_EQ(w.rig.devices.upgrades().record()->stage, Stage::Base);

  w.rig.run_past(Stage::Base);
  w.rig.run_past(Stage::Rename);
  ASSERT_EQ(w.rig.devices.upgrades().record()->stage, Stage::Logo);
  w.rig.answer_until_upgraded();
  w.rig.answer(std::unexpected(amplink::LinkError(amplink::ErrorKind::Other, "display did not answer")));
  ASSERT_EQ(w.rig.devices.upgrades().record()->stage, Stage::Done);
  w.h.frames(2);
  const auto failed = w.rig.devices.upgrades().record()->units[0].logo.message.en;
  w.h.item("The logo could not be sent: " + failed, "status");
  w.h.pause();
  w.h.click("Send the logo again", "button");
  EXPECT_EQ(w.rig.devices.upgrades().record()->stage, Stage::Logo);
}

TEST(AmpUpgradeWindow, ACompletionIsInstalledAndAnUpgradeWithoutLogoHasTwoRows) {
  test_support::Language en;
  Window w;
  w.rig.use({device_test::orne()[1]});
  w.rig.connect({{device_test::unit("a", "A1", "right"), "1.3"}, {device_test::unit("b", "B2", "left"), "1.3"},
                 {device_test::unit("c", "C3", "centre"), "1.3"}});
  app::device::DevicesRig{w.rig.devices}.model() = w.rig.models[0];
  app::device::DevicesRig{w.rig.devices}.missing() = {{"b", {2, 3}}};
  w.state.open = w.rig.devices.upgrade_offer();
  ASSERT_TRUE(w.state.open && w.state.open->resume);
  w.h.frames(2);
  w.h.item("Orne 2 v1.3", "title");
  w.h.item(app::amp_upgrade::completes().en);
  app::device::DevicesRig{w.rig.devices}.missing() = {{"b", {2, 3}}};
  w.h.pause();
  w.h.click("Install", "button");
  ASSERT_TRUE(w.rig.devices.upgrades().record());
  w.h.frames(2);
  w.h.item("Renaming the amplifiers");
  EXPECT_EQ(w.h.find("Sending the logo"), nullptr);
}

}  // namespace
