/*
 * Draws the dialogs' texts through `theme::wrapped_text` and then notes each with its kind for
 * `theme::probe`; the coloured ones share one helper.
 */
#include <imgui.h>

#include "window/dialogs/body_text.hpp"
#include "window/theme/theme_blocks.hpp"

namespace app::dialogs {

void space(float points) { ImGui::Dummy(ImVec2(0.0f, theme::pt(points))); }

namespace {

void wrapped_in(theme::Color colour, std::string_view text, std::string_view kind) {
  // Push and pop stay paired around the text, or the colour would carry over to whatever is drawn
  // next.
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
