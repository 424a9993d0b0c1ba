/*
 * Draws the status row of one card step. `run_status` asks `shows` which state applies and hands
 * over to one of three drawing functions: the progress of a run, the wait for the amplifiers, or
 * the outcome. Nothing is kept between passes: what is drawn comes from the assistant in the
 * context, and a click goes out through `context.actions`. The two states with a run in progress
 * return early, so the step's own warnings are drawn only in the other three.
 */
#include <imgui.h>

#include "window/cards/card_parts.hpp"
#include "window/cards/run_status.hpp"
#include "window/cards/run_status_ui_texts.hpp"
#include "window/theme/theme_blocks.hpp"
#include "window/theme/widgets.hpp"

namespace app::measure_view {
namespace {

using namespace run_status_ui_texts;

void running(Context& context, CardStep step) {
  auto& assistant = context.assistant;
  // Dereferenced unchecked: this function relies on being called for `Shows::Running` only.
  const auto& run = *assistant.run();
  const auto shown = progress_shown(run.progress, run.targets, run.target_count);
  widgets::progress_bar(shown.fraction, ImGui::GetContentRegionAvail().x, shown.text);
  if (step == CardStep::Raw) {
    if (const auto m = next_position(assistant)) wrapped_hint(context.actions.position_hint(*m));
  }
  if (theme::danger_button(STOP_KEYS.text()).clicked) context.actions.stop_measurement();
}

// The line wraps, and the button goes below it when it does not fit beside it: in the longer
// languages the whole runs past the narrowest card.
void waiting(Context& context) {
  // The group makes the spinner and its text one item, so that the button is placed against both
  // together.
  ImGui::BeginGroup();
  widgets::spinner();
  ImGui::SameLine();
  wrapped_hint(SENDING.text());
  ImGui::EndGroup();
  theme::same_line_if_fits(theme::button_width(CANCEL_KEYS.text()));
  if (theme::button(CANCEL_KEYS.text()).clicked) context.actions.stop_measurement();
}

void outcome(Context& context) {
  auto& assistant = context.assistant;
  // A refusal stands by itself: it is drawn even when there is no outcome line, while everything
  // after the return below needs one.
  if (assistant.refusal()) wrapped_status(theme::Tone::Danger, assistant.refusal()->text());
  const auto line = outcome_line(assistant, putting_back(context));
  if (!line) return;
  wrapped_status(line->tone, line->text);
  if (assistant.report()) {
    // The scope hands the click back, so the report opens once the outline style has been left.
    const bool clicked = theme::outline_button_scope(theme::tokens_of().accent, [] {
      return theme::button(REPORT.text()).clicked;
    });
    if (clicked) context.actions.open_report();
  }
  if (const auto text = processing_text(assistant.input_processed(), assistant.output_processed())) {
    wrapped_status(theme::Tone::Warning, *text);
  }
  for (const auto& [side, error] : assistant.unusable()) {
    wrapped_status(theme::Tone::Danger, unusable_text(side, error));
  }
}

}  // namespace

// True while a run is in progress, this step's or another's; false otherwise, after up to four
// remarks on this step. The remarks are independent, so several can stand at once.
bool run_status(Context& context, CardStep step) {
  switch (shows(context.assistant, step)) {
    case Shows::OtherRun: return true;
    case Shows::Running: running(context, step); return true;
    case Shows::Waiting: waiting(context); break;
    case Shows::Outcome: outcome(context); break;
    case Shows::Nothing: break;
  }
  if (const auto text = not_read_text(context.assistant, step)) wrapped_status(theme::Tone::Danger, *text);
  if (const auto text = left_out_text(context.assistant, step)) wrapped_status(theme::Tone::Warning, *text);
  if (const auto text = ignored_text(context.assistant, step)) wrapped_status(theme::Tone::Warning, *text);
  if (const auto text = not_kept_text(context.assistant, step)) wrapped_status(theme::Tone::Danger, *text);
  return false;
}

}  // namespace app::measure_view
