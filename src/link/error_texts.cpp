/*
 * Wording for the errors of the link, as constant tables of four translations each, with no logic
 * beside them. A text is found by position: the numeric value of an error kind or of a protected
 * item is the index of its row, so the rows and the enumerations have to change together. A row
 * from the second table is meant to fill the {} of the password text in the first, while the three
 * single texts at the end take a reason as their detail. Including the header also matters to the
 * linker, since a namespace-level const is private to its source unless declared extern first.
 */
#include "link/error_texts.hpp"

namespace amplink::error_texts {

// French, English, German, Norwegian; {} is the detail (for Locked, the item's name).
const std::array<i18n::Texts, 15> KIND_TEXTS = {{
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

// These are sentence fragments, not titles: each keeps its article and the form it needs as the
// object of "to change", which is why the German ones are in the accusative ("den Eingang", not
// "der Eingang"). Row 0 put into the password text gives "The amplifier is password-protected:
// unlock it to change the input source." A row too many does not compile, but two swapped rows do,
// and the message then names the wrong item.
const std::array<i18n::Texts, 14> ITEM_NAMES = {{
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

const i18n::Texts RELOAD_REFUSED = {"Rechargement refusé\u00A0: {}.", "Reload refused: {}.",
                                    "Neuladen verweigert: {}.", "Ny innlasting avvist: {}."};
// Takes its detail as the reload text does: "the preset is unknown" as detail would give "Preset
// selection refused: the preset is unknown." The detail has to be in the same language as the
// template around it.
const i18n::Texts SELECT_REFUSED = {"Changement de preset refusé\u00A0: {}.", "Preset selection refused: {}.",
                                    "Presetwahl verweigert: {}.", "Valg av preset avvist: {}."};
// The single {} stands in all four languages. A translation that dropped it would still compile
// and would show the refusal without its reason.
const i18n::Texts UPLOAD_REFUSED = {"Envoi refusé\u00A0: {}.", "Upload refused: {}.", "Übertragung verweigert: {}.",
                                    "Overføring avvist: {}."};

}  // namespace amplink::error_texts
