// What the measurements do while the restore notice waits for its answer, over the demonstration as
// the program starts it, on a home with kept raw and final measurements and an accepted equaliser
// the fresh units do not hold: "Measure the result" waits, saying why, and the kept result and its
// files stay as they are; raw "Measure" asks what to do with the kept positions, as ever; once the
// notice is answered, the result may be measured again.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "app/app_rig.hpp"
#include "app/measure/assistant_rig.hpp"
#include "app/systems/systems.hpp"
#include "road.hpp"
#include "test_support/files.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using app::measurement::Step;
using road_test::Road;

constexpr std::string_view EQ_NOTICE = "Previously stored EQ settings removed or changed.";
constexpr std::string_view RESULT = "Measure the result";
constexpr std::string_view MEASURE_HOVER = "Measures each speaker with the equaliser off";

bool label_starts(const Road& road, std::string_view start) {
  return std::ranges::any_of(road.h.items(), [&](const view_test::Item& i) { return i.label.starts_with(start); });
}

// A home where a raw position was measured, its proposal accepted and the result measured from the
// "Equaliser sent" prompt.
void measure_result_in(const fs::path& data) {
  Road road(std::nullopt, {1800.0f, 1050.0f}, data);
  auto& app = *road.app;
  ASSERT_TRUE(road.measure_one_position());
  const auto steps = app.steps();
  if (std::ranges::find(steps, Step::Target) != steps.end()) {
    ASSERT_TRUE(road.until([&] { return road.shows("Harman"); }));
    road.click_still("Harman", "segment");
  }
  ASSERT_TRUE(road.until([&] { return road.can_click("Equalise automatically"); }));
  road.click_still("Equalise automatically", "button");
  ASSERT_TRUE(road.until([&] { return !app.assistant().auto_eq().drafts().empty() && road.can_click("Accept"); }));
  road.click_still("Accept", "button");
  ASSERT_TRUE(road.until([&] { return app.views().accepted_prompt && road.idle(); }, 60s));
  road.h.frames(3);
  road.click_last(RESULT);
  ASSERT_TRUE(road.until([&] { return app.views().final_prompt && road.can_click("Close"); }, 120s));
  road.press("Close");
  ASSERT_TRUE(road.until([&] { return !app.views().final_prompt && road.idle(); }, 60s));
  ASSERT_TRUE(app.assistant().final());
  road.exit();
}

// Every file of `folder` and what it holds.
std::map<std::string, std::string> files_in(const fs::path& folder) {
  std::map<std::string, std::string> files;
  if (!fs::is_directory(folder)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file())
      files.emplace(fs::relative(entry.path(), folder).generic_string(), test_support::read_file(entry.path()));
  }
  return files;
}

// The card of `header` opened, when the guide folded it away, until `button` shows.
bool card_open(Road& road, std::string_view header, std::string_view button) {
  for (int tries = 0; tries < 5; ++tries) {
    if (road.until([&] { return road.h.find(button, "button") != nullptr; }, 3s)) return true;
    if (road.h.find(header, "header")) road.click_still(header, "header");
  }
  return false;
}

TEST(RestoreNoticeRoad, MeasureTheResultWaitsForTheAnswerAndRawMeasureAsks) {
  const test_support::TempFolder data("notice-road");
  ASSERT_NO_FATAL_FAILURE(measure_result_in(data.path()));

  // The next start: the units, fresh from the factory, do not hold the accepted equaliser.
  Road road(std::nullopt, {1800.0f, 1050.0f}, data.path());
  auto& app = *road.app;
  road.quick();
  app.check_capabilities({}, true);
  ASSERT_TRUE(road.until(
      [&] {
        return app.systems().restore() && app.assistant().raw() && app.assistant().final() &&
               !app.start_lacks(app::App::Needs::Measurements) && road.idle() && road.shows(EQ_NOTICE);
      },
      60s));
  for (int i = 0; i < 20; ++i) road.pass();
  const auto key = app.kept_key();
  ASSERT_TRUE(key);
  const auto final_folder = data.path() / "mesures" / *key / "finale";
  const auto kept = files_in(final_folder);
  ASSERT_TRUE(kept.contains("mesure.json"));
  ASSERT_GT(kept.size(), 1u) << "no final recording kept";
  const auto final_when = app.assistant().final()->when;
  const std::string why(app::systems::answer_restore_first().text());

  // The card's "Measure the result" is locked, says why, and measures nothing however often it
  // is clicked.
  ASSERT_TRUE(card_open(road, "Final measurement", RESULT));
  for (int i = 0; i < 5; ++i) road.pass();
  const auto* result = road.h.find(RESULT, "button");
  ASSERT_TRUE(result);
  EXPECT_FALSE(result->enabled);
  EXPECT_TRUE(road.hover_says(RESULT, "button", why)) << "the hover of Measure the result";
  for (int click = 0; click < 4; ++click) {
    road.h.click(RESULT, "button");
    road.pass();
    road.pass();
    EXPECT_FALSE(app.assistant().request());
    EXPECT_FALSE(app.assistant().run());
  }
  // So does the "Equaliser sent" prompt's, which stays up.
  app.views().accepted_prompt = true;
  road.h.frames(3);
  road.click_last(RESULT);
  road.pass();
  road.pass();
  EXPECT_TRUE(app.views().accepted_prompt);
  EXPECT_FALSE(app.assistant().request());
  road.press("Later");
  ASSERT_TRUE(road.until([&] { return !app.views().accepted_prompt; }, 10s));

  // Raw "Measure" is drawn as ever, and asks what to do with the kept positions.
  ASSERT_TRUE(card_open(road, "Raw measurement", "Measure"));
  for (int i = 0; i < 5; ++i) road.pass();
  ASSERT_TRUE(road.can_click("Measure"));
  road.h.move_to(road.h.find("Measure", "button")->rect.GetCenter());
  road.pass();
  road.pass();
  EXPECT_TRUE(label_starts(road, MEASURE_HOVER)) << "the hover of Measure";
  road.h.click("Measure", "button");
  ASSERT_TRUE(road.until([&] { return road.dialog_is<app::dialog::KeptMeasurements>(); }, 5s))
      << "Measure opened no window";
  road.h.frames(3);
  EXPECT_TRUE(road.shows("Start over"));
  EXPECT_TRUE(app.systems().restore());
  road.press("Cancel");
  ASSERT_TRUE(road.until([&] { return !app.views().dialog; }, 10s));
  EXPECT_FALSE(app.assistant().request());

  for (int i = 0; i < 20; ++i) road.pass();
  EXPECT_EQ(files_in(final_folder), kept) << "the kept result changed";
  ASSERT_TRUE(app.assistant().final());
  EXPECT_EQ(app.assistant().final()->when, final_when);

  // Once "Continue" answers the notice, the result may be measured.
  road.h.click("Continue", "button");
  ASSERT_TRUE(road.until([&] { return !app.systems().restore() && road.idle(); }, 60s));
  ASSERT_TRUE(card_open(road, "Final measurement", RESULT));
  ASSERT_TRUE(road.until([&] { return road.can_click(RESULT); }, 10s));
  road.click_still(RESULT, "button");
  road.pass();
  EXPECT_TRUE(app.assistant().request() || app.assistant().run()) << "Measure the result measured nothing";
  app.stop_measurement();
  ASSERT_TRUE(road.until([&] { return !app.assistant().run() && !app.assistant().request() && road.idle(); }, 60s));
}

}  // namespace
