/*
 * Defines the words of the equaliser card, each entry in the order French, English, German,
 * Norwegian; i18n::pick takes one of them at drawing time. The order is positional, so a swapped
 * pair compiles and shows the wrong language. The header must stay included: its extern
 * declarations give these const objects external linkage, which they would otherwise lack.
 */
#include "window/dialogs/eq_panel_ui_texts.hpp"

namespace app::view::eq_panel_ui_texts {

const i18n::Texts EQUALISER{"Égaliseur", "Equaliser", "Equalizer", "Equalizer"};
// Names the state the switch is in, not what a click would do: eq_tools picks ON or OFF from the
// value it is about to draw.
const i18n::Texts ON{"Activé", "On", "Ein", "På"};
const i18n::Texts OFF{"Désactivé", "Off", "Aus", "Av"};
const i18n::Texts FIELDS{"Champs", "Fields", "Felder", "Felt"};
const i18n::Texts CURVE{"Courbe", "Curve", "Kurve", "Kurve"};
// Shown only while mixed_sides_lock holds, above the controls it disables. PER_SPEAKER is the
// hover text of this same hint.
const i18n::Texts CHOOSE_SIDE{"Choisissez l'enceinte gauche ou droite pour régler son égaliseur.",
                              "Choose the left or the right speaker to set its equaliser.",
                              "Wählen Sie den linken oder rechten Lautsprecher, um seinen Equalizer einzustellen.",
                              "Velg venstre eller høyre høyttaler for å stille inn equalizeren."};
const i18n::Texts PER_SPEAKER{"Réglage par enceinte\u00a0: ici ou dans les graphiques.",
                              "Per-speaker setting: here or in the graphs.",
                              "Einstellung pro Lautsprecher: hier oder in den Diagrammen.",
                              "Innstilling per høyttaler: her eller i grafene."};
// The button's width is measured from the picked text, so a longer translation can move it to the
// next line of the row.
const i18n::Texts ALL_ZERO{"Tous les gains à 0\u00a0dB", "All gains to 0 dB", "Alle Pegel auf 0 dB",
                           "Alle forsterkninger til 0\u00a0dB"};
// This promise rests on all_gains_to_zero, which writes gain_db alone: a band at 1000 Hz, Q 2 and
// +3 dB keeps its frequency and Q and goes to 0 dB. Like the other hover texts of the row, it is
// left out while the button waits, since the reason for waiting is told then.
const i18n::Texts ALL_ZERO_HOVER{
    "Met le gain de chaque bande à 0\u00a0dB (un égaliseur neutre), en gardant leurs types, fréquences et Q.",
    "Sets the gain of every band to 0 dB (a neutral equaliser), keeping their types, frequencies and Q.",
    "Setzt den Pegel jedes Bandes auf 0 dB (ein neutraler Equalizer) und behält Typ, Frequenz und Q.",
    "Setter forsterkningen i hvert bånd til 0\u00a0dB (en nøytral equalizer), og beholder type, frekvens og Q."};
const i18n::Texts UNDO{"Défaire", "Undo", "Rückgängig", "Angre"};
// Picked while a proposal is on display; UNDO_CHANGE is picked otherwise, as the same button then
// steps through the history of the wanted settings.
const i18n::Texts UNDO_RETOUCH{"Défait la dernière retouche de la proposition. Ctrl+Z (⌘Z).",
                               "Undoes the last retouch of the proposal. Ctrl+Z (⌘Z).",
                               "Macht die letzte Anpassung des Vorschlags rückgängig. Strg+Z (⌘Z).",
                               "Angrer den siste justeringen av forslaget. Ctrl+Z (⌘Z)."};
// Adjacent literals are joined with nothing between them, so each broken line must end with its
// own space.
const i18n::Texts UNDO_CHANGE{
    "Défait la dernière modification (égaliseur, niveau et retard du caisson), jusqu'aux réglages lus dans les "
    "amplificateurs. Défaire «\u00a0Accepter\u00a0» réaffiche la proposition, telle que retouchée. Ctrl+Z (⌘Z).",
    "Undoes the last change (equaliser, sub level and delay), back to the settings read from the amplifiers. "
    "Undoing \"Accept\" shows the proposal again, as retouched. Ctrl+Z (⌘Z).",
    "Macht die letzte Änderung rückgängig (Equalizer, Subwoofer-Pegel und -Verzögerung), bis zu den aus den "
    "Verstärkern gelesenen Einstellungen. „Übernehmen“ rückgängig zu machen zeigt den Vorschlag wieder, wie "
    "angepasst. Strg+Z (⌘Z).",
    "Angrer den siste endringen (equalizer, subnivå og forsinkelse), tilbake til innstillingene lest fra "
    "forsterkerne. Å angre «Godta» viser forslaget igjen, slik det ble justert. Ctrl+Z (⌘Z)."};
const i18n::Texts REDO{"Refaire", "Redo", "Wiederholen", "Gjør om"};
// One text serves both cases, with or without a proposal, unlike the two for undo.
const i18n::Texts REDO_HOVER{"Refait la modification défaite. Ctrl+Maj+Z (⌘Maj+Z).",
                             "Redoes the change undone. Ctrl+Shift+Z (⌘Shift+Z).",
                             "Stellt die rückgängig gemachte Änderung wieder her. Strg+Umschalt+Z (⌘Umschalt+Z).",
                             "Gjør om endringen som ble angret. Ctrl+Shift+Z (⌘Shift+Z)."};
// The button only opens the defaults dialog; the click itself resets nothing.
const i18n::Texts DEFAULT{"Défaut", "Default", "Standard", "Standard"};
const i18n::Texts DEFAULT_HOVER{"Remettre l'égaliseur aux réglages par défaut", "Reset EQ to default settings",
                                "Equalizer auf Standardeinstellungen zurücksetzen",
                                "Tilbakestill equalizeren til standardinnstillinger"};

}  // namespace app::view::eq_panel_ui_texts
