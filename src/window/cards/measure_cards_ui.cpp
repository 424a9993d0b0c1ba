#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>

#include <fmt/format.h>

#include "app/measure/steps.hpp"
#include "app/systems/record.hpp"
#include "text/i18n_format.hpp"
#include "text/text.hpp"
#include "window/cards/card_parts.hpp"
#include "window/cards/measure_cards.hpp"
#include "window/cards/measure_cards_ui_texts.hpp"
#include "window/cards/words.hpp"
#include "window/graphs/graph_area.hpp"
#include "window/theme/modal.hpp"
#include "window/theme/theme_blocks.hpp"
#include "window/theme/widgets.hpp"

namespace app::measure_view {
namespace {

using namespace measure_cards_ui_texts;

using theme::pt;

constexpr std::string_view EXPORT_PURPOSE = "measure-export";

void space(float points) { ImGui::Dummy(ImVec2(0.0f, pt(points))); }

void speakers_choice(Context& context, bool one_side) {
  auto sides = context.assistant.sides();
  const auto chosen = one_side_chosen(sides);
  bool first = true;
  for (const auto side : offered_sides(context.amps)) {
    if (!first) ImGui::SameLine();
    first = false;
    const auto index = static_cast<std::size_t>(side);
    const std::string label(measurement::speaker(side).text());
    ImGui::PushID(static_cast<int>(index));
    ImGui::BeginDisabled(!measurement::present(context.amps, side));
    if (one_side) {
      if (ImGui::RadioButton(label.c_str(), chosen == side)) {
        sides[index] = true;
        sides[1 - index] = false;
      }
      theme::probe::note_last(label, "radio");
    } else {
      ImGui::Checkbox(label.c_str(), &sides[index]);
      theme::probe::note_last(label, "checkbox");
    }
    ImGui::EndDisabled();
    ImGui::PopID();
  }
  if (sides != context.assistant.sides()) context.actions.choose_sides(sides);
}

// A position's label with its "×", as `positions_list` draws them side by side.
float position_width(std::string_view name) {
  float label = 0.0f;
  {
    theme::TextSize size(12.0f);  // a hint's
    label = ImGui::CalcTextSize(name.data(), name.data() + name.size()).x;
  }
  const float cross = ImGui::CalcTextSize("×").x + 2.0f * ImGui::GetStyle().FramePadding.x;
  return label + pt(2.0f) + cross;
}

// One side's positions; the recording hovered and the one whose "×" was clicked.
void positions_list(const measurement::Results& results, measurement::Side side,
                    const std::optional<i18n::Message>& wait, std::optional<std::size_t>& hovered,
                    std::optional<std::size_t>& clicked) {
  const auto positions = positions_of(results, side);
  if (positions.empty()) return;
  bool first = true;
  for (const auto i : positions) {
    const std::string name = position_label(results, i);
    // Five positions a side run past the narrowest card in the longer languages: the next one
    // goes on a new line, its "×" with it, rather than out of sight past the card's edge.
    if (!first) theme::same_line_if_fits(position_width(name), pt(8.0f));
    first = false;
    ImGui::PushID(static_cast<int>(i));
    ImGui::BeginGroup();
    const auto label = theme::hint(name);
    ImGui::SameLine(0.0f, pt(2.0f));
    ImGui::BeginDisabled(wait.has_value());
    const bool pressed = ImGui::SmallButton("×");
    theme::probe::note_last(fmt::format("× {}", name), "button");
    const bool button_hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled);
    if (button_hovered) widgets::hover_text(wait ? wait->text() : DELETE_HOVER.text());
    ImGui::EndDisabled();
    ImGui::EndGroup();
    if (pressed && !wait) clicked = i;
    if (label.hovered || button_hovered) hovered = i;
    ImGui::PopID();
  }
}

// The confirmation of a deletion, kept per id while the user decides: a deleted position is
// gone from the kept measurements for good. A click beside it leaves it up.
void confirm_delete(Context& context, const measurement::Results& results, std::optional<std::size_t> asked) {
  auto& memory = theme::memory();
  const ImGuiID key = theme::global_id("measure-raw/delete");
  const ImGuiID count_key = theme::combined(key, "count");
  constexpr const char* ID = "measure-delete";
  if (asked) {
    memory.set(key, static_cast<unsigned>(*asked));
    memory.set(count_key, static_cast<unsigned>(results.recordings.size()));
  }
  const auto pending = memory.get<unsigned>(key);
  // The results changed under the question (a run, a load): it no longer names what it asked. Or
  // the toolkit closed it, another modal window taking its place.
  const bool gone = pending && (memory.get<unsigned>(count_key) != results.recordings.size() ||
                                (!asked && !ImGui::IsPopupOpen(ID)));
  if (gone) memory.remove(key);
  if (!pending || gone) {
    theme::close_if_open(ID);
    context.actions.confirming_deletion(false);
    return;
  }
  // 360 points wide, its padding included.
  const float width = 360.0f - 2.0f * ImGui::GetStyle().WindowPadding.x / pt(1.0f);
  bool close = false;
  const auto pass = theme::modal(
      ID, width, false,
      [&] {
        const auto title = i18n::format_current(DELETE_TITLE, position_label(results, *pending));
        ImGui::TextUnformatted(title.c_str());
        theme::probe::note_last(title, "label");
        wrapped_hint(DELETE_TEXT.text());
        space(6.0f);
        const auto wait = context.gate.why(gate::Work::DeletePosition);
        if (widgets::acts(wait, [] { return theme::danger_button(DELETE.text()); })) {
          context.actions.delete_position(*pending);
          close = true;
        }
        ImGui::SameLine();
        if (theme::secondary_button(CANCEL_DELETE.text()).clicked) close = true;
      },
      [] {}, close);
  if (pass.escaped && !close) {
    theme::close_if_open(ID);
    close = true;
  }
  if (close || !pass.shown) memory.remove(key);
  context.actions.confirming_deletion(!close && pass.shown);
}

// What "Measure" does with positions kept from last time, as the window it opens will offer it:
// it asks unless it replaces them at once, and offers to add to them only where the run can.
const i18n::Message& kept_hover(const Context& context) {
  if (context.replaces) return KEPT_HOVER_REPLACES;
  if (context.assistant.adding_refusal(context.amps)) return KEPT_HOVER_START_OVER;
  return KEPT_HOVER;
}

void positions(Context& context) {
  auto& assistant = context.assistant;
  if (!assistant.raw() || assistant.raw()->recordings.empty() || context.positions_parked) {
    confirm_delete(context, measurement::Results{}, std::nullopt);
    return;
  }
  const auto& results = *assistant.raw();
  space(6.0f);
  theme::hint(POSITIONS.text());
  ImGui::SameLine();
  theme::info_hint(i18n::format_current(POSITIONS_HOVER, measurement::Assistant::MAX_POSITIONS));
  if (assistant.raw_from_disk()) {
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(results.when.time_since_epoch()).count();
    const auto date = secs >= 0 ? systems::date(static_cast<std::uint64_t>(secs)) : std::string();
    const auto kept = i18n::format_current(KEPT_OF, date);
    theme::same_line_if_fits(ImGui::CalcTextSize(kept.c_str()).x);
    theme::status_text(theme::Tone::Warning, kept);
    widgets::hover_text(kept_hover(context).text());
  }
  std::optional<std::size_t> hovered, clicked;
  const auto wait = context.gate.why(gate::Work::DeletePosition);
  positions_list(results, measurement::Side::Left, wait, hovered, clicked);
  positions_list(results, measurement::Side::Right, wait, hovered, clicked);
  context.actions.show_alone(hovered);
  confirm_delete(context, results, clicked);
}

}  // namespace

void raw_card(Context& context) {
  auto& assistant = context.assistant;
  if (context.another_preset) wrapped_status(theme::Tone::Warning, context.another_preset->text());
  if (context.knobs_apart) wrapped_status(theme::Tone::Warning, context.knobs_apart->text());
  context.actions.check_capabilities(context.settings, context.amps.simulated());
  const bool one_side = one_side_mode(context.settings, context.expert_or_admin());

  // The speakers to measure come from the units listed so far: a choice offered now would change
  // a moment later. What is said meanwhile takes the row of the choice, no lower: "Measure" does
  // not move as the choice comes in.
  if (context.units_unread) {
    ImGui::AlignTextToFramePadding();
    wrapped_hint(context.units_unread->text());
  } else {
    // Locked from the run's request on, not only while it runs: the request was checked for the
    // sides ticked then.
    widgets::waiting_for(context.gate.why(gate::Work::Calibration), [&] { speakers_choice(context, one_side); });
  }
  // The cable named is the one side's the radios show: none while the user has to pick it.
  const auto chosen = one_side ? one_side_chosen(assistant.sides()) : std::nullopt;
  if (chosen && !context.units_unread) {
    theme::hint(cable_hint(*chosen, context.settings.channels[static_cast<std::size_t>(*chosen)]).text());
  } else if (one_side && !context.units_unread) {
    // Its line is kept while no side is picked, so that "Measure" stays where the pointer finds it
    // once one is.
    theme::hint(" ");
  }
  if (run_status(context, CardStep::Raw)) return;

  // The one check of every way to start a run is the button's hover: a run asked for already, or
  // what else the program waits for, said as such, then what the units or the set-up refuse,
  // which the card says under the button too.
  const auto refusal = assistant.run_refusal(measurement::Asked::Question, context.settings, context.amps,
                                             context.expert_or_admin());
  const bool enabled = !refusal;
  const auto wait = gate::start_refusal(context.gate, measurement::Asked::Question, assistant, context.settings,
                                        context.amps, context.expert_or_admin());
  const auto measure = widgets::waiting_for(wait, [] { return theme::primary_button(MEASURE.text()); });
  if (enabled && !wait) {
    if (measure.hovered) {
      // A position is promised only where the run can add one: not where it replaces the
      // positions there are, at once or through the window it opens.
      const bool can_add = !context.assistant.adding_refusal(context.amps);
      const auto adds = can_add ? fmt::format(" {}", MEASURE_HOVER_ADDS.text()) : std::string();
      widgets::hover_text(fmt::format("{}{} {}", MEASURE_HOVER.text(), adds, MEASURE_HOVER_STOP.text()));
    }
    if (measure.clicked) context.actions.measure_raw();
  }
  // With no window to ask first, a run that takes the place of the positions there are says so
  // before it starts, not only after.
  if (context.replaces && !refusal) wrapped_status(theme::Tone::Warning, context.replaces->text());
  // Until the kept measurements are read, whether there are any is not known yet.
  if (!assistant.raw() && enabled && !wait) {
    wrapped_hint(MIC_HINT.text(), info_icon_room());
    ImGui::SameLine();
    if (info_icon(theme::tokens_of().text_muted).hovered) widgets::hover_text(place_text());
  }
  if (refusal) wrapped_status(theme::Tone::Warning, refusal->text());
  context.actions.show_alone(std::nullopt);
  positions(context);
}

void final_card(Context& context) {
  auto& assistant = context.assistant;
  if (run_status(context, CardStep::Final)) return;
  // One speaker at a time: the side chosen on the raw card is the one this measures.
  const auto chosen =
      one_side_mode(context.settings, context.expert_or_admin()) ? one_side_chosen(assistant.sides()) : std::nullopt;
  if (chosen && assistant.raw() && !context.units_unread) {
    const auto channel = context.settings.channels[static_cast<std::size_t>(*chosen)];
    wrapped_hint(final_side_hint(*chosen, channel, context.raw_step).text());
  }
  const auto refusal =
      assistant.run_refusal(measurement::Asked::Final, context.settings, context.amps, context.expert_or_admin());
  // Until the kept measurements are read, whether there are any is not known yet: it waits,
  // saying why, rather than ask to measure first.
  const bool enabled = assistant.raw() || context.measurements_unread;
  // The one check of every way to start a run, as the button's hover; what the units refuse is
  // said under it too.
  const auto wait = gate::start_refusal(context.gate, measurement::Asked::Final, assistant, context.settings,
                                        context.amps, context.expert_or_admin());
  ImGui::BeginDisabled(!enabled);
  const auto button = widgets::waiting_for(wait, [&] {
    return context.accepted ? theme::primary_button(MEASURE_RESULT.text()) : theme::button(MEASURE_RESULT.text());
  });
  ImGui::EndDisabled();
  if (enabled && !wait && button.hovered)
    widgets::hover_text(i18n::format_current(MEASURE_RESULT_HOVER, curve_name(Curve::Final)));
  if (enabled && !wait && button.clicked) context.actions.request_final();
  if (assistant.raw() && !assistant.request() && refusal) wrapped_status(theme::Tone::Warning, refusal->text());
  // A request in waiting is shown by the run status; nothing measured yet is said here, once the
  // start has read what there is to compare with.
  if (!assistant.raw() && !assistant.request())
    wrapped_hint(context.measurements_unread ? std::string(context.measurements_unread->text())
                                             : measure_first(context.raw_step));
}

std::optional<std::filesystem::path> details(Context& context, std::span<const Line> notes) {
  auto& assistant = context.assistant;
  for (const auto& note : notes) wrapped_status(note.tone, note.text);
  space(6.0f);
  const bool exporting = assistant.exporting();
  const auto wait = context.gate.why(gate::Work::ExportMeasurements);
  const auto button = widgets::waiting_for(wait, [&] {
    ImGui::BeginDisabled(exporting || context.dialogs.busy());
    const auto drawn = theme::button(EXPORT.text());
    ImGui::EndDisabled();
    return drawn;
  });
  if (!exporting && !wait && button.hovered) widgets::hover_text(EXPORT_HOVER.text());
  if (button.clicked && !wait) {
    context.dialogs.open(EXPORT_PURPOSE, {platform::dialogs::Request::Kind::ChooseFolder, std::string(EXPORT_TITLE.text()),
                                          {}, context.settings.export_dir});
  }
  if (exporting) {
    ImGui::SameLine();
    widgets::spinner();
  }
  if (const auto& outcome = assistant.export_outcome()) {
    if (*outcome) {
      wrapped_status(theme::Tone::Success, i18n::format_current(WRITTEN, (*outcome)->string()));
    } else {
      wrapped_status(theme::Tone::Danger, outcome->error());
    }
  }
  if (auto answer = context.dialogs.take(EXPORT_PURPOSE)) return std::move(*answer);
  return std::nullopt;
}

}  // namespace app::measure_view
