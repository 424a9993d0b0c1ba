// Amplifier updates over a scripted link: what is offered, why it cannot start, which units take
// part and where, and the record's stages through base installation, renaming and the logo, with
// failures, a lost unit, the progress and the wanted values put back. The speaker models are the
// test's own: the catalogue of this edition is empty.
#include "app/device/upgrade.hpp"

#include <gtest/gtest.h>

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <set>
#include <sstream>

#include "app/device/wanted_rig.hpp"
#include "upgrade_rig.hpp"
#include "app/device/session.hpp"
#include "app/device/devices_rig.hpp"

namespace {

using app::device::Devices;
using app::device::Job;
using app::device::upgrade::Stage;
using UpgradeStep = app::device::upgrade::Step;
using app::device::upgrade::Upgrading;
using amplink::Op;
using amplink::OpOutput;
using device_test::named;
using device_test::orne;
using device_test::Rig;
using device_test::unit;
using StepKind = UpgradeStep::Kind;

TEST(AmplifierUpdates, TheOldestVersionIsOfferedAndNothingUnderTheEqualiserPolicy) {
  Rig rig;
  rig.three();
  auto offer = rig.devices.upgrade_offer();
  ASSERT_TRUE(offer);
  EXPECT_EQ(offer->from, "1.2");
  EXPECT_EQ(offer->to, rig.models[2]);
  EXPECT_TRUE(offer->logo);
  EXPECT_FALSE(offer->resume);

  app::device::DevicesRig{rig.devices}.eq_only() = true;
  EXPECT_FALSE(rig.devices.upgrade_offer()) << "no update is offered under the equaliser-only policy";
}

TEST(AmplifierUpdates, TheUnitsAreRefusedUntilTheSpeakerIsWholeAndRead) {
  Rig rig;
  rig.connect({{unit("a", "A1", "right"), "1.3"}, {unit("b", "B2", "left"), "1.2"}});
  const auto offer = *rig.devices.upgrade_offer();
  const auto refused = rig.devices.upgrade_refusal(offer);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->en, "Connect the 3 amplifiers of the Orne 2 v1.4 (2 connected): they are updated together.");
  EXPECT_EQ(refused->fr, "Branchez les 3 amplis de la Orne 2 v1.4 (2 branché(s))\u00a0: ils sont mis à jour ensemble.");

  rig.link->connect(unit("c", "C3", "centre"));
  rig.pump();
  // A read in flight, a unit not read, an identification under way: wait.
  const std::string wait = "Please wait: the amplifiers' settings are still being read or sent.";
  EXPECT_EQ(rig.devices.upgrade_refusal(offer)->en, wait);
  rig.answer_all();
  app::device::DevicesRig{rig.devices}.units().at("c").named = named("1.3");
  EXPECT_FALSE(rig.devices.upgrade_refusal(offer));
  app::device::DevicesRig{rig.devices}.units().at("c").read = false;
  EXPECT_EQ(rig.devices.upgrade_refusal(offer)->en, wait);
  app::device::DevicesRig{rig.devices}.units().at("c").read = true;
  app::device::DevicesRig{rig.devices}.identifying() = std::pair{std::string("c"), rig.devices.now()};
  EXPECT_EQ(rig.devices.upgrade_refusal(offer)->en, wait);
  app::device::DevicesRig{rig.devices}.identifying().reset();

  // Each unit keeps the place id it had, at its index in the new version.
  const auto placed = rig.devices.upgrade_units(offer);
  ASSERT_TRUE(placed) << placed.error().en;
  EXPECT_EQ(*placed, (Devices::Placing{{"a", 1}, {"b", 2}, {"c", 0}}));
}

TEST(AmplifierUpdates, UnitsThatCannotBePlacedSayWhy) {
  auto without_centre = orne();
  auto changed = std::make_shared<models::SpeakerModel>(*without_centre[2]);
  changed->system.slots[0].id = "middle";
  without_centre[2] = changed;
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> units;  // place, version
    std::vector<models::ModelRef> models;
    std::string en;
  };
  const Case cases[] = {
      {"a place the new version lacks", {{"right", "1.3"}, {"left", "1.2"}, {"centre", "1.3"}}, without_centre,
       "The Orne 2 v1.4 has no amplifier \"centre\"."},
      {"two versions naming one place", {{"right", "1.3"}, {"right", "1.2"}, {"centre", "1.3"}}, orne(),
       "Two amplifiers take the same place (\"right\")."},
      {"a name that gives no place", {{"right", "1.3"}, {"left", "1.2"}, {"attic", "1.3"}}, orne(),
       "Amplifier C3 has no place in the speaker (its name does not give its place in the Orne 2: an administrator "
       "must name it (Orne_right, Orne_left, Orne_centre))."},
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.use(c.models);
    const char* keys[] = {"a", "b", "c"};
    const char* serials[] = {"A1", "B2", "C3"};
    std::vector<std::pair<amplink::DeviceSnapshot, std::string>> given;
    for (std::size_t i = 0; i < c.units.size(); ++i)
      given.emplace_back(unit(keys[i], serials[i], c.units[i].first), c.units[i].second);
    rig.connect(given);
    const auto offer = rig.devices.upgrade_offer();
    ASSERT_TRUE(offer) << c.what;
    const auto placed = rig.devices.upgrade_units(*offer);
    ASSERT_FALSE(placed) << c.what;
    EXPECT_EQ(placed.error().en, c.en) << c.what;
    EXPECT_EQ(rig.devices.upgrade_refusal(*offer), placed.error()) << c.what;
    EXPECT_FALSE(rig.devices.start_upgrade(*offer, rig.wanted)) << c.what;
    EXPECT_FALSE(rig.devices.upgrades().record()) << c.what;
  }
  // French guillemets hold no-break spaces.
  Rig rig;
  rig.use(without_centre);
  rig.connect({{unit("a", "A1", "right"), "1.3"}, {unit("b", "B2", "left"), "1.2"}, {unit("c", "C3", "centre"), "1.3"}});
  EXPECT_EQ(rig.devices.upgrade_units(*rig.devices.upgrade_offer()).error().fr,
            "La Orne 2 v1.4 n'a pas d'ampli «\u00a0centre\u00a0».");
}

TEST(AmplifierUpdates, AnUpdateInstallsRenamesSendsTheLogoAndPutsTheValuesBack) {
  Rig rig;
  rig.three();
  const auto offer = *rig.devices.upgrade_offer();
  app::device::DevicesRig{rig.devices}.model() = offer.to;
  app::device::WantedRig{rig.wanted}.adjustments().sub_gain_db = -3.0;
  ASSERT_TRUE(rig.devices.start_upgrade(offer, rig.wanted));
  ASSERT_TRUE(rig.devices.upgrades().record());
  const Upgrading& u = *rig.devices.upgrades().record();
  EXPECT_EQ(u.stage, Stage::Base);
  EXPECT_TRUE(u.put_back);
  ASSERT_EQ(u.units.size(), 3u);
  EXPECT_EQ(u.units[1].key, "b");
  EXPECT_TRUE(u.units[1].has_display);
  EXPECT_TRUE(u.units[1].logo.is(StepKind::Waiting));
  EXPECT_TRUE(u.units[0].logo.is(StepKind::NotNeeded));
  EXPECT_EQ(rig.queued_upgrade_jobs().size(), 6u) << "two presets for each of three units";
  // Every change is refused while it runs, and the record cannot be closed.
  EXPECT_EQ(rig.devices.refusal()->en, "The amplifiers are being updated: this change is not sent.");
  EXPECT_FALSE(rig.devices.upgrade_offer());
  rig.devices.close_upgrade();
  EXPECT_TRUE(rig.devices.upgrades().record());

  app::device::WantedRig{rig.wanted}.adjustments().sub_gain_db = 2.0;
  rig.pump();
  // Progress of the first installation moves unit a's base step.
  rig.link->events.push_back({amplink::LinkEvent::Progress{{"flash write", 1, 2}, rig.link->started.back().ticket}});
  rig.pump();
  EXPECT_TRUE(u.units[0].base.is(StepKind::Running));
  EXPECT_FLOAT_EQ(u.units[0].base.progress, 0.25f);
  for (int i = 0; i < 6; ++i) rig.answer(rig.success());
  EXPECT_EQ(u.stage, Stage::Rename);
  EXPECT_FALSE(rig.devices.units().at("a").read) << "what was read no longer describes the unit";
  const auto guards_removed = std::count_if(rig.link->guards.begin(), rig.link->guards.end(),
                                            [](const auto& g) { return !g.installed; });
  EXPECT_GE(guards_removed, 6);

  std::vector<std::string> names;
  for (int i = 0; i < 3; ++i) {
    rig.answer_until_upgraded();
    names.push_back(std::get<Op::ProjectName>(rig.link->started.back().op.value).name);
    rig.answer(rig.success());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Orne_centre_2", "Orne_left_2", "Orne_right_2"}));
  EXPECT_EQ(u.stage, Stage::Logo);
  EXPECT_EQ(rig.queued_upgrade_jobs(), (std::vector<std::pair<std::string, std::string>>{{"b", "Logo"}}));
  rig.answer_until_upgraded();  // the names read back
  rig.answer(rig.success());
  EXPECT_EQ(u.stage, Stage::Done);
  EXPECT_FLOAT_EQ(u.progress(), 1.0f);

  // Once every unit is read again, the values from before go back, the sub among them.
  rig.answer_all();
  for (auto& [key, record] : app::device::DevicesRig{rig.devices}.units()) record.read = true;
  rig.pump();
  EXPECT_FALSE(u.put_back);
  EXPECT_EQ(rig.wanted.adjustments().sub_gain_db, -3.0);
  EXPECT_TRUE(rig.wanted.sub_chosen());
  rig.devices.close_upgrade();
  EXPECT_FALSE(rig.devices.upgrades().record());
}

// A journal taken while an update rewrites the presets would put back a half-written one: no
// session begins, whatever else is waiting, until the update is over.
TEST(AmplifierUpdates, NoMeasurementBeginsWhileAnUpdateRuns) {
  Rig rig;
  rig.three();
  ASSERT_TRUE(rig.devices.start_upgrade(*rig.devices.upgrade_offer(), rig.wanted));
  rig.pump();
  const auto refused = rig.devices.begin_session();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->en, "The amplifiers are being updated: this change is not sent.");
  EXPECT_EQ(rig.devices.sessions().state(), app::device::Session::Idle);
  for (const auto& [key, unit] : rig.devices.units()) EXPECT_FALSE(unit.journal) << key;

  // A stopped update holds nothing back.
  rig.answer(std::unexpected(amplink::LinkError(amplink::ErrorKind::Other, "flash write failed")));
  ASSERT_EQ(rig.devices.upgrades().record()->stage, Stage::Stopped);
  const auto after = rig.devices.begin_session();
  EXPECT_TRUE(!after || after->en != refused->en) << after->en;
}

TEST(AmplifierUpdates, AFailedInstallationStopsAndALostUnitToo) {
  std::ostringstream log;
  auto previous = spdlog::default_logger();
  spdlog::set_default_logger(
      std::make_shared<spdlog::logger>("upgrade", std::make_shared<spdlog::sinks::ostream_sink_mt>(log)));
  {
    Rig rig;
    rig.three();
    ASSERT_TRUE(rig.devices.start_upgrade(*rig.devices.upgrade_offer(), rig.wanted));
    rig.pump();
    rig.answer(std::unexpected(amplink::LinkError(amplink::ErrorKind::Other, "flash write failed")));
    const Upgrading& u = *rig.devices.upgrades().record();
    EXPECT_EQ(u.stage, Stage::Stopped);
    EXPECT_TRUE(rig.queued_upgrade_jobs().empty());
    EXPECT_TRUE(u.units[0].base.is(StepKind::Failed));
    ASSERT_TRUE(rig.devices.problem());
    EXPECT_NE(log.str().find("update of the amplifiers stopped: " + u.units[0].base.message.en), std::string::npos)
        << log.str();
    EXPECT_FALSE(rig.devices.refusal()) << "a stopped update refuses nothing";
    rig.devices.close_upgrade();
    EXPECT_FALSE(rig.devices.upgrades().record());
  }
  {
    Rig rig;
    rig.three();
    ASSERT_TRUE(rig.devices.start_upgrade(*rig.devices.upgrade_offer(), rig.wanted));
    rig.pump();
    rig.answer(rig.success());
    rig.link->disconnect("c");
    rig.pump();
    const Upgrading& u = *rig.devices.upgrades().record();
    EXPECT_EQ(u.stage, Stage::Stopped);
    EXPECT_TRUE(u.units[2].base.is(StepKind::Failed));
    EXPECT_EQ(u.units[2].base.message.en, "amplifier disconnected");
    EXPECT_TRUE(u.units[2].logo.is(StepKind::NotNeeded));
    // Unit a lost what was read with its first preset: it is read again.
    EXPECT_TRUE(rig.devices.queue().has(Job{Job::Kind::ReadEq, 0}));
  }
  spdlog::set_default_logger(previous);
}

TEST(AmplifierUpdates, AFailedLogoEndsTheUpdateOnlyWhenNoLogoJobIsLeftAndCanBeSentAgain) {
  Rig rig;
  rig.connect({{unit("a", "A1", "right", true), "1.2"}, {unit("b", "B2", "left", true), "1.3"},
               {unit("c", "C3", "centre"), "1.3"}});
  ASSERT_TRUE(rig.devices.start_upgrade(*rig.devices.upgrade_offer(), rig.wanted));
  const Upgrading& u = *rig.devices.upgrades().record();
  rig.devices.retry_logo();
  EXPECT_EQ(u.stage, Stage::Base) << "nothing to send again";
  rig.pump();
  for (int i = 0; i < 9; ++i) {
    rig.answer_until_upgraded();
    rig.answer(rig.success());
  }
  ASSERT_EQ(u.stage, Stage::Logo);
  rig.answer_until_upgraded();
  ASSERT_EQ(rig.link->started.back().op.kind(), amplink::OpKind::Logo);
  rig.answer(std::unexpected(amplink::LinkError(amplink::ErrorKind::Other, "display did not answer")));
  EXPECT_EQ(u.stage, Stage::Logo) << "the other unit's logo is still queued";
  rig.answer_until_upgraded();
  rig.answer(rig.success());
  EXPECT_EQ(u.stage, Stage::Done);
  EXPECT_TRUE(u.units[0].logo.is(StepKind::Failed));
  EXPECT_TRUE(u.units[1].logo.is(StepKind::Done));

  rig.devices.retry_logo();
  EXPECT_EQ(u.stage, Stage::Logo);
  EXPECT_EQ(rig.queued_upgrade_jobs(), (std::vector<std::pair<std::string, std::string>>{{"a", "Logo"}}));
  EXPECT_TRUE(u.units[0].logo.is(StepKind::Waiting));
}

TEST(AmplifierUpdates, ACompletionInstallsOnlyTheMissingPresets) {
  Rig rig;
  rig.use({orne()[1]});  // 1.3 is the newest known: nothing newer to offer
  rig.connect({{unit("a", "A1", "right"), "1.3"}, {unit("b", "B2", "left"), "1.3"}, {unit("c", "C3", "centre"), "1.3"}});
  EXPECT_FALSE(rig.devices.upgrade_offer());
  app::device::DevicesRig{rig.devices}.model() = rig.models[0];
  app::device::DevicesRig{rig.devices}.missing() = {{"b", {2, 3}}};
  const auto offer = rig.devices.upgrade_offer();
  ASSERT_TRUE(offer);
  EXPECT_TRUE(offer->resume);
  EXPECT_EQ(offer->to, rig.models[0]);
  EXPECT_EQ(offer->from, "1.3");
  EXPECT_FALSE(offer->breaking);
  EXPECT_FALSE(offer->logo);

  ASSERT_TRUE(rig.devices.start_upgrade(*offer, rig.wanted));
  EXPECT_EQ(rig.queued_upgrade_jobs(),
            (std::vector<std::pair<std::string, std::string>>{{"b", "InstallBase"}, {"b", "InstallBase"}}));
  const Upgrading& u = *rig.devices.upgrades().record();
  EXPECT_TRUE(u.units[0].base.is(StepKind::Done)) << "a unit missing nothing is done at once";
  EXPECT_TRUE(u.units[0].name.is(StepKind::Waiting)) << "and still renamed";
  EXPECT_EQ(u.units[1].weight, 2u);
}

TEST(AmplifierUpdates, ProgressWeighsPresetsNamesAndLogos) {
  Upgrading u;
  app::device::upgrade::UpUnit one;
  one.weight = 2;
  one.logo = UpgradeStep::not_needed();
  u.units = {one};
  EXPECT_FLOAT_EQ(u.progress(), 0.0f);
  u.units[0].base = UpgradeStep::running(0.5f);
  EXPECT_NEAR(u.progress(), 1.0f / 2.05f, 1e-6);
  u.units[0].logo = UpgradeStep::waiting();
  u.units[0].base = UpgradeStep::done();
  u.units[0].name = UpgradeStep::failed({});
  EXPECT_NEAR(u.progress(), 2.0f / 5.05f, 1e-6);
  EXPECT_FLOAT_EQ(Upgrading{}.progress(), 0.0f);
}

}  // namespace
