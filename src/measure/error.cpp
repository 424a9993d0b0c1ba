#include "measure/error.hpp"

#include <array>
#include <cmath>
#include <initializer_list>
#include <string_view>

#include <fmt/format.h>

#include "base/numbers.hpp"
#include "measure/json.hpp"
#include "text/i18n.hpp"

namespace measure {

namespace {

// The texts in the order French, English, German, Norwegian. French puts a no-break space
// before a colon and inside guillemets, Norwegian between a number and its unit.
constexpr i18n::Texts DEVICE = {"Périphérique audio\u00a0: {}",
    "Audio device: {}",
    "Audiogerät: {}",
    "Lydenhet: {}"};
constexpr i18n::Texts NO_INPUT = {"L'entrée audio ne donne aucun signal",
    "The audio input delivers nothing",
    "Der Audioeingang liefert nichts",
    "Lydinngangen gir ikke noe signal"};
constexpr i18n::Texts DROPOUT = {"Échantillons perdus (sortie {}, entrée {}, décrochages {})\u00a0: mesure à refaire",
    "Samples lost (output {}, input {}, xruns {}): measure again",
    "Samples verloren (Ausgang {}, Eingang {}, Aussetzer {}): erneut messen",
    "Tapte samples (utgang {}, inngang {}, utfall {}): mål på nytt"};
constexpr i18n::Texts STOPPED = {"Mesure arrêtée",
    "Measurement stopped",
    "Messung gestoppt",
    "Måling stoppet"};
constexpr i18n::Texts SWITCH_TIMEOUT = {"Les sorties du segment {} n'ont pas été confirmées en 1 s",
    "The outputs of segment {} were not confirmed within 1 s",
    "Die Ausgänge von Segment {} wurden nicht innerhalb 1 s bestätigt",
    "Utgangene for segment {} ble ikke bekreftet innen 1\u00a0s"};
constexpr i18n::Texts NO_REFERENCE = {"Le programme a moins de deux chirps de référence, ou aucun balayage utilisable pour le caler",
    "The program has fewer than two reference chirps, or no sweep usable for timing",
    "Das Programm hat weniger als zwei Referenz-Chirps oder keinen für die Zeitmessung nutzbaren Sweep",
    "Programmet har færre enn to referansesveip, eller ikke noe sveip som kan brukes til tidsmåling"};
constexpr i18n::Texts CHIRP = {"Chirp du segment {} non détecté (pic / bruit {:.1} dB, 30 dB requis)",
    "Chirp of segment {} not detected (peak to noise {:.1} dB, 30 dB needed)",
    "Chirp von Segment {} nicht erkannt (Spitze / Rauschen {:.1} dB, 30 dB nötig)",
    "Sveipet i segment {} ble ikke funnet (topp mot støy {:.1}\u00a0dB, 30\u00a0dB kreves)"};
constexpr i18n::Texts DRIFT = {"Dérive d'horloge de {:+.0} ppm (400 au plus)\u00a0: défaut d'horloge ou d'USB",
    "Clock drift of {:+.0} ppm (400 at most): clock or USB fault",
    "Taktdrift von {:+.0} ppm (höchstens 400): Takt- oder USB-Fehler",
    "Klokkedrift på {:+.0}\u00a0ppm (høyst 400): feil på klokke eller USB"};
constexpr i18n::Texts RESIDUAL = {"Références de temps incohérentes (résidu {:.1} µs, 10 µs au plus)",
    "Inconsistent timing references (residual {:.1} µs, 10 µs at most)",
    "Inkonsistente Zeitreferenzen (Rest {:.1} µs, höchstens 10 µs)",
    "Tidsreferansene stemmer ikke overens (restavvik {:.1}\u00a0µs, høyst 10\u00a0µs)"};
constexpr i18n::Texts CLIPPED = {"Le micro a saturé ({} échantillons à −1\u00a0dBFS ou plus)\u00a0: baissez le volume, ou le gain du micro, puis mesurez à nouveau",
    "The microphone clipped ({} samples at −1 dBFS or above): turn the volume down, or the microphone's gain, then measure again",
    "Das Mikrofon hat übersteuert ({} Samples bei −1 dBFS oder mehr): Lautstärke oder Mikrofonverstärkung verringern und erneut messen",
    "Mikrofonen ble overstyrt ({} samples på −1\u00a0dBFS eller høyere): skru ned volumet eller mikrofonens forsterkning, og mål på nytt"};
constexpr i18n::Texts PROCESSED = {"Le signal du micro est traité par le système (réduction de bruit, «\u00a0améliorations audio\u00a0»)\u00a0: {:.0}\u00a0ms des balayages ont été effacés. Désactivez les améliorations audio du micro, puis mesurez à nouveau",
    "The microphone's signal is processed by the system (noise suppression, \"audio enhancements\"): {:.0} ms of the sweeps were silenced. Turn off the microphone's audio enhancements, then measure again",
    "Das Mikrofonsignal wird vom System verarbeitet (Rauschunterdrückung, „Audioverbesserungen“): {:.0} ms der Sweeps wurden gelöscht. Schalten Sie die Audioverbesserungen des Mikrofons aus und messen Sie erneut",
    "Mikrofonsignalet behandles av systemet (støydemping, «lydforbedringer»): {:.0}\u00a0ms av sveipene ble kuttet ut. Slå av lydforbedringer for mikrofonen, og mål på nytt"};
constexpr i18n::Texts SUB_SILENT = {"Le subwoofer ne s'est pas fait entendre (son balayage dépasse le bruit de {:.0}\u00a0dB, 10\u00a0dB requis)\u00a0: vérifiez qu'il est allumé, que son ampli écoute l'entrée où arrive votre son (RCA, XLR…) et qu'il n'est pas coupé, puis mesurez à nouveau",
    "The subwoofer was not heard (its sweep stands {:.0} dB above the noise, 10 dB needed): check that it is switched on, that its amplifier listens to the input your audio arrives at (RCA, XLR…) and that it is not muted, then measure again",
    "Der Subwoofer war nicht zu hören (sein Sweep liegt {:.0} dB über dem Rauschen, 10 dB nötig): Prüfen Sie, ob er eingeschaltet ist, ob sein Verstärker auf dem Eingang hört, an dem Ihr Ton ankommt (Cinch, XLR…), und ob er nicht stummgeschaltet ist, und messen Sie erneut",
    "Subwooferen ble ikke hørt (sveipet ligger {:.0}\u00a0dB over støyen, 10\u00a0dB kreves): sjekk at den er slått på, at forsterkeren lytter på inngangen lyden kommer inn på (RCA, XLR …), og at den ikke er dempet, og mål på nytt"};
constexpr i18n::Texts CALIBRATION = {"Fichier de calibration du micro\u00a0: {}",
    "Microphone calibration file: {}",
    "Mikrofon-Kalibrierdatei: {}",
    "Mikrofonens kalibreringsfil: {}"};
constexpr i18n::Texts CALIBRATION_RANGE = {"Fichier de calibration du micro\u00a0: le point {} Hz, {} dB sort de ce qu'un micro peut avoir (1 Hz à 100 kHz, −60 à +60 dB)",
    "Microphone calibration file: the point {} Hz, {} dB lies outside what a microphone can have (1 Hz to 100 kHz, −60 to +60 dB)",
    "Mikrofon-Kalibrierdatei: Der Punkt {} Hz, {} dB liegt außerhalb dessen, was ein Mikrofon haben kann (1 Hz bis 100 kHz, −60 bis +60 dB)",
    "Mikrofonens kalibreringsfil: punktet {}\u00a0Hz, {}\u00a0dB ligger utenfor det en mikrofon kan ha (1\u00a0Hz til 100\u00a0kHz, −60 til +60\u00a0dB)"};
constexpr i18n::Texts FILE_PROBLEM = {"Fichier\u00a0: {}",
    "File: {}",
    "Datei: {}",
    "Fil: {}"};
constexpr i18n::Texts WARNING_DRIFT = {"Dérive d'horloge élevée\u00a0: {:+.0} ppm",
    "High clock drift: {:+.0} ppm",
    "Hohe Taktdrift: {:+.0} ppm",
    "Høy klokkedrift: {:+.0}\u00a0ppm"};
constexpr i18n::Texts WARNING_CLIPPED = {"Micro saturé ({} échantillons ≥ −1 dBFS)",
    "Microphone clipped ({} samples ≥ −1 dBFS)",
    "Mikrofon übersteuert ({} Samples ≥ −1 dBFS)",
    "Overstyrt mikrofon ({} samples ≥ −1\u00a0dBFS)"};
constexpr i18n::Texts SESSION_OPEN = {"Les périphériques audio ne s'ouvrent pas ({})\u00a0: vérifiez la sortie et l'entrée choisies (étape 1).",
    "The audio devices do not open ({}): check the output and the input chosen (step 1).",
    "Die Audiogeräte lassen sich nicht öffnen ({}): Prüfen Sie den gewählten Ausgang und Eingang (Schritt 1).",
    "Lydenhetene kan ikke åpnes ({}): kontroller valgt utgang og inngang (trinn 1)."};
constexpr i18n::Texts SESSION_SILENT = {"Le micro ne capte rien. Autorisez l'accès au micro dans les réglages de confidentialité du système, vérifiez l'entrée choisie, puis réessayez.",
    "The microphone picks up nothing. Allow access to the microphone in the system's privacy settings, check the input chosen, then try again.",
    "Das Mikrofon nimmt nichts auf. Erlauben Sie den Mikrofonzugriff in den Datenschutzeinstellungen des Systems, prüfen Sie den gewählten Eingang und versuchen Sie es erneut.",
    "Mikrofonen fanger ikke opp noe. Gi tilgang til mikrofonen i systemets personverninnstillinger, kontroller valgt inngang, og prøv igjen."};
constexpr i18n::Texts SESSION_STOPPED = {"Mesure arrêtée.",
    "Measurement stopped.",
    "Messung gestoppt.",
    "Måling stoppet."};
constexpr i18n::Texts SESSION_AMPLIFIER = {"L'ampli n'a pas réagi comme prévu ({})\u00a0: la mesure est arrêtée et vos réglages sont rétablis.",
    "The amplifier did not respond as expected ({}): the measurement is stopped and your settings are put back.",
    "Der Verstärker hat nicht wie erwartet reagiert ({}): Die Messung ist gestoppt, Ihre Einstellungen werden wiederhergestellt.",
    "Forsterkeren svarte ikke som forventet ({}): målingen er stoppet, og innstillingene dine gjenopprettes."};
constexpr i18n::Texts SESSION_PLAY = {"{}\u00a0: la mesure est arrêtée.",
    "{}: the measurement is stopped.",
    "{}: Die Messung ist gestoppt.",
    "{}: målingen er stoppet."};
constexpr i18n::Texts SESSION_CLIPPED = {"Le micro sature (crête {:.0}\u00a0dBFS)\u00a0: baissez le volume ou éloignez le micro de l'enceinte, puis réessayez.",
    "The microphone clips (peak {:.0} dBFS): turn the volume down or move the microphone away from the speaker, then try again.",
    "Das Mikrofon übersteuert (Spitze {:.0} dBFS): Verringern Sie die Lautstärke oder entfernen Sie das Mikrofon vom Lautsprecher und versuchen Sie es erneut.",
    "Mikrofonen overstyres (topp {:.0}\u00a0dBFS): skru ned volumet eller flytt mikrofonen lenger fra høyttaleren, og prøv igjen."};
constexpr i18n::Texts SESSION_WEAK = {"Le micro entend trop peu l'enceinte par-dessus le bruit (signal {:.0}\u00a0dB au-dessus du bruit, 30\u00a0dB requis)\u00a0: montez le volume, rapprochez le micro, faites le silence dans la pièce pendant la mesure (voix, ventilateurs, appareils), vérifiez la sortie audio choisie et l'entrée de l'ampli, puis réessayez.",
    "The microphone hears too little of the speaker over the noise (signal {:.0} dB above the noise, 30 dB needed): turn the volume up, move the microphone closer, keep the room quiet during the measurement (voices, fans, appliances), check the audio output chosen and the amplifier's input, then try again.",
    "Das Mikrofon hört den Lautsprecher zu wenig über dem Rauschen (Signal {:.0} dB über dem Rauschen, 30 dB nötig): Erhöhen Sie die Lautstärke, bringen Sie das Mikrofon näher, sorgen Sie während der Messung für Ruhe im Raum (Stimmen, Lüfter, Geräte), prüfen Sie den gewählten Audioausgang und den Eingang des Verstärkers und versuchen Sie es erneut.",
    "Mikrofonen hører for lite av høyttaleren over støyen (signal {:.0}\u00a0dB over støyen, 30\u00a0dB kreves): skru opp volumet, flytt mikrofonen nærmere, hold rommet stille under målingen (stemmer, vifter, apparater), kontroller valgt lydutgang og forsterkerens inngang, og prøv igjen."};

// The pattern with each placeholder ("{}", "{:.1}", "{:+.0}", …) replaced, in order, by the
// next of the already formatted values.
std::string fill(std::string_view pattern, std::initializer_list<std::string> values) {
  std::string out;
  auto next = values.begin();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const std::size_t close = pattern[i] == '{' ? pattern.find('}', i) : std::string_view::npos;
    if (close == std::string_view::npos) {
      out += pattern[i];
      continue;
    }
    if (next != values.end()) out += *next++;
    i = close;
  }
  return out;
}

std::string text(const i18n::Texts& texts, std::initializer_list<std::string> values = {}) {
  return fill(i18n::pick(texts), values);
}

std::string count(std::uint64_t v) { return std::to_string(v); }
// A value read from a file, which may be anything from 1e-300 to 1e308: a few significant digits.
std::string read_value(double v) { return fmt::format("{:.6g}", v); }
std::string one_decimal(double v) { return base::fixed(v, 1); }
std::string rounded(double v) { return base::fixed(v, 0); }
std::string signed_rounded(double v) {
  std::string out = base::fixed(v, 0);
  if (out.front() != '-' && !std::isnan(v)) out.insert(out.begin(), '+');
  return out;
}

template <class... Ts>
struct Cases : Ts... {
  using Ts::operator()...;
};

}  // namespace

std::string MeasureError::text() const {
  return std::visit(
      Cases{
          [](const Device& e) { return measure::text(DEVICE, {e.text}); },
          [](const NoInput&) { return measure::text(NO_INPUT); },
          [](const Dropout& e) {
            return measure::text(DROPOUT, {count(e.underruns), count(e.overflows), count(e.xruns)});
          },
          [](const Stopped&) { return measure::text(STOPPED); },
          [](const SwitchTimeout& e) { return measure::text(SWITCH_TIMEOUT, {count(e.segment)}); },
          [](const NoReference&) { return measure::text(NO_REFERENCE); },
          [](const Chirp& e) { return measure::text(CHIRP, {count(e.segment), one_decimal(e.pnr_db)}); },
          [](const Drift& e) { return measure::text(DRIFT, {signed_rounded(e.ppm)}); },
          [](const Residual& e) { return measure::text(RESIDUAL, {one_decimal(e.us)}); },
          [](const Clipped& e) { return measure::text(CLIPPED, {count(e.samples)}); },
          [](const Processed& e) { return measure::text(PROCESSED, {rounded(e.silent_ms)}); },
          [](const SubSilent& e) { return measure::text(SUB_SILENT, {rounded(e.heard_db)}); },
          [](const Calibration& e) { return measure::text(CALIBRATION, {e.text}); },
          [](const CalibrationRange& e) {
            return measure::text(CALIBRATION_RANGE, {read_value(e.freq_hz), read_value(e.db)});
          },
          [](const File& e) { return measure::text(FILE_PROBLEM, {e.text}); },
      },
      value);
}

std::string MeasureError::debug() const {
  using base::debug;
  return std::visit(
      Cases{
          [](const Device& e) { return fmt::format("Device({})", debug(e.text)); },
          [](const NoInput&) { return std::string("NoInput"); },
          [](const Dropout& e) {
            return fmt::format("Dropout {{ underruns: {}, overflows: {}, xruns: {} }}", e.underruns, e.overflows,
                               e.xruns);
          },
          [](const Stopped&) { return std::string("Stopped"); },
          [](const SwitchTimeout& e) { return fmt::format("SwitchTimeout {{ segment: {} }}", e.segment); },
          [](const NoReference&) { return std::string("NoReference"); },
          [](const Chirp& e) {
            return fmt::format("Chirp {{ segment: {}, pnr_db: {} }}", e.segment, debug(e.pnr_db));
          },
          [](const Drift& e) { return fmt::format("Drift {{ ppm: {} }}", debug(e.ppm)); },
          [](const Residual& e) { return fmt::format("Residual {{ us: {} }}", debug(e.us)); },
          [](const Clipped& e) { return fmt::format("Clipped {{ samples: {} }}", e.samples); },
          [](const Processed& e) { return fmt::format("Processed {{ silent_ms: {} }}", debug(e.silent_ms)); },
          [](const SubSilent& e) { return fmt::format("SubSilent {{ heard_db: {} }}", debug(e.heard_db)); },
          [](const Calibration& e) { return fmt::format("Calibration({})", debug(e.text)); },
          [](const CalibrationRange& e) {
            return fmt::format("CalibrationRange {{ freq_hz: {}, db: {} }}", read_value(e.freq_hz), read_value(e.db));
          },
          [](const File& e) { return fmt::format("File({})", debug(e.text)); },
      },
      value);
}

std::string Warning::text() const {
  return std::visit(Cases{
                        [](const Drift& w) { return measure::text(WARNING_DRIFT, {signed_rounded(w.ppm)}); },
                        [](const Clipped& w) { return measure::text(WARNING_CLIPPED, {count(w.samples)}); },
                    },
                    value);
}

std::string Warning::debug() const {
  return std::visit(Cases{
                        [](const Drift& w) { return fmt::format("Drift {{ ppm: {} }}", base::debug(w.ppm)); },
                        [](const Clipped& w) { return fmt::format("Clipped {{ samples: {} }}", w.samples); },
                    },
                    value);
}

json::Json to_json(const Warning& warning) {
  json::Json out = json::Json::object();
  std::visit(Cases{
                 [&](const Warning::Drift& w) { out["Drift"]["ppm"] = json::number(w.ppm); },
                 [&](const Warning::Clipped& w) { out["Clipped"]["samples"] = w.samples; },
             },
             warning.value);
  return out;
}

std::expected<Warning, std::string> warning_from_json(const json::Json& j) {
  static constexpr std::string_view EXPECTED = "enum Warning";
  if (!j.is_object() || j.size() != 1) return std::unexpected(json::invalid_type(j, EXPECTED));
  const std::string& name = j.begin().key();
  const json::Json& fields = j.begin().value();
  if (name == "Drift") {
    if (auto ok = json::expect_object(fields, "struct variant Warning::Drift"); !ok) return std::unexpected(ok.error());
    auto ppm = json::required(fields, "ppm", json::to_f64);
    if (!ppm) return std::unexpected(ppm.error());
    return Warning(Warning::Drift{*ppm});
  }
  if (name == "Clipped") {
    if (auto ok = json::expect_object(fields, "struct variant Warning::Clipped"); !ok)
      return std::unexpected(ok.error());
    auto samples = json::required(fields, "samples", json::to_u64);
    if (!samples) return std::unexpected(samples.error());
    return Warning(Warning::Clipped{*samples});
  }
  return std::unexpected(fmt::format("unknown variant `{}`, expected `Drift` or `Clipped`", name));
}

namespace session {

std::string Level::debug() const {
  return std::visit(Cases{
                        [](const Silent&) { return std::string("Silent"); },
                        [](const Clipped& l) { return fmt::format("Clipped {{ peak_db: {} }}", base::debug(l.peak_db)); },
                        [](const Weak& l) { return fmt::format("Weak {{ pnr_db: {} }}", base::debug(l.pnr_db)); },
                    },
                    value);
}

std::string SessionError::text() const {
  return std::visit(
      Cases{
          [](const Open& e) { return measure::text(SESSION_OPEN, {e.error.text()}); },
          [](const Play& e) {
            if (e.error.as<MeasureError::NoInput>()) return measure::text(SESSION_SILENT);
            if (e.error.as<MeasureError::Stopped>()) return measure::text(SESSION_STOPPED);
            if (e.error.as<MeasureError::SwitchTimeout>()) return measure::text(SESSION_AMPLIFIER, {e.error.text()});
            return measure::text(SESSION_PLAY, {e.error.text()});
          },
          [](const Mutes& e) { return measure::text(SESSION_AMPLIFIER, {std::string(e.error.message().text())}); },
          [](const Level& e) {
            return std::visit(
                Cases{
                    [](const session::Level::Silent&) { return measure::text(SESSION_SILENT); },
                    [](const session::Level::Clipped& l) { return measure::text(SESSION_CLIPPED, {rounded(l.peak_db)}); },
                    [](const session::Level::Weak& l) { return measure::text(SESSION_WEAK, {rounded(l.pnr_db)}); },
                },
                e.level.value);
          },
          [](const Probe& e) { return measure::text(SESSION_AMPLIFIER, {std::string(e.error.message().text())}); },
          [](const SubSilent& e) { return MeasureError(MeasureError::SubSilent{e.heard_db}).text() + "."; },
      },
      value);
}

std::string SessionError::debug() const {
  return std::visit(
      Cases{
          [](const Open& e) { return fmt::format("Open({})", e.error.debug()); },
          [](const Play& e) { return fmt::format("Play({})", e.error.debug()); },
          [](const Mutes& e) {
            return fmt::format("Mutes {{ path: {}, error: {} }}", base::debug(e.path), e.error.debug());
          },
          [](const Level& e) { return fmt::format("Level({})", e.level.debug()); },
          [](const Probe& e) {
            return fmt::format("Probe {{ path: {}, error: {} }}", base::debug(e.path), e.error.debug());
          },
          [](const SubSilent& e) { return fmt::format("SubSilent {{ heard_db: {} }}", base::debug(e.heard_db)); },
      },
      value);
}

}  // namespace session
}  // namespace measure
