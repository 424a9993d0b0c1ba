/*
 * Holds the wording, in French, English, German and Norwegian in that order, for a whole preset:
 * its FIR data, global delay, amplifier model, outputs and roles. Texts with placeholders are
 * filled by position, so a translation must keep their number and order even where another word
 * order would read better. Fragments in lower case are meant to follow a heading or the name of a
 * place, while full sentences with a full stop can stand alone. Several limits are written out in
 * the wording and have to be changed together with the constants they repeat.
 */
#include "design/hfd/base_texts.hpp"

namespace hfd::base::base_texts {

// A name and not a sentence: it stands where an output's name would, in front of the FIR messages
// that have no subject of their own.
const i18n::Message INPUT_FIR("FIR d'entrée", "Input FIR", "Eingangs-FIR", "Inngangs-FIR");
// Ends in a colon because the refusal lists its reasons below it, one per line.
const i18n::Texts CANNOT_USE = {"Le préréglage {} ne peut pas être utilisé\u00a0:", "Preset {} cannot be used:",
                                "Preset {} kann nicht verwendet werden:", "Preset {} kan ikke brukes:"};
// One placeholder for all the values, so they have to be joined into a single text first.
const i18n::Texts FIR_PROGRAMS_DIFFER = {"programme FIR (applicationSelect) différent selon les sorties ({})",
                                         "FIR program (applicationSelect) differs between outputs ({})",
                                         "FIR-Programm (applicationSelect) je nach Ausgang verschieden ({})",
                                         "FIR-programmet (applicationSelect) varierer mellom utgangene ({})"};
// Only 0 and 1 have a meaning here; a value such as 2 is reported with this text.
const i18n::Texts UNKNOWN_FIR_PROGRAM = {"programme FIR (applicationSelect) {} inconnu (0 global, 1 par sortie)",
                                         "unknown FIR program (applicationSelect) {} (0 global, 1 per output)",
                                         "unbekanntes FIR-Programm (applicationSelect) {} (0 global, 1 pro Ausgang)",
                                         "ukjent FIR-program (applicationSelect) {} (0 global, 1 per utgang)"};
// dspapp comes first and applicationSelect second. With dspapp 1 and applicationSelect 0, the
// preset counts as having the global program.
const i18n::Texts DSPAPP_DIFFERS = {
    "dspapp ({}) différent de applicationSelect ({})\u00a0: applicationSelect retenu",
    "dspapp ({}) differs from applicationSelect ({}): applicationSelect used",
    "dspapp ({}) weicht von applicationSelect ({}) ab: applicationSelect wird verwendet",
    "dspapp ({}) avviker fra applicationSelect ({}): applicationSelect brukes"};
// Says that the coefficients are left out, for example those of an output's FIR while the program
// is the global one.
const i18n::Message FIR_OUTSIDE_PROGRAM(
    "coefficients présents mais hors du programme FIR du préréglage\u00a0: ignorés",
    "coefficients present but outside the preset's FIR program: ignored",
    "Koeffizienten vorhanden, aber außerhalb des FIR-Programms des Presets: ignoriert",
    "koeffisienter finnes, men utenfor presetets FIR-program: ignorert");
// Ignoring such a filter matters: applied as it stands, it would multiply the response by zero and
// silence what it feeds.
const i18n::Message FIR_ALL_ZERO("marqué chargé et actif mais tous ses coefficients sont nuls\u00a0: ignoré",
                                 "marked loaded and enabled but every coefficient is zero: ignored",
                                 "als geladen und aktiv markiert, aber alle Koeffizienten sind null: ignoriert",
                                 "merket som lastet og aktivert, men alle koeffisientene er null: ignorert");
// Differs from FIR_ALL_ZERO in that the filter is switched off in the file, whatever its
// coefficients are.
const i18n::Message FIR_BYPASSED("chargé mais désactivé (contourné)", "loaded but disabled (bypassed)",
                                 "geladen, aber deaktiviert (Bypass)", "lastet, men deaktivert (forbikoblet)");
// The declared number comes first and the counted one second. With ntaps=512 and 384 coefficients,
// the 384 are used.
const i18n::Texts NTAPS_DIFFER = {"ntaps={} mais {} coefficients\u00a0: les coefficients font foi",
                                  "ntaps={} but {} coefficients: the coefficients are used",
                                  "ntaps={}, aber {} Koeffizienten: Die Koeffizienten sind maßgebend",
                                  "ntaps={}, men {} koeffisienter: koeffisientene brukes"};
// The limit is a placeholder, so this text does not change when the limit does.
const i18n::Texts TOO_MANY_COEFFICIENTS = {"{} coefficients, {} au plus", "{} coefficients, at most {}",
                                           "{} Koeffizienten, höchstens {}", "{} koeffisienter, høyst {}"};
// Takes the coefficient's position, then its value. The bound is strict: 127.9 is inside, while
// 128 and −128 are outside. It is written out in all four languages.
const i18n::Texts COEFFICIENT_RANGE = {"coefficient {} = {}\u00a0: hors de la plage du DSP (|h| < 128)",
                                       "coefficient {} = {}: outside the DSP range (|h| < 128)",
                                       "Koeffizient {} = {}: außerhalb des DSP-Bereichs (|h| < 128)",
                                       "koeffisient {} = {}: utenfor DSP-ens område (|h| < 128)"};
// Quotes the attribute as it stands in the file. fir_plan takes this capability as an optional, so
// a file that says nothing is a different case from one that says "false".
const i18n::Message FIR_NOT_CAPABLE("données FIR pour un appareil sans option FIR (fircapable=\"false\")",
                                    "FIR data for a unit without the FIR option (fircapable=\"false\")",
                                    "FIR-Daten für ein Gerät ohne FIR-Option (fircapable=\"false\")",
                                    "FIR-data for en enhet uten FIR-opsjon (fircapable=\"false\")");
// This text and the next two cover the ways in which the data and the program can disagree: data
// in both places, only in the input, or only in the outputs.
const i18n::Message FIR_BOTH(
    "données dans le FIR d'entrée et dans des FIR de sortie\u00a0: un seul programme FIR est possible",
    "data in both the input FIR and output FIRs: only one FIR program is possible",
    "Daten im Eingangs-FIR und in Ausgangs-FIRs: Nur ein FIR-Programm ist möglich",
    "data både i inngangens FIR-filter og i utgangenes FIR-filtre: bare ett FIR-program er mulig");
// Program 1 with input data only: no output has a filter of its own to run.
const i18n::Message FIR_ONLY_INPUT("le programme FIR est par sortie mais seul le FIR d'entrée a des données",
                                   "the FIR program is per output but only the input FIR holds data",
                                   "das FIR-Programm gilt pro Ausgang, aber nur das Eingangs-FIR enthält Daten",
                                   "FIR-programmet er per utgang, men bare inngangens FIR-filter har data");
// The reverse case, program 0 with an input FIR that holds nothing.
const i18n::Message FIR_ONLY_OUTPUTS("le programme FIR est global mais seuls des FIR de sortie ont des données",
                                     "the FIR program is global but only output FIRs hold data",
                                     "das FIR-Programm ist global, aber nur Ausgangs-FIRs enthalten Daten",
                                     "FIR-programmet er globalt, men bare utgangenes FIR-filtre har data");
// The values are in samples, not microseconds, and are joined into one text. global_delay then
// returns 0, so the preset has no common delay to go on with.
const i18n::Texts GLOBAL_DELAYS_DIFFER = {
    "retards globaux (GlobalDelay) différents selon les sorties (échantillons {})",
    "global delays (GlobalDelay) differ between outputs (samples {})",
    "globale Verzögerungen (GlobalDelay) je nach Ausgang verschieden (Samples {})",
    "globale forsinkelser (GlobalDelay) varierer mellom utgangene (samples {})"};
// Takes microseconds, then samples, such as 1000 and 94. The ±1 comes from rounding the two delays
// separately: a global and an own delay of 5 µs each round to 0 samples, while their sum of 10 µs
// is 0.9375 and rounds to 1.
const i18n::Texts GLOBAL_DELAY_ADDED = {
    "Retard global de {}\u00a0µs ({}\u00a0échantillons) ajouté au retard de chaque sortie (le ZEV3-213 n'a pas de retard "
    "global en firmware 5.82, et l'outil n'en écrit pas en 5.83)\u00a0; HFD peut arrondir la somme à ±1 "
    "échantillon près.",
    "Global delay of {} µs ({} samples) added to every output delay (the ZEV3-213 has no global delay on "
    "firmware 5.82, and the tool writes none on 5.83); HFD may round the sum differently by ±1 sample.",
    "Globale Verzögerung von {} µs ({} Samples) zur Verzögerung jedes Ausgangs addiert (der ZEV3-213 hat in "
    "Firmware 5.82 keine globale Verzögerung, und das Programm schreibt in 5.83 keine); HFD rundet die Summe "
    "eventuell um ±1 Sample anders.",
    "Global forsinkelse på {}\u00a0µs ({}\u00a0samples) lagt til forsinkelsen på hver utgang (ZEV3-213 har ingen global "
    "forsinkelse med fastvare 5.82, og verktøyet skriver ingen med 5.83); HFD kan avrunde summen annerledes "
    "med ±1 sample."};
// A full sentence that needs no preset heading, since the number of outputs is wrong whatever the
// preset. The 2 and 3 are written out.
const i18n::Texts OUTPUT_COUNT = {"Un amplificateur ZEV3-213 a 2 ou 3 sorties, pas {}.",
                                  "A ZEV3-213 amplifier has 2 or 3 outputs, not {}.",
                                  "Ein ZEV3-213-Verstärker hat 2 oder 3 Ausgänge, nicht {}.",
                                  "En ZEV3-213-forsterker har 2 eller 3 utganger, ikke {}."};
// Takes the requested preset, then the list of those present as one text, so the reader can pick
// another.
const i18n::Texts NO_SUCH_PRESET = {"Le fichier n'a pas de préréglage {} (préréglages présents\u00a0: {}).",
                                    "The file has no preset {} (presets present: {}).",
                                    "Die Datei hat kein Preset {} (vorhandene Presets: {}).",
                                    "Filen har ikke preset {} (presets i filen: {})."};
// Section coefficients hold for one sampling rate only. A 1000 Hz corner designed for 48 000 Hz
// would land near 1953 Hz at 93 750 Hz. That last figure is written out and must follow
// DSP_RATE_HZ.
const i18n::Texts SAMPLE_RATE = {"filtres calculés pour {}\u00a0Hz, le DSP du {} tourne à 93\u00a0750\u00a0Hz",
                                 "filters designed for {} Hz, the {} DSP runs at 93 750 Hz",
                                 "Filter für {} Hz berechnet, der DSP des {} arbeitet mit 93 750 Hz",
                                 "filtre beregnet for {}\u00a0Hz, DSP-en i {} kjører på 93 750\u00a0Hz"};
// The two values in brackets describe the amplifier the file was made for; the last placeholder is
// the one it was meant to fit.
const i18n::Texts OTHER_AMPLIFIER = {"fichier fait pour un autre amplificateur (code {}, {}), pas pour un {}",
                                     "file made for another amplifier (code {}, {}), not for an {}",
                                     "Datei für einen anderen Verstärker erstellt (Code {}, {}), nicht für einen {}",
                                     "fil laget for en annen forsterker (kode {}, {}), ikke for en {}"};
// Asks the reader to check, because a file without a model can neither be confirmed nor ruled out.
const i18n::Texts NO_AMPLIFIER_MODEL = {
    "Le fichier n'indique pas le modèle d'amplificateur\u00a0: vérifiez qu'il a été fait pour un {}.",
    "The file does not name the amplifier model: check that it was made for an {}.",
    "Die Datei nennt kein Verstärkermodell: Prüfen Sie, ob sie für einen {} erstellt wurde.",
    "Filen oppgir ikke forsterkermodellen: kontroller at den er laget for en {}."};
// The option's name stays in English in the translations, so that it can be recognised in HFD.
// Levels computed here do not include the lowering.
const i18n::Message GAIN_LOWERED(
    "Le projet HFD a l'option «\u00a0gain abaissé\u00a0» (gainlowered)\u00a0; elle n'est pas appliquée par cet outil.",
    "The HFD project has \"gain lowered\" (gainlowered) set; this tool does not apply it.",
    "Im HFD-Projekt ist die Option „gain lowered“ (gainlowered) gesetzt; dieses Programm wendet sie nicht an.",
    "HFD-prosjektet har innstillingen «gain lowered» (gainlowered) slått på; dette verktøyet bruker den ikke.");
// "It" is the preset named in the heading, so this text does not make sense without CANNOT_USE
// above it.
const i18n::Message EMPTY_PRESET(
    "il est vide (préréglage par défaut du modèle HFD)\u00a0: toutes les sorties seraient pleine bande, tweeter "
    "compris",
    "it is empty (HFD template default): every output would be full range, tweeter included",
    "es ist leer (Standard-Preset der HFD-Vorlage): Alle Ausgänge wären ungefiltert, auch der Hochtöner",
    "det er tomt (standardpreset i HFD-malen): alle utganger ville spilt fullt frekvensområde, også diskanten");
// Names the output itself, so it needs no place in front of it.
const i18n::Texts OUTPUT_MISSING = {"la sortie {} manque", "output {} is missing", "Ausgang {} fehlt",
                                    "utgang {} mangler"};
// Takes the output, the amplifier's name and its number of outputs, as in output 4 on a unit that
// has only 3.
const i18n::Texts OUTPUT_BEYOND = {"sortie {}\u00a0: un {} n'a que {} sorties", "output {}: an {} has only {} outputs",
                                   "Ausgang {}: Ein {} hat nur {} Ausgänge", "utgang {}: en {} har bare {} utganger"};
// A full sentence that stands alone: the bands cannot be read from the project, so a response
// computed from the file alone leaves them out. The 9 is written out.
const i18n::Message INPUT_EQUALISER(
    "L'égaliseur d'entrée est actif dans ce préréglage\u00a0; ses 9 bandes ne sont pas dans le fichier (elles "
    "viennent de l'amplificateur ou du fichier de réglage).",
    "The input equaliser is on in this preset; its 9 bands are not in the file (they come from the amplifier or "
    "the tuning file).",
    "Der Eingangs-Equalizer ist in diesem Preset aktiv; seine 9 Bänder stehen nicht in der Datei (sie kommen vom "
    "Verstärker oder aus der Abstimmungsdatei).",
    "Inngangs-equalizeren er aktiv i dette presetet; de 9 båndene står ikke i filen (de kommer fra forsterkeren "
    "eller innstillingsfilen).");
// "Own" is essential: a global FIR is shared by all outputs and cannot separate one driver's range
// from another's, so it does not count as this output's filter.
const i18n::Message NO_FILTER("aucun filtre (ni biquad ni FIR propre)\u00a0: sortie pleine bande",
                              "no filter (neither biquad nor own FIR): full-range output",
                              "kein Filter (weder Biquad noch eigenes FIR): Ausgang ungefiltert",
                              "ingen filtre (verken biquad eller eget FIR-filter): utgang med fullt "
                              "frekvensområde");
// Output 1 is fixed as the subwoofer in the wording. The placeholders are mid output, its corner,
// tweeter output, its corner, the tweeter's level and the frequency of that level. The −6 dB
// carries its sign in the text, but the level does not, so it must arrive with its own, for
// example −42.
const i18n::Texts ROLES = {
    "Rôles\u00a0: sortie 1 caisson, sortie {} médium (\u22126\u00a0dB vers {}\u00a0Hz), sortie {} tweeter (\u22126\u00a0dB vers {}\u00a0"
    "Hz, {}\u00a0dB à {}\u00a0Hz).",
    "Roles: output 1 subwoofer, output {} mid (\u22126 dB near {} Hz), output {} tweeter (\u22126 dB near {} Hz, {} "
    "dB at {} Hz).",
    "Zuordnung: Ausgang 1 Sub, Ausgang {} Mitteltöner (\u22126 dB bei etwa {} Hz), Ausgang {} Hochtöner (\u22126 dB "
    "bei etwa {} Hz, {} dB bei {} Hz).",
    "Roller: utgang 1 subwoofer, utgang {} mellomtone (\u22126\u00a0dB ved ca.\u00a0{}\u00a0Hz), utgang {} diskant (\u22126\u00a0dB ved "
    "ca.\u00a0{}\u00a0Hz, {}\u00a0dB ved {}\u00a0Hz)."};

}  // namespace hfd::base::base_texts
