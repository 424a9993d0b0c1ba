#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>

#include <fmt/format.h>

#include "app/measure/steps.hpp"
#include "app/systems/record.hpp"
#include "text/text.hpp"
#include "window/cards/card_parts.hpp"
#include "window/cards/measure_cards.hpp"
#include "window/cards/words.hpp"
#include "window/graphs/graph_area.hpp"
#include "window/theme/theme_blocks.hpp"
#include "window/theme/widgets.hpp"

namespace app::measure_view {
namespace {

using theme::pt;

std::string lower_first(std::string_view text) {
  std::string s(text);
  if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z') s[0] = static_cast<char>(s[0] - 'A' + 'a');
  return s;
}

const i18n::Message OUTPUT_HINT("Sortie {} câblée à l'amplificateur de l'{}.", "Output {} cabled to the amplifier of the {}.",
                                "Ausgang {} ist mit dem Verstärker des {} verbunden.",
                                "Utgang {} er kablet til forsterkeren til {}.");
const i18n::Message MEASURE("Mesurer", "Measure", "Messen", "Mål");
const i18n::Message MEASURE_HOVER(
    "Mesure chaque enceinte égaliseur coupé (≈\u00a030\u00a0s par enceinte, les autres muettes), puis remet vos "
    "réglages\u00a0: la proposition de l'égaliseur automatique suit. Chaque mesure ajoute une position du micro (5 par "
    "enceinte au plus), moyennées. Échap ou Espace arrête tout.",
    "Measures each speaker with the equaliser off (≈ 30 s per speaker, the others muted), then puts your settings "
    "back: the automatic equaliser's proposal follows. Each measurement adds a position of the microphone (5 per "
    "speaker at most), averaged. Esc or Space stops everything.",
    "Misst jeden Lautsprecher mit ausgeschaltetem Equalizer (≈ 30 s pro Lautsprecher, die anderen stumm) und stellt "
    "dann Ihre Einstellungen wieder her: Der Vorschlag des automatischen Equalizers folgt. Jede Messung fügt eine "
    "Mikrofonposition hinzu (höchstens 5 pro Lautsprecher), gemittelt. Esc oder Leertaste stoppt alles.",
    "Måler hver høyttaler med equalizeren av (≈ 30 s per høyttaler, de andre dempet), og setter så innstillingene dine "
    "tilbake: forslaget fra den automatiske equalizeren følger. Hver måling legger til en mikrofonposisjon (høyst 5 per "
    "høyttaler), i gjennomsnitt. Esc eller mellomrom stopper alt.");
const i18n::Message MIC_HINT("Micro à la place d'écoute, à hauteur d'oreille\u00a0; un volume d'écoute normal.",
                             "Microphone at the listening position, at ear height; a normal listening volume.",
                             "Mikrofon am Hörplatz, in Ohrhöhe; eine normale Abhörlautstärke.",
                             "Mikrofon i lytteposisjonen, i ørehøyde; et normalt lyttevolum.");
const i18n::Message POSITIONS("Positions du micro", "Microphone positions", "Mikrofonpositionen", "Mikrofonposisjoner");
const i18n::Message POSITIONS_HOVER(
    "{} par enceinte au plus. Chaque enceinte est leur moyenne\u00a0; survolez-en une pour la voir seule.",
    "{} per speaker at most. Each speaker is their average; hover one to see it alone.",
    "Höchstens {} pro Lautsprecher. Jeder Lautsprecher ist ihr Mittelwert; zeigen Sie auf eine, um sie allein zu sehen.",
    "Høyst {} per høyttaler. Hver høyttaler er gjennomsnittet av dem; hold over en for å se den alene.");
const i18n::Message KEPT_OF("du {}", "of {}", "vom {}", "fra {}");
const i18n::Message KEPT_HOVER(
    "Gardées de la dernière fois\u00a0: Mesurer demande s'il faut recommencer ou les compléter.",
    "Kept from last time: Measure asks whether to start over or add to them.",
    "Vom letzten Mal behalten: Messen fragt, ob neu begonnen oder ergänzt werden soll.",
    "Beholdt fra forrige gang: Mål spør om du vil begynne på nytt eller legge til.");
const i18n::Message DELETE_HOVER("Supprimer cette mesure", "Delete this measurement", "Diese Messung löschen",
                                 "Slett denne målingen");
const i18n::Message DELETE_TITLE("Supprimer la mesure {}\u00a0?", "Delete the measurement {}?", "Die Messung {} löschen?",
                                 "Slette målingen {}?");
const i18n::Message DELETE_TEXT(
    "Elle est retirée des mesures gardées et de la moyenne\u00a0; elle ne peut pas être récupérée, seulement mesurée à "
    "nouveau.",
    "It is removed from the kept measurements and from the average; it cannot be brought back, only measured again.",
    "Sie wird aus den behaltenen Messungen und dem Mittelwert entfernt; sie kann nicht zurückgeholt, nur neu gemessen "
    "werden.",
    "Den fjernes fra de lagrede målingene og fra gjennomsnittet; den kan ikke hentes tilbake, bare måles på nytt.");
const i18n::Message DELETE("Supprimer", "Delete", "Löschen", "Slett");
const i18n::Message CANCEL("Annuler", "Cancel", "Abbrechen", "Avbryt");
const i18n::Message MEASURE_RESULT("Mesurer le résultat", "Measure the result", "Das Ergebnis messen", "Mål resultatet");
// The curve is named as the graphs' legend names it.
const i18n::Message MEASURE_RESULT_HOVER(
    "L'enceinte entière avec tous ses réglages (sub, égaliseur)\u00a0: sa courbe «\u00a0{}\u00a0» se compare à la "
    "somme prédite avec l'égaliseur.",
    "The whole speaker with every setting (sub, equaliser): its \u201c{}\u201d curve compares with the sum predicted "
    "with the EQ.",
    "Der ganze Lautsprecher mit allen Einstellungen (Sub, Equalizer): Seine Kurve \u201e{}\u201c wird mit der mit "
    "dem EQ vorhergesagten Summe verglichen.",
    "Hele høyttaleren med alle innstillinger (sub, equalizer): kurven \u00ab{}\u00bb sammenlignes med summen som "
    "er forutsagt med EQ.");
const i18n::Message EXPORT("Exporter…", "Export…", "Exportieren…", "Eksporter…");
const i18n::Message EXPORT_HOVER(
    "L'enregistrement, les réponses impulsionnelles (WAV), les réponses (FRD, pour REW ou Tavrel) et le résumé (JSON).",
    "The recording, the impulse responses (WAV), the responses (FRD, for REW or Tavrel) and the summary (JSON).",
    "Die Aufnahme, die Impulsantworten (WAV), die Frequenzgänge (FRD, für REW oder Tavrel) und die Zusammenfassung "
    "(JSON).",
    "Opptaket, impulsresponsene (WAV), responsene (FRD, for REW eller Tavrel) og sammendraget (JSON).");
const i18n::Message EXPORT_TITLE("Dossier de l'export", "Export folder", "Exportordner", "Eksportmappe");
const i18n::Message WRITTEN("Fichiers écrits dans {}", "Files written to {}", "Dateien geschrieben nach {}",
                            "Filer skrevet til {}");

constexpr std::string_view EXPORT_PURPOSE = "measure-export";

void space(float points) { ImGui::Dummy(ImVec2(0.0f, pt(points))); }

void speakers_choice(Context& context, bool one_side) {
  auto& sides = context.assistant.sides;
  bool first = true;
  for (const auto side : offered_sides(context.amps)) {
    if (!first) ImGui::SameLine();
    first = false;
    const auto index = static_cast<std::size_t>(side);
    const std::string label(measurement::speaker(side).text());
    ImGui::PushID(static_cast<int>(index));
    ImGui::BeginDisabled(!measurement::present(context.amps, side));
    if (one_side) {
      if (ImGui::RadioButton(label.c_str(), sides[index])) {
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
}

// One side's positions; the recording hovered and the one whose "×" was clicked.
void positions_list(const measurement::Results& results, measurement::Side side, bool running,
                    std::optional<std::size_t>& hovered, std::optional<std::size_t>& clicked) {
  const auto positions = positions_of(results, side);
  if (positions.empty()) return;
  bool first = true;
  for (const auto i : positions) {
    if (!first) ImGui::SameLine(0.0f, pt(8.0f));
    first = false;
    ImGui::PushID(static_cast<int>(i));
    ImGui::BeginGroup();
    const auto label = theme::hint(position_label(results, i));
    ImGui::SameLine(0.0f, pt(2.0f));
    ImGui::BeginDisabled(running);
    const bool pressed = ImGui::SmallButton("×");
    theme::probe::note_last(fmt::format("× {}", position_label(results, i)), "button");
    const bool button_hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled);
    if (button_hovered) widgets::hover_text(DELETE_HOVER.text());
    ImGui::EndDisabled();
    ImGui::EndGroup();
    if (pressed) clicked = i;
    if (label.hovered || button_hovered) hovered = i;
    ImGui::PopID();
  }
}

// The confirmation of a deletion, kept per id while the user decides: a deleted position is
// gone from the kept measurements for good.
void confirm_delete(Context& context, const measurement::Results& results, std::optional<std::size_t> asked) {
  auto& memory = theme::memory();
  const ImGuiID key = theme::global_id("measure-raw/delete");
  const ImGuiID count_key = theme::combined(key, "count");
  const char* popup = "measure-delete";
  if (asked) {
    memory.set(key, static_cast<unsigned>(*asked));
    memory.set(count_key, static_cast<unsigned>(results.recordings.size()));
    ImGui::OpenPopup(popup);
  }
  const auto pending = memory.get<unsigned>(key);
  // The results changed under the question (a run, a load): it no longer names what it asked.
  if (pending && memory.get<unsigned>(count_key) != results.recordings.size()) {
    memory.remove(key);
    return;
  }
  if (!pending) return;
  ImGui::SetNextWindowSize(ImVec2(pt(360.0f), 0.0f));
  if (ImGui::BeginPopupModal(popup, nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize)) {
    const auto label = position_label(results, *pending);
    ImGui::TextUnformatted(with(DELETE_TITLE, label).c_str());
    theme::probe::note_last(with(DELETE_TITLE, label), "label");
    wrapped_hint(DELETE_TEXT.text());
    space(6.0f);
    bool close = false;
    if (theme::danger_button(DELETE.text()).clicked) {
      context.actions.delete_position(*pending);
      close = true;
    }
    ImGui::SameLine();
    if (theme::secondary_button(CANCEL.text()).clicked || widgets::escape_pressed()) close = true;
    if (close) {
      memory.remove(key);
      ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
  } else {
    memory.remove(key);  // closed from outside
  }
}

void positions(Context& context) {
  auto& assistant = context.assistant;
  if (!assistant.raw || assistant.raw->recordings.empty()) {
    confirm_delete(context, measurement::Results{}, std::nullopt);
    return;
  }
  const auto& results = *assistant.raw;
  space(6.0f);
  theme::hint(POSITIONS.text());
  ImGui::SameLine();
  theme::info_hint(with(POSITIONS_HOVER, measurement::Assistant::MAX_POSITIONS));
  if (assistant.raw_from_disk) {
    ImGui::SameLine();
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(results.when.time_since_epoch()).count();
    const auto date = secs >= 0 ? systems::date(static_cast<std::uint64_t>(secs)) : std::string();
    theme::status_text(theme::Tone::Warning, with(KEPT_OF, date));
    widgets::hover_text(KEPT_HOVER.text());
  }
  std::optional<std::size_t> hovered, clicked;
  const bool running = assistant.run.has_value();
  positions_list(results, measurement::Side::Left, running, hovered, clicked);
  positions_list(results, measurement::Side::Right, running, hovered, clicked);
  if (context.alone_position) *context.alone_position = hovered;
  confirm_delete(context, results, clicked);
}

}  // namespace

void raw_card(Context& context) {
  auto& assistant = context.assistant;
  if (context.another_preset) wrapped_status(theme::Tone::Warning, context.another_preset->text());
  if (context.knobs_apart) wrapped_status(theme::Tone::Warning, context.knobs_apart->text());
  assistant.caps_check.poll(context.settings, context.amps.simulated());
  const bool one_side = one_side_mode(context.settings, context.expert_or_admin());

  ImGui::BeginDisabled(assistant.run.has_value());
  speakers_choice(context, one_side);
  ImGui::EndDisabled();
  if (one_side) {
    for (const auto side : {measurement::Side::Left, measurement::Side::Right}) {
      if (!assistant.sides[static_cast<std::size_t>(side)]) continue;
      const auto channel = context.settings.channels[static_cast<std::size_t>(side)] + 1;
      theme::hint(with(OUTPUT_HINT, channel, lower_first(measurement::speaker(side).text())));
      break;
    }
  }
  if (run_status(context, CardStep::Raw)) return;

  const auto refusal = assistant.measure_refusal(context.settings, context.amps, context.expert_or_admin());
  const bool enabled = !refusal && !assistant.request;
  ImGui::BeginDisabled(!enabled);
  const auto measure = theme::primary_button(MEASURE.text());
  ImGui::EndDisabled();
  if (enabled) {
    if (measure.hovered) widgets::hover_text(MEASURE_HOVER.text());
    if (measure.clicked) context.actions.measure_raw();
  }
  if (!assistant.raw && enabled) {
    wrapped_hint(MIC_HINT.text());
    ImGui::SameLine();
    if (info_icon(theme::tokens_of().text_muted).hovered) widgets::hover_text(place_text());
  }
  if (refusal) wrapped_status(theme::Tone::Warning, refusal->text());
  if (context.alone_position) context.alone_position->reset();
  positions(context);
}

void final_card(Context& context) {
  auto& assistant = context.assistant;
  if (run_status(context, CardStep::Final)) return;
  const auto refusal = assistant.measure_refusal(context.settings, context.amps, context.expert_or_admin());
  const bool enabled = assistant.raw && !assistant.request && !refusal;
  ImGui::BeginDisabled(!enabled);
  const auto button =
      context.accepted ? theme::primary_button(MEASURE_RESULT.text()) : theme::button(MEASURE_RESULT.text());
  ImGui::EndDisabled();
  if (enabled && button.hovered)
    widgets::hover_text(fmt::format(fmt::runtime(MEASURE_RESULT_HOVER.text()), curve_name(Curve::Final)));
  if (enabled && button.clicked) {
    context.actions.unmute_global_muted();
    assistant.request = true;
  }
  if (assistant.raw && !assistant.request && refusal) wrapped_status(theme::Tone::Warning, refusal->text());
  // A request in waiting is shown by the run status; nothing measured yet is said here.
  if (!assistant.raw && !assistant.request) wrapped_hint(measure_first(context.raw_step));
}

std::optional<std::filesystem::path> details(Context& context, std::span<const Line> notes) {
  auto& assistant = context.assistant;
  for (const auto& note : notes) wrapped_status(note.tone, note.text);
  space(6.0f);
  const bool exporting = assistant.export_answer.has_value();
  ImGui::BeginDisabled(exporting || context.dialogs.busy());
  const auto button = theme::button(EXPORT.text());
  ImGui::EndDisabled();
  if (!exporting && button.hovered) widgets::hover_text(EXPORT_HOVER.text());
  if (button.clicked) {
    context.dialogs.open(EXPORT_PURPOSE, {platform::dialogs::Request::Kind::ChooseFolder, std::string(EXPORT_TITLE.text()),
                                          {}, context.settings.export_dir});
  }
  if (exporting) {
    ImGui::SameLine();
    widgets::spinner();
  }
  if (const auto& outcome = assistant.export_outcome) {
    if (*outcome) {
      wrapped_status(theme::Tone::Success, with(WRITTEN, (*outcome)->string()));
    } else {
      wrapped_status(theme::Tone::Danger, outcome->error());
    }
  }
  if (auto answer = context.dialogs.take(EXPORT_PURPOSE)) return std::move(*answer);
  return std::nullopt;
}

}  // namespace app::measure_view
