/*
 * Holds the wording of the write guard's refusals, one constant per reason, with French, English,
 * German and Norwegian in that order. Where a text takes values, its {} placeholders stand in the
 * same order in all four languages, so one argument list serves them all; a translation has to
 * keep both their number and their order. Including the header matters here: its extern
 * declarations give these constants external linkage, which a const at namespace scope lacks by
 * default.
 */
#include "link/guard_texts.hpp"

namespace guard::guard_texts {

// The spaces belong to the word: putting the English entry between 1 and 2 gives "1 and 2" with no
// padding by the caller.
const std::array<std::string_view, 4> AND = {" et ", " and ", " und ", " og "};
const i18n::Texts PRESET = {"Preset {} hors de 1…3", "Preset {} outside 1…3", "Preset {} außerhalb von 1…3",
                            "Preset {} utenfor 1…3"};
const i18n::Texts NO_SERIAL = {
    "l'ampli n'a pas de numéro de série\u00A0: ses envois ne peuvent pas être contrôlés",
    "the amplifier has no serial number: its uploads cannot be checked",
    "Der Verstärker hat keine Seriennummer: Seine Übertragungen können nicht geprüft werden",
    "forsterkeren har ikke noe serienummer: overføringene til den kan ikke kontrolleres"};
const i18n::Texts IMAGE_SIZE = {"image de préréglage de {}\u00a0octets au lieu de {}", "preset image of {} bytes instead of {}",
                                "Preset-Abbild mit {} Bytes statt {}", "presetdata på {}\u00a0byte i stedet for {}"};
const i18n::Texts UNREADABLE = {"l'enregistrement de la sortie {} est illisible (effacé\u00A0?)",
                                "the record of output {} is unreadable (erased?)",
                                "Der Datensatz von Ausgang {} ist unlesbar (gelöscht?)",
                                "dataene for utgang {} er uleselige (slettet?)"};
// An unused output is not bound to be empty: GuardRef::unused_records also allows what such
// outputs held when the guard was made.
const i18n::Texts UNUSED_OUTPUT = {"la sortie {}, que l'ampli ne joue pas, recevrait des filtres",
                                   "output {}, which the amplifier does not play, would get filters",
                                   "Ausgang {}, den der Verstärker nicht spielt, bekäme Filter",
                                   "utgang {}, som forsterkeren ikke bruker, ville fått filtre"};
const i18n::Texts HEAD_FILTERS = {
    "les filtres de la tête (sorties {}) ne sont ni ceux de la configuration de base ni ceux que l'ampli contenait",
    "the head filters (outputs {}) are neither those of the base configuration nor those the amplifier held",
    "Die Filter des Topteils (Ausgänge {}) sind weder die der Grundkonfiguration noch die, die der Verstärker enthielt",
    "høyttalerens filtre (utgang {}) er verken de i grunnkonfigurasjonen eller de forsterkeren hadde"};
// For a head of two outputs, which has a single difference. The placeholders take the outputs, the
// new difference and the allowed one: delays of 100 and 104 samples differ by 4, and moving both
// by the same amount leaves that 4 unchanged.
const i18n::Texts HEAD_DELAY = {
    "l'écart de délai entre les sorties {} changerait ({}\u00a0éch. au lieu de {})",
    "the delay difference between outputs {} would change ({} samples instead of {})",
    "Die Verzögerungsdifferenz zwischen den Ausgängen {} würde sich ändern ({} Samples statt {})",
    "forsinkelsesforskjellen mellom utgang {} ville endret seg ({}\u00a0samples i stedet for {})"};
// Plural form of HEAD_DELAY, with the same three placeholders. Delays count from the first head
// output, so three outputs at 100, 104 and 110 samples give 4 and 10, and the last two
// placeholders each have to hold a list.
const i18n::Texts HEAD_DELAYS = {
    "les écarts de délai entre les sorties {} changeraient ({}\u00a0éch. au lieu de {})",
    "the delay differences between outputs {} would change ({} samples instead of {})",
    "Die Verzögerungsdifferenzen zwischen den Ausgängen {} würden sich ändern ({} Samples statt {})",
    "forsinkelsesforskjellene mellom utgang {} ville endret seg ({}\u00a0samples i stedet for {})"};
// A sub can take several outputs, one per voice coil. GuardRef::classify_sub looks at the first
// sub output only, so its answer holds for the others only while they carry the same filters and
// delay.
const i18n::Texts SUB_COILS = {"les bobines du sub ne recevraient pas les mêmes filtres et délai",
                               "the sub's voice coils would not get the same filters and delay",
                               "Die Schwingspulen des Subs bekämen nicht dieselben Filter und Verzögerung",
                               "subens svingspoler ville ikke fått samme filtre og forsinkelse"};
const i18n::Texts INVERTED_SUB = {"sub en polarité inversée hors d'une session de mesure",
                                  "sub with inverted polarity outside a measurement session",
                                  "Sub mit umgekehrter Polarität außerhalb einer Messsitzung",
                                  "sub med invertert polaritet utenfor en måleøkt"};
// The sub without its low-pass is what GuardRef::probe describes; GuardRef::measuring marks the
// session in which it may be written.
const i18n::Texts MEASUREMENT_PROGRAM = {
    "programme de mesure (sub sans passe-bas) hors d'une session de mesure",
    "measurement program (sub without low-pass) outside a measurement session",
    "Messprogramm (Sub ohne Tiefpass) außerhalb einer Messsitzung", "måleprogram (sub uten lavpass) utenfor en måleøkt"};
// Position counts as well as coefficients: a base filter sitting in another section is reported as
// moved.
const i18n::Texts SUB_UNKNOWN = {
    "le sub n'a pas les filtres de la configuration de base (filtre absent, déplacé ou modifié)",
    "the sub does not have the filters of the base configuration (a filter missing, moved or changed)",
    "Der Sub hat nicht die Filter der Grundkonfiguration (ein Filter fehlt, ist verschoben oder verändert)",
    "suben har ikke filtrene i grunnkonfigurasjonen (et filter mangler, er flyttet eller endret)"};
// Only the level is filled in. The limits −15 and +6 are written out in each language, so a change
// of range means editing all four strings.
const i18n::Texts SUB_LEVEL = {
    "niveau du sub à {}\u00a0dB de la configuration de base, hors de la plage −15…+6\u00a0dB",
    "sub level {} dB from the base configuration, outside the −15…+6 dB range",
    "Sub-Pegel {} dB gegenüber der Grundkonfiguration, außerhalb des Bereichs −15…+6 dB",
    "subnivået er {}\u00a0dB i forhold til grunnkonfigurasjonen, utenfor området −15…+6\u00a0dB"};
const i18n::Texts FIR_OUTPUT = {"le FIR de la sortie {} ne peut pas être coupé (seul celui du sub, pour la sonde)",
                                "the FIR of output {} cannot be switched off (only the sub's, for the probe)",
                                "Das FIR von Ausgang {} kann nicht abgeschaltet werden (nur das des Subs, für die Sonde)",
                                "FIR-filteret på utgang {} kan ikke slås av (bare subens, for måleprogrammet)"};
// Applies when GuardRef::sub_in_fir is false: the low-pass is then not in a per-channel FIR, and
// switching one off would not give the probe.
const i18n::Texts SUB_NOT_IN_FIR = {"le sub de la configuration de base n'a pas son filtre dans un FIR",
                                    "the sub of the base configuration does not have its filter in a FIR",
                                    "Der Sub der Grundkonfiguration hat seinen Filter nicht in einem FIR",
                                    "suben i grunnkonfigurasjonen har ikke filteret sitt i et FIR-filter"};
const i18n::Texts SUB_FIR_OFF = {"FIR du sub coupé hors d'une session de mesure",
                                 "sub FIR switched off outside a measurement session",
                                 "Sub-FIR außerhalb einer Messsitzung abgeschaltet",
                                 "subens FIR-filter er slått av utenfor en måleøkt"};
// Loaded and switched on are both required; a FIR that is present but off is not enough.
const i18n::Texts FIR_MISSING = {
    "l'ampli n'a pas les filtres FIR de la configuration de base (chargés et activés)",
    "the amplifier lacks the FIR filters of the base configuration (loaded and on)",
    "Dem Verstärker fehlen die FIR-Filter der Grundkonfiguration (geladen und aktiv)",
    "forsterkeren mangler FIR-filtrene i grunnkonfigurasjonen (lastet og slått på)"};
// Preset number first, then the amplifier. The last two literals have no comma between them, so
// they join into one Norwegian text, and the space after "for" keeps the words apart.
const i18n::Texts NO_GUARD = {
    "rien ne permet de le contrôler (preset {} de l'ampli {} non relu, ou pas de configuration de base pour lui)",
    "nothing to check it against (preset {} of amplifier {} not read, or no base configuration for it)",
    "keine Prüfgrundlage (Preset {} des Verstärkers {} nicht gelesen, oder keine Grundkonfiguration dafür)",
    "ikke noe å kontrollere mot (preset {} på forsterker {} er ikke lest, eller det finnes ingen grunnkonfigurasjon for "
    "det)"};

}  // namespace guard::guard_texts
