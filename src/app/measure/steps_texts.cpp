/*
 * Holds the wording of step names, side names and two refusals, each in French, English, German
 * and Norwegian, in that order. `short_label` and `speaker` pick from the names, while the
 * refusals are formatted by `missing_reference` and `nothing_to_measure`.
 */
#include "app/measure/steps_texts.hpp"

namespace app::measurement::steps_texts {

// The step `Sub` has no entry among these names, because `short_label` gives the same word in
// every language.
const i18n::Texts STEP_IDENTIFY{"Amplificateurs", "Amplifiers", "Verstärker", "Forsterkere"};
const i18n::Texts STEP_CONNECTION{"Connexion", "Connection", "Verbindung", "Tilkobling"};
const i18n::Texts STEP_RAW{"Mesure", "Measurement", "Messung", "Måling"};
const i18n::Texts STEP_TARGET{"Cible", "Target", "Ziel", "Mål"};
const i18n::Texts STEP_EQUALISER{"Égaliseur", "Equaliser", "Equalizer", "Equalizer"};
const i18n::Texts STEP_FINAL{"Mesure finale", "Final measurement", "Abschlussmessung", "Sluttmåling"};
// Used when the naming mode is `SidedSubs`; a single subwoofer is named in `speaker` itself,
// without a translation.
const i18n::Texts LEFT_SUBS{"Caissons gauches", "Left subs", "Linke Subwoofer", "Venstre subwoofere"};
const i18n::Texts RIGHT_SUBS{"Caissons droits", "Right subs", "Rechte Subwoofer", "Høyre subwoofere"};
const i18n::Texts SUBWOOFERS{"Caissons de basses", "Subwoofers", "Subwoofer", "Subwoofere"};
const i18n::Texts LEFT_SPEAKER{"Enceinte gauche", "Left speaker", "Linker Lautsprecher", "Venstre høyttaler"};
const i18n::Texts RIGHT_SPEAKER{"Enceinte droite", "Right speaker", "Rechter Lautsprecher", "Høyre høyttaler"};
// The placeholder receives the side's label in lower case, so the English text reads "the
// reference, left speaker, is missing". Each wording must keep the {} where such a noun fits
// without an article.
const i18n::Texts REFERENCE_MISSING{
    "Synchronisation acoustique\u00a0: les deux amplificateurs doivent être connectés (la référence, "
    "{}, manque).",
    "Acoustic synchronisation: both amplifiers must be connected (the reference, {}, is missing).",
    "Akustische Synchronisation: Beide Verstärker müssen verbunden sein (die Referenz, {}, fehlt).",
    "Akustisk synkronisering: begge forsterkerne må være tilkoblet (referansen, {}, mangler)."};
const i18n::Texts NOTHING_TO_MEASURE{"Aucune enceinte à mesurer\u00a0: cochez une enceinte connectée.",
                                     "No speaker to measure: tick a connected speaker.",
                                     "Kein Lautsprecher zu messen: Kreuzen Sie einen verbundenen Lautsprecher an.",
                                     "Ingen høyttaler å måle: kryss av for en tilkoblet høyttaler."};

}  // namespace app::measurement::steps_texts
