/*
 * Defines the refusals of the measurement plan as constant texts, each in French, English, German
 * and Norwegian in that order.
 */
#include "app/measure/plan_texts.hpp"

namespace app::measurement::plan_texts {

const i18n::Texts CHOOSE_ONE{"Choisissez au moins une mesure.", "Choose at least one measurement.",
                             "Wählen Sie mindestens eine Messung.", "Velg minst én måling."};
// The single "{}" is filled in by the caller, so every language must keep it; the French puts a
// no-break space before the colon.
const i18n::Texts UNIT_MUTED{
    "{}\u00a0: l’amplificateur est en sourdine. Réactivez le son, puis réessayez.",
    "{}: the amplifier is muted. Unmute it, then try again.",
    "{}: Der Verstärker ist stummgeschaltet. Heben Sie die Stummschaltung auf und versuchen Sie "
    "es erneut.",
    "{}: forsterkeren er dempet. Slå på lyden og prøv igjen."};
const i18n::Texts OUTPUTS_1_TO_8{
    "{}\u00a0: une mesure ne commute que les sorties 1 à 8.", "{}: a measurement switches outputs 1 to 8 only.",
    "{}: Eine Messung schaltet nur die Ausgänge 1 bis 8.", "{}: en måling kobler bare utgangene 1 til 8."};

}  // namespace app::measurement::plan_texts
