/*
 * Defines the titles, row labels and hover texts that `window` and `settings_rows` pick from. The
 * four texts of each entry go by position: French, English, German, Norwegian. Long texts are
 * split into adjacent literals that the compiler joins, so only a comma ends a language.
 */
#include "window/dialogs/products_ui_texts.hpp"

namespace app::amps_view::products_ui_texts {

const i18n::Texts PRODUCTS{"Produits", "Products", "Produkte", "Produkter"};
const i18n::Texts PRODUCT{"Produit", "Product", "Produkt", "Produkt"};
const i18n::Texts FIRMWARE{"Micrologiciel", "Firmware", "Firmware", "Fastvare"};
const i18n::Texts WITH_SIGNAL{"Allumage avec le signal", "Switch on with the signal", "Einschalten mit dem Signal",
                              "Slå på med signalet"};
// Describes the toggle and the delay together, because the delay's row has no hover text of its
// own.
const i18n::Texts WITH_SIGNAL_HOVER{
    "Les amplificateurs s'allument quand un signal arrive, et s'éteignent après le délai sans signal.",
    "The amplifiers switch on when a signal comes, and off after the delay without one.",
    "Die Verstärker schalten sich ein, wenn ein Signal kommt, und nach der Wartezeit ohne Signal aus.",
    "Forsterkerne slår seg på når det kommer et signal, og av etter ventetiden uten signal."};
const i18n::Texts OFF_AFTER{"Arrêt sans signal après", "Off without signal after", "Aus ohne Signal nach",
                            "Av uten signal etter"};
// Serves both as the row's label and as the first choice in its list, so a new wording changes
// both.
const i18n::Texts STANDBY{"Veille", "Standby", "Standby", "Hvilemodus"};
// ImGui derives an entry's ID from its text, so within each language this must differ from
// `STANDBY`.
const i18n::Texts LOW_POWER{"Basse consommation", "Low power", "Energiesparen", "Lavt forbruk"};
// One hover text explains both modes, as it belongs to the row and not to the entries. The space
// at the end of a split literal is part of the sentence.
const i18n::Texts STANDBY_HOVER{
    "Veille\u00a0: moins de 0,5\u00a0W, l'USB coupé jusqu'au réveil. Basse consommation\u00a0: un programme minimal "
    "guette un signal numérique.",
    "Standby: under 0.5 W, the USB off until it wakes. Low power: a minimal program watches for a digital signal.",
    "Standby: unter 0,5 W, USB aus bis zum Aufwachen. Energiesparen: Ein minimales Programm wartet auf ein digitales "
    "Signal.",
    "Hvilemodus: under 0,5 W, USB av til den våkner. Lavt forbruk: et minimalt program venter på et digitalt signal."};
const i18n::Texts WITH_MAINS{"Allumage à la mise sous tension", "Switch on with mains power", "Einschalten mit Netzstrom",
                             "Slå på med strøm"};
// Explains the `wake_on_line` toggle, including what happens when it is off.
const i18n::Texts WITH_MAINS_HOVER{
    "Les amplificateurs démarrent dès qu'ils reçoivent le courant (une multiprise à interrupteur, par exemple)\u00a0; "
    "sinon ils attendent en veille. «\u00a0Wake on line\u00a0» dans Hypex Filter Design.",
    "The amplifiers start as soon as they get mains power (a switched power strip, for example); otherwise they wait "
    "in standby. \"Wake on line\" in Hypex Filter Design.",
    "Die Verstärker starten, sobald sie Netzstrom bekommen (zum Beispiel über eine schaltbare Steckdosenleiste); "
    "sonst warten sie im Standby. „Wake on line“ in Hypex Filter Design.",
    "Forsterkerne starter så snart de får strøm (for eksempel fra et grenuttak med bryter); ellers venter de i "
    "hvilemodus. «Wake on line» i Hypex Filter Design."};

}  // namespace app::amps_view::products_ui_texts
