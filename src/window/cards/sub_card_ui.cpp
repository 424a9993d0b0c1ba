/*
 * Draws the card from a SubShown and passes the user's actions on through SubActions. sub_card
 * runs from top to bottom: the refusals, the two automatic buttons, the reason they are locked,
 * the last note and then the delay row. Nothing is kept here between passes, so a new delay
 * appears once the caller hands in a new SubShown.
 */
#include <imgui.h>

#include <optional>
#include <string>

#include "text/text.hpp"
#include "window/cards/card_parts.hpp"
#include "window/cards/sub_card.hpp"
#include "window/cards/sub_card_ui_texts.hpp"
#include "window/theme/stepper_ui.hpp"
#include "window/theme/theme_blocks.hpp"
#include "window/theme/widgets.hpp"

namespace app::measure_view {
namespace {

using namespace sub_card_ui_texts;

using theme::pt;

// Roughly a tenth of a millisecond, 3.7 cm of travel: finer than an ear tells apart.
constexpr double DELAY_STEP_SAMPLES = 10.0;

void space(float points) { ImGui::Dummy(ImVec2(0.0f, pt(points))); }

// A button disabled with its reason as hover text, or enabled with what it does.
bool action(std::string_view label, std::string_view hover, const std::optional<std::string>& lock) {
  // The label is drawn in both cases; a lock adds its reason as the hover, which is why the
  // ordinary hover text is left out then.
  const auto r = widgets::waiting_for(lock, [&] { return theme::button(label); });
  if (!lock) widgets::hover_text(hover);
  // The lock is tested again, so a click counts only while the button is enabled.
  return !lock && r.clicked;
}

void delay_rows(const SubShown& shown, SubActions& actions) {
  if (!shown.range && !shown.range_refusal) return;  // no base configuration: said above
  ImGui::AlignTextToFramePadding();
  theme::form_label(DELAY.text());
  // With a refused range there are no bounds to give the control, so the reason takes its place.
  if (shown.range_refusal) {
    wrapped_status(theme::Tone::Warning, *shown.range_refusal);
    return;
  }
  const auto range = *shown.range;
  ImGui::SameLine();
  // A working copy in samples, which the control edits; shown itself stays as it was.
  double value = static_cast<double>(shown.delay);
  const auto lock = delay_lock(shown);
  // The value and its bounds are in samples while the text is in milliseconds, so the formatter
  // and the parser convert. Typing 1.5 gives 140.625 samples. Text that is not a number yields no
  // value.
  const bool changed = widgets::waiting_for(lock, [&] {
    return view::stepper(
               "sub-delay", value, {static_cast<double>(range.first), static_cast<double>(range.second)},
               DELAY_STEP_SAMPLES, 1.0,
               widgets::DragCustom(value)
                   .range(static_cast<double>(range.first), static_cast<double>(range.second))
                   .speed(1.0)
                   .custom_formatter([](double v, widgets::Decimals) { return text::number(2, true, delay_ms(v)); })
                   .parser([](std::string_view t) -> std::optional<double> {
                     const auto ms = text::parse_number(t);
                     if (!ms) return std::nullopt;
                     return delay_samples(*ms);
                   })
                   .suffix("\u00a0ms")
                   .update_while_editing(false))
        .changed;
  });
  if (changed && !lock) {
    // The control works in fractions, the application in whole samples. A change from 141 to 141.3
    // settles at 141 again and is not sent, which spares the application a call that changes
    // nothing.
    if (const auto settled = settled_delay(value, range); settled && *settled != shown.delay) actions.set_delay(*settled);
  }
  // Describes the delay that was handed in, even in the pass where a new one has just been sent.
  wrapped_hint(text::delay_sentence(shown.delay));
}

}  // namespace

void sub_card(const SubShown& shown, SubActions& actions) {
  if (!shown.refusals.empty()) {
    theme::callout(theme::Tone::Warning, [&] {
      for (const auto& refusal : shown.refusals) wrapped_status(theme::Tone::Warning, refusal);
    });
    space(6.0f);
  }
  // The clicks are only remembered here and carried out at the end, once the whole card has been
  // drawn from the same state.
  const bool align = action(ALIGN_DELAY.text(), ALIGN_HOVER.text(), align_lock(shown));
  ImGui::SameLine();
  const bool level = action(FIT_LEVEL.text(), LEVEL_HOVER.text(), level_lock(shown));
  // The callout already says why when the units refuse; other reasons are said here.
  const bool said = shown.lock && !shown.refusals.empty() && *shown.lock == shown.refusals.front();
  if (shown.lock && !said) {
    wrapped_hint(*shown.lock);
  } else if (!shown.lock && shown.unmeasured) {
    // One hint serves both buttons, as a missing measurement locks them alike.
    wrapped_hint(*shown.unmeasured);
  }
  if (shown.note) wrapped_status(shown.note->success ? theme::Tone::Success : theme::Tone::Warning, shown.note->text);
  space(6.0f);
  delay_rows(shown, actions);
  // These come after delay_rows, so a delay set by hand in the same pass reaches the application
  // before an automatic action starts.
  if (align) actions.auto_align();
  if (level) actions.auto_level();
}

}  // namespace app::measure_view
