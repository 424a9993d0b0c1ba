/*
 * Defines the one message that refuses unusable inputs, with its strings passed in the order
 * French, English, German, Norwegian, which translations must keep.
 */
#include "autoeq/design_texts.hpp"

namespace autoeq::design_texts {

const i18n::Message UNUSABLE_MEASUREMENT("Mesure inutilisable pour l'égalisation automatique.",
                                         "Measurement unusable for the automatic equaliser.",
                                         "Messung für die automatische Entzerrung unbrauchbar.",
                                         "Målingen kan ikke brukes til automatisk EQ.");

}  // namespace autoeq::design_texts
