/*
 * Defines the messages that identify.cpp shows when a unit is not recognised, is locked, or cannot
 * be identified or named. The four strings of a text stand in a fixed order, French, English,
 * German, Norwegian, and a swap would compile without complaint. Including the header is also what
 * gives these constants external linkage: a const at namespace scope is otherwise private to its
 * file, and the users would not link.
 */
#include "app/device/identify_texts.hpp"

namespace app::device::identify_texts {

const i18n::Texts UNIT_NOT_RECOGNISED{"ampli non reconnu\u00a0: un administrateur doit le nommer",
                                      "amplifier not recognised: an administrator must name it",
                                      "Verstärker nicht erkannt: Ein Administrator muss ihn benennen",
                                      "forsterkeren er ikke gjenkjent: en administrator må navngi den"};
// Chosen by locked_item for the device settings, which is why the hint in brackets names them.
const i18n::Texts LOCKED_PRESET_LEVEL{
    "cet ampli est verrouillé et n'autorise pas le réglage du niveau du preset (réglages de l'appareil)",
    "this amplifier is locked and does not allow the preset's level (device settings)",
    "dieser Verstärker ist gesperrt und erlaubt den Preset-Pegel nicht (Geräteeinstellungen)",
    "denne forsterkeren er låst og tillater ikke innstilling av presetets nivå (enhetsinnstillinger)"};
const i18n::Texts LOCKED_EQUALISER{"cet ampli est verrouillé et n'autorise pas l'égaliseur",
                                   "this amplifier is locked and does not allow the equaliser",
                                   "dieser Verstärker ist gesperrt und erlaubt den Equalizer nicht",
                                   "denne forsterkeren er låst og tillater ikke equalizeren"};
// The fallback of locked_item, for items other than the device settings and the equaliser, so it
// must stay general.
const i18n::Texts LOCKED_OPERATION{"cet ampli est verrouillé et n'autorise pas cette opération",
                                   "this amplifier is locked and does not allow this operation",
                                   "dieser Verstärker ist gesperrt und erlaubt diese Operation nicht",
                                   "denne forsterkeren er låst og tillater ikke denne operasjonen"};
const i18n::Texts NO_IDENTIFICATION{
    "Identification impossible pendant une mesure.", "No identification during a measurement.",
    "Keine Identifikation während einer Messung.", "Kan ikke identifisere under en måling."};
// The refused name fills the braces, so each translation must keep exactly one pair. The escapes
// in the French text are no-break spaces, which keep the punctuation on the same line as its word.
const i18n::Texts NAME_REFUSED{"Nom refusé\u00a0: «\u00a0{}\u00a0» (de 1 à 30 caractères ASCII imprimables, sans espace).",
                               "Name refused: \"{}\" (1 to 30 printable ASCII characters, no space).",
                               "Name abgelehnt: „{}“ (1 bis 30 druckbare ASCII-Zeichen, ohne Leerzeichen).",
                               "Navn avvist: «{}» (1 til 30 utskrivbare ASCII-tegn, uten mellomrom)."};
const i18n::Texts NO_UNIT_TO_NAME{"Aucun ampli à nommer.", "No amplifier to name.", "Kein Verstärker zu benennen.",
                                  "Ingen forsterker å navngi."};

}  // namespace app::device::identify_texts
