// The graph area of the main window over the application, after a raw measurement of the heads of
// a 2.1 system in the demonstration room (the quickest real measurement): the plots and their
// toggles are drawn from the application's results, the status icon's details window keeps its
// notes off its edges, shows them whole and closes on Escape, and the choices made on them stay in
// the application.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "app/app.hpp"
#include "app/app_rig.hpp"
#include "app/measure/assistant_rig.hpp"
#include "app/measure/demo21.hpp"
#include "test_support/language.hpp"
#include "test_support/view_harness.hpp"
#include "text/i18n.hpp"

namespace {

TEST(GraphsOverTheApplication, ARawMeasurementInTheDemonstrationRoomIsPlotted) {
  test_support::Language english;
  measure_test::Demo21 demo;
  auto assistant = demo.assistant();
  ASSERT_TRUE(demo.measure_raw(assistant, {app::measurement::HEAD}));

  auto app = app::App::create(nullptr, app::Args{}, app_test::quiet_services());
  app::AppRig{*app}.settings().expert = true;
  app::AppRig{*app}.wanted().set_system(demo.devices.system());
  view_test::Harness h{[&] { app->ui(); }, {.display = {1800.0f, 1050.0f}, .body_px = 17.0f, .window = false}};
  h.frames(2);
  EXPECT_TRUE(h.find("The graphs appear after a measurement (Raw measurement card, on the left).", "hint"));

  app::measurement::AssistantRig{app::AppRig{*app}.assistant()}.raw() =
      std::move(app::measurement::AssistantRig{assistant}.raw());
  app->show_both_sides(assistant.both_sides());
  h.frames(2);
  EXPECT_FALSE(h.find("The graphs appear after a measurement (Raw measurement card, on the left).", "hint"));
  EXPECT_TRUE(h.find("Response (smoothed over 1/6 octave)", "plot"));
  for (const char* curve : {"Sub", "Speaker", "Whole, raw", "Predicted sum", "Target"})
    EXPECT_TRUE(h.find(curve, "checkbox")) << curve;
  EXPECT_TRUE(h.find("Impulse", "segment"));
  for (const char* choice : {"Left speaker", "Right speaker", "Left and right", "Response", "Zoom in on bass"})
    EXPECT_TRUE(h.find(choice, "segment")) << choice;

  // The status icon's details: the notes of the shown measurement.
  EXPECT_FALSE(h.find("1/6 octave smoothing, no microphone calibration.", "status"));
  app->views().graph_view.info_open = true;
  h.frames(8);
  const auto* note = h.find("1/6 octave smoothing, no microphone calibration.", "status");
  ASSERT_TRUE(note);
  // Opened from inside the graphs' panel, the window keeps margins of its own around its notes.
  ImGui::SetCurrentContext(h.context());
  const ImGuiWindow* details = ImGui::FindWindowByName("###measurement-details");
  ASSERT_TRUE(details);
  EXPECT_GE(note->rect.Min.x, details->Pos.x + 8.0f);
  // Its last line, the export button, shows whole and no scroll bar stands beside the notes.
  const auto* export_button = h.find("Export…", "button");
  ASSERT_TRUE(export_button);
  EXPECT_LE(export_button->rect.Max.y, details->Pos.y + details->Size.y);
  EXPECT_FALSE(details->ScrollbarY);
  // Escape closes it, as it closes every dialog.
  h.press(ImGuiKey_Escape);
  h.frames(2);
  EXPECT_FALSE(app->views().graph_view.info_open);
  EXPECT_FALSE(h.find("1/6 octave smoothing, no microphone calibration.", "status"));

  // The side tab chosen lands in the application and survives the passes.
  ASSERT_TRUE(app->assistant().both_sides());
  h.click("Right speaker", "segment");
  h.frames(2);
  EXPECT_FALSE(app->assistant().both_sides());
  EXPECT_EQ(app->views().graph_view.graph_side, 1u);
  h.click("Speaker", "checkbox");
  h.frames(2);
  EXPECT_FALSE(app->views().graph_view.curves_on[1]);
}

}  // namespace
