/*
 * Defines the sentences the measurement assistant shows when it cannot measure, is waiting or
 * replaces results, with short fragments for a stopped run and a lost amplifier. Every entry gives
 * French, English, German and Norwegian in that order, so a swapped string would show under the
 * wrong language. The header's extern declarations must come first: a const at namespace scope is
 * otherwise internal to its file, and no other file could link to it.
 */
#include "app/measure/assistant_texts.hpp"

namespace app::measurement::assistant_texts {

const i18n::Texts UNIT_NOT_RECOGNISED{"Un amplificateur n’est pas reconnu\u00a0: un administrateur doit le nommer.",
                                      "An amplifier is not recognised: an administrator must name it.",
                                      "Ein Verstärker ist nicht erkannt: Ein Administrator muss ihn benennen.",
                                      "En forsterker er ikke gjenkjent: en administrator må navngi den."};
const i18n::Texts READING_KEPT{"Lecture des mesures gardées\u2026", "Reading the kept measurements\u2026",
                              "Die gespeicherten Messungen werden gelesen\u2026", "Leser de lagrede målingene\u2026"};
const i18n::Texts RECOGNISING{"Reconnaissance du système\u2026", "Recognising the system\u2026",
                              "System wird erkannt\u2026", "Gjenkjenner systemet\u2026"};
const i18n::Texts CONNECT_BOTH{"Branchez et allumez les deux enceintes.", "Connect and switch on both speakers.",
                               "Schließen Sie beide Lautsprecher an und schalten Sie sie ein.",
                               "Koble til og slå på begge høyttalerne."};
const i18n::Texts READING_SETTINGS{"Lecture des réglages…", "Reading the settings…",
                                   "Einstellungen werden gelesen…", "Leser innstillingene…"};
// Takes the side, then the count, in each language: “Left” and 5 give “Left: 5 measurements
// already; delete one to add another.”
const i18n::Texts TOO_MANY_MEASUREMENTS{"{}\u00a0: déjà {} mesures\u00a0; supprimez-en une pour en ajouter une autre.",
                                        "{}: {} measurements already; delete one to add another.",
                                        "{}: bereits {} Messungen; löschen Sie eine, um eine weitere hinzuzufügen.",
                                        "{}: allerede {} målinger; slett én for å legge til en ny."};
// Takes two sides, then the one count they share. A translation that put the count first would
// show a side's name in its place.
const i18n::Texts TOO_MANY_MEASUREMENTS_BOTH{
    "{} et {}\u00a0: déjà {} mesures de chaque côté\u00a0; supprimez-en une de chaque côté pour en ajouter une "
    "autre.",
    "{} and {}: {} measurements each already; delete one on each side to add another.",
    "{} und {}: bereits je {} Messungen; löschen Sie auf jeder Seite eine, um eine weitere hinzuzufügen.",
    "{} og {}: allerede {} målinger hver; slett én på hver side for å legge til en ny."};
const i18n::Texts UNUSABLE_CALIBRATION{
    "Fichier de calibration du micro inutilisable\u00a0: {}", "Unusable microphone calibration file: {}",
    "Unbrauchbare Kalibrierdatei des Mikrofons: {}", "Ubrukelig kalibreringsfil for mikrofonen: {}"};
// Lower case and without a full stop, so that it can stand inside a longer line.
const i18n::Texts MEASUREMENT_STOPPED{"mesure arrêtée", "measurement stopped", "Messung gestoppt", "måling stoppet"};
const i18n::Texts AMPLIFIER_LOST{"un amplificateur perdu", "an amplifier lost", "ein Verstärker verloren",
                                 "en forsterker mistet"};
// Neighbouring literals join into one string, so a broken line ends in a space and only a comma
// begins the next language.
const i18n::Texts REPLACES_UNLIKE{
    "Cette mesure remplace les positions précédentes\u00a0: elles avaient été mesurées avec un autre passe-bas du "
    "sub ou d'autres décalages de niveau, et ne peuvent pas être moyennées avec elle.",
    "This measurement replaces the earlier positions: they were measured with another sub low-pass or other level "
    "offsets, and cannot be averaged with it.",
    "Diese Messung ersetzt die früheren Positionen: Die Positionen wurden mit einem anderen Sub-Tiefpass oder "
    "anderen Pegelversätzen gemessen und lassen sich nicht mit ihr mitteln.",
    "Denne målingen erstatter de tidligere posisjonene: de ble målt med et annet lavpass for suben eller andre "
    "nivåforskyvninger, og kan ikke midles med den."};

}  // namespace app::measurement::assistant_texts
