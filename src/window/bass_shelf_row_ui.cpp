#include <imgui.h>

#include <fmt/format.h>

#include "text/i18n.hpp"
#include "text/i18n_format.hpp"
#include "text/text.hpp"
#include "window/bass_shelf_row.hpp"
#include "window/cards/words.hpp"
#include "window/theme/stepper_ui.hpp"
#include "window/theme/theme_blocks.hpp"
#include "window/theme/widgets.hpp"

namespace app::view {
namespace {

const i18n::Message EXPLANATION(
    "Un plateau de grave à {}\u00a0Hz après l'égaliseur, le même sur chaque enceinte, caissons compris, et dans chaque "
    "préréglage\u00a0: le grave monté ou baissé sans mesurer ni calculer à nouveau. Il prend la bande {} de "
    "l'égaliseur, que la courbe ne déplace pas.",
    "A bass shelf at {} Hz after the equaliser, the same on every speaker, subs included, and in every preset: the "
    "bass raised or lowered without measuring or computing again. It takes band {} of the equaliser, which the curve "
    "does not move.",
    "Ein Bass-Shelf bei {} Hz nach dem Equalizer, gleich auf jedem Lautsprecher, Subwoofer eingeschlossen, und in "
    "jedem Preset: der Bass angehoben oder abgesenkt, ohne erneut zu messen oder zu rechnen. Er belegt Band {} des "
    "Equalizers, das die Kurve nicht verschiebt.",
    "En bass-shelf på {} Hz etter equalizeren, den samme på hver høyttaler, subwoofere inkludert, og i hver "
    "forhåndsinnstilling: bassen hevet eller senket uten å måle eller beregne på nytt. Den tar bånd {} i equalizeren, "
    "som kurven ikke flytter.");
const i18n::Message RAISE("Montez ou baissez le grave sans mesurer ni calculer à nouveau.",
                          "Raise or lower the bass without measuring or computing again.",
                          "Heben oder senken Sie den Bass, ohne erneut zu messen oder zu rechnen.",
                          "Hev eller senk bassen uten å måle eller beregne på nytt.");
const i18n::Message SHELF_AT("Plateau de grave à", "Bass shelf at", "Bass-Shelf bei", "Bass-shelf på");
const i18n::Message CORNER("Le coude du plateau, de {} à {}\u00a0Hz.", "The shelf's corner, {} to {} Hz.",
                           "Die Eckfrequenz des Shelfs, {} bis {} Hz.", "Shelfens knekkpunkt, {} til {} Hz.");
const i18n::Message FIXED("Grave (plateau {}\u00a0Hz)", "Bass ({} Hz shelf)", "Bass (Shelf {} Hz)", "Bass (shelf {} Hz)");

}  // namespace

void bass_shelf_row(device::Wanted& wanted, ShelfActions& actions) {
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
  if (gain != 0) {
    ImGui::SameLine();
    if (ImGui::GetContentRegionAvail().x < theme::pt(80.0f)) ImGui::NewLine();
    if (theme::button("0\u00a0dB").clicked) gain = 0;
  }
  apply_shelf(wanted, *shown, settle_shelf(shelf, gain, hz), actions);
}

}  // namespace app::view
