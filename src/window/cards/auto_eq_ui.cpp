#include <imgui.h>

#include <algorithm>

#include "text/i18n_format.hpp"
#include "window/cards/auto_eq.hpp"
#include "window/cards/auto_eq_ui_texts.hpp"
#include "window/cards/card_parts.hpp"
#include "window/cards/words.hpp"
#include "window/theme/theme_blocks.hpp"
#include "window/theme/widgets.hpp"

namespace app::measure_view {
namespace {

using namespace auto_eq_ui_texts;

using theme::pt;

std::string unsigned_db(double db) { return text::number(1, false, db) + "\u00a0dB"; }

float label_width(std::string_view text) { return ImGui::CalcTextSize(text.data(), text.data() + text.size()).x; }

void scroll_here_if(bool scroll) {
  if (scroll) ImGui::SetScrollHereY(0.5f);
}

// The spinner, "Computing the equaliser…" and its "Cancel"; whether "Cancel" was clicked.
bool computing_row() {
  const float left = ImGui::GetCursorScreenPos().x;
  widgets::spinner();
  ImGui::SameLine();
  theme::form_label(COMPUTING.text());
  // "Cancel" comes with the click that starts: never where "Equalise automatically" was, so that
  // a second click there does not cancel what the first began. Beside the label past the start
  // button's place, else on the next line.
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  const float at = std::max(ImGui::GetItemRectMax().x, left + theme::button_width(START.text())) + spacing;
  const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
  if (at + theme::button_width(CANCEL.text()) <= right) {
    ImGui::SameLine();
    ImGui::SetCursorScreenPos(ImVec2(at, ImGui::GetCursorScreenPos().y));
  }
  return theme::button(CANCEL.text()).clicked;
}

}  // namespace

BlockAsk auto_eq_block(const BlockShown& shown, const std::function<void()>& above) {
  BlockAsk ask = BlockAsk::Nothing;
  ImGui::Dummy(ImVec2(0.0f, pt(8.0f)));
  if (above) above();
  // A computation lasts a fraction of a second to a minute, and its one row is shorter than the
  // proposal's line and "Compute again" it replaces: without their room, what follows the block
  // would move up and back, and at the foot of the panel the card itself would move down under
  // the pointer that asked for it, and stay there.
  const theme::KeptRoom room("auto-eq-state");
  // Computing says so, with its "Cancel", whatever holds a new start back meanwhile.
  if (shown.busy) {
    if (computing_row()) ask = BlockAsk::Cancel;
    scroll_here_if(shown.scroll);
    room.fill();
    return ask;
  }
  if (shown.failed) wrapped_status(theme::Tone::Danger, *shown.failed);
  if (shown.proposed) {
    wrapped_status(theme::Tone::Success, WAITING.text());
    if (ImGui::IsItemHovered()) widgets::hover_text(WAITING_HOVER.text());
    if (widgets::waiting_for(shown.refusal, [] { return theme::button(AGAIN.text()).clicked; }) && !shown.refusal)
      ask = BlockAsk::Start;
    scroll_here_if(shown.scroll);
    room.keep();
    return ask;
  }
  if (shown.accepted) {
    wrapped_status(theme::Tone::Success, applied_text(shown.sub_level_db, shown.monitors_db, shown.subs_db));
    if (ImGui::IsItemHovered()) widgets::hover_text(APPLIED_HOVER.text());
  } else if (shown.sending) {
    // Going and coming back at each send, the line would move the button below it.
    wrapped_room(applied_text(shown.sub_level_db, shown.monitors_db, shown.subs_db));
  }
  if (shown.accepted && shown.not_kept) {
    wrapped_status(theme::Tone::Danger, i18n::format_current(NOT_KEPT, *shown.not_kept));
  }
  if (shown.accepted && shown.measurements_not_kept) {
    wrapped_status(theme::Tone::Danger, i18n::format_current(MEASUREMENTS_NOT_KEPT, *shown.measurements_not_kept));
  }
  // Locked, it says why as "Again" does: a disabled button senses no pointer of its own.
  const auto start = widgets::waiting_for(shown.refusal, [] { return theme::primary_button(START.text()); });
  if (!shown.refusal && start.hovered) widgets::hover_text(start_hover(shown.per_side, shown.target_step));
  if (start.clicked && !shown.refusal) ask = BlockAsk::Start;
  scroll_here_if(shown.scroll);
  room.keep();
  return ask;
}

DraftAsk draft_bar(const DraftShown& shown) {
  DraftAsk ask = DraftAsk::Nothing;
  // A proposal whose settings changed while its new computation may not start yet is not what
  // "Accept" would be asked for: the bar says it is computed again, with the "Cancel" the block
  // has, which the tools panel may hold locked during a measurement.
  if (shown.recomputing) {
    if (computing_row()) ask = DraftAsk::Cancel;
    ImGui::Dummy(ImVec2(0.0f, pt(4.0f)));
    return ask;
  }
  const double sub_level = shown.measured_sub_offset_db + shown.sub_change_db;
  {
    theme::TextSize size(13.5f);
    theme::styled_label(draft_title(shown), theme::tokens_of().text, 13.5f);
  }
  if (shown.sub_change_db != 0 || sub_level != 0) {
    const auto label = i18n::format_current(SUB_LABEL, signed_db(sub_level));
    theme::same_line_if_fits(label_width(label), pt(12.0f));
    theme::form_label(label);
    if (ImGui::IsItemHovered()) widgets::hover_text(SUB_HOVER.text());
  }
  if (shown.balance) {
    theme::same_line_if_fits(label_width(*shown.balance), pt(12.0f));
    theme::form_label(*shown.balance);
    if (ImGui::IsItemHovered()) widgets::hover_text(BALANCE_HOVER.text());
  }
  const std::string_view accept_text = (shown.several ? ACCEPT_BOTH : ACCEPT).text();
  theme::same_line_if_fits(theme::button_width(accept_text), pt(8.0f));
  // A proposal accepted while the units are read would be put over, or reach only part of them;
  // with no amplifier to take it, it waits for them.
  const auto wait = shown.accept_wait    ? shown.accept_wait
                    : !shown.can_send ? std::optional<std::string>(ACCEPT_LATER.text())
                                      : std::nullopt;
  const bool enabled = !wait;
  const auto accept = widgets::waiting_for(wait, [&] { return theme::primary_button(accept_text); });
  if (shown.scroll) ImGui::SetScrollHereY(0.5f);
  theme::same_line_if_fits(theme::button_width(REJECT.text()));
  const bool reject = theme::secondary_button(REJECT.text()).clicked;
  theme::hint(i18n::format_current(DEVIATION_SHORT, unsigned_db(shown.rms_before_db),
                                   unsigned_db(shown.rms_after_db)));
  ImGui::SameLine();
  theme::info_hint(deviation_text(shown));
  if (shown.several) wrapped_hint(PER_SPEAKER.text());
  if (shown.step_shift_db > 0.1 && shown.expert_or_admin) {
    wrapped_status(theme::Tone::Warning,
                   i18n::format_current(STEP_SHIFT, unsigned_db(shown.step_shift_db)));
  }
  ImGui::Dummy(ImVec2(0.0f, pt(4.0f)));
  if (enabled && accept.clicked) {
    ask = DraftAsk::Accept;
  } else if (reject) {
    ask = DraftAsk::Reject;
  }
  return ask;
}

}  // namespace app::measure_view
