/*
 * Holds the messages that SpeakerName::refusal and misfit give when a unit's name does not fit the
 * catalogue or the model in use, each in French, English, German and Norwegian, in that order. The
 * placeholders carry no numbers, so each translation must name its values in the order the caller
 * passes them. A reworded sentence that swaps them would show the wrong model or version.
 */
#include "products/models/names_texts.hpp"

namespace models::names_texts {

// Takes the unit's label, then the labels of the models known under the same speaker name, joined
// with commas. Used when no model of that name has the unit's variant.
const i18n::Texts UNKNOWN_MODEL = {
    "l'ampli contient la {}, que l'application ne connaît pas (elle connaît la {})\u00a0: mettez "
    "l'application à jour pour régler le niveau et le délai du sub, qui réécrivent tout le preset "
    "d'après la configuration de base",
    "the amplifier holds the {}, which this application does not know (it knows the {}): update the "
    "application to set the sub level and delay, which rewrite the whole preset from the base "
    "configuration",
    "der Verstärker enthält die {}, die diese Anwendung nicht kennt (sie kennt die {}): Aktualisieren "
    "Sie die Anwendung, um Pegel und Verzögerung des Subs einzustellen, die das ganze Preset aus der "
    "Grundkonfiguration neu schreiben",
    "forsterkeren inneholder {}, som denne appen ikke kjenner til (den kjenner til {}): oppdater appen "
    "for å stille inn subens nivå og forsinkelse, som skriver hele presetet på nytt ut fra "
    "grunnkonfigurasjonen"};
// Takes the unit's label, then the newest known version as bare numbers. The "v" before the second
// placeholder belongs to the text, while the label brings its own: "BrevalOrne 2.2 v1.3", then
// "v1.2".
const i18n::Texts NEWER_VERSION = {
    "l'ampli contient la {}, plus récente que la v{} que connaît l'application\u00a0: mettez "
    "l'application à jour pour régler le niveau et le délai du sub, qui réécrivent tout le preset "
    "d'après la configuration de base",
    "the amplifier holds the {}, newer than the v{} this application knows: update the application to "
    "set the sub level and delay, which rewrite the whole preset from the base configuration",
    "der Verstärker enthält die {}, neuer als die v{}, die diese Anwendung kennt: Aktualisieren Sie die "
    "Anwendung, um Pegel und Verzögerung des Subs einzustellen, die das ganze Preset aus der "
    "Grundkonfiguration neu schreiben",
    "forsterkeren inneholder {}, som er nyere enn den v{} denne appen kjenner til: oppdater appen for å "
    "stille inn subens nivå og forsinkelse, som skriver hele presetet på nytt ut fra "
    "grunnkonfigurasjonen"};
// Takes the same two values as NEWER_VERSION, but here the second is the version to update the
// amplifiers to. It serves an unknown version that is not above the newest known one.
const i18n::Texts UNKNOWN_UPDATE = {
    "l'ampli contient la {}, que l'application ne connaît pas\u00a0: mettez les amplis à jour vers la v{} "
    "(l'application le propose) pour régler le niveau et le délai du sub, qui réécrivent tout le preset "
    "d'après la configuration de base",
    "the amplifier holds the {}, which this application does not know: update the amplifiers to the v{} "
    "(the application offers it) to set the sub level and delay, which rewrite the whole preset from the "
    "base configuration",
    "der Verstärker enthält die {}, die diese Anwendung nicht kennt: Aktualisieren Sie die Verstärker auf "
    "die v{} (die Anwendung bietet es an), um Pegel und Verzögerung des Subs einzustellen, die das ganze "
    "Preset aus der Grundkonfiguration neu schreiben",
    "forsterkeren inneholder {}, som denne appen ikke kjenner til: oppdater forsterkerne til v{} (appen "
    "tilbyr dette) for å stille inn subens nivå og forsinkelse, som skriver hele presetet på nytt ut fra "
    "grunnkonfigurasjonen"};
// Takes two model labels, first the one the unit's name gives, then the one in use; swapped, the
// sentence would still read well but say the opposite.
const i18n::Texts OTHER_MODEL = {"l'ampli contient la {}, alors que la configuration en usage est celle de la {}",
                                 "the amplifier holds the {}, while the configuration in use is the {}'s",
                                 "der Verstärker enthält die {}, die verwendete Konfiguration ist aber die der {}",
                                 "forsterkeren inneholder {}, mens konfigurasjonen som er i bruk, er den for {}"};

}  // namespace models::names_texts
