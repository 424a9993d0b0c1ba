/*
 * Draws a modal in one pass of the frame and offers the text helpers used inside it. The modals
 * above are drawn by `inner` within this one's begin and end, which is what stacks them.
 */
#include <imgui.h>
#include <imgui_internal.h>

#include "window/dialogs/modal.hpp"
#include "window/theme/theme_blocks.hpp"
#include "window/theme/widgets.hpp"

namespace app::dialogs {

ModalPass modal(const char* id, float width, bool closable, theme::FnRef<void()> content,
                theme::FnRef<void()> inner, const bool& close_now) {
  ModalPass pass;
  if (!ImGui::IsPopupOpen(id)) ImGui::OpenPopup(id);
  // The height of 0 leaves the vertical size to the content; the position is set in every pass, so
  // the modal stays centred as it resizes.
  ImGui::SetNextWindowContentSize(ImVec2(theme::pt(width), 0.0f));
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  constexpr ImGuiWindowFlags FLAGS = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_AlwaysAutoResize |
                                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove;
  // After a false return EndPopup must not be called, yet `inner` still runs so that the other
  // modals get their pass.
  if (!ImGui::BeginPopupModal(id, nullptr, FLAGS)) {
    inner();
    return pass;
  }
  pass.shown = true;
  // Only the modal on top listens: a click in a modal above this one is not outside it.
  const bool on_top = ImGui::GetTopMostPopupModal() == ImGui::GetCurrentWindow();
  content();
  if (on_top) {
    const bool outside = ImGui::IsMouseClicked(ImGuiMouseButton_Left) &&
                         !ImGui::IsWindowHovered(ImGuiHoveredFlags_RootAndChildWindows |
                                                 ImGuiHoveredFlags_AllowWhenBlockedByActiveItem |
                                                 ImGuiHoveredFlags_AllowWhenBlockedByPopup);
    pass.asks_close = outside || widgets::escape_pressed();
  }
  inner();
  // `close_now` is a reference because `content` may set it during this call; a copy would still
  // hold the value from before the click.
  if (close_now || (closable && pass.asks_close)) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
  return pass;
}

void close_if_open(const char* id) {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  const ImGuiID popup = ImGui::GetID(id);
  for (int level = 0; level < g.OpenPopupStack.Size; ++level) {
    // The ID depends on the current ID stack, so call this from the scope that opened the popup.
    // Closing to its level also closes the popups above it.
    if (g.OpenPopupStack[level].PopupId == popup) {
      ImGui::ClosePopupToLevel(level, true);
      return;
    }
  }
}

void space(float points) { ImGui::Dummy(ImVec2(0.0f, theme::pt(points))); }

namespace {

void wrapped_in(theme::Color colour, std::string_view text, std::string_view kind) {
  ImGui::PushStyleColor(ImGuiCol_Text, theme::vec4(colour));
  theme::wrapped_text(text, 0.0f);
  ImGui::PopStyleColor();
  theme::probe::note_last(text, kind);
}

}  // namespace

void wrapped(std::string_view text) {
  theme::wrapped_text(text, 0.0f);
  theme::probe::note_last(text, "label");
}

void toned(theme::Tone tone, std::string_view text) {
  wrapped_in(theme::colour_of(theme::tokens_of(), tone), text, "status");
}

void hint_wrapped(std::string_view text) { wrapped_in(theme::tokens_of().text_muted, text, "hint"); }

}  // namespace app::dialogs
