// Small pieces the main window's drawing files share: vertical space, wrapped text and the step
// card's header made from the tools panel's record. Window library only.
#pragma once

#include <string_view>

#include <imgui.h>

#include "window/theme/theme.hpp"
#include "window/theme/theme_blocks.hpp"
#include "window/theme/theme_cards.hpp"
#include "window/view/view.hpp"

namespace app::view {

inline void gap(float points) { ImGui::Dummy(ImVec2(0, theme::pt(points))); }

// A close waiting for the amplifiers, and the systems store's question about equalisers the
// amplifiers no longer hold, while they last: laid over the bottom of the tools panel (`min` to
// `max` on screen), where they are seen however far the panel is scrolled and their coming moves
// nothing the user may be about to click. The panel keeps room to scroll its end above them.
void bottom_banner(Context& context, ImVec2 min, ImVec2 max);

// Text that wraps at the right edge of the column.
inline void wrapped(std::string_view text) {
  theme::wrapped_text(text, 0.0f);
  theme::probe::note_last(text, "label");
}

// A hint (muted, size 12) that wraps at the right edge of the column.
inline void wrapped_hint(std::string_view text) {
  theme::TextSize size(12.0f);
  ImGui::PushStyleColor(ImGuiCol_Text, theme::vec4(theme::tokens_of().text_muted));
  theme::wrapped_text(text, 0.0f);
  ImGui::PopStyleColor();
  theme::probe::note_last(text, "hint");
}

// A numbered card's header: its status as the folded summary, its note (a lock or the
// recognising text) as the reason it is locked.
inline theme::StepHeader header_of(const StepCard& card) {
  theme::StepHeader header;
  header.summary = card.status;
  header.locked = card.note;
  header.number = card.number;
  header.current = card.current;
  header.reveal = card.scroll;
  header.numbered = false;
  return header;
}

}  // namespace app::view
