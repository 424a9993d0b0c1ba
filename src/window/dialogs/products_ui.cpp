/*
 * Draws the table of units and, below it, the form that edits their settings. `settings_rows`
 * reads the first unit's values anew in every pass, lets the controls change a copy, and queues a
 * write when the copy differs.
 */
#include <imgui.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "link/link.hpp"
#include "text/text.hpp"
#include "window/dialogs/body_text.hpp"
#include "window/dialogs/products.hpp"
#include "window/dialogs/products_ui_texts.hpp"
#include "window/dialogs/texts.hpp"
#include "window/theme/theme_blocks.hpp"
#include "window/theme/widgets.hpp"

namespace app::amps_view {

namespace {

using namespace products_ui_texts;

using i18n::pick;
using i18n::Texts;
using PowerMode = ampwire::status::PowerMode;

// A row of the form grid: the label, then the control in the second column.
template <class F>
void row(std::string_view label, std::string_view hover, F&& control) {
  // Needs an open two-column table, as `form_grid` provides in `window`. The hover text comes
  // right after the label, before the control becomes the last item drawn.
  ImGui::TableNextRow();
  ImGui::TableNextColumn();
  ImGui::AlignTextToFramePadding();
  theme::form_label(label);
  if (!hover.empty()) widgets::hover_text(hover);
  ImGui::TableNextColumn();
  control();
}

void strong(std::string_view text) { theme::styled_label(text, theme::tokens_of().text, 12.5f, 0.0f, "header"); }

}  // namespace

bool close_button() {
  bool clicked = false;
  theme::action_row([&] { clicked = theme::primary_button(pick(dialogs::texts::CLOSE)).clicked; });
  return clicked;
}

void settings_rows(dialogs::Context& context) {
  const auto& units = context.devices.link_state().devices;
  if (units.empty()) return;
  // The first unit stands for all: where units differ, the rows show its values, and an edit to
  // one row gives the others its remaining values too.
  const Rows read = Rows::of(units.front().status);
  Rows rows = read;
  // The settings go to the units: each control waits, saying why, as every write does.
  const auto wait = context.gate.why(gate::Work::UnitSettings);
  const auto waiting_row = [&](std::string_view label, std::string_view hover, const auto& control) {
    row(label, hover, [&] { widgets::waiting_for(wait, control); });
  };
  waiting_row(pick(WITH_SIGNAL), pick(WITH_SIGNAL_HOVER), [&] {
    widgets::toggle_ui("signal", rows.signal_detection);
  });
  waiting_row(pick(OFF_AFTER), {}, [&] {
    double minutes = rows.off_minutes;
    // The delay only matters with signal detection on. The toggle is drawn first, so this already
    // follows a click made in the same pass.
    ImGui::BeginDisabled(!rows.signal_detection);
    widgets::DragCustom(minutes)
        .range(1, 240)
        .decimals(0)
        .speed(0.2)
        .suffix("\u00a0min")
        .parser(text::parse_number)
        .custom_formatter([](double v, widgets::Decimals) { return text::number(0, false, v); })
        .ui("off-after");
    ImGui::EndDisabled();
    // A value that is not finite becomes 1 before the clamp, since NaN would pass through it and
    // its conversion to an integer is undefined. Otherwise 12.6 gives 13 and 300 gives 240.
    rows.off_minutes = static_cast<std::uint8_t>(std::clamp(std::round(std::isfinite(minutes) ? minutes : 1.0), 1.0, 240.0));
  });
  waiting_row(pick(STANDBY), pick(STANDBY_HOVER), [&] {
    using Kind = PowerMode::Kind;
    const auto kind = rows.power_mode.kind;
    // A mode that is neither of the two shows a dash with no entry selected, and stays as read
    // until one is chosen.
    const std::string shown(kind == Kind::Standby ? pick(STANDBY) : kind == Kind::LowPower ? pick(LOW_POWER) : "\u2014");
    ImGui::SetNextItemWidth(theme::pt(180));
    if (ImGui::BeginCombo("##power-mode", shown.c_str())) {
      // ImGui takes a C string here, so the texts must stay null-terminated, as string literals
      // are.
      if (ImGui::Selectable(pick(STANDBY).data(), kind == Kind::Standby)) rows.power_mode = PowerMode::from_bits(0);
      if (ImGui::Selectable(pick(LOW_POWER).data(), kind == Kind::LowPower)) rows.power_mode = PowerMode::from_bits(1);
      ImGui::EndCombo();
    }
    theme::probe::note_last("power-mode", "combo");
  });
  waiting_row(pick(WITH_MAINS), pick(WITH_MAINS_HOVER), [&] { widgets::toggle_ui("mains", rows.wake_on_line); });
  // While a reason to wait stands nothing is written, and the edited copy is dropped at the end of
  // the pass.
  if (rows != read && !wait) write_every_unit(context.actions, rows);
}

bool window(dialogs::Context& context) {
  const auto& units = context.devices.link_state().devices;
  theme::section_title(pick(PRODUCTS));
  theme::table("amps", 3, [&] {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    strong(pick(PRODUCT));
    ImGui::TableNextColumn();
    strong("ID");
    ImGui::TableNextColumn();
    strong(pick(FIRMWARE));
    for (const auto& unit : units) {
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      theme::styled_label(unit_name(context.devices, unit), theme::tokens_of().text_secondary);
      ImGui::TableNextColumn();
      theme::styled_label(amplink::trimmed_serial(unit.identity.serial), theme::tokens_of().text_secondary);
      ImGui::TableNextColumn();
      const auto& version = unit.identity.info.bundle;
      theme::styled_label(fmt::format("{}.{}", version.major, version.minor), theme::tokens_of().text_secondary);
    }
  });
  dialogs::space(10);
  // With no units `all_of` is true, so the input row is still drawn; the settings therefore ask
  // for at least one unit. A single locked unit hides a row for all, because a write goes to every
  // one.
  const bool input = std::ranges::all_of(units, input_settable);
  const bool settings = !units.empty() && std::ranges::all_of(units, [](const amplink::DeviceSnapshot& unit) {
    return unit.writable() && settings_settable(unit);
  });
  theme::form_grid("amp-settings", [&] {
    if (input) context.actions.input_row();
    if (settings) settings_rows(context);
  });
  return close_button();
}

}  // namespace app::amps_view
