/*
 * Holds the wording that alignment.cpp fills in for its refusals and notes, each in the order
 * French, English, German, Norwegian. The callers pass one argument list whatever the language, so
 * the four texts of an entry need the same number of placeholders in the same order. Fractional
 * figures arrive already formatted through i18n::decimal, which is why the placeholders carry no
 * precision.
 */
#include "align/alignment_texts.hpp"

namespace align::alignment_texts {

// Filled with the output number counted from 1, its base delay, the maximum in samples and the
// same maximum in milliseconds.
const i18n::Texts BASE_DELAY_TOO_LONG = {
    "Sortie {}\u00a0: délai de base de {}\u00a0éch., au-delà du maximum de {}\u00a0éch. ({}\u00a0ms)",
    "Output {}: base delay of {} samples exceeds the maximum of {} samples ({} ms)",
    "Ausgang {}: Die Basisverzögerung von {} Samples überschreitet das Maximum von {} Samples ({} ms)",
    "Utgang {}: grunnforsinkelsen på {}\u00a0samples overskrider maksimumet på {}\u00a0samples ({}\u00a0ms)"};
// Used only for a layout without heads. The applied offset comes first, then the wanted one;
// swapping them in a translation would reverse the meaning unnoticed.
const i18n::Texts SUB_ADVANCE_LIMIT = {
    "Avance maximale atteinte\u00a0: le sub n'a plus de délai\u00a0; décalage appliqué {}\u00a0éch. au lieu de {}",
    "Maximum advance reached: the sub has no delay left; offset applied {} samples instead of {}",
    "Sub maximal vorgezogen: Der Sub hat keine Verzögerung mehr; angewandter Versatz {} Samples statt {}",
    "Suben kan ikke flyttes lenger frem: den har ingen forsinkelse igjen; forskyvningen ble {}\u00a0samples i "
    "stedet for {}"};
// The maximum in milliseconds comes before the applied and wanted offsets, unlike in
// SUB_ADVANCE_LIMIT. Adjacent literals join into one text and only a comma starts the next
// language.
const i18n::Texts HEAD_ADVANCE_LIMIT = {
    "Avance maximale atteinte\u00a0: la tête est au délai maximal ({}\u00a0ms)\u00a0; décalage appliqué {}\u00a0éch. "
    "au lieu de {}",
    "Maximum advance reached: the head is at the maximum delay ({} ms); offset applied {} samples "
    "instead of {}",
    "Sub maximal vorgezogen: Das Topteil hat die maximale Verzögerung ({} ms); angewandter Versatz {} "
    "Samples statt {}",
    "Suben kan ikke flyttes lenger frem: høyttaleren har maksimal forsinkelse ({}\u00a0ms); forskyvningen "
    "ble {}\u00a0samples i stedet for {}"};
// Serves layouts with and without heads, so the wording speaks of the sub alone.
const i18n::Texts SUB_PUSH_BACK_LIMIT = {
    "Recul maximal atteint\u00a0: le sub est au délai maximal ({}\u00a0ms)\u00a0; décalage appliqué {}\u00a0éch. au "
    "lieu de {}",
    "Maximum push-back reached: the sub is at the maximum delay ({} ms); offset applied {} samples "
    "instead of {}",
    "Sub maximal verzögert: Der Sub hat die maximale Verzögerung ({} ms); angewandter Versatz {} "
    "Samples statt {}",
    "Suben kan ikke forsinkes mer: den har maksimal forsinkelse ({}\u00a0ms); forskyvningen ble {}\u00a0samples "
    "i stedet for {}"};
// Filled with the size of the shift in samples and in milliseconds.
const i18n::Texts HEAD_DELAYED = {"Tête retardée de {}\u00a0éch. ({}\u00a0ms) pour permettre l'avance du sub",
                                  "Head delayed by {} samples ({} ms) to allow the sub advance",
                                  "Topteil um {} Samples ({} ms) verzögert, damit der Sub vorgezogen werden kann",
                                  "Høyttaleren er forsinket med {}\u00a0samples ({}\u00a0ms) slik at suben kan flyttes frem"};
// The direction is in the wording: alignment_notes passes the shift without its sign, so -50 reads
// as advanced by 50.
const i18n::Texts HEAD_ADVANCED = {"Tête avancée de {}\u00a0éch. ({}\u00a0ms) pour permettre le recul du sub",
                                   "Head advanced by {} samples ({} ms) to allow the sub push-back",
                                   "Topteil um {} Samples ({} ms) vorgezogen, damit der Sub verzögert werden kann",
                                   "Høyttaleren er flyttet frem med {}\u00a0samples ({}\u00a0ms) slik at suben kan forsinkes"};
// The only figure is the maximum delay in samples; which speakers disagree is not told.
const i18n::Texts SUB_DELAYS_APART = {
    "Les délais du sub voulus pour chaque enceinte sont trop différents\u00a0: le sub commun et les têtes "
    "sortiraient de 0 à {}\u00a0éch.",
    "The sub delays wanted for each speaker are too far apart: the common sub and the heads would leave "
    "0 to {} samples",
    "Die für jeden Lautsprecher gewünschten Sub-Verzögerungen liegen zu weit auseinander: Der gemeinsame "
    "Sub und die Topteile verließen 0 bis {} Samples",
    "De ønskede subforsinkelsene for hver høyttaler ligger for langt fra hverandre: den felles suben og "
    "høyttalerne ville havnet utenfor 0 til {}\u00a0samples"};
// The placeholder takes the detail given to internal(), which stays in English in each of the
// languages.
const i18n::Texts INTERNAL_ERROR = {"Erreur interne de l'alignement ({})", "Internal alignment error ({})",
                                    "Interner Fehler bei der Ausrichtung ({})", "Intern feil i tidsjusteringen ({})"};

}  // namespace align::alignment_texts
