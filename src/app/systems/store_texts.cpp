/*
 * Defines the store's user messages, each as one set of four texts in the order French, English,
 * German, Norwegian. The empty braces carry no index, so every language must keep the same number
 * of them in the same order. Including the header matters: its extern declarations give these
 * namespace-scope constants external linkage, which const would otherwise deny them.
 */
#include "app/systems/store_texts.hpp"

namespace app::systems::store_texts {

// Folder first, then the reason. French takes no-break spaces inside the guillemets and before the
// colon, so a line never wraps there; Norwegian sets its guillemets tight.
const i18n::Texts UNREADABLE{"Le système du dossier «\u00a0{}\u00a0» n'a pas pu être lu\u00a0: {}",
                             "The system in the folder “{}” could not be read: {}",
                             "Das System im Ordner „{}“ konnte nicht gelesen werden: {}",
                             "Systemet i mappen «{}» kunne ikke leses: {}"};
const i18n::Texts OUT_OF_RANGE{
    "«\u00a0{}\u00a0»\u00a0: valeurs hors limites ignorées ({})", "“{}”: values out of range ignored ({})",
    "„{}“: Werte außerhalb der Grenzen ignoriert ({})", "«{}»: verdier utenfor grensene ignorert ({})"};
const i18n::Texts NOT_SAVED{"Le système n'a pas pu être enregistré\u00a0: {}", "The system could not be saved: {}",
                            "Das System konnte nicht gespeichert werden: {}", "Systemet kunne ikke lagres: {}"};
const i18n::Texts CHANGES_NOT_KEPT{
    "Les dernières modifications de «\u00a0{}\u00a0» ne sont pas enregistrées\u00a0: {}",
    "The last changes to “{}” are not saved: {}", "Die letzten Änderungen an „{}“ sind nicht gespeichert: {}",
    "De siste endringene i «{}» er ikke lagret: {}"};
const i18n::Texts IN_USE{"Ce système est utilisé.", "This system is in use.", "Dieses System wird verwendet.",
                         "Dette systemet er i bruk."};
const i18n::Texts NOT_DELETED{"Suppression impossible\u00a0: {}", "Could not delete: {}", "Löschen nicht möglich: {}",
                              "Kunne ikke slette: {}"};

// Adjacent literals without a comma join into one text, so the space before each break must stay,
// and a stray comma would shift the languages after it.
const i18n::Texts NOT_WRITABLE{
    "Le dossier de données «\u00a0{}\u00a0» n'accepte pas d'écriture\u00a0: ni les systèmes ni les mesures ne "
    "seront gardés ({}).",
    "The data folder “{}” cannot be written to: neither systems nor measurements will be kept ({}).",
    "In den Datenordner „{}“ kann nicht geschrieben werden: Weder Systeme noch Messungen werden gespeichert ({}).",
    "Det kan ikke skrives til datamappen «{}»: verken systemer eller målinger blir lagret ({})."};
// The count comes before the message: three unread items give 3, then the first one's text.
const i18n::Texts NOT_ALL_READ{
    "Une partie de ce qui est gardé sur cet ordinateur n'a pas pu être lue ({} en tout, listés dans la fenêtre Systèmes)\u00a0: "
    "{}",
    "Not everything kept on this computer could be read ({} in all, listed in the Systems window): {}",
    "Nicht alles, was auf diesem Computer gespeichert ist, konnte gelesen werden ({} insgesamt, im Fenster Systeme "
    "aufgeführt): {}",
    "Ikke alt som er lagret på denne datamaskinen kunne leses ({} i alt, oppført i vinduet Systemer): {}"};

}  // namespace app::systems::store_texts
