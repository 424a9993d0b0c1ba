#include <imgui.h>

#include <algorithm>

#include <fmt/format.h>

#include "text/i18n.hpp"
#include "text/i18n_format.hpp"
#include "text/text.hpp"
#include "window/bass_shelf_row.hpp"
#include "window/bass_shelf_row_ui_texts.hpp"
#include "window/cards/words.hpp"
#include "window/theme/stepper_ui.hpp"
#include "window/theme/theme_blocks.hpp"
#include "window/theme/widgets.hpp"

namespace app::view {
namespace {

using namespace bass_shelf_row_ui_texts;

}  // namespace

void bass_shelf_row(const device::Wanted& wanted, ShelfActions& actions) {
  const auto shown = shelf_shown(wanted);
  if (!shown) return;
  const auto& shelf = shown->shelf;
  const std::string explanation =
      i18n::format_current(EXPLANATION, text::hz_value(shown->hz), shelf.band);
  const std::string hover = fmt::format("{}\n\n{}", RAISE.text(), explanation);
  double hz = shown->hz;
  double gain = shown->gain_db;
  const auto parse = [](std::string_view t) { return text::parse_number(t); };

  ImGui::Dummy(ImVec2(0.0f, theme::pt(6.0f)));
  ImGui::AlignTextToFramePadding();
  if (shelf.hz_range) {
    theme::form_label(SHELF_AT.text());
    if (ImGui::IsItemHovered()) widgets::hover_text(hover);
    ImGui::SameLine();
    const auto corner = widgets::DragCustom(hz)
                            .speed(1.0)
                            .range(shelf.hz_range->first, shelf.hz_range->second)
                            .decimals(0)
                            .custom_formatter([](double v, widgets::Decimals d) { return text::number(d.min, false, v); })
                            .parser(parse)
                            .suffix("\u00a0Hz")
                            .ui("shelf-hz");
    if (corner.hovered) {
      widgets::hover_text(i18n::format_current(CORNER, text::hz_value(shelf.hz_range->first),
                                               text::hz_value(shelf.hz_range->second)));
    }
  } else {
    theme::form_label(i18n::format_current(FIXED, text::hz_value(shown->hz)));
    if (ImGui::IsItemHovered()) widgets::hover_text(hover);
  }
  ImGui::SameLine();
  // The stepper's buttons and value take 150 points beside a slider of at least 80: short of
  // that, the row goes on below the label rather than run past the panel's edge.
  if (ImGui::GetContentRegionAvail().x < theme::pt(150.0f + 80.0f)) ImGui::NewLine();
  stepper("shelf-gain", gain, {shelf.min_db, shelf.max_db}, shelf.step_db, shelf.step_db,
          widgets::DragCustom(gain)
              .suffix("\u00a0dB")
              .decimals(1)
              .custom_formatter([](double v, widgets::Decimals d) { return text::number(d.min, true, v); })
              .parser(parse)
              .speed(shelf.step_db / 5.0)
              .range(shelf.min_db, shelf.max_db));
  // "0 dB" comes with the first step away from 0: its place is kept while it is away, so that what
  // follows the row does not move and a second click where the first went lands on what was there.
  const float zero_width = theme::button_width("0\u00a0dB");
  theme::same_line_if_fits(zero_width);
  if (gain != 0) {
    if (theme::button("0\u00a0dB").clicked) gain = 0;
  } else {
    ImGui::Dummy(ImVec2(zero_width, std::max(ImGui::GetFrameHeight(), theme::pt(22.0f))));  // a button's least height
  }
  apply_shelf(*shown, settle_shelf(shelf, gain, hz), actions);
}

}  // namespace app::view
