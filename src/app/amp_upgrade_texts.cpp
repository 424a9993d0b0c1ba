/*
 * Defines the sentences that tell the user what an upgrade does to the settings, each given in the
 * order French, English, German, Norwegian.
 */
#include "app/amp_upgrade_texts.hpp"

namespace app::amp_upgrade::amp_upgrade_texts {

// Each language spans two adjacent literals that the compiler joins: the first ends with a space,
// and a comma stands only between languages. A comma inside a pair would shift every later
// language by one place.
const i18n::Texts BASE_IN_PRESET_1{
    "La configuration de base n'est que dans le preset 1 des amplis\u00a0: elle est installée dans les autres "
    "pour pouvoir choisir le preset. Vos réglages sont conservés.",
    "The base configuration is only in preset 1 of the amplifiers: it is installed in the others so that the "
    "preset can be chosen. Your settings are kept.",
    "Die Grundkonfiguration ist nur im Preset 1 der Verstärker: Sie wird in die anderen installiert, damit das "
    "Preset gewählt werden kann. Ihre Einstellungen bleiben erhalten.",
    "Grunnkonfigurasjonen ligger bare i preset 1 på forsterkerne: den installeres i de andre, slik at presetet "
    "kan velges. Innstillingene dine beholdes."};
// The measurements named here are the ones the step after a breaking upgrade forgets, unless it
// was a factory upgrade.
const i18n::Texts SETTINGS_RESET{
    "Mise à jour majeure\u00a0: vos réglages seront remis à zéro, il faudra refaire les mesures.",
    "Major update: your settings will be reset, the measurements will have to be made again.",
    "Großes Update: Ihre Einstellungen werden zurückgesetzt, die Messungen sind zu wiederholen.",
    "Større oppdatering: innstillingene dine blir tilbakestilt, og målingene må gjøres på nytt."};
const i18n::Texts SETTINGS_KEPT{
    "Vos réglages (sub, égaliseur) sont conservés.", "Your settings (sub, equaliser) are kept.",
    "Ihre Einstellungen (Sub, Equalizer) bleiben erhalten.", "Innstillingene dine (sub, equalizer) beholdes."};

}  // namespace app::amp_upgrade::amp_upgrade_texts
