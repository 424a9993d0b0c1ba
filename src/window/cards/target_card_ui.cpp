/*
 * Draws the row that picks the target curve and, for a house curve, the two fields for its bass
 * and treble. The choices go through choose and selected, while the fields write straight into the
 * caller's target.
 */
#include <imgui.h>

#include "text/i18n.hpp"
#include "text/text.hpp"
#include "window/cards/target_card.hpp"
#include "window/cards/target_card_ui_texts.hpp"
#include "window/theme/theme_blocks.hpp"
#include "window/theme/widgets.hpp"

namespace app::measure_view {
namespace {

using namespace target_card_ui_texts;

// Gives both fields one parser; an empty result means the text was not a number.
std::optional<double> parse(std::string_view text) { return text::parse_number(text); }
// Uses the field's least number of decimals, so both fields show one.
std::string signed_number(double v, widgets::Decimals d) { return text::number(d.min, true, v); }

}  // namespace

void target_choice(autoeq::Target& target) {
  ImGui::AlignTextToFramePadding();
  theme::form_label(TARGET.text());
  ImGui::SameLine();
  theme::segmented([&] {
    const std::pair<TargetKind, std::string_view> choices[] = {
        {TargetKind::Flat, FLAT.text()}, {TargetKind::House, HOUSE.text()}, {TargetKind::Harman, "Harman"}};
    for (const auto& [kind, label] : choices) {
      // The selection is read before the click is applied, so the segment just clicked shows as
      // selected from the next pass on.
      if (theme::segment(label, selected(target, kind)).clicked) choose(target, kind);
    }
  });
  // Taken only after the choices: a click may have replaced the alternative, and an earlier
  // pointer would then refer to a value that is gone. It also lets the fields appear in the very
  // pass that chose House.
  auto* house = std::get_if<autoeq::House>(&target);
  if (!house) return;
  theme::same_line_if_fits(theme::pt(150.0f));
  ImGui::AlignTextToFramePadding();
  theme::form_label(BASS.text());
  ImGui::SameLine();
  // Edits the bass inside the target itself, so no step to store it follows.
  widgets::DragCustom(house->bass_db)
      .range(autoeq::HOUSE_BASS_DB.first, autoeq::HOUSE_BASS_DB.second)
      .speed(0.1)
      .decimals(1)
      .custom_formatter(signed_number)
      .parser(parse)
      .suffix("\u00a0dB")
      .ui("target-bass");
  theme::same_line_if_fits(theme::pt(190.0f));
  ImGui::AlignTextToFramePadding();
  theme::form_label(TREBLE.text());
  ImGui::SameLine();
  // Moves half as fast under the pointer as the bass, 0.05 against 0.1.
  widgets::DragCustom(house->treble_db_per_octave)
      .range(autoeq::HOUSE_TREBLE_DB_PER_OCTAVE.first, autoeq::HOUSE_TREBLE_DB_PER_OCTAVE.second)
      .speed(0.05)
      .decimals(1)
      .custom_formatter(signed_number)
      .parser(parse)
      .suffix("\u00a0dB/oct")
      .ui("target-treble");
}

void target_card(autoeq::Target& target) { target_choice(target); }

}  // namespace app::measure_view
