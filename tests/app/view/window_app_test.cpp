// The main window over the application itself: what the window's adapter hands the modal windows
// and the step cards reaches the application's own fields and back.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/app_rig.hpp"
#include "edition.hpp"
#include "test_support/view_harness.hpp"

namespace {

TEST(MainWindowOverTheApplication, TheApplicationsDialogIsDrawnAndKeptAcrossPasses) {
  auto app = app::App::create(nullptr, app::Args{}, app_test::quiet_services());
  view_test::Harness h{[&] { app->ui(); }, {.display = {1800.0f, 1050.0f}, .window = false}};
  app->dialog = app::Dialog(app::dialog::About{});
  app->report_note = "kept";
  h.frames(3);
  EXPECT_TRUE(h.find(fmt::format("{} \u00b7 {}", EDITION.font_name, EDITION.font_licence)));
  // The modal windows work on the application's fields: nothing is lost between passes.
  ASSERT_TRUE(app->dialog);
  EXPECT_TRUE(std::holds_alternative<app::dialog::About>(*app->dialog));
  EXPECT_EQ(app->report_note, "kept");
}

TEST(MainWindowOverTheApplication, TheEqualiserCardAndPanelWorkOnTheApplicationsEqualiser) {
  using namespace std::chrono_literals;
  auto clock = std::make_shared<base::VirtualClock>();
  auto app = app::App::create(nullptr, app::Args{}, app_test::demo_services(clock, {"monitor", "sub"}));
  const auto pump_until = [&](auto done) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
      app->devices.pump(app->base, app->wanted);
      if (done()) return true;
      std::this_thread::sleep_for(2ms);
    }
    return false;
  };
  ASSERT_TRUE(pump_until([&] { return app_test::settled(*app, 2); }));
  // The equaliser's card waits for the units' places: the monitor on the left, the sub shared.
  auto& d = app->devices;
  d.set_subs_shared(true, app->base, app->wanted);
  for (const auto& key : d.product_units()) {
    if (d.units.at(key).product->role == product::Role::Monitor) {
      d.place(key, speaker_system::Side::Left, app->base, app->wanted);
    }
  }
  ASSERT_FALSE(d.placement_refusal());
  ASSERT_TRUE(pump_until([&] { return app_test::settled(*app, 2); }));
  view_test::Harness h{[&] { app->ui(); }, {.display = {1800.0f, 1050.0f}, .window = false}};
  h.frames(2);
  ASSERT_TRUE(h.find("Curve", "segment"));
  // The card's choice of editor lands in the application's settings.
  const auto other = app->settings.eq_mode == app::eq_editor::EqMode::Curve ? "Fields" : "Curve";
  const auto before = app->settings.eq_mode;
  h.click(other, "segment");
  h.frame();
  EXPECT_NE(app->settings.eq_mode, before);
}

TEST(MainWindowOverTheApplication, TheUpdateNoticesAndTheDocumentationReachTheApplicationAndTheShell) {
  auto app = app::App::create(nullptr, app::Args{}, app_test::quiet_services());
  app->settings.lang = i18n::Lang::En;
  i18n::set_current(i18n::Lang::En);
  app_test::FakeViewport shell;
  view_test::Harness h{[&] { app->ui(shell); }, {.display = {1800.0f, 1050.0f}, .window = false}};
  h.frame();
  EXPECT_FALSE(h.find("Checking for updates…"));
  // A check the user asked for shows its card over the window until it answers.
  app->updater->check_now();
  h.frames(2);
  EXPECT_TRUE(h.find("Checking for updates…"));

  h.click("☰", "button");
  h.frame();
  h.click("Documentation", "menu");
  EXPECT_EQ(shell.opened, std::vector<std::string>{std::string(EDITION.docs_url)});
}

}  // namespace
