/*
 * Holds the labels and explanations of the calibration choice and of the target's bass row. The
 * wordings stand in the order French, English, German, Norwegian. Two messages carry {}
 * placeholders that are filled when the row is drawn.
 */
#include "window/cards/target_bass_ui_texts.hpp"

namespace app::measure_view::target_bass_ui_texts {

// Drawn only when some product of the system has dry rules, together with the two choices below.
const i18n::Message CALIBRATION_LABEL("Calibrage", "Calibration", "Kalibrierung", "Kalibrering");
const i18n::Message NATURAL("Naturel", "Natural", "Natürlich", "Naturlig");
// Left out, like the hover of the dry choice, while the row is locked, since the reason for the
// wait is shown then.
const i18n::Message NATURAL_HOVER(
    "Une correction légère\u00a0: les petits pics restent, les grands en partie. Par défaut.",
    "A light correction: small peaks stay, large ones partly. The default.",
    "Eine leichte Korrektur: Kleine Spitzen bleiben, große teilweise. Die Voreinstellung.",
    "En lett korreksjon: små topper blir, store delvis. Standard.");
const i18n::Message DRY("Sec", "Dry", "Trocken", "Tørr");
const i18n::Message DRY_HOVER(
    "Aussi près de la cible que possible\u00a0: les pics coupés davantage, dans les mêmes limites.",
    "As close to the target as it can: peaks cut further, within the same limits.",
    "So nah am Ziel wie möglich: Spitzen stärker abgesenkt, in denselben Grenzen.",
    "Så nær målet som mulig: topper kuttes mer, innenfor de samme grensene.");
const i18n::Message TARGET_BASS("Grave de la cible", "Target's bass", "Bass des Ziels", "Målets bass");
// The four placeholders are filled in this order: the upper frequency of the bass, the lower and
// upper ends of the reference band, and the product's bass. A translation has to name them in the
// same order. The text writes Hz itself but no unit after the fourth, which arrives as a finished
// signed value.
const i18n::Message EXPLANATION(
    "Le grave que vise l'égalisation automatique jusqu'à {}\u00a0Hz, au-dessus du niveau de {} à {}\u00a0Hz\u00a0; {} "
    "par "
    "défaut. La cible en tirets le suit\u00a0; une proposition affichée est calculée à nouveau.",
    "The bass the automatic equalisation aims at up to {} Hz, above the level from {} to {} Hz; {} by default. The "
    "dashed target follows it; a proposal shown is computed again.",
    "Der Bass, den die automatische Entzerrung bis {} Hz anstrebt, über dem Pegel von {} bis {} Hz; {} als "
    "Voreinstellung. Das gestrichelte Ziel folgt ihm; ein angezeigter Vorschlag wird neu berechnet.",
    "Bassen den automatiske utjevningen sikter mot opp til {}\u00a0Hz, over nivået fra {} til {}\u00a0Hz; {} som standard. Det "
    "stiplede målet følger den; et vist forslag beregnes på nytt.");
// The placeholder takes the product's bass. The width of the finished label also sets the room
// kept while the button is away, so a longer wording takes more of the row.
const i18n::Message DEFAULT_BASS("Défaut ({})", "Default ({})", "Standard ({})", "Standard ({})");

}  // namespace app::measure_view::target_bass_ui_texts
