/*
 * Holds the sentences sub_shown uses when the card is locked or waits for a measurement. Each
 * message lists its wordings as French, English, German and Norwegian, an order that a new message
 * has to keep.
 */
#include "window/cards/sub_card_texts.hpp"

namespace app::measure_view::sub_card_texts {

// Used when the link reports no unit at all; it takes precedence over the missing base
// configuration.
const i18n::Message NO_UNIT("Aucun ampli connecté\u00a0: les réglages du sub ne peuvent pas être envoyés.",
                            "No amplifier connected: the sub settings cannot be sent.",
                            "Kein Verstärker verbunden: Die Sub-Einstellungen können nicht gesendet werden.",
                            "Ingen forsterker tilkoblet: subinnstillingene kan ikke sendes.");
// Used only when at least one connected unit accepts sub settings but there is no delay range.
const i18n::Message NO_BASE(
    "Pas de configuration de base\u00a0: le délai et le niveau du sub ne peuvent pas être réglés.",
    "No base configuration: the sub's delay and level cannot be set.",
    "Keine Grundkonfiguration: Verzögerung und Pegel des Subs können nicht eingestellt werden.",
    "Ingen grunnkonfigurasjon: subens forsinkelse og nivå kan ikke stilles inn.");
// Locks the two automatic buttons but not the delay control.
const i18n::Message UNMEASURED("Mesurez d'abord\u00a0: le délai et le niveau se calculent à partir de la mesure brute.",
                               "Measure first: the delay and the level are worked out from the raw measurement.",
                               "Zuerst messen: Verzögerung und Pegel werden aus der Rohmessung berechnet.",
                               "Mål først: forsinkelsen og nivået beregnes fra den rå målingen.");

}  // namespace app::measure_view::sub_card_texts
