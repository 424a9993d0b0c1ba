// The driver over the workflow's proposal: the automatic level fit from the raw results, the kept
// measurements' store, the pending start of the automatic equaliser, the proposal bar's accept and
// reject (over the demonstration units too), and undo and redo through retouches and an acceptance.
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <filesystem>
#include <sstream>

#include "app/actions/messages.hpp"
#include "app/app.hpp"
#include "app/device/debounce.hpp"
#include "app/device/wanted_rig.hpp"
#include "app/measure/accept.hpp"
#include "app/measure/assistant_rig.hpp"
#include "app/measure/predict.hpp"
#include "app/measure/recordings.hpp"
#include "app_rig.hpp"
#include "base/channel.hpp"
#include "proposal_rig.hpp"
#include "test_support/files.hpp"
#include "app/device/devices_rig.hpp"

namespace {

using namespace std::chrono_literals;
using measure_test::recording;
using measure_test::results_of;

std::unique_ptr<app::App> make(std::optional<std::filesystem::path> data_dir = std::nullopt) {
  auto services = app_test::quiet_services();
  services.data_dir = std::move(data_dir);
  return app::App::create(nullptr, app::Args{}, std::move(services));
}

// One place, on the left, that the raw results' only target is.
void one_place(app::App& a, bool irs) {
  auto system = std::make_shared<speaker_system::System>();
  system->slots.emplace_back();
  system->slots.back().id = "left";
  app::device::DevicesRig{app::AppRig{a}.devices()}.system() = system;
  app::AppRig{a}.wanted().set_system(system);
  auto raw = results_of({app::measurement::Side::Left}, {recording(0, {0, 0, 0}, irs)});
  raw.targets[0].slot = 0;
  app::measurement::AssistantRig{app::AppRig{a}.assistant()}.raw() = std::move(raw);
  app::AppRig{a}.settings().measure.eq_target = autoeq::Flat{};
}

TEST(AppProposal, AutoLevelFitsTheSubOfTheRawResultsOrSaysWhyNot) {
  auto a = make();
  one_place(*a, true);
  const app::measurement::WantedOfAverage left[] = {{0, 0.0, 0}};
  // The driver answers exactly what the workflow fits on the side's average.
  const auto fit = a->assistant().raw()->auto_level(left, a->eq_target());
  a->auto_level();
  ASSERT_TRUE(a->sub_note());
  EXPECT_EQ(a->sub_note()->success, fit.has_value());
  EXPECT_EQ(a->wanted().adjustments().sub_gain_db, fit ? app::App::limit_sub_gain(*fit) : 0.0);

  auto without = make();
  one_place(*without, false);  // no impulse responses: nothing to fit
  without->auto_level();
  ASSERT_TRUE(without->sub_note());
  EXPECT_EQ(*without->sub_note(), (app::App::SubNote{false, app::actions::no_level()}));
  EXPECT_EQ(without->wanted().adjustments().sub_gain_db, 0.0);
}

TEST(AppProposal, TheAssistantKeepsMeasurementsInTheDataFolderOnly) {
  test_support::TempFolder data;
  const auto kept = make(data.path());
  EXPECT_EQ(kept->assistant().keeper(), &app::AppRig{*kept}.kept_store());
  EXPECT_EQ(app::AppRig{*kept}.kept_store().data_folder(), data.path());
  EXPECT_FALSE(app::AppRig{*make()}.kept_store().data_folder());
}

TEST(AppProposal, APendingStartWaitsForItsTimeThenStartsAndClearsItself) {
  auto a = make();
  app_test::FakeViewport vp;
  app::AppRig{*a}.auto_eq_start() = {true, true, a->now() + 1s};
  a->logic(vp);
  EXPECT_TRUE(a->auto_eq_start().pending);

  app::AppRig{*a}.auto_eq_start().not_before.reset();
  a->logic(vp);  // no raw results: only the flags go
  EXPECT_FALSE(a->auto_eq_start().pending);
  EXPECT_FALSE(a->auto_eq_start().raw_step);
  EXPECT_FALSE(a->assistant().auto_eq().computing() || a->assistant().auto_eq().error());

  one_place(*a, true);
  app::AppRig{*a}.auto_eq_start().pending = true;
  a->logic(vp);
  EXPECT_FALSE(a->auto_eq_start().pending);
  // The workflow either designs or says why it cannot; it never stays silent.
  EXPECT_TRUE(a->assistant().auto_eq().computing() || a->assistant().auto_eq().error());
}

// A target row changed while the proposal may not be made (the kept measurements still load)
// asks for it again: made once they are in, so that the proposal shown follows the target chosen.
TEST(AppProposal, ARecomputationAskedWhileItWaitsIsMadeOnceItMay) {
  auto a = make();
  app_test::FakeViewport vp;
  one_place(*a, true);
  auto [tx, rx] = base::channel<app::measurement::Loaded>();
  app::measurement::AssistantRig{app::AppRig{*a}.assistant()}.loader() = std::move(rx);
  ASSERT_TRUE(a->waits(app::App::Work::Recompute));
  a->recompute_auto_eq();
  EXPECT_TRUE(a->auto_eq_start().pending);
  a->logic(vp);
  EXPECT_TRUE(a->auto_eq_start().pending) << "made while it waits";
  EXPECT_FALSE(a->assistant().auto_eq().computing() || a->assistant().auto_eq().error());

  app::measurement::AssistantRig{app::AppRig{*a}.assistant()}.loader().reset();
  ASSERT_FALSE(a->waits(app::App::Work::Recompute));
  a->logic(vp);
  EXPECT_FALSE(a->auto_eq_start().pending);
  EXPECT_TRUE(a->assistant().auto_eq().computing() || a->assistant().auto_eq().error());
}

eqmodel::EqModel with_gain(double db) {
  auto eq = eqmodel::EqModel::hfd_default();
  eq.bands[3].gain_db = db;
  return eq;
}

TEST(AppProposal, UndoAndRedoWalkTheRetouchesWhileAProposalIsShown) {
  auto a = make();
  auto& auto_eq = app::AppRig{*a}.assistant().auto_eq();
  app::measurement::AutoEqRig{auto_eq}.drafts() = {app::measurement::Draft{{}, app::measurement::Side::Left, {with_gain(-2.0)}}};
  app::measurement::AutoEqRig{auto_eq}.retouches().current = app::measurement::Snapshot{{with_gain(-2.0)}};
  app::measurement::AutoEqRig{auto_eq}.retouches().undo = {app::measurement::Retouch{app::measurement::Snapshot{{with_gain(-1.0)}}, {}, {}}};
  const auto history_length = a->history().undo_steps().size();

  a->undo();
  EXPECT_EQ(auto_eq.drafts()[0].eqs[0].bands[3].gain_db, -1.0);
  a->redo();
  EXPECT_EQ(auto_eq.drafts()[0].eqs[0].bands[3].gain_db, -2.0);
  EXPECT_EQ(a->history().undo_steps().size(), history_length);  // the values' history is left alone
}

// A proposal whose new computation waits to start is not what its settings now ask for: the gate
// holds its acceptance back, whatever a window drawn before still offers.
TEST(AppProposal, AProposalWhoseRecomputationWaitsIsNotAccepted) {
  auto a = make();
  auto& auto_eq = app::AppRig{*a}.assistant().auto_eq();
  app::measurement::AutoEqRig{auto_eq}.drafts() = {app::measurement::Draft{{}, app::measurement::Side::Left, {with_gain(-2.0)}}};
  app::AppRig{*a}.auto_eq_start().pending = true;
  const auto wanted = a->wanted().values();
  ASSERT_TRUE(a->waits(app::App::Work::Accept));
  EXPECT_EQ(a->waits(app::App::Work::Accept)->en, "The proposal is being computed again.");
  a->apply_auto_eq();
  EXPECT_FALSE(a->eq_applied());
  EXPECT_FALSE(auto_eq.drafts().empty());
  EXPECT_TRUE(a->wanted().values() == wanted);

  app::AppRig{*a}.auto_eq_start().pending = false;
  ASSERT_FALSE(a->waits(app::App::Work::Accept));
  a->apply_auto_eq();
  EXPECT_TRUE(a->eq_applied());
}

TEST(AppProposal, UndoingTheAcceptanceGivesTheProposalBackAndRedoTakesItAgain) {
  auto a = make();
  const auto before = a->wanted().values();
  app::device::WantedRig{app::AppRig{*a}.wanted()}.eqs()[0].bands[3].gain_db = -3.0;
  app::AppRig{*a}.history().push(before, a->wanted().values());
  auto& auto_eq = app::AppRig{*a}.assistant().auto_eq();
  app::measurement::Accepted accepted;
  accepted.drafts = {app::measurement::Draft{{}, app::measurement::Side::Left, {with_gain(-3.0)}}};
  app::measurement::AutoEqRig{auto_eq}.accepted() = std::move(accepted);
  app::Beside beside;
  beside.kind = app::Beside::Kind::Acceptance;
  beside.step = a->history().step();
  app::AppRig{*a}.acceptance().recorded(std::move(beside));

  a->undo();
  EXPECT_EQ(a->wanted().eqs()[0].bands[3].gain_db, before.eqs[0].bands[3].gain_db);
  EXPECT_TRUE(auto_eq.accepted()->undone);
  ASSERT_EQ(auto_eq.drafts().size(), 1u);  // the proposal is shown again
  EXPECT_FALSE(a->eq_applied());
  EXPECT_EQ(a->views().scroll_to, app::measurement::ScrollRequest::to(app::measurement::Step::Equaliser));

  a->redo();
  EXPECT_FALSE(auto_eq.accepted()->undone);
  EXPECT_TRUE(auto_eq.drafts().empty());
  EXPECT_TRUE(a->eq_applied());
  EXPECT_EQ(a->wanted().eqs()[0].bands[3].gain_db, -3.0);

  // Once the history moved on, undoing past the old mark only restores values.
  const auto accepted_values = a->wanted().values();
  app::device::WantedRig{app::AppRig{*a}.wanted()}.eqs()[0].bands[3].gain_db = -4.0;
  app::AppRig{*a}.history().push(accepted_values, a->wanted().values());
  a->undo();
  EXPECT_FALSE(auto_eq.accepted()->undone);
  EXPECT_TRUE(a->eq_applied());
}

}  // namespace

namespace {

using namespace std::chrono_literals;

// Over demonstration units: "Accept" writes the proposal's equalisers to the emulated units and
// keeps the acceptance time with the raw measurements and its levels with the system; undo puts
// the earlier equalisers back and takes the acceptance back; redo accepts again.
TEST(AppProposalOverDemoUnits, AcceptUndoAndRedoReachTheUnitsAndTheKeptAcceptance) {
  proposal_test::DemoApp rig;
  ASSERT_TRUE(rig.place());
  auto& a = *rig.app;
  auto& auto_eq = a.assistant().auto_eq();
  ASSERT_TRUE(a.wanted().bass_shelf_db());
  a.bass_shelf_changed(2.0, a.wanted().bass_shelf_hz());
  ASSERT_EQ(a.wanted().bass_shelf_db(), 2.0);
  ASSERT_TRUE(rig.written());
  const auto before = rig.held_gains();
  ASSERT_EQ(before.size(), 2u);

  rig.propose(-4.5, 3.0);  // drafts carry no shelf of their own
  a.apply_auto_eq();
  EXPECT_TRUE(auto_eq.drafts().empty());
  ASSERT_TRUE(auto_eq.accepted());
  ASSERT_FALSE(a.acceptance().steps().empty());
  EXPECT_EQ(a.acceptance().steps().back().kind, app::Beside::Kind::Acceptance);
  EXPECT_TRUE(auto_eq.accepted()->offsets);
  EXPECT_EQ(a.wanted().bass_shelf_db(), 2.0);  // the listener's shelf survives the new equalisers
  EXPECT_TRUE(a.eq_applied() && a.views().accepted_prompt);
  EXPECT_EQ(a.views().scroll_to, app::measurement::ScrollRequest::to(app::measurement::Step::Final));
  ASSERT_TRUE(rig.written());
  for (const double gain : rig.held_gains()) EXPECT_NEAR(gain, -4.5, 0.05);
  app::AppRig{a}.kept_store().wait();
  EXPECT_TRUE(app::kept::accepted(rig.raw_folder()));
  const auto record = [&] { return a.systems().record(*a.systems().current()); };
  ASSERT_TRUE(a.systems().current() && record());
  const auto levels = record()->levels;
  ASSERT_TRUE(levels);
  EXPECT_EQ(levels->offsets.subs_db, (std::array<std::optional<double>, 2>{3.0, 3.0}));

  a.undo();
  ASSERT_EQ(auto_eq.drafts().size(), 1u);  // the proposal is shown again
  EXPECT_TRUE(auto_eq.accepted()->undone);
  EXPECT_FALSE(a.eq_applied());
  ASSERT_TRUE(rig.written());
  EXPECT_EQ(rig.held_gains(), before);
  app::AppRig{a}.kept_store().wait();
  EXPECT_FALSE(app::kept::accepted(rig.raw_folder()));
  ASSERT_TRUE(rig.settle());
  EXPECT_FALSE(record()->levels) << "the units no longer hold them";

  EXPECT_TRUE(a.can_redo());
  a.redo();
  EXPECT_TRUE(auto_eq.drafts().empty());
  EXPECT_FALSE(auto_eq.accepted()->undone);
  EXPECT_TRUE(a.eq_applied());
  ASSERT_TRUE(rig.written());
  for (const double gain : rig.held_gains()) EXPECT_NEAR(gain, -4.5, 0.05);
  app::AppRig{a}.kept_store().wait();
  EXPECT_TRUE(app::kept::accepted(rig.raw_folder()));
  ASSERT_TRUE(rig.settle());
  EXPECT_EQ(record()->levels, levels) << "back with the acceptance";
}

// Whatever drops an undone acceptance leaves nothing to redo: neither a redo nor its key writes
// the proposal that went, and the wanted values stay those the undo gave back.
TEST(AppProposalOverDemoUnits, NothingRedoesAnUndoneAcceptanceOnceItIsDropped) {
  struct Case {
    const char* name;
    void (*drop)(app::App&);
  };
  const Case cases[] = {
      {"Reject", [](app::App& a) { a.reject_auto_eq(); }},
      {"a new computation", [](app::App& a) { a.recompute_auto_eq(); }},
      {"the proposal dropped", [](app::App& a) { a.drop_proposal(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    proposal_test::DemoApp rig;
    ASSERT_TRUE(rig.place());
    auto& a = *rig.app;
    const auto before = rig.held_gains();
    rig.propose(-4.5);
    a.apply_auto_eq();
    ASSERT_TRUE(rig.written());
    a.undo();
    ASSERT_TRUE(rig.written());
    ASSERT_EQ(rig.held_gains(), before);
    ASSERT_TRUE(a.can_redo());

    c.drop(a);
    ASSERT_TRUE(rig.written());
    const auto wanted = a.wanted().values();
    EXPECT_FALSE(a.can_redo());
    a.redo();
    rig.viewport.next.redo = true;
    a.logic(rig.viewport);
    rig.viewport.next.redo = false;
    ASSERT_TRUE(rig.written());
    EXPECT_EQ(rig.held_gains(), before);
    EXPECT_TRUE(a.wanted().values() == wanted);
    EXPECT_FALSE(a.eq_applied());
    EXPECT_FALSE(a.can_redo());
  }
}

// "Accept" on a full disk: the mark of the acceptance beside the measurements is not written.
// Deleting a position then ends that acceptance, so the mark is never written over the remaining
// measurements, neither by their save nor by a later final run's; the next start reads them as
// never accepted (nothing would say their equaliser was applied).
TEST(AppProposalOverDemoUnits, AFailedAcceptanceMarkIsNeverWrittenOverNewMeasurements) {
  proposal_test::DemoApp rig;
  ASSERT_TRUE(rig.place());
  auto& a = *rig.app;
  auto& kept = app::AppRig{a}.kept_store();
  // Two positions, so that deleting one saves the other.
  app::measurement::AssistantRig{app::AppRig{a}.assistant()}.raw() =
      kept_test::results_of({{app::measurement::Side::Left, "A"}}, 2);
  ASSERT_TRUE(app::kept::save(*a.assistant().raw(), rig.raw_folder()));
  const auto mark = rig.raw_folder() / "eq-acceptee.txt";
  // A folder in its place makes its write fail, as a full disk does.
  std::filesystem::create_directories(mark / "x");
  rig.propose(-4.5);
  a.apply_auto_eq();
  ASSERT_TRUE(a.eq_applied());
  kept.wait();
  ASSERT_TRUE(std::filesystem::is_directory(mark));
  std::filesystem::remove_all(mark);  // room again

  a.delete_position(0);
  kept.save_in_background(kept_test::results_of({{app::measurement::Side::Left, "A"}}, 1), *a.kept_key(), true);
  kept.wait();
  EXPECT_FALSE(std::filesystem::exists(mark));

  // What the next start reads of the system.
  app::kept::Store start(rig.data.path());
  auto answer = start.load_in_background(*a.kept_key()).recv_for(30s);
  ASSERT_TRUE(std::holds_alternative<app::measurement::Loaded>(answer));
  const auto& loaded = std::get<app::measurement::Loaded>(answer);
  ASSERT_TRUE(loaded.raw);
  EXPECT_EQ(loaded.raw->recordings.size(), 1u);
  EXPECT_FALSE(loaded.accepted);
}

// The log says that an accepted equaliser is kept once the system's record holds it, not before
// its save is tried: a save that fails says so, and nothing says "kept".
TEST(AppProposalOverDemoUnits, AnAcceptanceIsLoggedAsKeptOnlyOnceTheRecordIsSaved) {
  proposal_test::DemoApp rig;
  ASSERT_TRUE(rig.place());
  auto& a = *rig.app;
  ASSERT_TRUE(a.systems().current());
  const auto id = *a.systems().current();
  const auto record = rig.data / "systemes" / id / "systeme.json";
  // A folder where the record goes: its save fails as a full disk's would.
  std::filesystem::remove(record);
  std::filesystem::create_directories(record / "x");
  const auto accept = [&](double gain_db) {
    std::ostringstream log;
    auto previous = spdlog::default_logger();
    spdlog::set_default_logger(
        std::make_shared<spdlog::logger>("velamo", std::make_shared<spdlog::sinks::ostream_sink_mt>(log)));
    rig.propose(gain_db);
    a.apply_auto_eq();
    spdlog::set_default_logger(previous);
    return log.str();
  };
  const auto failed = accept(-4.5);
  EXPECT_NE(failed.find("system " + id + " not kept: "), std::string::npos) << failed;
  EXPECT_EQ(failed.find("the accepted equaliser kept"), std::string::npos) << failed;
  EXPECT_TRUE(a.systems().accepted_not_kept());

  std::filesystem::remove_all(record);
  const auto kept = accept(-3.0);
  EXPECT_NE(kept.find("system " + id + ": the accepted equaliser kept"), std::string::npos) << kept;
  EXPECT_EQ(kept.find("not kept"), std::string::npos) << kept;
  EXPECT_FALSE(a.systems().accepted_not_kept());
  EXPECT_TRUE(std::filesystem::is_regular_file(record));
}

TEST(AppProposalOverDemoUnits, RejectLeavesNoProposalAndWritesNothing) {
  proposal_test::DemoApp rig;
  ASSERT_TRUE(rig.place());
  auto& a = *rig.app;
  ASSERT_TRUE(rig.written());
  const auto before = rig.held_gains();
  const auto wanted = a.wanted().values();
  const auto steps = a.history().undo_steps().size();

  rig.propose(-4.5);
  a.reject_auto_eq();
  const auto& auto_eq = a.assistant().auto_eq();
  EXPECT_TRUE(auto_eq.drafts().empty());
  EXPECT_FALSE(auto_eq.accepted() || a.eq_applied() || auto_eq.computing() || auto_eq.error());
  EXPECT_FALSE(a.devices().debounced().eq_at());
  EXPECT_EQ(a.wanted().values(), wanted);
  EXPECT_EQ(a.history().undo_steps().size(), steps);
  EXPECT_FALSE(a.eq_applied());
  ASSERT_TRUE(rig.written());
  EXPECT_EQ(rig.held_gains(), before);
}

// Only the first acceptance raises the prompt and moves the view on; one accepted again after
// an undo still counts as accepted.
TEST(AppProposal, OnlyTheFirstAcceptanceLeadsOnToTheResult) {
  auto a = make();
  one_place(*a, false);
  app_test::FakeViewport vp;
  a->logic(vp);  // the history knows the values read
  app::measurement::AutoEqRig{app::AppRig{*a}.assistant().auto_eq()}.drafts() = {app::measurement::Draft{{}, std::nullopt, {with_gain(-2.0)}}};
  a->apply_auto_eq();
  EXPECT_TRUE(a->views().accepted_prompt);
  EXPECT_EQ(a->views().scroll_to, app::measurement::ScrollRequest::to(app::measurement::Step::Final));

  a->undo();
  EXPECT_FALSE(a->views().accepted_prompt || a->eq_applied());
  EXPECT_EQ(a->views().scroll_to, app::measurement::ScrollRequest::to(app::measurement::Step::Equaliser));
  a->apply_auto_eq();
  EXPECT_FALSE(a->views().accepted_prompt);
  EXPECT_EQ(a->views().scroll_to, app::measurement::ScrollRequest::to(app::measurement::Step::Equaliser));
  EXPECT_TRUE(a->eq_applied());
  EXPECT_EQ(a->wanted().eqs()[0].bands[3].gain_db, -2.0);
}

// With an equaliser per unit, a side's proposal goes to the places all of whose outputs are on
// that side; without, every proposal to every place.
TEST(AppProposal, ASidesProposalGoesToThePlacesOfThatSideOnlyWithAnEqualiserPerUnit) {
  using speaker_system::Side;
  auto system = std::make_shared<speaker_system::System>();
  const auto place = [&](std::string id, std::vector<Side> sides) {
    speaker_system::Slot slot;
    slot.id = std::move(id);
    for (const auto side : sides) {
      speaker_system::Output output;
      output.side = side;
      slot.outputs.push_back(output);
    }
    system->slots.push_back(std::move(slot));
  };
  place("left", {Side::Left});
  place("right", {Side::Right, Side::Right});
  place("across", {Side::Left, Side::Right});
  place("silent", {});
  const std::vector<app::measurement::Draft> drafts = {{{}, app::measurement::Side::Left, {with_gain(-1.0)}},
                                                   {{}, app::measurement::Side::Right, {with_gain(-2.0)}}};
  struct Case {
    bool per_unit;
    std::array<double, 4> gains;
  };
  for (const auto& c : {Case{true, {-1.0, -2.0, 0.0, 0.0}}, Case{false, {-2.0, -2.0, -2.0, -2.0}}}) {
    app::device::Wanted wanted;
    wanted.set_system(system);
    if (c.per_unit) wanted.set_link(app::device::EQUALISER, app::device::Link::PerUnit, system->slots.size());
    app::measurement::apply_drafts(drafts, *system, c.per_unit, wanted);
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(wanted.of(i).eq.bands[3].gain_db, c.gains[i]) << c.per_unit << " place " << i;
    }
  }
}

}  // namespace
