// The target's rows at the foot of the tools panel, over the demonstration as the program starts
// it, with one raw position measured and its proposal shown: another preset chosen, then at once
// another target's bass or calibration, computes the proposal again while the units read that
// preset, and the equaliser card stays where it was under the pointer all along, until the new
// proposal is in.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <string_view>

#include "road.hpp"

// Named: the files of this folder are compiled together, and their helpers share names.
namespace target_rows_road {

using namespace std::chrono_literals;
using road_test::Road;

const view_test::Item* last(const Road& road, std::string_view label, std::string_view kind) {
  const view_test::Item* found = nullptr;
  for (const auto& i : road.h.items())
    if (i.label == label && i.kind == kind) found = &i;
  return found;
}

const ImGuiWindow* tools_panel(const Road& road) {
  for (const ImGuiWindow* w : road.h.context()->Windows) {
    if (std::string_view(w->Name).find("/tools_") != std::string_view::npos) return w;
  }
  return nullptr;
}

TEST(TargetRowsRoad, TheEqualiserCardStaysStillWhileItsProposalIsComputedAgain) {
  Road road;
  auto& app = *road.app;
  ASSERT_TRUE(road.measure_one_position());
  // The smallest window, where the tools panel scrolls.
  road.h.set_display({1100.0f, 680.0f});
  const auto& auto_eq = app.assistant().auto_eq();
  if (auto_eq.drafts().empty()) app.start_auto_eq();
  ASSERT_TRUE(road.until([&] { return !auto_eq.drafts().empty(); }, 120s));
  // The last " + " of the card is the target's bass, below the listener's bass shelf.
  for (const auto& [label, kind] : {std::pair{" + ", "button"}, std::pair{"Dry", "segment"}}) {
    SCOPED_TRACE(label);
    // The panel turned to its foot, where a card that closes up moves down.
    ASSERT_TRUE(road.until([&] {
      const auto* tools = tools_panel(road);
      if (!tools || !last(road, label, kind)) return false;
      road.h.move_to(tools->InnerClipRect.GetCenter());
      road.h.wheel(-5.0f);
      return tools->ScrollMax.y > 0.0f && tools->Scroll.y >= tools->ScrollMax.y;
    }, 30s));
    road.h.frames(5);
    const auto* card = last(road, "eq-tools", "card");
    const auto* control = last(road, label, kind);
    ASSERT_TRUE(card && control);
    const ImRect still = card->rect;
    const ImVec2 at = control->rect.GetCenter();
    // The preset's segment is at the panel's head, out of view: its action, as the segment calls it.
    app.select_preset(app.devices().preset() == 2 ? 1 : 2);
    ASSERT_TRUE(road.until([&] { return app.devices().reading(); }, 10s));
    ASSERT_EQ(last(road, "eq-tools", "card")->rect.Min.y, still.Min.y);
    const auto settings = app.settings().measure;
    road.h.click_at(at);
    ASSERT_NE(app.settings().measure, settings);
    bool computed = false;
    for (int pass = 0; pass < 2000 && !(computed && !auto_eq.drafts().empty() && road.idle()); ++pass) {
      road.pass();
      computed |= auto_eq.computing();
      card = last(road, "eq-tools", "card");
      ASSERT_TRUE(card);
      ASSERT_EQ(card->rect.Min.y, still.Min.y) << "pass " << pass;
    }
    ASSERT_TRUE(computed);
    ASSERT_FALSE(auto_eq.drafts().empty());
    EXPECT_FALSE(app.devices().reading());
  }
}

}  // namespace target_rows_road
