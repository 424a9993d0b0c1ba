/*
 * Holds each interface text as four strings in the order French, English, German, Norwegian. Texts
 * with {} are patterns filled in by position, so every language keeps the same number of
 * placeholders in the same argument order. The header's extern declarations give these constants
 * external linkage; a const defined here without one would be visible in this file alone.
 */
#include "window/eq_editor_ui_texts.hpp"

namespace app::eq_editor::eq_editor_ui_texts {

const i18n::Texts BAND_ON = {"Bande active", "Band on", "Band aktiv", "Bånd på"};
const i18n::Texts ZERO = {"Gain à 0\u00a0dB", "Gain to 0 dB", "Gain auf 0 dB", "Gain til 0\u00a0dB"};
const i18n::Texts DEFAULTS = {"Réglages par défaut de la bande", "Default band settings", "Standardwerte des Bandes",
                              "Standardinnstillinger for båndet"};
const i18n::Texts BAND_N_ON = {"Bande {} active", "Band {} on", "Band {} an", "Bånd {} på"};
const i18n::Texts FREQUENCY = {"Fréquence", "Frequency", "Frequenz", "Frekvens"};
// Starts with a space, so it can follow a band's name directly.
const i18n::Texts OFF = {" (désactivée)", " (off)", " (aus)", " (av)"};
const i18n::Texts CHOOSE = {"Choisir une bande…", "Choose a band…", "Band wählen…", "Velg et bånd…"};
// Adjacent literals join into one string, so each piece carries its own space at the joint. Only
// the commas separate the languages: dropping one would merge two translations. The \n puts the
// sentence on clicking a point on its own line in all four.
const i18n::Texts HELP = {
    "Glisser un point\u00a0: fréquence et gain. Glisser avec le bouton droit (ou Ctrl) vers le haut "
    "ou le bas\u00a0: Q, une "
    "bande plus étroite vers le haut. Maj pendant le glissement\u00a0: réglage fin. Double-clic\u00a0: "
    "gain à 0\u00a0dB. Clic "
    "droit\u00a0: type, marche/arrêt, valeurs par défaut.\nCliquer sur un point pour régler sa bande "
    "précisément.",
    "Drag a point: frequency and gain. Right-drag (or Ctrl-drag) up or down: Q, a narrower band "
    "upwards. Shift while "
    "dragging: fine adjustment. Double-click: gain to 0 dB. Right-click: type, on/off, "
    "defaults.\nClick a point to "
    "set its band precisely.",
    "Punkt ziehen: Frequenz und Verstärkung. Mit der rechten Taste (oder Strg) nach oben oder "
    "unten ziehen: Q, nach "
    "oben ein schmaleres Band. Umschalt beim Ziehen: Feineinstellung. Doppelklick: Verstärkung "
    "auf 0 dB. "
    "Rechtsklick: Typ, an/aus, Standardwerte.\nEinen Punkt anklicken, um sein Band genau "
    "einzustellen.",
    "Dra et punkt: frekvens og forsterkning. Dra med høyre knapp (eller Ctrl) opp eller ned: Q, "
    "et smalere bånd "
    "oppover. Shift mens du drar: finjustering. Dobbeltklikk: forsterkning til 0\u00a0dB. Høyreklikk: "
    "type, på/av, "
    "standardverdier.\nKlikk på et punkt for å stille båndet nøyaktig."};
const i18n::Texts BAND = {"Bande", "Band", "Band", "Bånd"};
const i18n::Texts ON = {"Active", "On", "An", "På"};
const i18n::Texts TYPE = {"Type", "Type", "Typ", "Type"};
// The band, its gain as held, the limit's reason.
const i18n::Texts HELD_AT = {"{} ramenée à {}. {}.", "{} held at {}. {}.", "{} auf {} gehalten. {}.",
                             "{} holdt på {}. {}."};
// The band, its frequency as held, the ends of its group's span.
const i18n::Texts FREQUENCY_HELD_AT = {"{} ramenée à {}. Ses fréquences vont de {} à {}.",
                                       "{} held at {}. Its frequencies go from {} to {}.",
                                       "{} auf {} gehalten. Seine Frequenzen reichen von {} bis {}.",
                                       "{} holdt på {}. Frekvensene går fra {} til {}."};

}  // namespace app::eq_editor::eq_editor_ui_texts
