#include "window/cards/run_status.hpp"
#include "window/cards/words.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "app/measure/steps.hpp"

namespace app::measure_view {
namespace {

const i18n::Message PREPARING("Préparation…", "Preparing…", "Vorbereitung…", "Forbereder…");
const i18n::Message WHOLE("Le système entier", "The whole system", "Das ganze System", "Hele systemet");
const i18n::Message SWEEPS("balayages", "sweeps", "Sweeps", "sveip");
const i18n::Message LEVEL("niveau", "level", "Pegel", "nivå");
const i18n::Message DONE("Mesure terminée.", "Measurement done.", "Messung abgeschlossen.", "Målingen er ferdig.");
const i18n::Message DONE_PARTLY("Mesure terminée, mais pas entièrement utilisable.",
                                "Measurement done, but not all of it is usable.",
                                "Messung abgeschlossen, aber nicht alles ist verwendbar.",
                                "Målingen er ferdig, men ikke alt kan brukes.");
const i18n::Message STOPPED("Mesure arrêtée.", "Measurement stopped.", "Messung gestoppt.", "Målingen ble stoppet.");
const i18n::Message LOST("Liaison USB avec un amplificateur perdue.", "USB link with an amplifier lost.",
                         "USB-Verbindung zu einem Verstärker verloren.", "USB-forbindelsen med en forsterker er tapt.");
const i18n::Message PUT_BACK(
    " Les amplificateurs sont remis comme avant la mesure, puis le son revient.",
    " The amplifiers are put back as before the measurement, then the sound comes back.",
    " Die Verstärker werden wie vor der Messung zurückgesetzt, dann kommt der Ton zurück.",
    " Forsterkerne settes tilbake som før målingen, så kommer lyden tilbake.");
// The system's own sound processing, in words that hold on every desktop: the settings that
// switch it off are named differently on each.
const i18n::Message PROCESSING(
    "Le système applique son traitement {} (réduction de bruit, gain automatique), ce qui peut fausser la mesure\u00a0: "
    "fermez les autres applications qui l'utilisent, désactivez ce traitement dans les réglages du son du système, "
    "puis mesurez à nouveau.",
    "The system applies its processing {} (noise suppression, automatic gain), which can bend the measurement: close "
    "the other applications that use it, turn its processing off in the system's sound settings, then measure again.",
    "Das System wendet seine Verarbeitung {} an (Rauschunterdrückung, automatische Verstärkung), was die Messung "
    "verfälschen kann: Schließen Sie die anderen Anwendungen, die es nutzen, schalten Sie die Verarbeitung in den "
    "Toneinstellungen des Systems aus und messen Sie erneut.",
    "Systemet bruker sin behandling {} (støydemping, automatisk forsterkning), som kan forvrenge målingen: lukk de "
    "andre programmene som bruker den, slå av behandlingen i systemets lydinnstillinger, og mål på nytt.");
const i18n::Message TO_BOTH("sur le micro et la sortie audio", "to the microphone and the audio output",
                            "auf das Mikrofon und den Audioausgang", "på mikrofonen og lydutgangen");
const i18n::Message TO_MIC("sur le micro", "to the microphone", "auf das Mikrofon", "på mikrofonen");
const i18n::Message TO_OUTPUT("sur la sortie audio", "to the audio output", "auf den Audioausgang", "på lydutgangen");
const i18n::Message UNUSABLE("{}\u00a0: mesure inutilisable, non gardée ({}). Mesurez-la à nouveau.",
                             "{}: measurement unusable, not kept ({}). Measure it again.",
                             "{}: Messung unbrauchbar, nicht behalten ({}). Messen Sie sie erneut.",
                             "{}: målingen kan ikke brukes, ikke beholdt ({}). Mål den på nytt.");

const i18n::Message NOT_KEPT(
    "Ces mesures n'ont pas pu être enregistrées ({}). Elles restent affichées jusqu'à la fermeture du programme, mais "
    "le prochain démarrage ne les aura pas.",
    "These measurements could not be saved ({}). They stay shown until the program closes, but the next start will "
    "not have them.",
    "Diese Messungen konnten nicht gespeichert werden ({}). Sie bleiben angezeigt, bis das Programm geschlossen wird, "
    "aber beim nächsten Start fehlen sie.",
    "Disse målingene kunne ikke lagres ({}). De vises til programmet lukkes, men neste oppstart vil ikke ha dem.");

}  // namespace

ProgressShown progress_shown(const measurement::Progress& progress, std::span<const measurement::TargetInfo> targets,
                             std::size_t target_count) {
  // Stage 0 checks the probes: nothing the user follows yet.
  const bool sweeps = progress.phase == 2;
  if (progress.phase != 1 && !sweeps) return {std::string(PREPARING.text()), 0.0f};
  const std::size_t k = progress.target;
  const std::string speaker =
      k < targets.size() ? std::string(measurement::speaker(targets[k].side).text()) : std::string(WHOLE.text());
  const float f = std::clamp(progress.fraction, 0.0f, 1.0f);
  const float g = sweeps ? 0.1f + 0.9f * f : 0.1f * f;
  const auto n = static_cast<float>(std::max<std::size_t>(target_count, 1));
  // The whole system is swept after the last target: the bar stays full rather than run past it.
  const float fraction = std::clamp((static_cast<float>(k) + g) / n, 0.0f, 1.0f);
  return {fmt::format("{} — {}…", speaker, (sweeps ? SWEEPS : LEVEL).text()), fraction};
}

std::optional<std::size_t> next_position(const measurement::Assistant& assistant) {
  std::size_t m = 0;
  const auto& raw = assistant.raw;
  if (raw && !assistant.raw_from_disk && assistant.run && !raw->recordings.empty()) {
    for (const auto& target : assistant.run->targets) {
      const auto count = std::count_if(raw->recordings.begin(), raw->recordings.end(),
                                       [&](const auto& r) { return raw->side_of(*r) == target.side; });
      m = std::max(m, static_cast<std::size_t>(count));
    }
  }
  if (m >= measurement::Assistant::MAX_POSITIONS) return std::nullopt;
  return m;
}

std::optional<Line> outcome_line(const measurement::Assistant& assistant, bool back) {
  if (!assistant.outcome) return std::nullopt;
  Line line = std::visit(
      [&](const auto& o) -> Line {
        using O = std::decay_t<decltype(o)>;
        if constexpr (std::is_same_v<O, measurement::Outcome::Done>) {
          return assistant.unusable.empty() ? Line{theme::Tone::Success, std::string(DONE.text())}
                                            : Line{theme::Tone::Warning, std::string(DONE_PARTLY.text())};
        } else if constexpr (std::is_same_v<O, measurement::Outcome::Stopped>) {
          return {theme::Tone::Warning, std::string(STOPPED.text())};
        } else if constexpr (std::is_same_v<O, measurement::Outcome::Lost>) {
          return {theme::Tone::Danger, std::string(LOST.text())};
        } else {
          return {theme::Tone::Danger, o.error.text()};
        }
      },
      assistant.outcome->value);
  if (back) line.text += PUT_BACK.text();
  return line;
}

std::optional<std::string> processing_text(bool input, bool output) {
  if (!input && !output) return std::nullopt;
  const auto& where = input && output ? TO_BOTH : input ? TO_MIC : TO_OUTPUT;
  return with(PROCESSING, where.text());
}

std::string unusable_text(measurement::Side side, const measure::MeasureError& error) {
  return with(UNUSABLE, measurement::speaker(side).text(), error.text());
}

std::optional<std::string> not_kept_text(const measurement::Assistant& assistant, CardStep step) {
  const bool final_step = step == CardStep::Final;
  const auto& why = assistant.not_kept[final_step ? 1 : 0];
  const bool shown = final_step ? assistant.final.has_value() : assistant.raw.has_value();
  if (!why || !shown) return std::nullopt;
  return with(NOT_KEPT, *why);
}

bool putting_back(const Context& context) {
  return context.assistant.restore_pending || context.amps.session() >= device::Session::Ending;
}

Shows shows(const measurement::Assistant& assistant, CardStep step) {
  const bool final_step = step == CardStep::Final;
  if (assistant.run) return assistant.is_final == final_step ? Shows::Running : Shows::OtherRun;
  if (assistant.request && *assistant.request == final_step) return Shows::Waiting;
  if (assistant.is_final == final_step && (assistant.refusal || assistant.outcome)) return Shows::Outcome;
  return Shows::Nothing;
}

}  // namespace app::measure_view
