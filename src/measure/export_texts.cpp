/*
 * Defines the wording, in four languages, of the reasons a WAV file is refused, and the frame that
 * joins a path to such a reason. The header include matters to the linker: a `const` at namespace
 * scope is private to its unit unless an `extern` declaration comes first. Placeholders occur in
 * the same number in every language.
 */
#include "measure/export_texts.hpp"

namespace measure::exports::export_texts {

// The texts in the order French, English, German, Norwegian.
const i18n::Texts NO_HEADER = {"pas d'en-tête RIFF WAVE", "no RIFF WAVE header", "kein RIFF-WAVE-Kopf",
                               "ingen RIFF WAVE-hode"};
const i18n::Texts SHORT_FMT = {"bloc fmt trop court", "short fmt chunk", "fmt-Block zu kurz", "for kort fmt-blokk"};
const i18n::Texts SHORT_EXTENSIBLE = {"bloc fmt étendu trop court", "short extensible fmt chunk",
                                      "erweiterter fmt-Block zu kurz", "for kort utvidet fmt-blokk"};
const i18n::Texts UNKNOWN_SUB_FORMAT = {"sous-format inconnu", "unknown sub-format", "unbekanntes Unterformat",
                                        "ukjent underformat"};
const i18n::Texts UNSUPPORTED_CODE = {"code de format {} non pris en charge", "unsupported format code {}",
                                      "Formatcode {} wird nicht unterstützt", "formatkode {} støttes ikke"};
const i18n::Texts NO_CHANNEL = {"aucun canal", "no channel", "kein Kanal", "ingen kanal"};
const i18n::Texts RATE_ZERO = {"fréquence d'échantillonnage 0", "sample rate 0", "Abtastrate 0",
                               "samplingsfrekvens 0"};
const i18n::Texts UNSUPPORTED_BITS = {"format d'échantillon non pris en charge\u00a0: {}\u00a0bits",
                                      "unsupported sample format: {} bits",
                                      "Abtastformat wird nicht unterstützt: {} Bit",
                                      "sampleformatet støttes ikke: {}\u00a0bit"};
const i18n::Texts BLOCK_ALIGN = {"alignement de bloc incohérent", "inconsistent block align",
                                 "widersprüchliche Blockausrichtung", "inkonsistent blokkjustering"};
const i18n::Texts DATA_BEFORE_FMT = {"données avant le bloc fmt", "data before the fmt chunk",
                                     "Daten vor dem fmt-Block", "data før fmt-blokken"};
const i18n::Texts SHORT_DATA = {"fin de fichier inattendue dans le bloc de données",
                                "unexpected end of file in the data chunk", "unerwartetes Dateiende im Datenblock",
                                "uventet filslutt i datablokken"};
const i18n::Texts NO_DATA = {"aucun bloc de données", "no data chunk", "kein Datenblock", "ingen datablokk"};
const i18n::Texts NO_FMT = {"aucun bloc fmt", "no fmt chunk", "kein fmt-Block", "ingen fmt-blokk"};
// Also said when the bytes of a pinned file no longer decode, so a file cut short is reported as
// changed rather than as malformed.
const i18n::Texts CHANGED_SINCE_READ = {"modifié sur le disque depuis sa lecture", "changed on disk since it was read",
                                        "seit dem Lesen auf dem Datenträger geändert",
                                        "endret på disken siden den ble lest"};
// The path fills the first `{}` and the reason the second, so a translation must keep that order.
// With NO_CHANNEL, `a.wav` reads in English as `a.wav: no channel`.
const i18n::Texts PATH_REASON = {"{}\u00a0: {}", "{}: {}", "{}: {}", "{}: {}"};

}  // namespace measure::exports::export_texts
