/*
 * Defines the messages shown while an open system is followed, each given in French, English,
 * German and Norwegian, in that order. They are plain constants: a `{}` is filled in when the
 * message is formatted, so the four languages of one message must carry the same placeholders.
 */
#include "app/systems/follow_texts.hpp"

namespace app::systems::follow_texts {

// The placeholder closes the sentence in each language, so the cause put there supplies its own
// ending.
const i18n::Texts NOT_SET_ASIDE{
    "Les mesures n'ont pas pu être mises de côté\u00a0: {}", "The measurements could not be set aside: {}",
    "Die Messungen konnten nicht beiseitegelegt werden: {}", "Målingene kunne ikke legges til side: {}"};

// Here a full stop and a second sentence follow the placeholder, so the cause must read well in
// mid-text.
const i18n::Texts CAL_NOT_KEPT{
    "Le système n'a pas pu garder de copie de cette calibration\u00a0: {}. Les mesures l'utilisent maintenant, "
    "mais le système ne s'ouvrira pas avec elle la prochaine fois\u00a0; choisissez-la à nouveau pour réessayer.",
    "The system could not keep a copy of this calibration: {}. Measurements use it now, but the system will not "
    "open with it next time; choose it again to try once more.",
    "Das System konnte keine Kopie dieser Kalibrierung behalten: {}. Die Messungen verwenden sie jetzt, aber das "
    "System öffnet sich beim nächsten Mal nicht mit ihr; wählen Sie sie erneut, um es noch einmal zu versuchen.",
    "Systemet kunne ikke beholde en kopi av denne kalibreringen: {}. Målingene bruker den nå, men systemet åpnes "
    "ikke med den neste gang; velg den på nytt for å prøve igjen."};
// Takes no argument; the quoted words must match the two answers the notice offers in that
// language.
const i18n::Texts ANSWER_RESTORE_FIRST{
    "Répondez d'abord à l'avis sur l'égaliseur enregistré\u00a0: «\u00a0Restaurer l'EQ\u00a0» ou «\u00a0Continuer\u00a0».",
    "First answer the notice about the stored equaliser: \"Restore EQ\" or \"Continue\".",
    "Beantworten Sie zuerst den Hinweis zum gespeicherten Equalizer: „EQ wiederherstellen“ oder „Weiter“.",
    "Svar først på meldingen om den lagrede equalizeren: «Gjenopprett EQ» eller «Fortsett»."};

}  // namespace app::systems::follow_texts
