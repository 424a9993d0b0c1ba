/*
 * Holds the two patterns from which `stop_text` builds the fatal message, picked by the language's
 * numeric value, so the order of entries matters.
 */
#include "process/crash_texts.hpp"

namespace crash::crash_texts {

// Takes the title, then the reason.
const i18n::Texts STOP = {
    "{} s'est arrêté à cause d'une erreur\u00a0:\n\n{}",
    "{} stopped because of an error:\n\n{}",
    "{} wurde wegen eines Fehlers beendet:\n\n{}",
    "{} stoppet på grunn av en feil:\n\n{}",
};
const i18n::Texts LOG = {
    "Son journal\u00a0: {}",
    "Its log: {}",
    "Sein Protokoll: {}",
    "Loggen: {}",
};

}  // namespace crash::crash_texts
