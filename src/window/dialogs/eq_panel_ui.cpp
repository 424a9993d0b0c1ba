#include <imgui.h>

#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "window/dialogs/body_text.hpp"
#include "window/dialogs/eq_panel_ui_texts.hpp"
#include "window/dialogs/eq_views.hpp"
#include "window/eq_editor_ui.hpp"
#include "window/theme/theme_blocks.hpp"
#include "window/theme/widgets.hpp"

namespace app::view {

namespace {

using namespace eq_panel_ui_texts;

using i18n::pick;
using i18n::Texts;

// The row's first item starts its own line; each next one goes beside the last where it fits.
void in_row(bool& first, float width) {
  if (!std::exchange(first, false)) theme::same_line_if_fits(width);
}

// A button of the tools' row: while what writes to the amplifiers waits it waits too, saying why;
// otherwise it is locked when it has nothing to do, and says what it does.
bool flowing_button(bool& first, std::string_view text, bool enabled, std::string_view hover,
                    const std::optional<i18n::Message>& wait) {
  in_row(first, theme::button_width(text));
  const bool clicked = widgets::waiting_for(wait, [&] {
    theme::OwnLock idle(!enabled && !wait);
    return theme::secondary_button(text).clicked;
  });
  if (!wait && !hover.empty()) widgets::hover_text(hover);
  return clicked && enabled && !wait;
}

}  // namespace

void equaliser(EqContext& c) {
  const bool sendable = can_send(c.devices);
  const bool locked = mixed_sides_lock(c.wanted, c.both_sides, c.raw);
  const bool on = c.actions.eq_on();
  const bool fields = c.settings.eq_mode == eq_editor::EqMode::Fields;
  const auto groups = c.actions.eq_groups();
  const auto limits = c.actions.eq_limits();
  const eq_editor::Groups* shown_groups = groups ? &*groups : nullptr;
  const auto sides = c.actions.proposal_sides();
  if (!sides.empty()) {
    const std::size_t index = proposal_to_show(sides, shown_side(c.wanted));
    const auto accept_wait = c.gate.why(gate::Work::Accept);
    c.actions.draft_bar(index, sendable,
                        accept_wait ? std::optional<std::string>(accept_wait->text()) : std::nullopt);
    const auto reference = reference_eqs(c.wanted, on);
    const auto shown = c.actions.proposal_eqs(index);
    std::vector<eqmodel::EqModel> eqs(shown.begin(), shown.end());
    ImGui::BeginDisabled(locked || c.proposal_replaced);
    const bool retouched = eq_editor::show(c.editor, eqs, shown_groups, fields, true,
                                           std::span<const eqmodel::EqModel>(reference), limits);
    ImGui::EndDisabled();
    if (retouched) c.actions.edit_proposal(index, std::move(eqs));
    return;
  }
  auto eqs = c.wanted.eqs();
  // Locked as the card's controls are, saying why wherever the pointer rests on it: a drag or a
  // key that does nothing would otherwise pass for a fault.
  const auto wait = c.gate.why(gate::Work::Equaliser);
  const bool changed = widgets::waiting_for(wait, [&] {
    ImGui::BeginDisabled(!sendable || locked);
    const bool edited = eq_editor::show(c.editor, eqs, shown_groups, fields, on, std::nullopt, limits);
    ImGui::EndDisabled();
    return edited;
  });
  if (changed && !wait) c.actions.edit_eqs(std::move(eqs));
}

void eq_tools(EqContext& c, const theme::StepHeader& header) {
  const bool sendable = can_send(c.devices);
  const bool any_unit = !c.devices.link_state().devices.empty();
  const bool on_read = c.actions.eq_on();
  bool on = on_read;
  auto mode = c.settings.eq_mode;
  const bool locked = mixed_sides_lock(c.wanted, c.both_sides, c.raw);
  const auto wait = c.gate.why(gate::Work::EqSwitch);
  theme::step_card_with(
      header, pick(EQUALISER), "eq-tools",
      [&] {
        // The header's row runs right to left: the last item drawn is the leftmost.
        theme::segmented([&] {
          if (theme::segment(pick(CURVE), mode == eq_editor::EqMode::Curve).clicked) mode = eq_editor::EqMode::Curve;
          if (theme::segment(pick(FIELDS), mode == eq_editor::EqMode::Fields).clicked) mode = eq_editor::EqMode::Fields;
        });
        theme::allocate(ImVec2(theme::pt(12.0f), 1.0f));
        theme::styled_label(pick(on ? ON : OFF), theme::tokens_of().text_secondary);
        ImGui::BeginDisabled(!any_unit);
        widgets::waiting_for(wait, [&] { widgets::toggle_ui("eq-on", on); });
        ImGui::EndDisabled();
      },
      [&] {
        c.actions.link_row();
        dialogs::space(4);
        if (locked) {
          {
            // Longer than the card is wide in some languages: it wraps, as the card's other hints.
            theme::TextSize small(12.0f);
            dialogs::hint_wrapped(pick(CHOOSE_SIDE));
          }
          widgets::hover_text(pick(PER_SPEAKER));
          dialogs::space(4);
        }
        ImGui::BeginDisabled(locked);
        eq_tools_body(c, sendable);
        ImGui::EndDisabled();
      });
  const float gap = std::round((theme::pt(8.0f) - ImGui::GetStyle().ItemSpacing.y) * 32.0f) / 32.0f;
  if (gap > 0) ImGui::Dummy(ImVec2(0.0f, gap));
  if (mode != c.settings.eq_mode) {
    auto changed = c.settings;
    changed.eq_mode = mode;
    c.actions.change_settings(std::move(changed));
  }
  if (on != on_read && !wait) c.actions.set_eq_on(on);
}

void eq_tools_body(EqContext& c, bool sendable) {
  const bool proposals = !c.actions.proposal_sides().empty();
  // Each of these writes to the amplifiers, at once or once confirmed: each waits with its row's
  // reason.
  const auto button = [&](bool& first, std::string_view text, bool enabled, std::string_view hover, gate::Work work) {
    return flowing_button(first, text, enabled, hover, c.gate.why(work));
  };
  ImGui::BeginDisabled(!sendable);
  bool first = true;
  if (button(first, pick(ALL_ZERO), !proposals, pick(ALL_ZERO_HOVER), gate::Work::Equaliser)) {
    auto zeroed = c.wanted;
    all_gains_to_zero(zeroed);
    c.actions.edit_eqs(zeroed.eqs());
  }
  if (button(first, pick(UNDO), c.actions.can_undo(), pick(proposals ? UNDO_RETOUCH : UNDO_CHANGE), gate::Work::UndoRedo))
    c.actions.undo();
  if (button(first, pick(REDO), c.actions.can_redo(), pick(REDO_HOVER), gate::Work::UndoRedo)) c.actions.redo();
  if (button(first, pick(DEFAULT), true, pick(DEFAULT_HOVER), gate::Work::Equaliser)) c.actions.open_eq_defaults();
  if (eq_write_on_its_way(c.devices)) {
    // The spinner is a text line square, then the label after the item spacing.
    const i18n::Message sending = device::sending_units();
    const std::string_view text = sending.text();
    const float label = ImGui::CalcTextSize(text.data(), text.data() + text.size()).x;
    in_row(first, ImGui::GetTextLineHeight() + ImGui::GetStyle().ItemSpacing.x + label);
    widgets::spinner();
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    theme::hint(text);
  }
  ImGui::EndDisabled();

  ImGui::BeginDisabled(!sendable);
  widgets::waiting_for(c.gate.why(gate::Work::Equaliser), [&] { c.actions.bass_shelf_row(); });
  ImGui::EndDisabled();

  if (const auto* unit = first_unit(c.devices)) {
    const auto it = c.devices.units().find(unit->descriptor.path);
    if (it != c.devices.units().end() && !it->second.eq_notes.empty()) {
      dialogs::space(6);
      theme::callout(theme::Tone::Warning, [&] {
        for (const auto& note : it->second.eq_notes) dialogs::wrapped(note.text());
      });
    }
  }
  if (c.raw && !c.auto_eq_parked) c.actions.auto_eq_block();
}

}  // namespace app::view
