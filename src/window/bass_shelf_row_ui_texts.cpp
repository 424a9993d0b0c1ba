/*
 * Holds the wording of the bass shelf row, each message in French, English, German and Norwegian,
 * in that order. The drawing code takes SHELF_AT and CORNER when the product gives the corner a
 * range and FIXED when it gives none, and joins RAISE and EXPLANATION into one hover text.
 * Placeholders are filled by position, so their order has to agree across the languages.
 */
#include "window/bass_shelf_row_ui_texts.hpp"

namespace app::view::bass_shelf_row_ui_texts {

// The first {} takes the corner and the second the equaliser's band. The text writes the hertz
// unit itself, so the corner has to arrive as a bare number.
const i18n::Message EXPLANATION(
    "Un plateau de grave à {}\u00a0Hz après l'égaliseur, le même sur chaque enceinte, caissons compris, et dans chaque "
    "préréglage\u00a0: le grave monté ou baissé sans mesurer ni calculer à nouveau. Il prend la bande {} de "
    "l'égaliseur, que la courbe ne déplace pas.",
    "A bass shelf at {} Hz after the equaliser, the same on every speaker, subs included, and in every preset: the "
    "bass raised or lowered without measuring or computing again. It takes band {} of the equaliser, which the curve "
    "does not move.",
    "Ein Bass-Shelf bei {} Hz nach dem Equalizer, gleich auf jedem Lautsprecher, Subwoofer eingeschlossen, und in "
    "jedem Preset: der Bass angehoben oder abgesenkt, ohne erneut zu messen oder zu rechnen. Er belegt Band {} des "
    "Equalizers, das die Kurve nicht verschiebt.",
    "En bass-shelf på {}\u00a0Hz etter equalizeren, den samme på hver høyttaler, subwoofere inkludert, og i hver "
    "forhåndsinnstilling: bassen hevet eller senket uten å måle eller beregne på nytt. Den tar bånd {} i equalizeren, "
    "som kurven ikke flytter.");
const i18n::Message RAISE("Montez ou baissez le grave sans mesurer ni calculer à nouveau.",
                          "Raise or lower the bass without measuring or computing again.",
                          "Heben oder senken Sie den Bass, ohne erneut zu messen oder zu rechnen.",
                          "Hev eller senk bassen uten å måle eller beregne på nytt.");
// Ends on the preposition because the corner's input field follows on the same line and brings its
// own Hz suffix.
const i18n::Message SHELF_AT("Plateau de grave à", "Bass shelf at", "Bass-Shelf bei", "Bass-shelf på");
const i18n::Message CORNER("Le coude du plateau, de {} à {}\u00a0Hz.", "The shelf's corner, {} to {} Hz.",
                           "Die Eckfrequenz des Shelfs, {} bis {} Hz.", "Shelfens knekkpunkt, {} til {}\u00a0Hz.");
// Carries the corner inside the label, as no field is drawn in this case: at 80 the English reads
// "Bass (80 Hz shelf)".
const i18n::Message FIXED("Grave (plateau {}\u00a0Hz)", "Bass ({} Hz shelf)", "Bass (Shelf {} Hz)",
                          "Bass (shelf {}\u00a0Hz)");

}  // namespace app::view::bass_shelf_row_ui_texts
