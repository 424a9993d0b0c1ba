/*
 * Defines the message templates for kept recordings that cannot be read, are left out or are not
 * written, and for ignored out-of-range values. Each entry holds French, English, German and
 * Norwegian in that order. The `{}` carry no index, so all four wordings must take the same values
 * in the same order.
 */
#include "app/kept/folder_texts.hpp"

namespace app::kept::folder_texts {

// The header's `extern` declaration gives this `const` external linkage; without that include it
// would be local to this file.
const i18n::Texts RECORDING_UNREADABLE = {"Enregistrement illisible\u00a0: {}", "Recording cannot be read: {}",
                                          "Aufnahme nicht lesbar: {}", "Opptaket kan ikke leses: {}"};
const i18n::Texts RECORDING_TOO_LARGE = {
    "{}\u00a0: {}\u00a0octets, plus de {}\u00a0s à {}\u00a0Hz", "{}: {} bytes, more than {} s at {} Hz",
    "{}: {} Byte, mehr als {} s bei {} Hz", "{}: {}\u00a0byte, mer enn {}\u00a0s ved {}\u00a0Hz"};
// The actual rate precedes the expected one: 44100 then 48000 reads "recorded at 44100 Hz,
// expected 48000 Hz".
const i18n::Texts RECORDING_RATE = {
    "{}\u00a0: enregistré à {}\u00a0Hz au lieu de {}\u00a0Hz", "{}: recorded at {} Hz, expected {} Hz",
    "{}: mit {} Hz aufgenommen statt mit {} Hz", "{}: tatt opp med {}\u00a0Hz, ventet {}\u00a0Hz"};
const i18n::Texts RECORDING_TOO_LONG = {"{}\u00a0: {}\u00a0échantillons, au plus {}\u00a0s à {}\u00a0Hz attendues",
                                        "{}: {} samples, expected at most {} s at {} Hz",
                                        "{}: {} Samples, erwartet höchstens {} s bei {} Hz",
                                        "{}: {}\u00a0samples, ventet høyst {}\u00a0s ved {}\u00a0Hz"};
const i18n::Texts RECORDING_NOT_A_NUMBER = {"{}\u00a0: l'échantillon {} n'est pas un nombre",
                                            "{}: sample {} is not a number", "{}: Sample {} ist keine Zahl",
                                            "{}: sample {} er ikke et tall"};
const i18n::Texts POSITION_LEFT_OUT = {"{}, position {} ({}\u00a0: {})", "{}, position {} ({}: {})",
                                       "{}, Position {} ({}: {})", "{}, posisjon {} ({}: {})"};
// Only the French differs, by its no-break space before the colon.
const i18n::Texts RECORDING_LEFT_OUT = {"{}\u00a0: {}", "{}: {}", "{}: {}", "{}: {}"};
const i18n::Texts RECORDING_NOT_WRITTEN = {"Enregistrement non écrit\u00a0: {}", "Recording not written: {}",
                                           "Aufnahme nicht geschrieben: {}", "Opptaket ble ikke skrevet: {}"};
const i18n::Texts OUT_OF_RANGE = {
    "Mesures gardées de cette étape\u00a0: valeurs hors limites ignorées ({}).",
    "Kept measurements of this step: values out of range ignored ({}).",
    "Gespeicherte Messungen dieses Schritts: Werte außerhalb der Grenzen ignoriert ({}).",
    "Lagrede målinger i dette trinnet: verdier utenfor grensene ignorert ({})."};

}  // namespace app::kept::folder_texts
