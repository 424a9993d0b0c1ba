#include <imgui.h>

#include "window/dialogs/body_text.hpp"
#include "window/dialogs/kept_windows.hpp"
#include "window/dialogs/kept_windows_ui_texts.hpp"
#include "window/dialogs/prompts.hpp"
#include "window/dialogs/texts.hpp"
#include "window/theme/theme_blocks.hpp"
#include "window/theme/widgets.hpp"

namespace app::view {

namespace {

using namespace kept_windows_ui_texts;

using i18n::pick;

void warning_text(std::string_view text) { dialogs::toned(theme::Tone::Warning, text); }

}  // namespace

bool kept_measurements_window(dialogs::Context& context) {
  // The positions full, or the units playing otherwise than when they were measured: the run
  // would replace them whatever the answer, so it is not offered to add to them.
  const auto refusal = context.assistant.adding_refusal(context.amps);
  const bool unlike = context.assistant.unlike_refusal(context.amps).has_value();
  const auto& raw = context.assistant.raw();
  theme::section_title(pick(PREVIOUS));
  // Results kept from last time are asked about as when the user chose to start over; never as
  // results the run could be added to while it cannot add to them. Positions it cannot be
  // averaged with are not said to be full either: a deletion would not let it add.
  const bool kept = (context.state.start_over || context.assistant.raw_from_disk()) && !refusal;
  dialogs::wrapped(kept_measurements_text(kept, context.assistant.every_position_measured() && !unlike,
                                          raw ? std::optional(raw->when) : std::nullopt));
  if (refusal) warning_text(refusal->text());
  // What the units or the set-up refuse holds for either answer.
  if (const auto run = dialogs::run_refusal(context, measurement::Asked::StartOver)) warning_text(run->text());
  dialogs::space(6);
  bool close = false;
  // A measurement that may not be asked for now leaves the question as it is, saying why: each
  // answer is checked as the run it asks for.
  const auto over_wait = dialogs::start_refusal(context, measurement::Asked::StartOver);
  const auto add_wait = dialogs::start_refusal(context, measurement::Asked::Raw);
  theme::action_row([&] {
    const bool over =
        widgets::waiting_for(over_wait, [&] { return theme::primary_button(pick(START_OVER)).clicked; });
    if (over && !over_wait && context.actions.answer_kept(true)) close = true;
    const bool add = widgets::waiting_for(add_wait, [&] {
      ImGui::BeginDisabled(refusal.has_value() && !add_wait);
      const auto button = theme::secondary_button(pick(ADD));
      ImGui::EndDisabled();
      if (refusal && !add_wait) widgets::hover_text(refusal->text());
      return button.clicked;
    });
    if (add && !refusal && !add_wait && context.actions.answer_kept(false)) close = true;
    if (theme::secondary_button(pick(dialogs::texts::CANCEL)).clicked) close = true;
  });
  return close;
}

bool mic_guide_window(dialogs::Context& context) {
  theme::section_title(pick(MIC_POSITIONS));
  context.actions.mic_guide(0, dialogs::guide_picture_width(ImGui::GetMainViewport()->WorkSize.y / theme::pt(1.0f)));
  // Its "Measure" asks the kept-measurements window first where raw results came meanwhile.
  const auto refusal = dialogs::run_refusal(context, measurement::Asked::Question);
  if (refusal) {
    dialogs::space(4);
    warning_text(refusal->text());
  }
  dialogs::space(6);
  bool close = false;
  const auto wait = dialogs::start_refusal(context, measurement::Asked::Question);
  theme::action_row([&] {
    const bool measure = widgets::waiting_for(wait, [&] { return theme::primary_button(pick(MEASURE)).clicked; });
    if (measure && !wait && context.actions.measure_from_guide()) close = true;
    if (theme::secondary_button(pick(dialogs::texts::CANCEL)).clicked) close = true;
  });
  return close;
}

}  // namespace app::view
