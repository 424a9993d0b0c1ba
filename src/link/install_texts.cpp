/*
 * Holds constant refusal texts, each with its wordings in the fixed order French, English, German,
 * Norwegian. The {} marks are places for values, and their number is the same in the four wordings
 * of a text.
 */
#include "link/install_texts.hpp"

namespace amplink::worker::install_texts {

const i18n::Texts NOT_A_MODEL = {"cette configuration n'est pas celle d'un modèle de l'application",
                                 "this configuration is not one of a model of the application",
                                 "diese Konfiguration gehört zu keinem Modell der Anwendung",
                                 "denne konfigurasjonen hører ikke til noen av appens modeller"};
// The first place names what lacks the amplifier, the second takes its number. The no-break space
// keeps the French number on the line of its sign.
const i18n::Texts NO_SUCH_AMPLIFIER = {"la {} n'a pas d'ampli n°\u00A0{}", "the {} has no amplifier number {}",
                                       "die {} hat keinen Verstärker Nr. {}", "{} har ingen forsterker nr. {}"};
const i18n::Texts PRESET_NOT_IN_BASE = {
    "le preset {} ne fait pas partie de la configuration de base", "preset {} is not part of the base configuration",
    "das Preset {} gehört nicht zur Grundkonfiguration", "preset {} er ikke en del av grunnkonfigurasjonen"};
const i18n::Texts WRONG_AMPLIFIER = {"cet ampli n'est pas un {}", "this amplifier is not an {}",
                                     "dieser Verstärker ist kein {}", "denne forsterkeren er ikke en {}"};

}  // namespace amplink::worker::install_texts
