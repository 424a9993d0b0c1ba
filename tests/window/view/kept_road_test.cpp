// What the user keeps from one run to the next, over the demonstration as the program starts it,
// with a data folder: a calibration file removed stays removed after a restart while the
// measurements made with it keep it, and raw positions that could not be saved are said in red
// in the "measured" prompt and keep their card open until a later save of them succeeds.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/app_rig.hpp"
#include "app/storage.hpp"
#include "app/systems/record.hpp"
#include "road.hpp"
#include "test_support/files.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using road_test::Road;

constexpr std::string_view CALIBRATION = "Sens Factor =-1.5dB\n20 -2\n1000 0\n20000 0.5\n";

// The record of the system in use, as the data folder holds it.
std::optional<app::systems::Record> record_in_use(const app::App& app, const fs::path& data) {
  if (!app.systems().current()) return std::nullopt;
  const auto text = test_support::read_file(data / "systemes" / *app.systems().current() / "systeme.json");
  auto record = app::systems::record_from_json_text(text);
  if (!record) return std::nullopt;
  return *record;
}

std::optional<std::string> measured_with(const app::App& app) {
  const auto& raw = app.assistant().raw();
  if (!raw || !raw->cal) return std::nullopt;
  return raw->cal->first;
}

bool says_starting(const Road& road, std::string_view start) {
  return std::ranges::any_of(road.h.items(), [&](const view_test::Item& i) { return i.label.starts_with(start); });
}

// One raw position measured and the prompt passed by, as the user goes on to the equaliser.
bool measure_and_go_on(Road& road, const std::function<void()>& at_prompt = {}) {
  auto& app = *road.app;
  if (!road.until([&] { return app.views().measured_prompt && road.can_click("Skip remaining positions"); }, 120s)) {
    ADD_FAILURE() << (app.assistant().outcome() ? app.assistant().outcome()->debug() : "no outcome");
    return false;
  }
  if (at_prompt) at_prompt();
  road.press("Skip remaining positions");
  return road.until([&] { return !app.views().measured_prompt && road.idle(); }, 60s);
}

// Connection, "Choose…" a calibration file, measure with it, "Remove", close; the next start
// has no calibration, neither in the settings nor from the system's record, and the position
// measured with the file still says it was.
TEST(KeptRoad, ARemovedCalibrationStaysRemovedAfterARestart) {
  const test_support::TempFolder data("cal-road");
  const test_support::TempFolder downloads("cal-road-file");
  const auto file = downloads / "UMIK-1 7103921.txt";
  test_support::write_file(file, CALIBRATION);
  auto storage = app::Storage::in_memory();
  {
    Road road(std::nullopt, {1800.0f, 1050.0f}, data.path());
    auto& app = *road.app;
    road.quick();
    ASSERT_TRUE(road.place_every_unit(4));
    ASSERT_TRUE(road.until([&] { return app.systems().current().has_value() && road.idle(); }, 60s)) << "no system";
    road.h.frames(3);
    if (!road.shows("Choose…")) road.click_still("Connection", "header");
    ASSERT_TRUE(road.until([&] { return road.can_click("Choose…"); }, 30s)) << "no Choose…";
    road.click_still("Choose…", "button");
    auto& dialogs = dynamic_cast<platform::dialogs::Scripted&>(*app::AppRig{app}.file_dialogs());
    ASSERT_EQ(dialogs.opened.size(), 1u) << "Choose… opened no dialog";
    dialogs.answer(file);
    // The system follows the calibration in use with a copy of its own.
    ASSERT_TRUE(road.until([&] {
      const auto record = record_in_use(app, data.path());
      return record && record->cal && record->cal->second == app.settings().measure.cal;
    }, 60s)) << "the record has no copy";
    EXPECT_EQ(app.settings().measure.cal_name, "UMIK-1 7103921");
    ASSERT_TRUE(road.until([&] { return road.idle(); }, 60s)) << "not idle";
    app.check_capabilities({}, true);
    ASSERT_TRUE(road.until([&] { return app.next_step() == app::measurement::Step::Raw; }, 60s)) << "no raw step";
    app.measure_raw();
    ASSERT_TRUE(road.until([&] { return road.dialog_is<app::dialog::MicGuide>(); }, 30s)) << "no guide";
    road.h.frames(3);
    road.click_last("Measure");
    ASSERT_TRUE(measure_and_go_on(road));
    EXPECT_EQ(measured_with(app), "UMIK-1 7103921");
    // The step to do moves on once the run is kept, and the guide folds the cards then: the
    // Connection card is opened after that, not under the click that follows.
    app::AppRig{app}.kept_store().wait();
    ASSERT_TRUE(road.until([&] { return app.views().guide.reported == app.next_step() && road.idle(); }, 30s));
    road.h.frames(3);

    // The step cards close and open as the steps go on: the Connection card is opened again
    // whenever it is found closed, until its "Remove" can be clicked.
    ASSERT_TRUE(road.until([&] {
      if (road.can_click("Remove")) return true;
      if (!road.h.find("Choose…", "button") && road.h.find("Connection", "header")) road.h.click("Connection", "header");
      return false;
    }, 60s)) << "no Remove";
    road.click_still("Remove", "button");
    road.pass();
    EXPECT_FALSE(app.settings().measure.cal);
    EXPECT_FALSE(app.settings().measure.cal_from);
    const auto record = record_in_use(app, data.path());
    ASSERT_TRUE(record);
    EXPECT_FALSE(record->cal);
    // The measurement keeps what it was measured with.
    EXPECT_EQ(measured_with(app), "UMIK-1 7103921");
    app.save(storage);
    road.exit();
  }

  Road road(std::nullopt, {1800.0f, 1050.0f}, data.path(), 12.5f, &storage);
  auto& app = *road.app;
  ASSERT_TRUE(road.until([&] { return app.systems().current() && app.assistant().raw() && app_test::settled(app, 4); }));
  road.h.frames(3);
  EXPECT_FALSE(app.settings().measure.cal);
  EXPECT_FALSE(app.settings().measure.cal_name);
  if (!road.shows("none")) road.click_still("Connection", "header");
  EXPECT_TRUE(road.until([&] { return road.shows("none"); }));
  EXPECT_FALSE(road.shows("UMIK-1 7103921"));
  EXPECT_EQ(measured_with(app), "UMIK-1 7103921");
}

// "Choose…" a calibration file from a folder of the user's, close; after the next start,
// "Choose…" opens in that folder again, not where the program keeps its own copy of the file.
TEST(KeptRoad, ChooseOpensWhereTheCalibrationCameFromAfterARestart) {
  const test_support::TempFolder data("cal-from-road");
  const test_support::TempFolder downloads("cal-from-file");
  const auto file = downloads / "UMIK-1 7103921.txt";
  test_support::write_file(file, CALIBRATION);
  auto storage = app::Storage::in_memory();
  // Opens the Connection card when it is closed, then clicks "Choose…": the dialogs asked so far.
  const auto choose = [](Road& road) -> platform::dialogs::Scripted* {
    if (!road.shows("Choose…")) road.click_still("Connection", "header");
    if (!road.until([&] { return road.can_click("Choose…"); }, 30s)) return nullptr;
    road.click_still("Choose…", "button");
    return dynamic_cast<platform::dialogs::Scripted*>(app::AppRig{*road.app}.file_dialogs().get());
  };
  {
    Road road(std::nullopt, {1800.0f, 1050.0f}, data.path());
    auto& app = *road.app;
    ASSERT_TRUE(road.place_every_unit(4));
    ASSERT_TRUE(road.until([&] { return app.systems().current().has_value() && road.idle(); }, 60s)) << "no system";
    road.h.frames(3);
    auto* dialogs = choose(road);
    ASSERT_TRUE(dialogs && dialogs->opened.size() == 1u) << "Choose… opened no dialog";
    dialogs->answer(file);
    ASSERT_TRUE(road.until([&] {
      const auto record = record_in_use(app, data.path());
      return record && record->cal && record->cal->second == app.settings().measure.cal;
    }, 60s)) << "the record has no copy";
    EXPECT_EQ(app.settings().measure.cal_from, file);
    app.save(storage);
    road.exit();
  }

  Road road(std::nullopt, {1800.0f, 1050.0f}, data.path(), 12.5f, &storage);
  auto& app = *road.app;
  ASSERT_TRUE(road.until([&] { return app.systems().current() && app_test::settled(app, 4); }));
  road.h.frames(3);
  EXPECT_EQ(app.settings().measure.cal_name, "UMIK-1 7103921");
  EXPECT_EQ(app.settings().measure.cal_from, file);
  auto* dialogs = choose(road);
  ASSERT_TRUE(dialogs && dialogs->opened.size() == 1u) << "Choose… opened no dialog";
  EXPECT_EQ(dialogs->opened[0].second.start_in, file.parent_path());
}

// A disk that refuses the raw save: the "measured" prompt says so in red, with the reason; going
// on leaves the raw card open beside the equaliser's, saying it too, until a later position is
// saved with the rest; then it folds as the other steps do.
TEST(KeptRoad, PositionsThatCouldNotBeSavedAreSaidInRedAndKeepTheirCardOpen) {
  const test_support::TempFolder data("unsaved-road");
  Road road(std::nullopt, {1100.0f, 680.0f}, data.path());
  auto& app = *road.app;
  road.quick();
  ASSERT_TRUE(road.place_every_unit(4));
  ASSERT_TRUE(road.until([&] { return app.kept_key() && app_test::settled(app, 4); }));
  road.h.frames(3);
  app::AppRig{app}.kept_store().wait();
  // Every save of the step goes below this folder: a file in its place makes each one fail, as a
  // full disk does.
  const auto planted = data / "mesures" / *app.kept_key();
  ASSERT_FALSE(fs::exists(planted));
  test_support::write_file(planted, "full");

  constexpr std::string_view PROMPT_SAYS = "The positions measured could not be saved (";
  constexpr std::string_view CARD_SAYS = "These measurements could not be saved (";
  ASSERT_TRUE(road.until([&] { return road.idle(); }) && road.start_raw());
  ASSERT_TRUE(measure_and_go_on(road, [&] {
    ASSERT_TRUE(road.until([&] { return says_starting(road, PROMPT_SAYS); }));
    const view_test::Item* said = nullptr;
    for (const auto& i : road.h.items()) {
      if (i.label.starts_with(PROMPT_SAYS)) said = &i;
    }
    ASSERT_TRUE(said);
    EXPECT_EQ(said->kind, "status");
    EXPECT_TRUE(road.h.paints(said->rect, app::theme::own()[0].danger)) << said->label;
  }));
  ASSERT_TRUE(app.views().guide.folded) << "the tools column fits: nothing folds";
  road.h.frames(30);
  // The equaliser's card opened as the next step, and the raw card stayed open, saying why.
  EXPECT_TRUE(road.shows("Equalise automatically"));
  EXPECT_TRUE(says_starting(road, CARD_SAYS));
  EXPECT_TRUE(road.can_click("Measure"));

  // With room again, the next position is saved with the first, and the card folds.
  fs::remove(planted);
  road.click_still("Measure", "button");
  // The red line goes from the prompt as soon as the save has gone through.
  ASSERT_TRUE(measure_and_go_on(road, [&] {
    EXPECT_TRUE(road.until([&] { return !says_starting(road, PROMPT_SAYS); }, 60s));
  }));
  road.h.frames(30);
  EXPECT_FALSE(says_starting(road, CARD_SAYS));
  EXPECT_FALSE(road.shows("Measure"));
  EXPECT_TRUE(road.shows("Equalise automatically"));
  app::AppRig{app}.kept_store().wait();
  EXPECT_TRUE(fs::exists(data / "mesures" / *app.kept_key() / "brute" / "enregistrement-1.wav"));
}

// Kept positions measured as the units still play: after a restart "Previous measurements" offers
// to add to them, and "Add to them" adds one position to each side.
TEST(KeptRoad, AddToThemAddsOnePositionToPositionsMeasuredAsTheUnitsStillPlay) {
  const test_support::TempFolder data("kept-add");
  {
    Road first(std::nullopt, {1800.0f, 1050.0f}, data.path());
    ASSERT_TRUE(first.measure_one_position());
    first.exit();
  }
  Road road(std::nullopt, {1800.0f, 1050.0f}, data.path());
  auto& app = *road.app;
  road.quick();
  ASSERT_TRUE(road.until([&] { return app.systems().current() && app.assistant().raw() && road.idle(); }, 60s));
  const auto left = road.positions(road_test::Side::Left), right = road.positions(road_test::Side::Right);
  ASSERT_EQ(left, 1u);
  app.check_capabilities({}, true);
  ASSERT_TRUE(road.click_measure());
  ASSERT_TRUE(road.dialog_is<app::dialog::KeptMeasurements>());
  road.h.frames(3);
  EXPECT_FALSE(app.raw_replaces());
  ASSERT_TRUE(road.can_click("Add to them"));
  road.h.pause();
  road.h.click("Add to them", "button");
  ASSERT_TRUE(road.until([&] { return app.assistant().run().has_value(); }, 60s));
  EXPECT_TRUE(app.assistant().adds_to_raw());
  EXPECT_TRUE(road.until([&] { return says_starting(road, "Position 2 \u2014 "); }, 60s));
  ASSERT_TRUE(measure_and_go_on(road));
  EXPECT_EQ(road.positions(road_test::Side::Left), left + 1);
  EXPECT_EQ(road.positions(road_test::Side::Right), right + 1);
  EXPECT_FALSE(app.assistant().replaced_unlike());
}

}  // namespace
