#include <imgui.h>

#include <algorithm>

#include "window/theme/stepper_ui.hpp"
#include "window/theme/theme_blocks.hpp"

namespace app::view {
namespace {

// A square button one control high: the themed buttons are made for words, far wider.
bool step_button(const char* label) {
  theme::TextSize big(15.0f);
  const float side = ImGui::GetFrameHeight();
  const bool clicked = ImGui::Button(label, ImVec2(side * 1.2f, side));
  theme::probe::note_last(label, "button");
  return clicked;
}

}  // namespace

theme::Response stepper(std::string_view id, double& value, StepperRange range, double step, double precision,
                        widgets::DragCustom drag) {
  theme::Response r;
  ImGui::PushID(id.data(), id.data() + id.size());
  ImGui::BeginGroup();
  const float width = std::clamp(ImGui::GetContentRegionAvail().x - theme::pt(150.0f), theme::pt(80.0f), theme::pt(300.0f));
  if (step_button(" \u2212 ")) {
    value = stepped(value, step, precision, -1);
    r.changed = true;
  }
  ImGui::SameLine();
  ImGui::SetNextItemWidth(width);
  // A press on the track moves the value as one press of a button does.
  const double q = precision > 0 ? precision : step;
  if (widgets::slider("slider", value, {range.min, range.max, step, q}).changed) r.changed = true;
  ImGui::SameLine();
  if (step_button(" + ")) {
    value = stepped(value, step, precision, +1);
    r.changed = true;
  }
  ImGui::SameLine(0.0f, theme::pt(6.0f));
  if (std::move(drag).ui("value").changed) r.changed = true;
  ImGui::EndGroup();
  r.rect = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  ImGui::PopID();
  return r;
}

}  // namespace app::view
