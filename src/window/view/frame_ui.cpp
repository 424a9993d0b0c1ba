// The frame of the main window: the top bar, the status line, the resizable tools panel and the
// central area with the resizable equaliser panel under the graphs, then the modal windows and
// the floating notices over everything.
#include <algorithm>
#include <cmath>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "window/graphs/graph_area_ui.hpp"
#include "window/theme/theme.hpp"
#include "window/theme/theme_cards.hpp"
#include "window/view/frame.hpp"
#include "window/view/parts_ui.hpp"
#include "window/view/view.hpp"

namespace app::view {
namespace {

using theme::pt;

constexpr ImGuiWindowFlags PANEL = ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar |
                                   ImGuiWindowFlags_NoScrollWithMouse;

// A panel's size as the user left it, kept in the toolkit memory under the panel's id, in the
// panel's own unit.
float stored(std::string_view id, const PanelRange& range) {
  return panel_size(theme::memory().get<float>(theme::global_id(id)).value_or(range.fallback), range.lo, range.hi);
}

// The edge the user drags to resize a panel: `length` long across the layout; a vertical panel's
// edge is dragged up to grow it. `unit` is the panel's unit in pixels.
void edge(std::string_view id, const PanelRange& range, float unit, float length, bool vertical) {
  const float size = stored(id, range);
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const float grip = pt(6.0f);
  ImGui::PushID(std::string(id).c_str());
  ImGui::InvisibleButton("##edge", vertical ? ImVec2(length, grip) : ImVec2(grip, length));
  const bool active = ImGui::IsItemActive();
  if (ImGui::IsItemHovered() || active) {
    ImGui::SetMouseCursor(vertical ? ImGuiMouseCursor_ResizeNS : ImGuiMouseCursor_ResizeEW);
  }
  ImGui::PopID();
  float next = size;
  if (active) {
    const float delta = vertical ? -ImGui::GetIO().MouseDelta.y : ImGui::GetIO().MouseDelta.x;
    next = size + delta / unit;
  }
  theme::memory().set<float>(theme::global_id(id), panel_size(next, range.lo, range.hi));
  const auto colour = theme::u32(theme::tokens_of().border);
  auto* dl = ImGui::GetWindowDrawList();
  const float mid = grip * 0.5f;
  if (vertical) {
    dl->AddLine(ImVec2(pos.x, pos.y + mid), ImVec2(pos.x + length, pos.y + mid), colour);
  } else {
    dl->AddLine(ImVec2(pos.x + mid, pos.y), ImVec2(pos.x + mid, pos.y + length), colour);
  }
}

// How a panel's content moves when it is larger than the panel.
enum class Scroll { None, Down, DownAndAcross };

// A panel filled with a token colour, with inner margins, holding `content`. The margins are the
// panel's own: the hovers and lists its content opens keep the program's padding (under the
// equaliser's margin of 0 × 8 a hover's text touched its box).
template <class F>
void panel(const char* id, ImVec2 size, std::optional<theme::Color> fill, ImVec2 margin, Scroll scroll, F&& content) {
  if (fill) ImGui::PushStyleColor(ImGuiCol_ChildBg, theme::vec4(*fill));
  ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, margin);
  ImGuiWindowFlags flags = scroll == Scroll::None ? PANEL : ImGuiWindowFlags_NoSavedSettings;
  if (scroll == Scroll::DownAndAcross) flags |= ImGuiWindowFlags_HorizontalScrollbar;
  const bool open = ImGui::BeginChild(id, size, false, flags | ImGuiWindowFlags_AlwaysUseWindowPadding);
  ImGui::PopStyleVar();
  if (open) content();
  ImGui::EndChild();
  ImGui::PopStyleVar(2);
  if (fill) ImGui::PopStyleColor();
}

void busy_cursor() {
  // The toolkit has no busy pointer: a turning arc rides beside the arrow.
  const ImVec2 at = ImGui::GetIO().MousePos;
  if (!ImGui::IsMousePosValid(&at)) return;
  auto* dl = ImGui::GetForegroundDrawList();
  const float start = static_cast<float>(ImGui::GetTime()) * 6.0f;
  dl->PathArcTo(ImVec2(at.x + pt(18.0f), at.y + pt(18.0f)), pt(5.0f), start, start + IM_PI * 1.5f, 12);
  dl->PathStroke(theme::u32(theme::tokens_of().accent), 0, pt(2.0f));
}

}  // namespace

void show(Context& c) {
  const theme::Tokens& t = theme::tokens_of();
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(vp->WorkPos);
  ImGui::SetNextWindowSize(vp->WorkSize);
  constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                     ImGuiWindowFlags_NoScrollWithMouse;
  ImGui::PushStyleColor(ImGuiCol_WindowBg, theme::vec4(t.panel_fill));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
  ImGui::Begin("##main", nullptr, flags);
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor();

  const float width = ImGui::GetContentRegionAvail().x;
  const float control = std::max(pt(20.0f), ImGui::GetFrameHeight());
  const float top_h = control + 2 * pt(8.0f);
  const float status_h = control + 2 * pt(5.0f);

  panel("top", ImVec2(width, top_h), t.bar_fill, ImVec2(pt(14.0f), pt(8.0f)), Scroll::None, [&] { top_bar(c); });
  const float middle_h = std::max(0.0f, ImGui::GetContentRegionAvail().y - status_h);
  const ImVec2 middle = ImGui::GetCursorPos();

  // The tools panel and its edge.
  const float tools_w = stored("tools", TOOLS_WIDTH);
  const ImVec2 tools_at = ImGui::GetCursorScreenPos();
  panel("tools", ImVec2(tools_w, middle_h), t.side_panel_fill, ImVec2(pt(12.0f), pt(12.0f)), Scroll::Down, [&] {
    tools(c);
    const float content = ImGui::GetCursorPosY() - ImGui::GetCurrentWindow()->WindowPadding.y;
    const float folded = theme::take_folded_height().value_or(0.0f);
    c.views.guide.measure(c.now, content + folded, ImGui::GetWindowHeight());
  });
  ImGui::SameLine(0, 0);
  edge("tools", TOOLS_WIDTH, 1.0f, middle_h, false);
  ImGui::SameLine(0, 0);

  // The central area: the graphs over the equaliser panel.
  const float central_w = std::max(0.0f, ImGui::GetContentRegionAvail().x);
  panel("central", ImVec2(central_w, middle_h), t.side_panel_fill, ImVec2(pt(12.0f), pt(12.0f)), Scroll::None, [&] {
    const float room = ImGui::GetContentRegionAvail().y;
    // The graphs said on the last pass what they need to keep every plot at its least height.
    const float least = theme::memory().get<float>(theme::global_id(measure_view::LEAST_HEIGHT_KEY)).value_or(0.0f);
    const float eq_h =
        equaliser_height(room, pt(stored("equaliser", EQ_HEIGHT)), least, pt(EQ_HEIGHT.lo), pt(6.0f));
    const float graphs_h = std::max(0.0f, room - eq_h - pt(6.0f));
    panel("graphs", ImVec2(0, graphs_h), std::nullopt, ImVec2(0, 0), Scroll::Down, [&] { c.actions.graphs(); });
    edge("equaliser", EQ_HEIGHT, pt(1.0f), ImGui::GetContentRegionAvail().x, true);
    panel("equaliser", ImVec2(0, eq_h), std::nullopt, ImVec2(0, pt(8.0f)), Scroll::DownAndAcross,
          [&] { c.actions.equaliser(); });
  });

  ImGui::SetCursorPos(ImVec2(middle.x, middle.y + middle_h));
  panel("status", ImVec2(width, status_h), t.bar_fill, ImVec2(pt(14.0f), pt(5.0f)), Scroll::None, [&] { status_line(c); });
  ImGui::End();

  if (guide_repaint(c.views.guide, c.now)) c.actions.repaint_after(std::chrono::milliseconds(100));
  if (c.actions.loading()) busy_cursor();
  bottom_banner(c, tools_at, ImVec2(tools_at.x + tools_w, tools_at.y + middle_h));
  c.actions.modals();
  c.actions.floating();
}

}  // namespace app::view
