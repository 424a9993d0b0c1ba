#include "link/error.hpp"

#include <array>
#include <utility>

#include <fmt/format.h>

#include "base/numbers.hpp"

namespace amplink {

namespace {

using ampwire::error::Error;
using ampwire::status::ProtectedItem;

constexpr std::size_t KIND_COUNT = 15;

constexpr std::array<std::string_view, KIND_COUNT> KIND_NAMES = {
    "NotConnected", "Busy",    "Disconnected", "NotResponding", "OpenFailed",  "Bootloader", "Locked", "Refused",
    "Timeout",      "NotVerified", "Invalid",  "Unsupported",   "Guard",       "NotFound",   "Other"};

// French, English, German, Norwegian; {} is the detail (for Locked, the item's name).
constexpr std::array<i18n::Texts, KIND_COUNT> KIND_TEXTS = {{
    {"L'amplificateur n'est pas connecté.", "The amplifier is not connected.",
     "Der Verstärker ist nicht verbunden.", "Forsterkeren er ikke tilkoblet."},
    {"Une autre opération est en cours.", "Another operation is still running.", "Ein anderer Vorgang läuft noch.",
     "En annen operasjon pågår fortsatt."},
    {"L'amplificateur a été déconnecté.", "The amplifier was disconnected.",
     "Die Verbindung zum Verstärker wurde getrennt.", "Forsterkeren ble frakoblet."},
    {"L'amplificateur ne répond plus. Vérifiez son alimentation et le câble USB.",
     "The amplifier stopped responding. Check its power and USB cable.",
     "Der Verstärker antwortet nicht mehr. Prüfen Sie die Stromversorgung und das USB-Kabel.",
     "Forsterkeren svarer ikke lenger. Kontroller strømforsyningen og USB-kabelen."},
    {"Impossible d'ouvrir l'amplificateur ({}). Fermez Hypex Filter Design s'il est ouvert\u00A0; sous Linux, "
     "installez la règle udev puis rebranchez l'amplificateur.",
     "Cannot open the amplifier ({}). Close Hypex Filter Design if it is running; on Linux, install the udev rule, "
     "then unplug and replug the amplifier.",
     "Der Verstärker lässt sich nicht öffnen ({}). Schließen Sie Hypex Filter Design, falls es läuft; unter Linux "
     "installieren Sie die udev-Regel und stecken den Verstärker dann aus und wieder ein.",
     "Kan ikke åpne forsterkeren ({}). Lukk Hypex Filter Design hvis det kjører; på Linux installerer du "
     "udev-regelen og kobler deretter forsterkeren fra og til igjen."},
    {"L'amplificateur est en mode bootloader\u00A0: récupérez-le avec Hypex Filter Design.",
     "The amplifier is in bootloader mode: recover it with Hypex Filter Design.",
     "Der Verstärker ist im Bootloader-Modus: Stellen Sie ihn mit Hypex Filter Design wieder her.",
     "Forsterkeren er i bootloader-modus: gjenopprett den med Hypex Filter Design."},
    {"L'amplificateur est protégé par un mot de passe\u00A0: déverrouillez-le pour modifier {}.",
     "The amplifier is password-protected: unlock it to change {}.",
     "Der Verstärker ist passwortgeschützt: Entsperren Sie ihn, um {} zu ändern.",
     "Forsterkeren er passordbeskyttet: lås den opp for å endre {}."},
    {"Refusé par les contrôles de sécurité du pilote\u00A0: {}", "Refused by the driver's safety checks: {}",
     "Von den Sicherheitsprüfungen des Treibers abgelehnt: {}", "Avvist av driverens sikkerhetskontroller: {}"},
    {"L'amplificateur n'a pas répondu à temps.", "The amplifier did not answer in time.",
     "Der Verstärker hat nicht rechtzeitig geantwortet.", "Forsterkeren svarte ikke i tide."},
    {"L'amplificateur n'a pas appliqué la modification (la relecture diffère).",
     "The amplifier did not apply the change (the read-back differs).",
     "Der Verstärker hat die Änderung nicht übernommen (die Rücklesung weicht ab).",
     "Forsterkeren tok ikke i bruk endringen (tilbakelesingen avviker)."},
    {"Valeur invalide\u00A0: {}", "Invalid value: {}", "Ungültiger Wert: {}", "Ugyldig verdi: {}"},
    {"Non pris en charge par cet amplificateur\u00A0: {}", "Not supported by this amplifier: {}",
     "Von diesem Verstärker nicht unterstützt: {}", "Støttes ikke av denne forsterkeren: {}"},
    {"Refusé par le contrôle des envois\u00A0: {}", "Refused by the check of what is written: {}",
     "Von der Prüfung der Übertragungen verweigert: {}", "Avvist av kontrollen av det som skrives: {}"},
    {"L'amplificateur n'est plus branché.", "The amplifier is no longer attached.",
     "Der Verstärker ist nicht mehr angeschlossen.", "Forsterkeren er ikke lenger koblet til."},
    {"Erreur de l'amplificateur\u00A0: {}", "Amplifier error: {}", "Verstärkerfehler: {}", "Forsterkerfeil: {}"},
}};

constexpr std::array<i18n::Texts, 14> ITEM_NAMES = {{
    {"l'entrée", "the input source", "den Eingang", "inngangen"},
    {"le volume et les sourdines", "the volume and mutes", "die Lautstärke und die Stummschaltung",
     "volumet og dempingen"},
    {"le preset", "the preset", "das Preset", "presetet"},
    {"les réglages de l'appareil", "the device settings", "die Geräteeinstellungen", "enhetsinnstillingene"},
    {"le limiteur", "the limiter", "den Limiter", "limiteren"},
    {"les sorties pontées (BTL)", "the bridged (BTL) outputs", "die gebrückten Ausgänge (BTL)",
     "de brokoblede utgangene (BTL)"},
    {"le mode maître / esclave", "the master / slave mode", "den Master/Slave-Modus", "master/slave-modusen"},
    {"les filtres", "the filters", "die Filter", "filtrene"},
    {"le micrologiciel", "the firmware", "die Firmware", "fastvaren"},
    {"le filtre du DAC", "the DAC filter", "das DAC-Filter", "DAC-filteret"},
    {"le choix du canal numérique", "the digital channel selection", "die Wahl des Digitalkanals",
     "valget av digital kanal"},
    {"l'égaliseur d'entrée", "the input EQ", "den Eingangs-Equalizer", "inngangs-EQ-en"},
    {"la contre-réaction (MFB)", "the motion feedback", "die Gegenkopplung (MFB)", "motkoblingen (MFB)"},
    {"le routage", "the routing", "das Routing", "rutingen"},
}};

constexpr i18n::Texts RELOAD_REFUSED = {"Rechargement refusé\u00A0: {}.", "Reload refused: {}.",
                                        "Neuladen verweigert: {}.", "Ny innlasting avvist: {}."};
constexpr i18n::Texts SELECT_REFUSED = {"Changement de preset refusé\u00A0: {}.", "Preset selection refused: {}.",
                                        "Presetwahl verweigert: {}.", "Valg av preset avvist: {}."};
constexpr i18n::Texts UPLOAD_REFUSED = {"Envoi refusé\u00A0: {}.", "Upload refused: {}.", "Übertragung verweigert: {}.",
                                        "Overføring avvist: {}."};

// The template with its one "{}" replaced by the argument. The templates are ours; the argument
// is any text (a detail may hold braces of its own).
std::string fill(std::string_view text, std::string_view argument) {
  const auto at = text.find("{}");
  if (at == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size() + argument.size());
  out.append(text.substr(0, at)).append(argument).append(text.substr(at + 2));
  return out;
}

i18n::Message fill_each(const i18n::Texts& texts, const std::array<std::string_view, 4>& arguments) {
  return i18n::Message(fill(texts[0], arguments[0]), fill(texts[1], arguments[1]), fill(texts[2], arguments[2]),
                       fill(texts[3], arguments[3]));
}

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

ErrorKind kind_of(const Error& error) {
  return std::visit(
      Overloaded{
          [](const Error::OutOfRange&) { return ErrorKind::Invalid; },
          [](const Error::InvalidArgument&) { return ErrorKind::Invalid; },
          [](const Error::Refused&) { return ErrorKind::Refused; },
          [](const Error::Timeout&) { return ErrorKind::Timeout; },
          [](const Error::LoadTimeout&) { return ErrorKind::Timeout; },
          [](const Error::NotResponding&) { return ErrorKind::NotResponding; },
          [](const Error::Disconnected&) { return ErrorKind::Disconnected; },
          [](const Error::NotApplied&) { return ErrorKind::NotVerified; },
          [](const Error::VerifyFailed&) { return ErrorKind::NotVerified; },
          [](const Error::FlashWriteFailed&) { return ErrorKind::NotVerified; },
          [](const Error::Bootloader&) { return ErrorKind::Bootloader; },
          [](const Error::ModelMismatch&) { return ErrorKind::Unsupported; },
          [](const Error::Unsupported&) { return ErrorKind::Unsupported; },
          [](const Error::Locked&) { return ErrorKind::Locked; },
          [](const Error::NotFound&) { return ErrorKind::NotFound; },
          [](const Error::Transport&) { return ErrorKind::Other; },
          [](const Error::Protocol&) { return ErrorKind::Other; },
          [](const Error::BusFailure&) { return ErrorKind::Other; },
          [](const Error::Io&) { return ErrorKind::Other; },
      },
      error.variant());
}

}  // namespace

std::string_view name(ErrorKind kind) {
  const auto i = static_cast<std::size_t>(kind);
  return i < KIND_NAMES.size() ? KIND_NAMES[i] : std::string_view("Other");
}

const i18n::Texts& item_name(ProtectedItem item) {
  const auto i = static_cast<std::size_t>(item);
  return ITEM_NAMES[i < ITEM_NAMES.size() ? i : 0];
}

LinkError::LinkError(const Error& error) : kind(kind_of(error)), detail(error.display()) {
  if (const auto* locked = error.get_if<Error::Locked>()) item = locked->item;
}

LinkError LinkError::locked(ProtectedItem protected_item, std::string detail_text) {
  LinkError e(ErrorKind::Locked, std::move(detail_text));
  e.item = protected_item;
  return e;
}

LinkError LinkError::guard(OpKind op, const i18n::Message& refusal) {
  const auto& texts = op == OpKind::Reload ? RELOAD_REFUSED : op == OpKind::SelectPreset ? SELECT_REFUSED : UPLOAD_REFUSED;
  auto formed = fill_each(texts, {refusal.fr, refusal.en, refusal.de, refusal.nb});
  LinkError e(ErrorKind::Guard, formed.en);
  e.reason = std::move(formed);
  return e;
}

LinkError LinkError::not_connected() { return {ErrorKind::NotConnected, "the device is not connected"}; }
LinkError LinkError::busy(OpKind pending) { return {ErrorKind::Busy, fmt::format("{} is still running", pending)}; }
LinkError LinkError::worker_stopped() { return {ErrorKind::Other, "the ZEV3 worker stopped"}; }
LinkError LinkError::no_result(OpKind op, std::chrono::nanoseconds waited) {
  return {ErrorKind::Timeout, fmt::format("operation {}: no result within {}", op, base::debug(waited))};
}
LinkError LinkError::not_attached(std::string_view path) {
  return {ErrorKind::NotFound, fmt::format("{} is not attached", path)};
}
LinkError LinkError::device_gone() { return {ErrorKind::Disconnected, "the device is no longer attached"}; }

i18n::Message LinkError::message() const {
  if (kind == ErrorKind::Guard && reason) return *reason;
  const auto& texts = KIND_TEXTS[static_cast<std::size_t>(kind) < KIND_COUNT ? static_cast<std::size_t>(kind) : 14];
  if (kind == ErrorKind::Locked) {
    const auto& names = item_name(item.value_or(ProtectedItem::InputSource));
    return fill_each(texts, {names[0], names[1], names[2], names[3]});
  }
  return fill_each(texts, {detail, detail, detail, detail});
}

std::string LinkError::kind_text() const {
  if (kind == ErrorKind::Locked && item) return fmt::format("Locked({})", ampwire::status::debug(*item));
  return std::string(name(kind));
}

std::string LinkError::debug() const {
  return fmt::format("LinkError {{ kind: {}, detail: {}, reason: {} }}", kind_text(), base::debug(detail),
                     reason ? fmt::format("Some({})", reason->debug()) : std::string("None"));
}

std::string DisconnectReason::text() const {
  return std::visit(Overloaded{
                        [](const Requested&) { return std::string("Requested"); },
                        [](const Released&) { return std::string("Released"); },
                        [](const Lost& lost) { return fmt::format("Lost({})", lost.error.debug()); },
                    },
                    value);
}

}  // namespace amplink
