/*
 * Holds the three sentences from which kept_measurements_text returns one, in the order French,
 * English, German, Norwegian.
 */
#include "window/dialogs/kept_windows_texts.hpp"

namespace app::view::kept_windows_texts {

// Returned when nothing is asked about the kept results and every position is measured. The window
// does not ask for it when the units play otherwise than at the measurement, since fullness is not
// what prevents adding then.
const i18n::Texts ALL_POSITIONS_MEASURED{
    "Toutes les positions du micro sont mesurées. Recommencez\u00a0: la nouvelle mesure les remplace.",
    "Every microphone position is measured. Start over: the new measurement replaces them.",
    "Alle Mikrofonpositionen sind gemessen. Beginnen Sie neu: Die neue Messung ersetzt sie.",
    "Alle mikrofonposisjoner er målt. Start på nytt: den nye målingen erstatter dem."};
// One side is full and the other is not: the refusal under it says which.
const i18n::Texts START_OVER_REPLACES{"Recommencez\u00a0: la nouvelle mesure remplace les mesures conservées.",
                                      "Start over: the new measurement replaces the kept measurements.",
                                      "Beginnen Sie neu: Die neue Messung ersetzt die gespeicherten Messungen.",
                                      "Start på nytt: den nye målingen erstatter de lagrede målingene."};
// Each translation holds one {}, which takes the date; it may stand wherever the word order needs
// it. The sentence offers adding as the other answer, so the window asks for it only while adding
// is not refused.
const i18n::Texts MEASUREMENTS_KEPT{
    "Les mesures du {} sont conservées. Si le micro ou les enceintes ont bougé depuis, recommencez\u00a0: la "
    "nouvelle mesure les remplace. Sinon, elle peut s'y ajouter comme une position de plus du micro, moyennée "
    "avec elles.",
    "The measurements of {} are kept. If the microphone or the speakers have moved since, start over: the new "
    "measurement replaces them. Otherwise it can be added to them as one more position of the microphone, "
    "averaged with them.",
    "Die Messungen vom {} sind gespeichert. Wenn Mikrofon oder Lautsprecher seitdem bewegt wurden, beginnen Sie "
    "neu: Die neue Messung ersetzt sie. Andernfalls kann sie als weitere Mikrofonposition hinzugefügt und mit "
    "ihnen gemittelt werden.",
    "Målingene fra {} er lagret. Hvis mikrofonen eller høyttalerne er flyttet siden, start på nytt: den nye "
    "målingen erstatter dem. Ellers kan den legges til som én mikrofonposisjon til, midlet med dem."};

}  // namespace app::view::kept_windows_texts
