#include <imgui.h>

#include <algorithm>

#include <fmt/format.h>

#include "app/measure/steps.hpp"
#include "text/i18n_format.hpp"
#include "text/text.hpp"
#include "window/cards/target_bass.hpp"
#include "window/cards/target_bass_ui_texts.hpp"
#include "window/cards/words.hpp"
#include "window/theme/stepper_ui.hpp"
#include "window/theme/theme_blocks.hpp"
#include "window/theme/widgets.hpp"

namespace app::measure_view {
namespace {

using namespace target_bass_ui_texts;

}  // namespace

void target_bass(const measurement::MeasureSettings& settings, const speaker_system::System& system,
                 AutoEqActions& actions, const std::optional<i18n::Message>& wait) {
  const auto allotment = system.allotment_for(settings.dry);
  if (!allotment) return;
  const auto& rules = allotment->rules;
  const auto bass = target_bass_of(settings, rules);

  bool dry = settings.dry;
  if (has_dry_rules(system)) {
    ImGui::AlignTextToFramePadding();
    theme::form_label(CALIBRATION_LABEL.text());
    ImGui::SameLine();
    widgets::waiting_for(wait, [&] {
      theme::segmented([&] {
        const auto natural = theme::segment(NATURAL.text(), !dry);
        if (natural.hovered && !wait) widgets::hover_text(NATURAL_HOVER.text());
        if (natural.clicked) dry = false;
        const auto dried = theme::segment(DRY.text(), dry);
        if (dried.hovered && !wait) widgets::hover_text(DRY_HOVER.text());
        if (dried.clicked) dry = true;
      });
    });
  }
  // The target's bass of the other rules comes in the next pass; meanwhile its room stays, or the
  // card would close up for a pass and, at the foot of the panel, move down for good under the
  // pointer on the calibration.
  const theme::KeptRoom rows("target-bass-rows");
  if (dry != settings.dry && !wait) {
    auto changed = settings;
    changed.dry = dry;
    actions.change_settings(std::move(changed));
    if (actions.under_way()) actions.start_auto_eq();
    rows.fill();
    return;
  }
  if (measurement::all_subs(system)) {  // subwoofers have no target's bass of their own
    rows.keep();
    return;
  }

  const std::string explanation = i18n::format_current(
      EXPLANATION, text::hz_value(rules.bass_hz), text::hz_value(rules.anchor_lo_hz),
      text::hz_value(rules.anchor_hi_hz), signed_db(bass.product_db));
  ImGui::AlignTextToFramePadding();
  theme::form_label(TARGET_BASS.text());
  if (ImGui::IsItemHovered()) widgets::hover_text(explanation);
  ImGui::SameLine();
  double copy = bass.shown_db;
  bool to_default = false;
  const auto stepped = widgets::waiting_for(wait, [&] {
    const auto response =
        view::stepper("target-bass", copy, {autoeq::TARGET_BASS_DB.first, autoeq::TARGET_BASS_DB.second}, 0.5, 0.5,
                      widgets::DragCustom(copy)
                          .suffix("\u00a0dB")
                          .decimals(1)
                          .custom_formatter([](double v, widgets::Decimals d) { return text::number(d.min, false, v); })
                          .parser([](std::string_view t) { return text::parse_number(t); })
                          .speed(0.1)
                          .range(autoeq::TARGET_BASS_DB.first, autoeq::TARGET_BASS_DB.second));
    // The button comes with the first step away from the product's value: its place is kept while
    // it is away, so that "Equalise automatically" below does not move and a second click where
    // the first went lands on what was there. The row wraps rather than run past the card's edge.
    const std::string label = i18n::format_current(DEFAULT_BASS, signed_db(bass.product_db));
    const float width = theme::button_width(label);
    theme::same_line_if_fits(width);
    if (bass.own) {
      to_default = theme::button(label).clicked;
    } else {
      ImGui::Dummy(ImVec2(width, std::max(ImGui::GetFrameHeight(), theme::pt(22.0f))));  // a button's least height
    }
    return response;
  });
  ImGui::Dummy(ImVec2(0.0f, theme::pt(4.0f)));
  rows.keep();
  if (wait) return;
  const auto edited = stepped.changed ? std::optional(copy) : std::nullopt;
  auto changed = settings;
  const auto settled = settle_target_bass(changed, rules, edited, to_default);
  if (changed != settings) actions.change_settings(std::move(changed));
  if (settled && actions.under_way()) actions.start_auto_eq();
}

}  // namespace app::measure_view
