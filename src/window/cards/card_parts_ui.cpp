/*
 * Draws wrapped texts and the information icon, and reports them to the theme's probe under a kind
 * such as "status" or "hint". Statuses and hints share one helper, so both wrap at the same edge;
 * the icon's room is worked out from the same size constant as the icon, so a hint that reserves
 * it stays in step.
 */
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <string>

#include "window/cards/card_parts.hpp"
#include "window/theme/theme_blocks.hpp"

namespace app::measure_view {
namespace {

using theme::pt;

constexpr float INFO_ICON = 20.0f;

void wrapped(theme::Color colour, std::string_view text, std::string_view kind, float room = 0.0f) {
  ImGui::PushStyleColor(ImGuiCol_Text, theme::vec4(colour));
  // In a panel that scrolls sideways the toolkit wraps at the content's right edge, which a wide
  // table pushes out of view: the text wraps where the panel's visible width ends.
  theme::wrapped_text(text, ImGui::GetWindowContentRegionMax().x + ImGui::GetScrollX() - room);
  ImGui::PopStyleColor();
  // The rectangle is that of the last item, so nothing may be submitted between the text and this
  // note.
  theme::probe::note(text, kind, ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
}

}  // namespace

void wrapped_status(theme::Tone tone, std::string_view text) {
  wrapped(theme::colour_of(theme::tokens_of(), tone), text, "status");
}

void wrapped_room(std::string_view text) {
  // Fully transparent ink keeps the layout of `wrapped_status`, line breaks included, so the
  // height matches.
  ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.0f, 0.0f, 0.0f, 0.0f));
  theme::wrapped_text(text, ImGui::GetWindowContentRegionMax().x + ImGui::GetScrollX());
  ImGui::PopStyleColor();
}

void wrapped_hint(std::string_view text, float room) {
  // Lives to the end of the function, so that the wrapping is measured at this size too.
  theme::TextSize size(12.0f);
  wrapped(theme::tokens_of().text_muted, text, "hint", room);
}

float info_icon_room() { return pt(INFO_ICON) + ImGui::GetStyle().ItemSpacing.x; }

theme::Response info_icon(theme::Color colour) {
  const ImVec2 size(pt(INFO_ICON), pt(INFO_ICON));
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // The id is fixed: two icons in one window need different ids pushed around them.
  ImGui::InvisibleButton("##info", size);
  theme::Response r;
  r.rect = ImRect(at, at + size);
  r.id = ImGui::GetItemID();
  r.hovered = ImGui::IsItemHovered();
  r.clicked = ImGui::IsItemClicked();
  if (r.hovered) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  } else {
    // Alpha is dimmed along with the colour: 200 becomes 170.
    colour = theme::Color{static_cast<std::uint8_t>(std::lround(colour.r * 0.85)),
                          static_cast<std::uint8_t>(std::lround(colour.g * 0.85)),
                          static_cast<std::uint8_t>(std::lround(colour.b * 0.85)),
                          static_cast<std::uint8_t>(std::lround(colour.a * 0.85))};
  }
  auto* dl = ImGui::GetWindowDrawList();
  const ImVec2 centre = r.rect.GetCenter();
  dl->AddCircle(centre, pt(8.0f), theme::ink(colour), 0, pt(1.6f));
  ImFont* font = ImGui::GetFont();
  const float size_px = pt(12.5f);
  const ImVec2 glyph = font->CalcTextSizeA(size_px, FLT_MAX, 0.0f, "i");
  dl->AddText(font, size_px, centre - glyph * 0.5f, theme::ink(colour), "i");
  theme::probe::note("i", "info", r.rect, r.id);
  return r;
}

}  // namespace app::measure_view
