#include "window/dialogs/dialog_texts.hpp"

namespace app::dialogs::dialog_texts {

const i18n::Texts SUB_RESET_EQ_ONLY{
    "Ici, les amplificateurs ne reçoivent que les changements d'égaliseur\u00a0: le niveau et le retard du "
    "caisson restent tels quels, seul l'égaliseur revient à ses réglages d'origine.",
    "Here the amplifiers take only equaliser changes: the sub level and delay stay as they are; only the "
    "equaliser goes back to its original settings.",
    "Hier nehmen die Verstärker nur Equalizer-Änderungen an: Pegel und Verzögerung des Subwoofers bleiben, wie "
    "sie sind; nur der Equalizer kehrt zu seinen ursprünglichen Einstellungen zurück.",
    "Her tar forsterkerne bare imot endringer i equalizeren: nivået og forsinkelsen til suben forblir som de er; "
    "bare equalizeren går tilbake til de opprinnelige innstillingene."};

}  // namespace app::dialogs::dialog_texts
