#include "window/cards/auto_eq.hpp"
#include "window/cards/words.hpp"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "app/measure/steps.hpp"
#include "text/i18n.hpp"
#include "text/i18n_format.hpp"
#include "text/text.hpp"

namespace app::measure_view {
namespace {

const i18n::Message LEFT_SPEAKER("enceinte gauche", "left speaker", "linker Lautsprecher", "venstre høyttaler");
const i18n::Message RIGHT_SPEAKER("enceinte droite", "right speaker", "rechter Lautsprecher", "høyre høyttaler");
const i18n::Message LEFT_SUB("sub gauche", "left sub", "linker Sub", "venstre sub");
const i18n::Message RIGHT_SUB("sub droit", "right sub", "rechter Sub", "høyre sub");
const i18n::Message APPLIED("Égaliseur appliqué.", "Equaliser applied.", "Equalizer angewendet.", "Equalizer brukt.");
const i18n::Message APPLIED_WITH("Égaliseur appliqué, {}.", "Equaliser applied, {}.", "Equalizer angewendet, {}.",
                                 "Equalizer brukt, {}.");
const i18n::Message SUB("sub {}", "sub {}", "Sub {}", "sub {}");
const i18n::Message TITLE("Proposition d'égalisation automatique", "Automatic equalisation proposal",
                          "Vorschlag der automatischen Entzerrung", "Forslag til automatisk utjevning");
const i18n::Message TOWARDS_STEP("vers la cible de l'étape {}", "towards the target of step {}",
                                 "auf das Ziel aus Schritt {} hin", "mot målet fra trinn {}");
const i18n::Message TOWARDS("vers la cible", "towards the target", "auf das Ziel hin", "mot målet");
const i18n::Message ONE_FOR_BOTH(
    "Un égaliseur pour les deux enceintes (leur moyenne), {}. Une proposition : rien n'est envoyé avant « "
    "Accepter ».",
    "One equaliser for both speakers (their average), {}. A proposal: nothing is sent before “Accept”.",
    "Ein Equalizer für beide Lautsprecher (ihr Mittelwert), {}. Ein Vorschlag: Vor „Annehmen“ wird nichts "
    "gesendet.",
    "Én equalizer for begge høyttalerne (gjennomsnittet), {}. Et forslag: ingenting sendes før «Godta».");
const i18n::Message ONE_PER_SPEAKER(
    "Un égaliseur par enceinte, {}. Une proposition : rien n'est envoyé avant « Accepter ».",
    "One equaliser per speaker, {}. A proposal: nothing is sent before “Accept”.",
    "Ein Equalizer pro Lautsprecher, {}. Ein Vorschlag: Vor „Annehmen“ wird nichts gesendet.",
    "Én equalizer per høyttaler, {}. Et forslag: ingenting sendes før «Godta».");
const i18n::Message DEVIATION(
    "Écart à la cible de {} à {} (RMS) : {} sans égaliseur, {} avec cette proposition. Plus bas, c'est mieux.",
    "Deviation from the target from {} to {} (RMS): {} without equaliser, {} with this proposal. Lower is better.",
    "Abweichung vom Ziel von {} bis {} (RMS): {} ohne Equalizer, {} mit diesem Vorschlag. Niedriger ist besser.",
    "Avvik fra målet fra {} til {} (RMS): {} uten equalizer, {} med dette forslaget. Lavere er bedre.");
const i18n::Message NOTHING_SENT(
    "Rien n'est envoyé aux amplificateurs avant « Accepter ». Retouchez les filtres sur la courbe ; en "
    "pointillés, l'égaliseur actuel. Les graphiques prédisent la réponse avec la proposition.",
    "Nothing is sent to the amplifiers before “Accept”. Retouch the filters on the curve; dotted, the "
    "equaliser now. The graphs predict the response with the proposal.",
    "Vor „Annehmen“ wird nichts an die Verstärker gesendet. Korrigieren Sie die Filter an der Kurve; "
    "gepunktet der jetzige Equalizer. Die Diagramme sagen den Frequenzgang mit dem Vorschlag voraus.",
    "Ingenting sendes til forsterkerne før «Godta». Juster filtrene på kurven; prikket, equalizeren nå. "
    "Grafene forutsier responsen med forslaget.");

}  // namespace

std::optional<std::string> balance_text(const SidePair& monitors_db, const SidePair& subs_db, bool capitalise) {
  std::vector<std::string> parts;
  const auto add = [&](const SidePair& pair, const i18n::Message& left, const i18n::Message& right) {
    if (!pair) return;
    if (pair->first != 0) parts.push_back(fmt::format("{} {}", left.text(), signed_db(pair->first)));
    if (pair->second != 0) parts.push_back(fmt::format("{} {}", right.text(), signed_db(pair->second)));
  };
  add(monitors_db, LEFT_SPEAKER, RIGHT_SPEAKER);
  add(subs_db, LEFT_SUB, RIGHT_SUB);
  if (parts.empty()) return std::nullopt;
  auto joined = fmt::format("{}", fmt::join(parts, ", "));
  return capitalise ? text::capitalised(joined) : joined;
}

std::string applied_text(double sub_level_db, const SidePair& monitors_db, const SidePair& subs_db) {
  std::vector<std::string> parts;
  if (sub_level_db != 0) parts.push_back(i18n::format_current(SUB, signed_db(sub_level_db)));
  if (auto balance = balance_text(monitors_db, subs_db, false)) parts.push_back(std::move(*balance));
  if (parts.empty()) return std::string(APPLIED.text());
  return i18n::format_current(APPLIED_WITH, fmt::join(parts, ", "));
}

std::string start_hover(bool per_side, std::optional<std::size_t> target_step) {
  const std::string towards = target_step ? i18n::format_current(TOWARDS_STEP, *target_step) : std::string(TOWARDS.text());
  return i18n::format_current(per_side ? ONE_PER_SPEAKER : ONE_FOR_BOTH, towards);
}

std::string draft_title(const DraftShown& shown) {
  if (shown.several && shown.side) return fmt::format("{} · {}", TITLE.text(), *shown.side);
  return std::string(TITLE.text());
}

std::string deviation_text(const DraftShown& shown) {
  const auto figure = [](double db) { return text::number(1, false, db) + "\u00a0dB"; };
  return fmt::format("{}\n\n{}",
                     i18n::format_current(DEVIATION, band_bound(shown.band_hz.first), band_bound(shown.band_hz.second),
                          figure(shown.rms_before_db), figure(shown.rms_after_db)),
                     NOTHING_SENT.text());
}

std::string band_bound(double hz) {
  if (hz < 1000) return text::number(0, false, hz) + "\u00a0Hz";
  return text::number(0, false, hz / 1000) + "\u00a0kHz";
}

}  // namespace app::measure_view
