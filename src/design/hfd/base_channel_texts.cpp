/*
 * Holds the wording, in French, English, German and Norwegian in that order, of what base_channel
 * and tweeter_check report about one output. The logic fills the placeholders by position, so
 * their number and order must agree in all four languages and with the arguments in
 * base_channel.cpp. Numbers with decimals arrive there already turned into text. The include has
 * to stay: a const at namespace scope is private to its source file unless it was declared extern
 * before.
 */
#include "design/hfd/base_channel_texts.hpp"

namespace hfd::base::base_channel_texts {

// out_loc fills this in, and the messages below are wrapped in it, which is why they do not name
// the output themselves.
const i18n::Texts OUTPUT = {"Sortie {}", "Output {}", "Ausgang {}", "Utgang {}"};
// Used only when the ignored coefficients would have changed something; a disabled pass-through
// section is not mentioned.
const i18n::Texts SECTION_DISABLED = {"section {} désactivée\u00a0: ses coefficients sont ignorés (neutre)",
                                      "section {} is disabled: its coefficients are ignored (pass-through)",
                                      "Biquad {} deaktiviert: Seine Koeffizienten werden ignoriert (neutral)",
                                      "seksjon {} er deaktivert: koeffisientene ignoreres (nøytral)"};
// Takes the section number counted from 1, then a1 and a2, the two coefficients that decide
// stability.
const i18n::Texts SECTION_UNSTABLE = {
    "section {} instable (a1 = {}, a2 = {})", "section {} is unstable (a1 = {}, a2 = {})",
    "Biquad {} ist instabil (a1 = {}, a2 = {})", "seksjon {} er ustabil (a1 = {}, a2 = {})"};
// One such section is enough to refuse the output, because the sections multiply and a zero factor
// leaves nothing.
const i18n::Texts SECTION_SILENT = {"section {} à numérateur nul\u00a0: elle rend la sortie muette",
                                    "section {} has an all-zero numerator: it silences the output",
                                    "Biquad {} hat einen Zähler aus lauter Nullen: Der Ausgang bleibt stumm",
                                    "seksjon {} har bare nuller i telleren: den gjør utgangen stum"};
// A note and not a refusal: the coefficients win over the declared type.
const i18n::Texts SECTION_NOT_UNITY = {
    "section {} de type ftUnity avec des coefficients non neutres\u00a0: coefficients appliqués",
    "section {} is ftUnity with non-unity coefficients: coefficients applied",
    "Biquad {} vom Typ ftUnity mit nicht neutralen Koeffizienten: Koeffizienten werden angewendet",
    "seksjon {} er ftUnity med ikke-nøytrale koeffisienter: koeffisientene brukes"};
// First the number found, then the limit, such as 17 and 15.
const i18n::Texts TOO_MANY_SECTIONS = {
    "{} sections, le DSP en a {} par sortie", "{} sections, the DSP has {} per output",
    "{} Biquads, der DSP hat {} pro Ausgang", "{} seksjoner, DSP-en har {} per utgang"};
// Gives the number found, not the number added: a chain of 10 reads "only 10 sections", although 5
// are appended.
const i18n::Texts SECTIONS_PADDED = {"{} sections seulement\u00a0: complétées par des sections neutres",
                                     "only {} sections: padded with pass-through sections",
                                     "nur {} Biquads: mit neutralen Biquads aufgefüllt",
                                     "bare {} seksjoner: fylt opp med nøytrale seksjoner"};
// The first placeholder is the block's name, "Delay" or "GlobalDelay", left untranslated in all
// languages so that it can be found in the file.
const i18n::Texts NEGATIVE_DELAY = {"{} négatif ({}\u00a0µs)", "negative {} ({} µs)", "{} negativ ({} µs)",
                                    "{} er negativ ({}\u00a0µs)"};
// Not used for a disabled delay of 0, where nothing is lost.
const i18n::Texts DELAY_DISABLED = {"{} désactivé\u00a0: {}\u00a0µs ignorés", "{} disabled: {} µs ignored",
                                    "{} deaktiviert: {} µs ignoriert", "{} deaktivert: {}\u00a0µs ignorert"};
// Takes name, microseconds, exact samples and rounded samples: "Delay", 16, 1.5 and 2, where "the
// other one" would be 1.
const i18n::Texts DELAY_HALF_WAY = {
    "{} de {}\u00a0µs = {}\u00a0échantillons, pile entre deux\u00a0: arrondi à {}\u00a0; HFD pourrait arrondir à "
    "l'autre (±1 échantillon)",
    "{} of {} µs = {} samples, exactly half-way: rounded to {}; HFD might round to the other one (±1 sample)",
    "{} von {} µs = {} Samples, genau zwischen zwei Werten: auf {} gerundet; HFD rundet eventuell auf den "
    "anderen (±1 Sample)",
    "{} på {}\u00a0µs = {}\u00a0samples, nøyaktig midt mellom to verdier: avrundet til {}; HFD kan runde av til den "
    "andre (±1 sample)"};
// The first number is the total of the common global delay and the output's own, so it can be
// larger than the delay the file shows for this output.
const i18n::Texts DELAY_TOO_LONG = {"retard de {}\u00a0échantillons, le {} en accepte {} au plus ({}\u00a0ms)",
                                    "delay of {} samples, the {} accepts at most {} ({} ms)",
                                    "Verzögerung von {} Samples, der {} akzeptiert höchstens {} ({} ms)",
                                    "forsinkelse på {}\u00a0samples, {} godtar høyst {} ({}\u00a0ms)"};
// A Message and not a Texts, because it has no placeholder and is used without formatting.
const i18n::Message OUTPUT_MUTED("sortie coupée (mute) dans le fichier", "output muted in the file",
                                 "Ausgang in der Datei stummgeschaltet (Mute)", "utgangen er dempet (mute) i filen");
// The additional gain is included here just as in EXTRA_GAIN; this version only warns that HFD
// would leave it out. Both take the extra gain, then the total, for example 2 and −1 for a base
// gain of −3 dB.
const i18n::Texts EXTRA_GAIN_UNLIKE_HFD = {
    "gain additionnel de {}\u00a0dB inclus (total {}\u00a0dB)\u00a0; HFD l'ignore quand la section 1 est neutre, le "
    "niveau peut donc différer d'un appareil programmé par HFD",
    "additional gain of {} dB included (total {} dB); HFD ignores it when section 1 is pass-through, so the "
    "level may differ from a unit programmed by HFD",
    "zusätzlicher Gain von {} dB berücksichtigt (gesamt {} dB); HFD ignoriert ihn, wenn Biquad 1 neutral "
    "ist, der Pegel kann daher von einem mit HFD programmierten Gerät abweichen",
    "tilleggsforsterkning på {}\u00a0dB tatt med (totalt {}\u00a0dB); HFD ignorerer den når seksjon 1 er nøytral, så "
    "nivået kan avvike fra en enhet programmert med HFD"};
const i18n::Texts EXTRA_GAIN = {"gain additionnel de {}\u00a0dB inclus (total {}\u00a0dB)",
                                "additional gain of {} dB included (total {} dB)",
                                "zusätzlicher Gain von {} dB berücksichtigt (gesamt {} dB)",
                                "tilleggsforsterkning på {}\u00a0dB tatt med (totalt {}\u00a0dB)"};
// Appears only when the disabled block holds a gain, an additional gain or an inversion that is
// now dropped.
const i18n::Message GAIN_DISABLED("bloc de gain désactivé\u00a0: 0\u00a0dB, sans inversion",
                                  "gain block disabled: 0 dB, no inversion",
                                  "Gain-Block deaktiviert: 0 dB, ohne Polaritätsumkehr",
                                  "forsterkningsblokken er deaktivert: 0\u00a0dB, ingen invertering");
// The 2 and 20 kHz are written out here and in TWEETER_UNPROTECTED, so they must follow the band
// that tweeter_attenuation_db measures.
const i18n::Message TWEETER_SILENT("tweeter sans niveau entre 2 et 20\u00a0kHz",
                                   "tweeter without any level between 2 and 20 kHz",
                                   "Hochtöner ohne Pegel zwischen 2 und 20 kHz",
                                   "diskant uten noe nivå mellom 2 og 20\u00a0kHz");
const i18n::Texts TWEETER_UNPROTECTED = {
    "tweeter non protégé\u00a0: à {}\u00a0Hz et en dessous, son niveau est à {}\u00a0dB de son maximum entre 2 et 20\u00a0kHz "
    "(\u2212{}\u00a0dB au plus)\u00a0; filtre passe-haut manquant ou trop doux, ou mauvais fichier",
    "tweeter not protected: at and below {} Hz its level is {} dB relative to its 2\u201320 kHz maximum "
    "(\u2212{} dB at most); missing or too gentle high-pass, or wrong file",
    "Hochtöner nicht geschützt: Bei {} Hz und darunter liegt sein Pegel bei {} dB bezogen auf sein Maximum "
    "zwischen 2 und 20 kHz (höchstens \u2212{} dB); Hochpass fehlt oder ist zu flach, oder falsche Datei",
    "diskanten er ikke beskyttet: ved og under {}\u00a0Hz er nivået {}\u00a0dB i forhold til maksimum i området "
    "2\u201320\u00a0kHz (høyst \u2212{}\u00a0dB); høypassfilteret mangler eller er for slakt, eller feil fil"};
// Starts with a space and stands in brackets because it is appended directly to
// TWEETER_UNPROTECTED. The order is tweeter output, its corner, other output, its corner.
const i18n::Texts TWEETER_CHOSEN = {
    " (le tweeter est la sortie de la tête coupée le plus haut\u00a0: sortie {} à \u22126\u00a0dB vers {}\u00a0"
    "Hz, sortie {} vers {}\u00a0Hz)",
    " (the tweeter is the head output with the higher low cut: output {} \u22126 dB near {} Hz, "
    "output {} near {} Hz)",
    " (der Hochtöner ist der Topteil-Ausgang mit der höheren unteren Grenzfrequenz: Ausgang {} "
    "\u22126 dB bei etwa {} Hz, Ausgang {} bei etwa {} Hz)",
    " (diskanten er den av høyttalerens utganger som har høyest nedre grensefrekvens: utgang {} "
    "\u22126\u00a0dB ved ca.\u00a0{}\u00a0Hz, utgang {} ved ca.\u00a0{}\u00a0Hz)"};

}  // namespace hfd::base::base_channel_texts
