/*
 * Holds the wording of the base configuration's refusals in French, English, German and Norwegian,
 * in that order. The holes are filled by position with the arguments Base passes, so each
 * translation must name the same things in the same order as the others.
 */
#include "products/models/base_texts.hpp"

namespace models::base_texts {

// The hole takes the preset looked for in the project, which for a place with a source of its own
// is that source and not the preset played.
const i18n::Texts NOT_IN_BASE = {"Le preset {} de l'ampli n'existe pas dans la configuration de base.",
                                 "Preset {} of the amplifier is not in the base configuration.",
                                 "Das Preset {} des Verstärkers ist in der Grundkonfiguration nicht vorhanden.",
                                 "Forsterkerens preset {} finnes ikke i grunnkonfigurasjonen."};
// Four holes: the preset played, the one meant, the model's name, and the one meant again. Used
// only when a place has exactly one meant preset.
const i18n::Texts OTHER_PRESET = {
    "l'ampli joue le preset {}, alors que seul le preset {} de la {} est prévu pour l'application\u00a0; "
    "remettez-le sur le preset {} pour régler le sub",
    "the amplifier plays preset {}, while only preset {} of the {} is meant for the application; switch it "
    "back to preset {} to set the sub",
    "der Verstärker spielt Preset {}, aber nur Preset {} der {} ist für die Anwendung vorgesehen; schalten "
    "Sie ihn auf Preset {} zurück, um den Sub einzustellen",
    "forsterkeren spiller preset {}, mens bare preset {} i {} er ment for appen; sett den tilbake til "
    "preset {} for å stille inn suben"};
// Three holes: the preset played, the meant presets joined by commas, and the model's name. No
// single preset can be named to go back to, so the advice ends without a hole.
const i18n::Texts OTHER_PRESETS = {
    "l'ampli joue le preset {}, alors que seuls les presets {} de la {} sont prévus pour l'application\u00a0; "
    "remettez-le sur l'un d'eux pour régler le sub",
    "the amplifier plays preset {}, while only presets {} of the {} are meant for the application; switch "
    "it back to one of them to set the sub",
    "der Verstärker spielt Preset {}, aber nur die Presets {} der {} sind für die Anwendung vorgesehen; "
    "schalten Sie ihn auf eines davon zurück, um den Sub einzustellen",
    "forsterkeren spiller preset {}, mens bare presets {} i {} er ment for appen; sett den tilbake til ett "
    "av dem for å stille inn suben"};
const i18n::Message NO_AMPLIFIER("Le modèle n'a pas d'ampli.", "The model has no amplifier.",
                                 "Das Modell hat keinen Verstärker.", "Modellen har ingen forsterker.");
// The hole takes the system's name, which the model loader makes of name and variant, whereas the
// two texts above take the model's name alone.
const i18n::Texts NO_PLACE = {"l'ampli n'a pas de place dans la {}\u00a0: sa configuration de base n'est pas connue",
                              "the amplifier has no place in the {}: its base configuration is not known",
                              "der Verstärker hat keinen Platz in der {}: Seine Grundkonfiguration ist nicht bekannt",
                              "forsterkeren har ingen plass i {}: grunnkonfigurasjonen dens er ukjent"};
// The hole takes the index as the code counts it, so the first place is 0.
const i18n::Texts UNKNOWN_SLOT = {"emplacement {} inconnu", "unknown slot {}", "unbekannter Platz {}",
                                  "ukjent plass {}"};

}  // namespace models::base_texts
