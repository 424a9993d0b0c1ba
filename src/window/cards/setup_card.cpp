#include "window/cards/setup_card.hpp"
#include "window/cards/words.hpp"

#include <cmath>

#include <fmt/format.h>

#include "measure/audio/devices.hpp"
#include "text/text.hpp"

namespace app::measure_view {
namespace {

const i18n::Message AUTOMATIC_MIC("Automatique ({})", "Automatic ({})", "Automatisch ({})", "Automatisk ({})");
const i18n::Message DEFAULT("Par défaut", "Default", "Standard", "Standard");
const i18n::Message TWO_BY_TWO(
    "Boucle\u00a0: sortie {} câblée à l'entrée {}, le micro sur l'entrée 1. Une enceinte à la fois sur la sortie 1, "
    "recâblée entre la gauche et la droite.",
    "Loopback: output {} cabled to input {}, the microphone on input 1. One speaker at a time on output 1, re-cabled "
    "between the left and the right.",
    "Schleife: Ausgang {} mit Eingang {} verbunden, das Mikrofon an Eingang 1. Ein Lautsprecher nach dem anderen an "
    "Ausgang 1, zwischen links und rechts umgesteckt.",
    "Sløyfe: utgang {} kablet til inngang {}, mikrofonen på inngang 1. Én høyttaler om gangen på utgang 1, kablet om "
    "mellom venstre og høyre.");
const i18n::Message THREE_OUT("Boucle\u00a0: sortie {} câblée à l'entrée {}, le micro sur l'entrée 1.",
                              "Loopback: output {} cabled to input {}, the microphone on input 1.",
                              "Schleife: Ausgang {} mit Eingang {} verbunden, das Mikrofon an Eingang 1.",
                              "Sløyfe: utgang {} kablet til inngang {}, mikrofonen på inngang 1.");
const i18n::Message ONE_SIDE("Boucle, une enceinte à la fois", "Loopback, one speaker at a time",
                             "Schleife, ein Lautsprecher nach dem anderen", "Sløyfe, én høyttaler om gangen");
const i18n::Message NO_CABLE("Je n'ai pas de câble (synchronisation acoustique)",
                             "I have no cable (acoustic synchronisation)", "Ich habe kein Kabel (akustische Synchronisation)",
                             "Jeg har ingen kabel (akustisk synkronisering)");
const i18n::Message ELECTRICAL("Boucle électrique", "Electrical loopback", "Elektrische Schleife", "Elektrisk sløyfe");
const i18n::Message FEW_CABLES("Pas assez de câbles\u00a0: une enceinte à la fois (sortie 1)",
                               "Not enough cables: one speaker at a time (output 1)",
                               "Nicht genug Kabel: ein Lautsprecher nach dem anderen (Ausgang 1)",
                               "Ikke nok kabler: én høyttaler om gangen (utgang 1)");
const i18n::Message SINGLE("Une seule entrée ou sortie sur l'interface\u00a0: synchronisation acoustique seulement.",
                           "A single input or output on the interface: acoustic synchronisation only.",
                           "Nur ein Ein- oder Ausgang an der Schnittstelle: nur akustische Synchronisation.",
                           "Bare én inngang eller utgang på grensesnittet: bare akustisk synkronisering.");
const i18n::Message TWO_DEVICES("Sortie audio et micro sur deux périphériques\u00a0: synchronisation acoustique seulement.",
                                "Audio output and microphone on two devices: acoustic synchronisation only.",
                                "Audioausgang und Mikrofon auf zwei Geräten: nur akustische Synchronisation.",
                                "Lydutgang og mikrofon på to enheter: bare akustisk synkronisering.");

}  // namespace

std::string rate_text(std::uint32_t rate) {
  const double khz = rate / 1000.0;
  const bool whole = std::abs(khz - std::round(khz)) < 0.000001;
  return text::number(whole ? 0 : 1, false, khz) + "\u00a0kHz";
}

measurement::MeasureSettings effective(const measurement::MeasureSettings& settings, bool expert_or_admin) {
  auto shown = settings;
  if (!expert_or_admin && settings.sync == measurement::Sync::LoopbackOneSide) {
    shown.sync = measurement::Sync::Acoustic;
    shown.channels = {0, 1};
    shown.loopback = {2, 1};
  }
  return shown;
}

std::string microphone_default(std::span<const std::string> inputs) {
  if (const auto mic = measure::audio::measurement_mic(inputs)) return with(AUTOMATIC_MIC, *mic);
  return std::string(DEFAULT.text());
}

void set_channel(measurement::MeasureSettings& settings, measurement::Side side, std::uint64_t channel,
                 bool expert_or_admin) {
  if (!expert_or_admin && settings.sync == measurement::Sync::LoopbackOneSide) {
    settings.channels = effective(settings, false).channels;
  }
  settings.set_channel(static_cast<std::size_t>(side), channel, expert_or_admin);
}

SyncOffer sync_offer(const measurement::CapsVerdict& verdict) {
  SyncOffer offer;
  if (std::holds_alternative<std::monostate>(verdict)) return offer;
  if (const auto* error = std::get_if<std::string>(&verdict)) {
    offer.kind = SyncOffer::Kind::Failed;
    offer.text = *error;
    return offer;
  }
  const auto& caps = std::get<measure::audio::Caps>(verdict);
  const std::string no_cable(NO_CABLE.text());
  if (caps.same_device && caps.in_channels >= 2 && caps.out_channels == 2) {
    offer.kind = SyncOffer::Kind::Choices;
    offer.text = with(TWO_BY_TWO, 2, 2);
    offer.choices = {{measurement::Sync::LoopbackOneSide, std::string(ONE_SIDE.text())},
                     {measurement::Sync::Acoustic, no_cable}};
    offer.loopback = {1, 1};
  } else if (caps.same_device && caps.in_channels >= 2 && caps.out_channels >= 3) {
    offer.kind = SyncOffer::Kind::Choices;
    offer.text = with(THREE_OUT, 3, 2);
    offer.choices = {{measurement::Sync::Loopback, std::string(ELECTRICAL.text())},
                     {measurement::Sync::LoopbackOneSide, std::string(FEW_CABLES.text())},
                     {measurement::Sync::Acoustic, no_cable}};
    offer.loopback = {2, 1};
  } else {
    offer.kind = SyncOffer::Kind::AcousticOnly;
    offer.text = (caps.same_device ? SINGLE : TWO_DEVICES).text();
  }
  return offer;
}

void choose_sync(measurement::MeasureSettings& settings, measurement::Sync sync,
                 std::array<std::uint64_t, 2> loopback) {
  settings.sync = sync;
  if (sync == measurement::Sync::Acoustic) return;
  settings.loopback = loopback;
  if (sync == measurement::Sync::Loopback && settings.channels[0] == settings.channels[1]) settings.channels = {0, 1};
  if (sync == measurement::Sync::LoopbackOneSide) settings.channels = {0, 0};
}

}  // namespace app::measure_view
