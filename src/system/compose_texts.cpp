/*
 * Holds the wording of the refusals that compose, assign and assign_by_name return, in the order
 * French, English, German, Norwegian. The Message entries take no arguments and are returned as
 * they stand; the Texts entries are templates that i18n::format fills at the point of refusal.
 * Their {} marks carry no index, so arguments go in by position and a translation must keep the
 * same sequence.
 */
#include "system/compose_texts.hpp"

namespace speaker_system::compose_texts {

// Answers an empty list of units.
const i18n::Message NO_AMPLIFIER("aucun ampli identifié", "no amplifier identified", "kein Verstärker identifiziert",
                                 "ingen forsterker er identifisert");
// Returned when a monitor is placed on Both, which only subs may take.
const i18n::Message SIDE_NEEDED("chaque enceinte est à gauche ou à droite",
                                "each speaker is on the left or on the right",
                                "jeder Lautsprecher steht links oder rechts",
                                "hver høyttaler står til venstre eller til høyre");
// Returned when some of the subs, but not all, are on Both.
const i18n::Message MIXED_SUB_SIGNALS("les subs sont tous sur le même signal, ou chacun d'un côté",
                                      "the subs all take the same signal, or each one its side's",
                                      "die Subs erhalten alle dasselbe Signal oder jeder das seiner Seite",
                                      "alle subwooferne får samme signal, eller hver av dem får signalet fra sin side");
// Takes the count found, then the limit: "3 subs with speakers: 2 at most".
const i18n::Texts TOO_MANY_SUBS_WITH_SPEAKERS = {
    "{} subs avec des enceintes\u00a0: {} au plus", "{} subs with speakers: {} at most",
    "{} Subs mit Lautsprechern: höchstens {}", "{} subwoofere med høyttalere: høyst {}"};
// For subs without any monitor: five give "5 subs: 4 at most".
const i18n::Texts TOO_MANY_SUBS = {"{} subs\u00a0: {} au plus", "{} subs: {} at most", "{} Subs: höchstens {}",
                                   "{} subwoofere: høyst {}"};
// Takes the name of the first product on the side, then the side. It also serves two subs on one
// side when there are monitors.
const i18n::Texts TWO_ON_SIDE = {"deux {} du côté {}\u00a0: un seul par côté",
                                 "two {} on the {} side: only one per side",
                                 "zwei {} auf der Seite {}: nur einer pro Seite", "to {} på {} side: bare én per side"};
// Takes the DSP family, the system's name and its composition.
const i18n::Texts PLACES_TAKEN = {"toutes les places {} de la {} sont déjà prises ({})\u00a0: cet ampli est en trop",
                                  "every {} place of the {} is already taken ({}): this amplifier is one too many",
                                  "alle {}-Plätze der {} sind bereits belegt ({}): Dieser Verstärker ist überzählig",
                                  "alle {}-plassene i {} er allerede tatt ({}): denne forsterkeren er én for mye"};
// Takes the unit's module name rather than a family, since the module may belong to none; then the
// system's name and composition.
const i18n::Texts NO_MATCH = {
    "cet ampli ({}) ne correspond à aucun ampli de la {}, qui se compose de\u00a0: {}",
    "this amplifier ({}) matches no amplifier of the {}, which is made of: {}",
    "dieser Verstärker ({}) entspricht keinem Verstärker der {}, die aus folgenden besteht: {}",
    "denne forsterkeren ({}) samsvarer ikke med noen forsterker i {}, som består av: {}"};
// The last argument lists the system's slot names, joined by commas, so the administrator sees
// which ones can be given.
const i18n::Texts NAME_GIVES_NO_PLACE = {
    "son nom ne donne pas sa place dans la {}\u00a0: un administrateur doit le nommer ({})",
    "its name does not give its place in the {}: an administrator must name it ({})",
    "sein Name gibt nicht seinen Platz in der {} an: Ein Administrator muss ihn benennen ({})",
    "navnet viser ikke hvilken plass den har i {}: en administrator må navngi den ({})"};
// Takes the place, the family it needs, then the module the unit really has.
const i18n::Texts WRONG_MODULE = {"il porte le nom {}, qui est la place d'un {}, mais c'est un {}",
                                  "it carries the name {}, the place of an {}, but it is an {}",
                                  "er trägt den Namen {}, den Platz eines {}, ist aber ein {}",
                                  "den har navnet {}, som er plassen til en {}, men den er en {}"};
// Goes to every unit that shares the place, so each of them shows the conflict.
const i18n::Texts NAME_TAKEN = {"un autre ampli porte aussi le nom {}", "another amplifier carries the name {} too",
                                "ein anderer Verstärker trägt ebenfalls den Namen {}",
                                "en annen forsterker har også navnet {}"};
// Takes the label of the place the unit's name led to.
const i18n::Texts MUST_BE_MASTER = {"{} doit être le maître de la chaîne, cet ampli est un esclave",
                                    "{} must be the master of the chain, this amplifier is a slave",
                                    "{} muss der Master der Kette sein, dieser Verstärker ist ein Slave",
                                    "{} må være master i kjeden, men denne forsterkeren er slave"};
// Takes the label of the system's first master slot, not of the place this unit's name led to.
const i18n::Texts MASTER_ELSEWHERE = {"cet ampli est un maître, mais le maître de la chaîne doit être {}",
                                      "this amplifier is a master, but the master of the chain must be {}",
                                      "dieser Verstärker ist ein Master, der Master der Kette muss aber {} sein",
                                      "denne forsterkeren er master, men master i kjeden må være {}"};

}  // namespace speaker_system::compose_texts
