/*
 * Defines the refusal messages that auto_eq.cpp formats when a proposal cannot be started or
 * computed. The strings of each entry stand in the order French, English, German, Norwegian, and a
 * new entry has to keep it.
 */
#include "app/measure/auto_eq_texts.hpp"

namespace app::measurement::auto_eq_texts {

const i18n::Texts EQUALISER_UNKNOWN{
    "L’égaliseur de l’enceinte était inconnu pendant la mesure\u00a0: désactivez-le, puis mesurez à nouveau.",
    "The speaker's equaliser was unknown during the measurement: switch it off, then measure again.",
    "Der Equalizer des Lautsprechers war während der Messung unbekannt: Schalten Sie ihn aus und messen Sie "
    "erneut.",
    "Høyttalerens equalizer var ukjent under målingen: slå den av, og mål på nytt."};
const i18n::Texts NO_WHOLE_SPEAKER{"Aucune mesure de l’enceinte entière\u00a0: mesurez à nouveau (étape 2).",
                                   "No whole-speaker measurement: measure again (step 2).",
                                   "Keine Messung des ganzen Lautsprechers: Messen Sie erneut (Schritt 2).",
                                   "Ingen måling av hele høyttaleren: mål på nytt (trinn 2)."};
const i18n::Texts NOT_COMPUTED{"La proposition n’a pas pu être calculée : demandez-la à nouveau.",
                               "The proposal could not be computed: ask for it again.",
                               "Der Vorschlag konnte nicht berechnet werden: Fordern Sie ihn erneut an.",
                               "Forslaget kunne ikke beregnes: be om det på nytt."};

}  // namespace app::measurement::auto_eq_texts
