/*
 * Defines the refusal shown for a q_max or q_max_above below 0.5, in French, English, German and
 * Norwegian.
 */
#include "products/autoeq_rules_texts.hpp"

namespace autoeq::autoeq_rules_texts {

// The 0.5 is written out in every language, so a new lowest Q means editing each text.
const i18n::Texts Q_RANGE{
    "Règles de l’égaliseur automatique\u00a0: q_max et q_max_above doivent valoir au moins 0,5, "
    "le plus petit Q d’une bande.",
    "Automatic equaliser rules: q_max and q_max_above must be at least 0.5, the lowest Q of a "
    "band.",
    "Regeln des automatischen Equalizers: q_max und q_max_above müssen mindestens 0,5 betragen, "
    "das kleinste Q eines Bandes.",
    "Regler for den automatiske equalizeren: q_max og q_max_above må være minst 0,5, den laveste "
    "Q-verdien for et bånd."};

}  // namespace autoeq::autoeq_rules_texts
