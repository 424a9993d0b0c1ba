/*
 * Holds the preset reader's errors and warnings, each in French, English, German and Norwegian, in
 * that order. Texts with {} are i18n::Texts and go through i18n::format before Loc::wrap adds the
 * place; those without are i18n::Message and are wrapped directly. The four versions of a text
 * need the same placeholders in the same order, matching the arguments of the call. The header
 * must stay included: its extern declarations give these const objects external linkage, which
 * namespace-scope constants otherwise lack.
 */
#include "design/hfd/parse_preset_texts.hpp"

namespace hfd::parse::parse_preset_texts {

// A warning, not an error: the links missed at least one biquad, but each title held a distinct
// number.
const i18n::Message ORDER_FROM_TITLES("ordre des biquads repris des titres «\u00a0BQ n\u00a0» (chaînage incomplet)",
                                      "biquad order taken from the \"BQ n\" titles (incomplete chain)",
                                      "Biquad-Reihenfolge aus den Titeln „BQ n“ übernommen (Verkettung unvollständig)",
                                      "biquad-rekkefølgen er tatt fra titlene «BQ n» (ufullstendig kjede)");
// The last resort of order_biquads, reached when a title has no number or two titles share one.
const i18n::Message ORDER_FROM_FILE(
    "ordre des biquads repris de l'ordre du fichier (chaînage et titres inexploitables)",
    "biquad order taken from the file order (unusable chain and titles)",
    "Biquad-Reihenfolge aus der Dateireihenfolge übernommen (Verkettung und Titel unbrauchbar)",
    "biquad-rekkefølgen er tatt fra rekkefølgen i filen (kjede og titler er ubrukelige)");
// The angle brackets belong to the text, so the argument is the bare element name, such as b0.
const i18n::Texts MISSING_COEFFICIENT = {"coefficient <{}> manquant", "missing coefficient <{}>",
                                         "Koeffizient <{}> fehlt", "koeffisient <{}> mangler"};
const i18n::Texts IMPULSE_BLOCKS = {"{} blocs ptImpulse (1 au plus)", "{} ptImpulse blocks (at most 1)",
                                    "{} ptImpulse-Blöcke (höchstens 1)", "{} ptImpulse-blokker (høyst 1)"};
// Counts the FIR blocks of one output chain; the input FIR has its own message below.
const i18n::Texts OUTPUT_FIRS = {"{} FIR de sortie (1 au plus)", "{} output FIR objects (at most 1)",
                                 "{} Ausgangs-FIR-Objekte (höchstens 1)", "{} FIR-objekter på utgangen (høyst 1)"};
const i18n::Message NO_DELAY_ELEMENT("pas d'élément <delay>", "no <delay> element", "kein <delay>-Element",
                                     "ikke noe <delay>-element");
const i18n::Message GLOBAL_DELAYS("plusieurs retards globaux", "several global delays", "mehrere globale Verzögerungen",
                                  "flere globale forsinkelser");
const i18n::Message CHANNEL_DELAYS("plusieurs retards de voie", "several channel delays", "mehrere Kanalverzögerungen",
                                   "flere kanalforsinkelser");
// Also raised when the chain has only a global delay.
const i18n::Message NO_DELAY_BLOCK("pas de bloc de retard (ptDelay)", "no delay block (ptDelay)",
                                   "kein Verzögerungsblock (ptDelay)", "ingen forsinkelsesblokk (ptDelay)");
// The count may be 0 as well as 2 or more, so the wording has to suit both.
const i18n::Texts GAIN_BLOCKS = {"{} blocs de gain (ptGain), 1 attendu", "{} gain blocks (ptGain), 1 expected",
                                 "{} Gain-Blöcke (ptGain), 1 erwartet",
                                 "{} forsterkningsblokker (ptGain), 1 forventet"};
// The 0 dB is fixed text and has to agree with the initial value of the channel's gain_db.
const i18n::Message NO_GAIN_ELEMENT("pas d'élément <gain>\u00a0: 0\u00a0dB", "no <gain> element: 0 dB",
                                    "kein <gain>-Element: 0 dB", "ikke noe <gain>-element: 0\u00a0dB");
// Filled with title, type and group in that order; ignored_block passes "?" for a missing type or
// group.
const i18n::Texts UNKNOWN_BLOCK = {"bloc «\u00a0{}\u00a0» ({}, groupe {}) inconnu ou hors chaîne de sortie, ignoré",
                                   "block \"{}\" ({}, group {}) unknown or outside the output chains, ignored",
                                   "Block „{}“ ({}, Gruppe {}) unbekannt oder außerhalb der Ausgangsketten, ignoriert",
                                   "blokk «{}» ({}, gruppe {}) ukjent eller utenfor utgangskjedene, ignorert"};
const i18n::Message COEFFICIENT_NO_INDEX("<coefficient> sans attribut index", "<coefficient> without index attribute",
                                         "<coefficient> ohne Attribut index", "<coefficient> uten attributtet index");
const i18n::Texts COEFFICIENT_NO_VALUE = {
    "<coefficient index=\"{}\"> sans valeur", "<coefficient index=\"{}\"> without value",
    "<coefficient index=\"{}\"> ohne Wert", "<coefficient index=\"{}\"> uten verdi"};
// The first number is the index found, the second the position where it stood after sorting. The
// split literals join, so the text reads 0..N−1 with a true minus sign.
const i18n::Texts COEFFICIENT_GAP = {"indices de coefficients non continus (index {} en position {})",
                                     "coefficient indices are not 0..N\u2212"
                                     "1 (index {} at position {})",
                                     "Koeffizienten-Indizes nicht lückenlos (Index {} an Position {})",
                                     "koeffisientindeksene er ikke 0..N\u2212"
                                     "1 (indeks {} på posisjon {})"};
const i18n::Texts DUPLICATE_BLOCK = {"identifiant de bloc {} en double", "duplicate block id {}",
                                     "Block-ID {} doppelt vergeben", "duplisert blokk-ID {}"};
// Raised at the second input FIR, before that block's coefficients are read.
const i18n::Message TWO_INPUT_FIRS("deux FIR d'entrée", "two input FIR objects", "zwei Eingangs-FIR-Objekte",
                                   "to FIR-objekter på inngangen");

}  // namespace hfd::parse::parse_preset_texts
