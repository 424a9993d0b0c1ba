/*
 * Defines the texts the header declares, each in the order French, English, German, Norwegian. A
 * Message is complete as it stands, while a Texts carries {} places for a caller to fill. The
 * places are filled by position, so a translation must keep the same figures in the same order.
 * The header has to be included here: without its extern declarations, these const objects would
 * be local to this file and the link would fail.
 */
#include "align/encoder_texts.hpp"

namespace align::encoder_texts {

const i18n::Message NO_LOW_PASS(
    "Sub\u00a0: aucun de ses biquads n'est un passe-bas\u00a0; le programme de mesure ne peut pas être construit",
    "Sub: none of its biquads is a low-pass; the measurement program cannot be built",
    "Sub: Keines seiner Biquads ist ein Tiefpass; das Messprogramm kann nicht erstellt werden",
    "Sub: ingen av biquad-filtrene er et lavpassfilter; måleprogrammet kan ikke lages");
const i18n::Message INVALID_SUB_LEVEL("Niveau du sub invalide", "Invalid sub level", "Ungültiger Sub-Pegel",
                                      "Ugyldig subnivå");
// The level applied comes first, then the one requested: a request of 9 dB reads "limited to 6 dB
// (9 dB requested". The range is written out in each language, so it has to change along with
// SUB_LEVEL_MIN_DB and SUB_LEVEL_MAX_DB.
const i18n::Texts SUB_LEVEL_LIMITED = {"Niveau du sub limité à {}\u00a0dB (demandé {}\u00a0dB, plage \u221215…+6\u00a0dB)",
                                       "Sub level limited to {} dB ({} dB requested, range \u221215…+6 dB)",
                                       "Sub-Pegel auf {} dB begrenzt ({} dB gewünscht, Bereich \u221215…+6 dB)",
                                       "Subnivået er begrenset til {}\u00a0dB ({}\u00a0dB ønsket, område \u221215…+6\u00a0dB)"};
const i18n::Texts CANNOT_ENCODE_FILTERS = {
    "Sortie {}\u00a0: codage des filtres impossible ({})", "Output {}: cannot encode the filters ({})",
    "Ausgang {}: Die Filter können nicht codiert werden ({})", "Utgang {}: kan ikke kode filtrene ({})"};
// Four figures in this order: output, deviation in dB, frequency in Hz, tolerance in dB.
const i18n::Texts QUANTISATION = {
    "Sortie {}\u00a0: la quantification 8.24 modifie la réponse de {}\u00a0dB à {}\u00a0Hz (tolérance {}\u00a0dB)",
    "Output {}: 8.24 quantisation changes the response by {} dB at {} Hz ({} dB tolerated)",
    "Ausgang {}: Die 8.24-Quantisierung ändert den Frequenzgang um {} dB bei {} Hz (Toleranz {} dB)",
    "Utgang {}: 8.24-kvantiseringen endrer responsen med {}\u00a0dB ved {}\u00a0Hz (toleranse {}\u00a0dB)"};
// Adjacent literals join with nothing between them, so each broken line keeps its trailing space.
// The ±0.1 dB is fixed text; only the number of biquads is filled in.
const i18n::Texts NO_FREE_BIQUAD = {
    "Sub\u00a0: les {} biquads sont utilisés, aucun ne reste libre pour le niveau\u00a0; les pas de niveau "
    "ne sont précis qu'à environ ±0,1\u00a0dB",
    "Sub: all {} biquads are used, none is free for the level; level steps are only accurate to about "
    "±0.1 dB",
    "Sub: Alle {} Biquads sind belegt, für den Pegel bleibt kein Biquad frei; die Pegelschritte sind nur "
    "auf etwa ±0,1 dB genau",
    "Sub: alle {} biquad-filtrene er i bruk, ingen er ledig for nivået; nivåtrinnene er bare nøyaktige "
    "til omtrent ±0,1\u00a0dB"};
const i18n::Texts COILS_DIFFER = {
    "Sorties {} et {}\u00a0: les bobines du sub n'ont pas les mêmes filtres, gain, polarité et délai",
    "Outputs {} and {}: the sub's voice coils do not have the same filters, gain, polarity and delay",
    "Ausgänge {} und {}: Die Schwingspulen des Subs haben nicht dieselben Filter, Pegel, Polarität und "
    "Verzögerung",
    "Utgang {} og {}: subens svingspoler har ikke samme filtre, forsterkning, polaritet og forsinkelse"};
// Output, refused delay, then the highest delay allowed; the lower bound 0 is part of the text.
const i18n::Texts DELAY_OUT_OF_RANGE = {"Sortie {}\u00a0: délai de {}\u00a0éch. hors de 0 à {}\u00a0éch.",
                                        "Output {}: delay of {} samples outside 0 to {} samples",
                                        "Ausgang {}: Verzögerung von {} Samples außerhalb von 0 bis {} Samples",
                                        "Utgang {}: forsinkelse på {}\u00a0samples utenfor 0 til {}\u00a0samples"};
const i18n::Texts CANNOT_ENCODE_PRESET = {"Codage du préréglage impossible ({})", "Cannot encode the preset ({})",
                                          "Das Preset kann nicht codiert werden ({})", "Kan ikke kode presetet ({})"};

}  // namespace align::encoder_texts
