/*
 * Holds the button labels, their hover texts and the row label that the card's drawing code reads.
 * The wordings stand in the order French, English, German, Norwegian.
 */
#include "window/cards/sub_card_ui_texts.hpp"

namespace app::measure_view::sub_card_ui_texts {

const i18n::Message ALIGN_DELAY("Aligner le délai", "Align the delay", "Verzögerung ausrichten", "Tidsjuster suben");
// Shown only while the button can be used; a locked button shows the reason for its lock instead.
// The same holds for the hover of the level button.
const i18n::Message ALIGN_HOVER(
    "Règle le délai du sub d'après la mesure brute, pour que le sub et l'enceinte s'additionnent au raccordement.",
    "Sets the sub's delay from the raw measurement, so that the sub and the speaker add up at the crossover.",
    "Stellt die Verzögerung des Subs nach der Rohmessung ein, damit sich Sub und Lautsprecher an der Übernahme "
    "addieren.",
    "Stiller inn subens forsinkelse etter den rå målingen, slik at suben og høyttaleren summeres ved delefrekvensen.");
// Stands on the same line as the align button, so longer wordings widen that row.
const i18n::Message FIT_LEVEL("Ajuster le niveau", "Fit the level", "Pegel anpassen", "Tilpass nivået");
const i18n::Message LEVEL_HOVER("Règle le niveau du sub d'après la mesure brute, pour suivre la cible.",
                                "Sets the sub's level from the raw measurement, to follow the target.",
                                "Stellt den Pegel des Subs nach der Rohmessung ein, um dem Ziel zu folgen.",
                                "Stiller inn subens nivå etter den rå målingen, slik at det følger målkurven.");
// Also stands in front of the refusal when the delay has no allowed range.
const i18n::Message DELAY("Délai du sub", "Sub delay", "Sub-Verzögerung", "Subforsinkelse");

}  // namespace app::measure_view::sub_card_ui_texts
