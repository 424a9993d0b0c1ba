/*
 * Holds the wording for what the reading of a held preset finds: finished messages where no figure
 * is needed, and patterns with {} where figures are filled in. The four strings of an entry are in
 * the order French, English, German, Norwegian, so a string in the wrong place shows up in the
 * wrong language. The figures go in by position, so the four versions of a pattern must keep the
 * same number of {} with the same meaning in the same order. The header has to be included here:
 * its extern declarations give these const objects external linkage, which a const at namespace
 * scope does not have by default.
 */
#include "align/analysis_texts.hpp"

namespace align::analysis_texts {

const i18n::Texts RECORD_UNREADABLE = {"Sortie {}\u00a0: l'enregistrement du préréglage est illisible (effacé\u00a0?)",
                                       "Output {}: the preset record is unreadable (erased?)",
                                       "Ausgang {}: Der Preset-Datensatz ist unlesbar (gelöscht?)",
                                       "Utgang {}: presetdataene er uleselige (slettet?)"};
const i18n::Texts DELAYS_OUT_OF_RANGE = {"Délais de l'appareil hors limite\u00a0: {}, {}, {}\u00a0éch.",
                                         "Device delays out of range: {}, {}, {} samples",
                                         "Verzögerungen im Verstärker außerhalb des Bereichs: {}, {}, {} Samples",
                                         "Forsinkelsene i forsterkeren er utenfor gyldig område: {}, {}, {}\u00a0samples"};
// The third figure is the gap between the first two: 40 samples in the device against 38 in the
// file leave a difference of 2. Adjacent string pieces are joined as they stand, so a piece that
// breaks between words must end with its own space.
const i18n::Texts HEAD_DELAY_DIFFERENCE = {
    "Écart de délai entre les voies de la tête de l'appareil\u00a0: {}\u00a0éch., fichier\u00a0: {}\u00a0éch. "
    "(différence {}\u00a0éch.)",
    "Device delay difference between the head ways: {} samples, file: {} samples (difference {} "
    "samples)",
    "Verzögerungsdifferenz zwischen den Wegen des Topteils im Verstärker: {} Samples, Datei: {} Samples "
    "(Unterschied {} Samples)",
    "Forsinkelsesforskjell mellom høyttalerens veier i forsterkeren: {}\u00a0samples, i filen: {}\u00a0samples "
    "(avvik {}\u00a0samples)"};
// The 0.1 dB is fixed text here, not a figure passed in, so a change of that tolerance must be
// made by hand in all four languages, with a comma or a point as each one needs.
const i18n::Message HEAD_SAME_RESPONSE(
    "Tête\u00a0: même réponse que le fichier de base (à 0,1\u00a0dB près), coefficients différents (programmée par "
    "HFD\u00a0?)",
    "Head: same response as the base file (within 0.1 dB), different coefficients (programmed by HFD?)",
    "Topteil: gleicher Frequenzgang wie die Basisdatei (auf 0,1 dB genau), andere Koeffizienten (mit HFD "
    "programmiert?)",
    "Høyttaler: samme respons som grunnfilen (innenfor 0,1\u00a0dB), andre koeffisienter (programmert med HFD?)");
const i18n::Message HEAD_FILTERS_DIFFER("Tête\u00a0: les filtres de l'appareil diffèrent du fichier de base",
                                        "Head: the device filters differ from the base file",
                                        "Topteil: Die Filter im Verstärker weichen von der Basisdatei ab",
                                        "Høyttaler: filtrene i forsterkeren avviker fra grunnfilen");
const i18n::Message SUB_COILS_DIFFER("Sub\u00a0: ses bobines ne jouent pas les mêmes filtres dans l'appareil",
                                     "Sub: its voice coils do not play the same filters in the device",
                                     "Sub: Seine Schwingspulen spielen im Verstärker nicht dieselben Filter",
                                     "Sub: svingspolene har ikke de samme filtrene i forsterkeren");
// The estimate comes first and the rounded level second, for example -2.96 and then -3.0. Swapped
// figures would still format, but would report the wrong one as rounded.
const i18n::Texts SUB_LEVEL_ESTIMATED = {
    "Niveau du sub de l'appareil estimé à {}\u00a0dB par rapport au fichier, arrondi à {}\u00a0dB",
    "Device sub level estimated at {} dB relative to the file, rounded to {} dB",
    "Sub-Pegel im Verstärker auf {} dB gegenüber der Datei geschätzt, gerundet auf {} dB",
    "Subnivået i forsterkeren er anslått til {}\u00a0dB i forhold til filen, avrundet til {}\u00a0dB"};
// Names the inverted polarity, which sets it apart from the measurement text below. Both ask for
// the normal program to be restored, in line with SectorAnalysis::temporary(), which is true for
// both kinds.
const i18n::Message SUB_INVERTED_HELD(
    "Sub\u00a0: l'appareil contient un programme temporaire (sub en polarité inversée)\u00a0; son programme normal "
    "doit "
    "être rétabli",
    "Sub: the device holds a temporary program (sub with inverted polarity); its normal program must be restored",
    "Sub: Der Verstärker enthält ein temporäres Programm (Sub mit umgekehrter Polarität); sein normales Programm muss "
    "wiederhergestellt werden",
    "Sub: forsterkeren inneholder et midlertidig program (sub med invertert polaritet); det vanlige programmet må "
    "gjenopprettes");
const i18n::Message SUB_MEASUREMENT_HELD(
    "Sub\u00a0: l'appareil contient le programme temporaire de mesure (sub sans passe-bas)\u00a0; son programme normal "
    "doit être rétabli",
    "Sub: the device holds the temporary measurement program (sub without low-pass); its normal program must be "
    "restored",
    "Sub: Der Verstärker enthält das temporäre Messprogramm (Sub ohne Tiefpass); sein normales Programm muss "
    "wiederhergestellt werden",
    "Sub: forsterkeren inneholder det midlertidige måleprogrammet (sub uten lavpass); det vanlige programmet må "
    "gjenopprettes");
// Tells the reader why no level is shown: SectorAnalysis::sub_level is present only when the sub's
// filters were recognised.
const i18n::Message SUB_FILTERS_UNLIKE_BASE(
    "Sub\u00a0: les filtres de l'appareil diffèrent du fichier de base\u00a0; son niveau n'est pas déduit",
    "Sub: the device filters differ from the base file; its level is not inferred",
    "Sub: Die Filter im Verstärker weichen von der Basisdatei ab; sein Pegel wird nicht ermittelt",
    "Sub: filtrene i forsterkeren avviker fra grunnfilen; nivået utledes ikke");
// The first figure is the shift already in the device, the second the shift the next upload will
// cause. Keep that order in every language.
const i18n::Texts HEAD_SHIFTED = {
    "Tête de l'appareil décalée de {}\u00a0éch. par rapport au fichier\u00a0; le prochain envoi la décalera "
    "de {}\u00a0éch.",
    "Device head shifted by {} samples from the file; the next upload shifts it by {} samples",
    "Topteil im Verstärker um {} Samples gegenüber der Datei verschoben; die nächste Übertragung "
    "verschiebt es um {} Samples",
    "I forsterkeren er høyttaleren forskjøvet med {}\u00a0samples i forhold til filen; neste overføring "
    "forskyver den med {}\u00a0samples"};

}  // namespace align::analysis_texts
