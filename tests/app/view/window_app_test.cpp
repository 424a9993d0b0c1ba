// The main window over the application itself: what the window's adapter hands the modal windows
// and the step cards reaches the application's own fields and back.
#include <gtest/gtest.h>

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

}  // namespace
