// Systems carried from one home to another and kept on a disk that fills up, over the
// demonstration as the program starts it, through the application's own windows: a system
// exported, imported on a fresh home while its amplifiers wait for their places, is the one they
// open, then and after a restart; a calibration whose copy the full disk cuts short leaves the
// system's earlier copy whole and says so on the Connection card.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "app/app_rig.hpp"
#include "app/systems/record.hpp"
#include "app/systems/systems.hpp"
#include "road.hpp"
#include "test_support/file_limit.hpp"
#include "test_support/files.hpp"
#include "window/theme/theme.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using road_test::Road;

const view_test::Item* starting(const Road& road, std::string_view start) {
  for (const auto& i : road.h.items()) {
    if (i.label.starts_with(start)) return &i;
  }
  return nullptr;
}

std::vector<std::string> record_folders(const fs::path& data) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(data / "systemes")) names.push_back(e.path().filename().string());
  std::ranges::sort(names);
  return names;
}

// The systems window's "Import…" answered with `archive`, and the import taken in.
bool import_from_window(Road& road, const fs::path& archive) {
  auto& app = *road.app;
  app.open(app::Dialog(app::dialog::Systems{}));
  if (!road.until([&] { return road.can_click("Import…"); })) return false;
  road.press("Import…");
  auto& dialogs = dynamic_cast<platform::dialogs::Scripted&>(*app::AppRig{app}.file_dialogs());
  if (dialogs.opened.empty()) return false;
  dialogs.answer(archive);
  return road.until([&] {
    return std::ranges::any_of(road.h.items(), [](const view_test::Item& i) { return i.label.ends_with("\" imported."); });
  });
}

TEST(SystemsRoad, ASystemImportedBeforeItsAmplifiersArePlacedIsTheOneTheyOpen) {
  const test_support::TempFolder first_home("import-road-first");
  const test_support::TempFolder home("import-road");
  const test_support::TempFolder carried("import-road-file");
  const auto archive = carried / "Salon.quellor";
  std::string id;
  {
    Road road(std::nullopt, {1800.0f, 1050.0f}, first_home.path());
    auto& app = *road.app;
    ASSERT_TRUE(road.place_every_unit(4));
    ASSERT_TRUE(road.until([&] { return app.systems().current().has_value() && road.idle(); }, 60s));
    id = *app.systems().current();
    ASSERT_TRUE(app.systems().export_system(id, archive));
    road.exit();
  }

  {
    Road road(std::nullopt, {1800.0f, 1050.0f}, home.path());
    auto& app = *road.app;
    // Read and decided on, the units wait for their places: no system yet.
    ASSERT_TRUE(road.until([&] { return app_test::settled(app, 4); }));
    for (int i = 0; i < 80; ++i) road.pass();
    ASSERT_TRUE(app.devices().placement_refusal());
    ASSERT_TRUE(app.systems().records().empty());

    ASSERT_TRUE(import_from_window(road, archive));
    ASSERT_TRUE(road.until([&] { return app.systems().current() == id; }, 30s)) << "the imported system is not opened";
    road.press("Close");
    // Placed as the user would have placed them: by the record, or by hand.
    if (app.devices().placement_refusal()) {
      ASSERT_TRUE(road.place_every_unit(4));
    }
    ASSERT_TRUE(road.until([&] { return road.idle(); }, 60s));
    for (int i = 0; i < 80; ++i) road.pass();
    EXPECT_EQ(app.systems().records().size(), 1u);
    EXPECT_EQ(app.systems().current(), id);
    EXPECT_EQ(app.devices().system_key(), app::systems::key_of(id));
    EXPECT_EQ(record_folders(home.path()), std::vector<std::string>{id});

    app.open(app::Dialog(app::dialog::Systems{}));
    ASSERT_TRUE(road.until([&] { return road.shows("connected"); }));
    const auto* open = road.h.find("Open", "button");
    ASSERT_TRUE(open);
    EXPECT_FALSE(open->enabled);  // in use, with its amplifiers
    road.exit();
  }

  // Restarted on the same home, the same amplifiers open the imported system again.
  Road road(std::nullopt, {1800.0f, 1050.0f}, home.path());
  auto& app = *road.app;
  ASSERT_TRUE(road.until([&] { return app.systems().current().has_value() && app_test::settled(app, 4); }, 60s));
  EXPECT_EQ(app.systems().current(), id);
  EXPECT_EQ(app.systems().records().size(), 1u);
  EXPECT_EQ(record_folders(home.path()), std::vector<std::string>{id});
}

TEST(SystemsRoad, ACalibrationCutShortByAFullDiskLeavesTheSystemsCopyWholeAndIsSaid) {
  const test_support::TempFolder data("full-cal-road");
  const test_support::TempFolder downloads("full-cal-road-file");
  const auto earlier = downloads / "Mic 1.txt";
  const auto later = downloads / "Mic 2.txt";
  const std::string small = "Sens Factor =-1.5dB\n20 -2\n1000 0\n20000 0.5\n";
  test_support::write_file(earlier, small);
  std::string big = "Sens Factor =-1.5dB\n";
  for (int i = 0; i < 4000; ++i) big += fmt::format("{} {:.2f}\n", 10 + 5 * i, -0.25 * (i % 9));
  test_support::write_file(later, big);

  Road road(std::nullopt, {1800.0f, 1050.0f}, data.path());
  auto& app = *road.app;
  ASSERT_TRUE(road.place_every_unit(4));
  ASSERT_TRUE(road.until([&] { return app.systems().current().has_value() && road.idle(); }, 60s));
  const auto folder = data / "systemes" / *app.systems().current();
  auto& dialogs = dynamic_cast<platform::dialogs::Scripted&>(*app::AppRig{app}.file_dialogs());
  const auto choose = [&](const fs::path& file, std::string_view name) {
    road.h.frames(3);
    if (!road.shows("Choose…")) road.click_still("Connection", "header");
    if (!road.until([&] { return road.can_click("Choose…"); }, 30s)) return false;
    road.click_still("Choose…", "button");
    dialogs.answer(file);
    return road.until([&] { return app.settings().measure.cal_name == name; });
  };
  ASSERT_TRUE(choose(earlier, "Mic 1"));
  ASSERT_TRUE(road.until([&] { return test_support::read_file(folder / "calibration.txt") == small; }));

  // The chosen file is kept by the app whole; the system's copy of it, on the next pass, meets
  // the full disk.
  ASSERT_TRUE(choose(later, "Mic 2"));
  {
    const test_support::FileSizeLimit full(16 * 1024);
    road.pass();
  }
  road.h.frames(3);
  EXPECT_EQ(test_support::read_file(folder / "calibration.txt"), small);
  const auto* said = starting(road, "The system could not keep a copy of this calibration: File too large.");
  ASSERT_TRUE(said);
  EXPECT_EQ(said->kind, "status");
  EXPECT_TRUE(road.h.paints(said->rect, app::theme::own()[0].danger)) << said->label;
  // The measurements use the file chosen.
  EXPECT_EQ(test_support::read_file(*app.settings().measure.cal), big);

  // What the next start reads: the system names its earlier copy, and that copy is whole.
  const auto on_disk = app::systems::Systems::open(data.path());
  ASSERT_EQ(on_disk.records().size(), 1u);
  ASSERT_TRUE(on_disk.records()[0].cal);
  EXPECT_EQ(on_disk.records()[0].cal->first, "calibration.txt");
  EXPECT_EQ(on_disk.records()[0].cal->second.filename(), "Mic 1.txt");
  EXPECT_EQ(test_support::read_file(folder / on_disk.records()[0].cal->first), small);

  // Chosen again with room on the disk, it is kept and the line goes.
  ASSERT_TRUE(choose(later, "Mic 2"));
  ASSERT_TRUE(road.until([&] { return test_support::read_file(folder / "calibration.txt") == big; }));
  road.h.frames(3);
  EXPECT_FALSE(starting(road, "The system could not keep a copy"));
}

// Three of a system's four amplifiers connected: measuring waits for the fourth, and the systems
// window says the same of that system rather than list it as if none of its amplifiers were here.
TEST(SystemsRoad, ASystemPartlyConnectedIsSaidSoInTheSystemsWindow) {
  const test_support::TempFolder home("partly-connected-road");
  std::string id;
  {
    Road road(std::vector<std::string>{"monitor", "monitor", "sub", "sub"}, {1800.0f, 1050.0f}, home.path());
    auto& app = *road.app;
    ASSERT_TRUE(road.place_every_unit(4));
    ASSERT_TRUE(road.until([&] { return app.systems().current().has_value() && road.idle(); }, 60s));
    id = *app.systems().current();
    app::AppRig{app}.systems().rename(id, "Wohnzimmer");
    road.exit();
  }
  Road road(std::vector<std::string>{"monitor", "monitor", "sub"}, {1800.0f, 1050.0f}, home.path());
  auto& app = *road.app;
  ASSERT_TRUE(road.until([&] { return app_test::settled(app, 3); }));
  if (app.devices().placement_refusal()) {
    ASSERT_TRUE(road.place_every_unit(3));
  }
  ASSERT_TRUE(road.until([&] { return app.systems().awaited() != nullptr; }, 30s));
  EXPECT_EQ(app.systems().awaited()->id, id);
  EXPECT_FALSE(app.systems().current());
  ASSERT_TRUE(app.devices().system_notice());
  EXPECT_EQ(app.devices().system_notice()->en, "Connect and switch on the other amplifiers of \u201cWohnzimmer\u201d.");

  app.open(app::Dialog(app::dialog::Systems{}));
  ASSERT_TRUE(road.until([&] { return road.shows("3 of 4 amplifiers connected"); }));
  EXPECT_FALSE(road.shows("connected"));  // not the system in use
  EXPECT_TRUE(road.can_click("Delete\u2026"));
  EXPECT_FALSE(road.can_click("Open"));  // amplifiers are connected
}

}  // namespace
