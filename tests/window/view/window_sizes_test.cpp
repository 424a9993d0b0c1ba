// The main window at the smallest size it allows, with the body text at the program's own 17
// pixels: the graphs keep every plot at its least height (the equaliser panel gives way, the
// area scrolls for the rest), the equaliser's table never cuts a value (the panel scrolls
// sideways instead), every plot draws inside its place, and the tools panel keeps to its width.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <string>

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/app_rig.hpp"
#include "app/measure/assistant_rig.hpp"
#include "app/measure/demo21.hpp"
#include "app/proposal_rig.hpp"
#include "test_support/language.hpp"
#include "window/cards/measure_cards.hpp"
#include "window/cards/run_status_ui_texts.hpp"
#include "test_support/view_harness.hpp"
#include "text/i18n.hpp"
#include "window/graphs/graph_area.hpp"
#include "window/view/frame.hpp"

namespace {

const ImVec2 SMALLEST{1100.0f, 680.0f};
constexpr float BODY_PX = 17.0f;
// A plot's least height at that body size: its points scale with the text.
constexpr float LEAST = app::measure_view::LEAST_PLOT_HEIGHT * BODY_PX / 12.5f;

std::vector<view_test::Item> of_kind(const view_test::Harness& h, std::string_view kind) {
  std::vector<view_test::Item> out;
  for (const auto& item : h.items())
    if (item.kind == kind) out.push_back(item);
  return out;
}

// Every shape drawn in the colour can show only inside one of the plots' places.
void drawn_inside_plots(const view_test::Harness& h, app::theme::Color colour) {
  const auto places = of_kind(h, "plot place");
  const auto clips = h.shape_clips(app::theme::u32(colour));
  ASSERT_FALSE(clips.empty());
  for (const ImRect& clip : clips) {
    // The equaliser's curve has colours of its own, some the same.
    if (const auto* eq = h.find("eq_curve", "plot"); eq && eq->rect.Overlaps(clip)) continue;
    const bool inside = std::ranges::any_of(places, [&](const auto& p) {
      ImRect place = p.rect;
      place.Expand(0.5f);
      return place.Contains(clip);
    });
    EXPECT_TRUE(inside) << clip.Min.x << "," << clip.Min.y << " – " << clip.Max.x << "," << clip.Max.y;
  }
}

// A proposal waiting over a measured monitor and subwoofer, the equaliser shown as fields.
class SmallestWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    app::AppRig{*rig.app}.settings().lang = i18n::Lang::En;
    ASSERT_TRUE(rig.place());
    ASSERT_TRUE(rig.written());
    rig.propose(-4.5);
    app::AppRig{*rig.app}.settings().eq_mode = app::eq_editor::EqMode::Fields;
  }
  void passes(int n) {
    for (int i = 0; i < n; ++i) {
      rig.app->logic(rig.viewport);
      harness.frame();
    }
  }
  // Passes until the graphs show their plot: the curves are prepared off the pass.
  bool plot_shown() {
    for (int i = 0; i < 400; ++i) {
      passes(1);
      if (harness.find("response", "plot place") && harness.find("Automatic equalisation proposal")) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // The fields, type boxes and badges of the equaliser's table on the rows in view: none is cut
  // at the side of its cell or of its panel.
  void no_value_cut() {
    int seen = 0;
    for (const auto& item : harness.items()) {
      if (item.kind != "field" && item.kind != "combo" && item.kind != "badge") continue;
      if (item.rect.Min.x < app::view::TOOLS_WIDTH.fallback) continue;  // the tools panel's own
      if (item.rect.Max.y <= item.clip.Min.y || item.rect.Min.y >= item.clip.Max.y) continue;
      ++seen;
      EXPECT_GE(item.rect.Min.x, item.clip.Min.x - 0.5f) << item.kind << " " << item.label;
      EXPECT_LE(item.rect.Max.x, item.clip.Max.x + 0.5f) << item.kind << " " << item.label;
    }
    EXPECT_GT(seen, 0);
  }

  // The window's own spacing, as the program sets it for its body size.
  void own_spacing() {
    ImGui::SetCurrentContext(harness.context());
    app::theme::apply_spacing();
  }
  // The tools panel, the window every card is drawn in.
  ImGuiWindow* tools_panel() const {
    const auto& card = harness.item("measure-raw", "card");
    for (ImGuiWindow* w : harness.context()->Windows)
      if (w->Active && !w->Hidden && w->InnerClipRect.Contains(card.clip.GetCenter()) &&
          w->InnerClipRect.GetWidth() == card.clip.GetWidth())
        return w;
    return nullptr;
  }

  test_support::Language english;
  proposal_test::DemoApp rig;
  view_test::Harness harness{[this] { rig.app->ui(); }, {.display = SMALLEST, .body_px = BODY_PX, .window = false}};
};

TEST_F(SmallestWindow, TheGraphKeepsItsLeastHeightInViewAndTheTableCutsNoValue) {
  ASSERT_TRUE(plot_shown());
  passes(2);
  ASSERT_TRUE(harness.find("Automatic equalisation proposal"));
  const auto places = of_kind(harness, "plot place");
  ASSERT_EQ(places.size(), 1u);  // the response alone, outside the expert view
  const auto& response = harness.item("response", "plot place");
  EXPECT_GE(response.rect.GetHeight(), LEAST - 0.5f);
  // Wholly in view: the equaliser panel gave the graphs their room.
  EXPECT_GE(response.rect.Min.y, response.clip.Min.y - 0.5f);
  EXPECT_LE(response.rect.Max.y, response.clip.Max.y + 0.5f);

  // The tools panel keeps its 440 pixels: the response has the rest.
  EXPECT_GE(response.rect.Min.x, app::view::TOOLS_WIDTH.fallback);
  EXPECT_LT(response.rect.Min.x, app::view::TOOLS_WIDTH.fallback + 60.0f);

  no_value_cut();
}

TEST_F(SmallestWindow, AWideToolsPanelLeavesTheTableToScrollSideways) {
  bool widen = true;
  harness.set_draw([&] {
    if (widen) app::theme::memory().set<float>(app::theme::global_id("tools"), app::view::TOOLS_WIDTH.hi);
    widen = false;
    rig.app->ui();
  });
  ASSERT_TRUE(plot_shown());
  passes(2);
  // The gain column lies past the panel's right side: out of view, not cut.
  const auto gains = [&] {
    std::vector<view_test::Item> out;
    for (const auto& item : of_kind(harness, "field"))
      if (item.label.ends_with("dB") && item.rect.Min.x > app::view::TOOLS_WIDTH.hi) out.push_back(item);
    return out;
  };
  ASSERT_FALSE(gains().empty());
  const float before = gains().front().rect.Min.x;
  // The equaliser panel scrolls sideways, to its far end.
  ImGuiWindow* panel = nullptr;
  for (ImGuiWindow* w : harness.context()->Windows)
    if (std::string_view(w->Name).find("/equaliser_") != std::string_view::npos) panel = w;
  ASSERT_TRUE(panel);
  EXPECT_GT(panel->ScrollMax.x, 0.0f);
  panel->ScrollTarget.x = panel->ScrollMax.x;
  panel->ScrollTargetCenterRatio.x = 0.0f;
  passes(2);
  ASSERT_FALSE(gains().empty());
  EXPECT_LT(gains().front().rect.Min.x, before);
  no_value_cut();
}

// In Curve mode, with a band's controls under the curve, in every language: the equaliser panel
// needs no scroll bar across, and at the top of the panel the curve's top level label shows whole.
TEST_F(SmallestWindow, TheBandsControlsFitAcrossAndTheCurvesTopLabelShowsWhole) {
  ASSERT_TRUE(plot_shown());
  own_spacing();
  auto& settings = app::AppRig{*rig.app}.settings();
  settings.eq_mode = app::eq_editor::EqMode::Curve;
  rig.app->views().eq_editor.selected = 0;  // the monitor's first band: its controls fill a row
  for (const i18n::Lang lang : {i18n::Lang::Fr, i18n::Lang::En, i18n::Lang::De, i18n::Lang::Nb}) {
    SCOPED_TRACE(i18n::name(lang));
    settings.lang = lang;
    i18n::set_current(lang);
    passes(4);
    ImGuiWindow* panel = nullptr;
    for (ImGuiWindow* w : harness.context()->Windows)
      if (std::string_view(w->Name).find("/equaliser_") != std::string_view::npos) panel = w;
    ASSERT_TRUE(panel);
    EXPECT_FALSE(panel->ScrollbarX);
    EXPECT_EQ(panel->ScrollMax.x, 0.0f);
    // The curve's level labels: the topmost is whole inside the panel.
    const auto& curve = harness.item("eq_curve", "plot");
    const view_test::Item* top = nullptr;
    for (const auto& item : harness.items())
      if (item.kind == "axis" && item.rect.Max.x <= curve.rect.Min.x + 48.0f && item.rect.Min.x >= curve.rect.Min.x &&
          (!top || item.rect.Min.y < top->rect.Min.y))
        top = &item;
    ASSERT_TRUE(top);
    EXPECT_GE(top->rect.Min.y, top->clip.Min.y - 0.5f) << top->label;
    EXPECT_GE(top->rect.Min.y, curve.rect.Min.y - 0.5f) << top->label;
  }
}

// The Raw card with five positions a side, kept from an earlier run, and while a measurement is
// asked for, in every language with the window's own spacing: it keeps within the tools panel,
// which needs no scroll bar across, and every position's "×" can be reached.
TEST_F(SmallestWindow, TheRawCardWithFivePositionsASideFitsTheToolsPanel) {
  ASSERT_TRUE(plot_shown());
  own_spacing();
  auto& settings = app::AppRig{*rig.app}.settings();
  auto& assistant = app::AppRig{*rig.app}.assistant();
  app::measurement::AssistantRig{assistant}.raw() =
      kept_test::results_of({{app::measurement::Side::Left, "A"}, {app::measurement::Side::Right, "B"}}, 5);
  app::measurement::AssistantRig{assistant}.raw_from_disk() = true;
  for (const bool asked : {false, true}) {
    if (asked) assistant.ask(false);  // drawn only: no pass begins the run
    for (const i18n::Lang lang : {i18n::Lang::Fr, i18n::Lang::En, i18n::Lang::De, i18n::Lang::Nb}) {
      SCOPED_TRACE(fmt::format("{}{}", i18n::name(lang), asked ? ", asked" : ""));
      settings.lang = lang;
      i18n::set_current(lang);
      harness.frames(3);
      const auto& card = harness.item("measure-raw", "card");
      EXPECT_LE(card.rect.Max.x, card.clip.Max.x + 0.5f);
      const ImGuiWindow* panel = tools_panel();
      ASSERT_TRUE(panel);
      EXPECT_FALSE(panel->ScrollbarX);
      EXPECT_EQ(panel->ScrollMax.x, 0.0f);
      // Everything drawn in the card lies within its frame.
      int inside = 0;
      for (const auto& item : harness.items()) {
        // Drawn in the tools panel, not in the graphs or the equaliser beside it.
        const bool in_panel = item.clip.Min.x >= card.clip.Min.x - 0.5f && item.clip.Max.x <= card.clip.Max.x + 0.5f;
        if (item.kind == "card" || !in_panel || item.rect.Min.y < card.rect.Min.y || item.rect.Max.y > card.rect.Max.y)
          continue;
        ++inside;
        EXPECT_LE(item.rect.Max.x, card.rect.Max.x) << item.kind << " " << item.label;
      }
      EXPECT_GT(inside, 20);
      for (const auto side : {app::measurement::Side::Left, app::measurement::Side::Right}) {
        for (int n = 1; n <= 5; ++n) {
          const auto& cross =
              harness.item(fmt::format("× {} {}", app::measure_view::side_word(side), n), "button");
          EXPECT_LE(cross.rect.Max.x, card.rect.Max.x) << cross.label;
        }
      }
      if (asked) {
        const auto& cancel = harness.item(app::measure_view::run_status_ui_texts::CANCEL_KEYS.text(), "button");
        EXPECT_LE(cancel.rect.Max.x, card.rect.Max.x);
      }
    }
  }
}

// The administrator's three plots after a raw measurement of a 2.1 system in the demonstration
// room: each keeps its least height, the area scrolls to the last, and whatever framing the user
// drags a plot to, its curves show only inside it.
TEST(SmallestWindowGraphs, TheStepResponsesKeepTheirHeightAndDrawInsideTheirPlace) {
  test_support::Language english;
  measure_test::Demo21 demo;
  auto assistant = demo.assistant();
  ASSERT_TRUE(demo.measure_raw(assistant, {app::measurement::SUB, app::measurement::HEAD}));

  auto app = app::App::create(nullptr, app::Args{}, app_test::quiet_services());
  app::AppRig{*app}.settings().expert = true;
  app::AppRig{*app}.wanted().set_system(demo.devices.system());
  app::measurement::AssistantRig{app::AppRig{*app}.assistant()}.raw() =
      std::move(app::measurement::AssistantRig{assistant}.raw());
  app->show_both_sides(assistant.both_sides());
  view_test::Harness h{[&] { app->ui(); }, {.display = SMALLEST, .body_px = BODY_PX, .window = false}};
  // The curves are prepared off the pass.
  for (int i = 0; i < 400 && of_kind(h, "plot place").size() < 3; ++i) {
    h.frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  h.frames(2);
  const auto places = of_kind(h, "plot place");
  ASSERT_EQ(places.size(), 3u);
  for (const char* word : {"response", "phases", "time"})
    EXPECT_GE(h.item(word, "plot place").rect.GetHeight(), LEAST - 0.5f) << word;
  ASSERT_TRUE(h.find("Step responses (sub as set, head or speaker, sum; the sum's peak at 1)", "plot"));

  const auto sub = app::measure_view::curve_colour(app::measure_view::Curve::Sub, app::theme::LIGHT_BASE);
  drawn_inside_plots(h, sub);
  // The response dragged far down: its curves run past its frame, and still show only in it.
  const ImRect response = h.item("Response (smoothed over 1/6 octave)", "plot").rect;
  h.drag(response.GetCenter(), ImVec2(0.0f, response.GetHeight() * 0.45f), 6);
  h.drag(response.GetCenter(), ImVec2(0.0f, response.GetHeight() * 0.45f), 6);
  h.frames(2);
  drawn_inside_plots(h, sub);
}

}  // namespace
