#include "window/dialogs/dialog_texts.hpp"

namespace app::dialogs::dialog_texts {

// What this edition writes is named with what the restore does to it: the acceptance moves the
// subwoofers through their volume offsets, as the sub card says, and the equaliser's defaults put
// every offset back to 0 dB; only the sub's own settings are out of reach.
const i18n::Texts SUB_RESET_EQ_ONLY{
    "Ici, les amplificateurs reçoivent l'égaliseur, et le niveau des subs par leur décalage de volume\u00a0: "
    "l'égaliseur revient à ses réglages d'origine et les décalages de volume à 0\u00a0dB\u00a0; les réglages de "
    "niveau et de délai du sub lui-même restent tels quels.",
    "Here the amplifiers take the equaliser, and the subs' level through their volume offset: the equaliser goes "
    "back to its original settings and the volume offsets to 0 dB; the sub's own level and delay settings stay as "
    "they are.",
    "Hier erhalten die Verstärker den Equalizer und, über ihren Lautstärkeversatz, den Pegel der Subs: Der "
    "Equalizer kehrt zu seinen ursprünglichen Einstellungen zurück, die Lautstärkeversätze gehen auf 0 dB; die "
    "Pegel- und Verzögerungseinstellungen des Subs selbst bleiben, wie sie sind.",
    "Her får forsterkerne equalizeren, og subenes nivå gjennom volumforskyvningen: equalizeren går tilbake til de "
    "opprinnelige innstillingene og volumforskyvningene til 0\u00a0dB; subens egne innstillinger for nivå og "
    "forsinkelse forblir som de er."};

}  // namespace app::dialogs::dialog_texts
