#include <imgui.h>

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/theme.hpp"
#include "edition.hpp"

namespace app {
namespace {

void centred(std::string_view text) {
  const float width = ImGui::CalcTextSize(text.data(), text.data() + text.size()).x;
  ImGui::SetCursorPosX(std::max(0.0f, (ImGui::GetWindowWidth() - width) * 0.5f));
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
}

}  // namespace

void App::ui() {
  theme::use_dark(theme::uses_dark(settings.theme, desktop_dark));
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(vp->WorkPos);
  ImGui::SetNextWindowSize(vp->WorkSize);
  constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                     ImGuiWindowFlags_NoSavedSettings |
                                     ImGuiWindowFlags_NoBringToFrontOnFocus;
  ImGui::PushStyleColor(ImGuiCol_WindowBg, theme::vec4(theme::tokens_of().panel_fill));
  ImGui::Begin("##main", nullptr, flags);
  ImGui::PopStyleColor();
  ImGui::SetCursorPosY(ImGui::GetWindowHeight() * 0.38f);
  if (ImFont* title = theme::title_font()) ImGui::PushFont(title);
  centred(EDITION.title);
  if (theme::title_font()) ImGui::PopFont();
  ImGui::Spacing();
  centred(i18n::pick(EDITION.description));
  ImGui::Spacing();
  centred(EDITION.credit);
  if (base_note) {
    ImGui::Spacing();
    ImGui::Spacing();
    ImGui::PushTextWrapPos(ImGui::GetWindowWidth() * 0.8f);
    ImGui::SetCursorPosX(ImGui::GetWindowWidth() * 0.2f);
    ImGui::TextWrapped("%s", std::string(base_note->text()).c_str());
    ImGui::PopTextWrapPos();
  }
  ImGui::End();
}

}  // namespace app
