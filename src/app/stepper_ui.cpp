/*
 * Draws a minus button, a slider, a plus button and a drag field in one row, all editing the same
 * number, and reports as one response whether any of them changed it.
 */
#include <imgui.h>

#include <algorithm>

#include "app/stepper_ui.hpp"
#include "app/theme_blocks.hpp"

namespace app::view {

theme::Response stepper(std::string_view id, double& value, StepperRange range, double step, double precision,
                        widgets::DragCustom drag) {
  theme::Response r;
  ImGui::PushID(id.data(), id.data() + id.size());
  ImGui::BeginGroup();
  {
    theme::TextSize big(15.0f);
    if (theme::button(" \u2212 ").clicked) {
      value = stepped(value, step, precision, -1);
      r.changed = true;
    }
  }
  ImGui::SameLine();
  // Leaves 150 for the plus button and drag field, within limits: 400 available gives 250, 200
  // gives the minimum 80, 600 the maximum 300.
  const float width = std::clamp(ImGui::GetContentRegionAvail().x - theme::pt(150.0f), theme::pt(80.0f), theme::pt(300.0f));
  ImGui::SetNextItemWidth(width);
  double shown = value;
  if (ImGui::SliderScalar("##slider", ImGuiDataType_Double, &shown, &range.min, &range.max, "")) {
    value = shown;
    r.changed = true;
  }
  theme::probe::note_last("slider", "slider");
  ImGui::SameLine();
  {
    theme::TextSize big(15.0f);
    if (theme::button(" + ").clicked) {
      value = stepped(value, step, precision, +1);
      r.changed = true;
    }
  }
  ImGui::SameLine(0.0f, theme::pt(6.0f));
  if (std::move(drag).ui("value").changed) r.changed = true;
  ImGui::EndGroup();
  // Read after `EndGroup`, when the last item is the whole group.
  r.rect = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  ImGui::PopID();
  return r;
}

}  // namespace app::view
