/*
 * Defines the four-language refusal of an unknown display logo.
 */
#include "link/content_texts.hpp"

namespace amplink::worker::content_texts {

// French, English, German, Norwegian, in that order; lower-case and without a full stop, because
// LinkError::guard sets them inside a sentence.
const i18n::Message LOGO_UNKNOWN("ce logo n'est pas celui d'un modèle de l'application",
                                 "this logo is not one of a model of the application",
                                 "dieses Logo gehört zu keinem Modell der Anwendung",
                                 "denne logoen hører ikke til noen av appens modeller");

}  // namespace amplink::worker::content_texts
