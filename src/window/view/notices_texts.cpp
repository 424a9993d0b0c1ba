/*
 * Words the units' notices in French, English, German and Norwegian; the first placeholder takes
 * the unit's label.
 */
#include "window/view/notices_texts.hpp"

namespace app::view::notices_texts {

const i18n::Texts SPEAKER_MESSAGE = {"Enceinte {}\u00a0: {}", "Speaker {}: {}", "Lautsprecher {}: {}",
                                     "Høyttaler {}: {}"};
// This sentence already names the speaker, so it is formatted directly; passing it through
// SPEAKER_MESSAGE would name the speaker twice.
const i18n::Texts INTERRUPTED_LOCKED = {
    "Enceinte {}\u00a0: la dernière mesure a été interrompue, et elle ne peut être "
    "remise en place qu’avec son mot de passe.",
    "Speaker {}: the last measurement was interrupted, and it can be put back only "
    "with its password.",
    "Lautsprecher {}: Die letzte Messung wurde unterbrochen und kann nur mit seinem "
    "Passwort zurückgesetzt werden.",
    "Høyttaler {}: den siste målingen ble avbrutt, og den kan bare settes tilbake med "
    "passordet sitt."};

}  // namespace app::view::notices_texts
