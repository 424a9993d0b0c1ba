/*
 * Holds the wording of the equaliser model's refusals and read-back notes, each in French,
 * English, German and Norwegian, in that order. Texts entries carry {} holes to be filled in when
 * a message is made, while a Message entry is complete as it stands. The holes have no numbers, so
 * a translation must keep them in the same number and order as the other three.
 */
#include "products/eqmodel_texts.hpp"

namespace eqmodel::eqmodel_texts {

// The first hole takes the band and the second, in brackets, what is wrong with it; a translation
// that swapped them would still format, but read wrongly.
const i18n::Texts BAND_OUT_OF_RANGE = {"Égaliseur, bande {}\u00A0: réglage hors limites ({})",
                                       "Equaliser, band {}: setting out of range ({})",
                                       "Equalizer, Band {}: Einstellung außerhalb des Bereichs ({})",
                                       "Equalizer, bånd {}: innstilling utenfor gyldig område ({})"};
// The single hole takes the reason the encoding failed.
const i18n::Texts CANNOT_ENCODE = {"Égaliseur impossible à coder ({})", "Cannot encode the equaliser ({})",
                                   "Der Equalizer lässt sich nicht codieren ({})", "Kan ikke kode equalizeren ({})"};
// The single hole takes the band. The text speaks of the next change because showing the block
// writes nothing to the amplifier.
const i18n::Texts BAND_RECALCULATED = {
    "Bande {}\u00A0: le filtre enregistré dans l'ampli ne correspond pas exactement "
    "aux réglages de la bande\u00A0; il sera recalculé à la prochaine modification.",
    "Band {}: the filter stored in the amplifier does not exactly match the band's "
    "settings; it will be recalculated at the next change.",
    "Band {}: Das im Verstärker gespeicherte Filter entspricht nicht genau den "
    "Einstellungen des Bands; es wird bei der nächsten Änderung neu berechnet.",
    "Bånd {}: filteret som er lagret i forsterkeren, samsvarer ikke nøyaktig med "
    "båndets innstillinger; det beregnes på nytt ved neste endring."};
const i18n::Texts BAND_FOREIGN = {
    "Bande {}\u00A0: filtre programmé hors de Hypex Filter Design, non modifiable "
    "ici\u00A0; il sera désactivé à la prochaine modification.",
    "Band {}: a filter programmed outside Hypex Filter Design, not editable here; it "
    "will be switched off on the next change.",
    "Band {}: ein außerhalb von Hypex Filter Design programmiertes Filter, hier "
    "nicht bearbeitbar; es wird bei der nächsten Änderung deaktiviert.",
    "Bånd {}: et filter programmert utenfor Hypex Filter Design, som ikke kan "
    "redigeres her; det slås av ved neste endring."};
// A Message rather than Texts: it concerns the whole block, so there is no band to fill in.
const i18n::Message BLOCK_EMPTY("Le bloc d'égaliseur de l'ampli est vide\u00A0: l'égaliseur par défaut est affiché.",
                                "The amplifier's equaliser block is empty: the default equaliser is shown.",
                                "Der Equalizer-Block des Verstärkers ist leer: Der Standard-Equalizer wird angezeigt.",
                                "Forsterkerens equalizerblokk er tom: standard-equalizeren vises.");

}  // namespace eqmodel::eqmodel_texts
