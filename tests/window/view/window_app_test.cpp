// The main window over the application itself: what the window's adapter hands the modal windows
// and the step cards reaches the application's own fields and back.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/app_rig.hpp"
#include "platform/dialogs.hpp"
#include "process/edition.hpp"
#include "test_support/files.hpp"
#include "test_support/language.hpp"
#include "test_support/view_harness.hpp"

namespace {

TEST(MainWindowOverTheApplication, TheApplicationsDialogIsDrawnAndKeptAcrossPasses) {
  auto app = app::App::create(nullptr, app::Args{}, app_test::quiet_services());
  view_test::Harness h{[&] { app->ui(); }, {.display = {1800.0f, 1050.0f}, .window = false}};
  app->views().dialog = app::Dialog(app::dialog::About{});
  app->views().report_note = "kept";
  h.frames(3);
  EXPECT_TRUE(h.find(fmt::format("{} \u00b7 {}", EDITION.font_name, EDITION.font_licence)));
  // The modal windows work on the application's fields: nothing is lost between passes.
  ASSERT_TRUE(app->views().dialog);
  EXPECT_TRUE(std::holds_alternative<app::dialog::About>(*app->views().dialog));
  EXPECT_EQ(app->views().report_note, "kept");
}

TEST(MainWindowOverTheApplication, TheEqualiserCardAndPanelWorkOnTheApplicationsEqualiser) {
  using namespace std::chrono_literals;
  auto clock = std::make_shared<base::VirtualClock>();
  auto app = app::App::create(nullptr, app::Args{}, app_test::demo_services(clock, {"monitor", "sub"}));
  const auto pump_until = [&](auto done) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
      app::AppRig{*app}.devices().pump(app::AppRig{*app}.base(), app::AppRig{*app}.wanted());
      if (done()) return true;
      std::this_thread::sleep_for(2ms);
    }
    return false;
  };
  ASSERT_TRUE(pump_until([&] { return app_test::settled(*app, 2); }));
  // The equaliser's card waits for the units' places: the monitor on the left, the sub shared.
  auto& d = app::AppRig{*app}.devices();
  d.set_subs_shared(true, app::AppRig{*app}.base(), app::AppRig{*app}.wanted());
  for (const auto& key : d.product_units()) {
    if (d.units().at(key).product->role == product::Role::Monitor) {
      d.place(key, speaker_system::Side::Left, app::AppRig{*app}.base(), app::AppRig{*app}.wanted());
    }
  }
  ASSERT_FALSE(d.placement_refusal());
  ASSERT_TRUE(pump_until([&] { return app_test::settled(*app, 2); }));
  view_test::Harness h{[&] { app->ui(); }, {.display = {1800.0f, 1050.0f}, .window = false}};
  h.frames(2);
  ASSERT_TRUE(h.find("Curve", "segment"));
  // The card's choice of editor lands in the application's settings.
  const auto other = app->settings().eq_mode == app::eq_editor::EqMode::Curve ? "Fields" : "Curve";
  const auto before = app->settings().eq_mode;
  h.click(other, "segment");
  h.frame();
  EXPECT_NE(app->settings().eq_mode, before);
}

TEST(MainWindowOverTheApplication, TheUpdateNoticesAndTheDocumentationReachTheApplicationAndTheShell) {
  auto app = app::App::create(nullptr, app::Args{}, app_test::quiet_services());
  app::AppRig{*app}.settings().lang = i18n::Lang::En;
  i18n::set_current(i18n::Lang::En);
  app_test::FakeViewport shell;
  view_test::Harness h{[&] { app->ui(shell); }, {.display = {1800.0f, 1050.0f}, .window = false}};
  h.frame();
  EXPECT_FALSE(h.find("Checking for updates…"));
  // A check the user asked for shows its card over the window until it answers.
  app->check_updates();
  h.frames(2);
  EXPECT_TRUE(h.find("Checking for updates…"));

  h.click("☰", "button");
  h.frame();
  h.click("Documentation", "menu");
  EXPECT_EQ(shell.opened, std::vector<std::string>{std::string(EDITION.docs_url)});
}

}  // namespace

namespace {

using namespace std::chrono_literals;

TEST(MainWindowOverTheApplication, WhileTheDemonstrationUnitsAreReadNothingIsGuessed) {
  auto clock = std::make_shared<base::VirtualClock>();
  auto app = app::App::create(nullptr, app::Args{}, app_test::demo_services(clock, {"monitor", "sub"}));
  view_test::Harness h{[&] { app->ui(); }, {.display = {1800.0f, 1050.0f}, .window = false}};
  const auto identified_hint =
      "The graphs appear after a measurement, once the amplifiers are identified (on the left).";
  // Whatever the link has listed by then: the simulated units are coming, and until they are read
  // no step is marked (with nothing listed, "Connection" would be), and no card is pointed to.
  h.frame();
  EXPECT_FALSE(h.find("No speaker found"));
  EXPECT_FALSE(h.find("Connection", "label"));
  EXPECT_TRUE(h.find(identified_hint));
  EXPECT_FALSE(h.find("Connection", "header"));

  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!app_test::settled(*app, 2) && std::chrono::steady_clock::now() < deadline) {
    app::AppRig{*app}.devices().pump(app::AppRig{*app}.base(), app::AppRig{*app}.wanted());
    h.frame();
    EXPECT_FALSE(h.find("No speaker found"));
    EXPECT_FALSE(h.find("Connection", "label"));
    std::this_thread::sleep_for(2ms);
  }
  ASSERT_TRUE(app_test::settled(*app, 2));
  // Read, the units wait for their places: that step is marked once it has held.
  for (int i = 0; i < 12; ++i) {
    clock->advance(100ms);
    app::AppRig{*app}.devices().pump(app::AppRig{*app}.base(), app::AppRig{*app}.wanted());
    h.frame();
  }
  EXPECT_TRUE(h.find("Amplifiers", "label"));
  EXPECT_FALSE(h.find("Connection", "label"));
  EXPECT_TRUE(h.find(identified_hint));
}

// A measurement cut by a crash: the first application is dropped without closing while its
// session holds a journal of every unit. A new one on the same amplifiers and the same home puts
// them back and says so in the status line, although the systems store writes its own notice in
// the same pass.
TEST(MainWindowOverTheApplication, AMeasurementCutByACrashIsPutBackAndTheStatusLineSaysSo) {
  test_support::Language language;
  test_support::TempFolder home("crash-home");
  auto clock = std::make_shared<base::VirtualClock>();
  const auto units = app_test::demo_units(clock, {"monitor", "sub"});
  app_test::FakeViewport shell;
  const auto pass_until = [&](app::App& app, auto done) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
      app.logic(shell);
      if (done()) return true;
      std::this_thread::sleep_for(2ms);
    }
    return false;
  };
  const auto journals = [&] {
    const auto folder = home / "journal";
    if (!std::filesystem::exists(folder)) return std::ptrdiff_t{0};
    return std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator());
  };
  std::map<std::string, double> volumes;
  {
    auto first = app::App::create(nullptr, app::Args{}, app_test::home_services(clock, units, home.path()));
    ASSERT_TRUE(pass_until(*first, [&] { return app_test::settled(*first, 2); }));
    for (const auto& d : first->devices().link_state().devices) volumes[d.descriptor.path] = d.status.master_volume_db;
    const auto refused = app::AppRig{*first}.devices().begin_session();
    ASSERT_FALSE(refused) << refused->en;
    ASSERT_EQ(journals(), 2);
    // The measurement turns the master volume down on its own handle, as its thread does.
    auto& devices = app::AppRig{*first}.devices();
    for (const auto& [key, unit] : devices.units()) {
      auto ticket = devices.link().handle()->run(key, amplink::Op::Volume{-37.5}, false);
      ASSERT_TRUE(ticket);
      ASSERT_TRUE(ticket->wait(20s));
    }
  }
  std::this_thread::sleep_for(200ms);
  ASSERT_EQ(journals(), 2) << "a crash leaves the journals";

  auto second = app::App::create(nullptr, app::Args{}, app_test::home_services(clock, units, home.path()));
  app::AppRig{*second}.settings().lang = i18n::Lang::En;
  i18n::set_current(i18n::Lang::En);
  const auto& devices = second->devices();
  ASSERT_TRUE(pass_until(*second, [&] {
    return app_test::settled(*second, 2) && std::all_of(devices.units().begin(), devices.units().end(), [](const auto& u) {
             return !u.second.journal && !u.second.restore;
           });
  }));
  for (const auto& [key, volume] : volumes) {
    ASSERT_TRUE(devices.snapshot(key));
    EXPECT_DOUBLE_EQ(devices.snapshot(key)->status.master_volume_db, volume) << key;
  }
  const std::string restored = "The last measurement was interrupted: your settings have been restored.";
  view_test::Harness h{[&] { second->ui(); }, {.display = {1800.0f, 1050.0f}, .window = false}};
  h.frames(2);
  const auto* shown = h.find(restored, "status");
  ASSERT_TRUE(shown);
  EXPECT_GT(shown->rect.Min.y, 1000.0f) << "at the foot of the window";
  // Passes later, the systems store has written its notice again and again: the restore's stays.
  for (int i = 0; i < 5; ++i) second->logic(shell);
  h.frame();
  EXPECT_TRUE(h.find(restored, "status"));
}

TEST(MainWindowOverTheApplication, ASystemIsExportedToTheFileTheSaveDialogNames) {
  test_support::TempFolder data("export");
  auto services = app_test::quiet_services();
  services.data_dir = data.path();
  auto app = app::App::create(nullptr, app::Args{}, std::move(services));
  auto scripted = std::make_unique<platform::dialogs::Scripted>();
  auto& dialogs = *scripted;
  app::AppRig{*app}.file_dialogs() = std::move(scripted);
  app::systems::Record record;
  record.id = "0123456789ab";
  record.name = "Salon: été";
  record.created_unix = 951'782'400;
  record.units = {{"A1", "tolve", speaker_system::Side::Left}};
  app::AppRig{*app}.systems().add(record);
  app->views().dialog = app::Dialog(app::dialog::Systems{});
  view_test::Harness h{[&] { app->ui(); }, {.display = {1800.0f, 1050.0f}, .window = false}};
  // The modal is placed in the passes after it appears, and answers once it was seen.
  h.frames(4);
  h.pause();

  h.click("Export\u2026");
  ASSERT_EQ(dialogs.opened.size(), 1u);
  const auto& request = dialogs.opened.back().second;
  EXPECT_EQ(request.kind, platform::dialogs::Request::Kind::SaveFile);
  EXPECT_EQ(request.file_name, "Salon- été.quellor");
  EXPECT_EQ(request.filters, (std::vector<platform::dialogs::Filter>{{"Quellor System Setup", {"quellor"}}}));
  // The file is the one named, not a file of the default name in a folder of that name.
  const auto file = data / "elsewhere.quellor";
  dialogs.answer(file);
  h.frames(2);
  EXPECT_TRUE(std::filesystem::is_regular_file(file));
  EXPECT_TRUE(h.find(fmt::format("Exported to {}.", file.string())));
  // A cancelled dialog exports nothing and leaves the last result as it was.
  const auto entries = [&] {
    return std::distance(std::filesystem::recursive_directory_iterator(data.path()),
                         std::filesystem::recursive_directory_iterator());
  };
  const auto before = entries();
  h.click("Export\u2026");
  dialogs.answer(std::nullopt);
  h.frames(2);
  EXPECT_EQ(entries(), before);
  EXPECT_TRUE(h.find(fmt::format("Exported to {}.", file.string())));
}

}  // namespace
