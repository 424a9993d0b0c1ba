// The amplifier upgrade's texts, its window's actions and the application's step after an upgrade.
#include "app/amp_upgrade.hpp"

#include <gtest/gtest.h>

#include "app/device/devices_rig.hpp"
#include "app/device/session.hpp"
#include "app/device/upgrade.hpp"
#include "app/device/upgrade_rig.hpp"

namespace {

using app::amp_upgrade::Action;
using app::amp_upgrade::State;
using app::device::upgrade::Stage;
using device_test::Rig;

TEST(AmpUpgrade, TitlesAndPercentages) {
  const auto models = device_test::orne();
  // The installed version, "1.2", stands left of the arrow and the offered model's own version
  // right of it.
  app::amp_upgrade::Offer offer{"1.2", nullptr, models[2], false, false, false};
  EXPECT_EQ(app::amp_upgrade::title_of(offer), "Orne 2 v1.2 \u27a1 v1.4");
  offer.resume = true;
  EXPECT_EQ(app::amp_upgrade::title_of(offer), "Orne 2 v1.4") << "a completion shows no arrow";
  // With no installed version there is nothing to put before the arrow, so the title names the
  // target alone, as a completion's does.
  offer = {std::nullopt, nullptr, models[2], true, true, false};
  EXPECT_EQ(app::amp_upgrade::title_of(offer), "Orne 2 v1.4");
  // Rounded to the nearest whole: 0.494 gives 49, while 0.996 already reads 100 before the work is
  // complete. The space before the sign is a no-break one.
  const std::pair<float, const char*> cases[] = {{0.494f, "49\u00a0%"}, {0.0f, "0\u00a0%"}, {0.996f, "100\u00a0%"},
                                                 {1.0f, "100\u00a0%"}};
  for (const auto& [progress, text] : cases) EXPECT_EQ(app::amp_upgrade::percent(progress), text) << progress;
}

TEST(AmpUpgrade, PuttingOffRemembersTheModelButNeverAFactoryOffer) {
  Rig rig;
  rig.three();
  State state;
  // A copy, because apply empties state.open and the same offer is opened again further down.
  auto offer = *rig.devices.upgrade_offer();
  state.open = offer;
  app::amp_upgrade::apply(Action::Close, state, rig.devices, rig.wanted, offer, true);
  EXPECT_FALSE(state.open);
  EXPECT_EQ(state.dismissed, std::vector<std::string>{"Orne_2_v1.4"});

  auto factory = upgrade::factory(rig.models[2], rig.models);
  // Starts again with an empty list, so the check below sees only what closing the factory offer
  // adds.
  state = {factory, {}};
  app::amp_upgrade::apply(Action::Close, state, rig.devices, rig.wanted, factory, true);
  EXPECT_TRUE(state.dismissed.empty());

  // Start: the error of a refused start becomes the manager's problem, and the window closes.
  app::device::DevicesRig{rig.devices}.identifying() = std::pair{std::string("a"), rig.devices.now()};
  state.open = offer;
  app::amp_upgrade::apply(Action::Start, state, rig.devices, rig.wanted, offer, true);
  EXPECT_FALSE(state.open);
  // A refused start leaves no upgrade record behind, only the problem to show.
  EXPECT_FALSE(rig.devices.upgrades().record());
  ASSERT_TRUE(rig.devices.problem());
  EXPECT_EQ(rig.devices.problem()->en, "Please wait: the amplifiers' settings are still being read or sent.");
}

TEST(AmpUpgrade, AfterABreakingUpgradeTheHistoryAndMeasurementsAreForgottenOnce) {
  // The run without a breaking change is the control: it goes through the same stages and must
  // keep everything.
  for (const bool breaking : {true, false}) {
    Rig rig;
    rig.use(device_test::orne(breaking));
    rig.three();
    ASSERT_TRUE(rig.devices.start_upgrade(*rig.devices.upgrade_offer(), rig.wanted));
    app::history::History<app::device::Values> history;
    // Equal values before and after still count as one step, which gives the pump something to
    // forget.
    history.push(rig.wanted.values(), rig.wanted.values());
    std::optional<app::device::Values> before_raw = rig.wanted.values();
    // The values from before the raw measurement are held twice, here by the session and above by
    // the local optional; a breaking upgrade must clear both.
    rig.devices.keep_before_raw();
    int forgotten = 0;
    // The checks below read the locals themselves, so the pump has to act on them through this
    // object and not on copies.
    const app::amp_upgrade::Application app{rig.devices, history, before_raw, [&] { ++forgotten; }};
    app::amp_upgrade::pump(app);
    EXPECT_EQ(history.undo_steps().size(), 1u) << "nothing before the update is done";
    for (const auto stage : {Stage::Base, Stage::Rename, Stage::Logo}) rig.run_past(stage);
    ASSERT_EQ(rig.devices.upgrades().record()->stage, Stage::Done);
    app::amp_upgrade::pump(app);
    // The second call at Done must change nothing: the count stays at 1 after a breaking upgrade
    // and at 0 otherwise.
    app::amp_upgrade::pump(app);
    EXPECT_EQ(history.undo_steps().empty(), breaking);
    EXPECT_EQ(before_raw.has_value(), !breaking);
    EXPECT_EQ(rig.devices.sessions().before_raw().has_value(), !breaking);
    EXPECT_EQ(forgotten, breaking ? 1 : 0);
    // The pump has already settled the finished upgrade, breaking or not, so asking again yields
    // nothing.
    EXPECT_FALSE(rig.devices.settle_upgrade()) << "the step after it is settled once";
  }
}

}  // namespace
