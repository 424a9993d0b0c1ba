/*
 * Message templates for the write and naming refusals, filled in by the gate with i18n::format.
 * The {} are taken from left to right, so a translation has to name its values in the same order
 * as the others, even where another word order would be more natural. Most are complete sentences,
 * but the policy and device-setting texts start in lower case and have no full stop, so that they
 * can follow a colon in a longer message.
 */
#include "link/gate_texts.hpp"

namespace amplink::gate_texts {

// The {} is the name of the refused kind of operation.
const i18n::Texts POLICY = {"cette version n'écrit que l'égaliseur d'entrée ({})",
                            "this version writes the input equaliser only ({})",
                            "diese Version schreibt nur den Eingangs-Equalizer ({})",
                            "denne versjonen skriver bare inngangs-equalizeren ({})"};
// Filled with the module's name, then the accepted families joined by a slash.
const i18n::Texts WRITE_MODULE = {
    "Écriture refusée\u00A0: ce module est un {}, pas un ZEV3-213 (FusionAmp {}).",
    "Writes refused: this module is a {}, not a ZEV3-213 (FusionAmp {}).",
    "Schreiben verweigert: Dieses Modul ist ein {}, kein ZEV3-213 (FusionAmp {}).",
    "Skriving avvist: denne modulen er en {}, ikke en ZEV3-213 (FusionAmp {})."};
// The variant's own name comes first, then the accepted families.
const i18n::Texts WRITE_FAMILY = {
    "Écriture refusée\u00A0: cet amplificateur est un {}, pas un FusionAmp {}.",
    "Writes refused: this amplifier is a {}, not a FusionAmp {}.",
    "Schreiben verweigert: Dieser Verstärker ist ein {}, kein FusionAmp {}.",
    "Skriving avvist: denne forsterkeren er en {}, ikke en FusionAmp {}."};
// The unit's version comes first, then the list from writable_list(), which already contains its
// commas.
const i18n::Texts WRITE_FIRMWARE = {
    "Écriture refusée\u00A0: micrologiciel {} pas encore validé (seuls les {} le sont)\u00A0; cet ampli est "
    "mesuré, mais rien ne lui est écrit, pas même son égaliseur.",
    "Writes refused: firmware {} not validated yet (only {} are); this amplifier is measured, but nothing is "
    "written to it, not even its equaliser.",
    "Schreiben verweigert: Firmware {} noch nicht validiert (nur {} sind es); dieser Verstärker wird gemessen, "
    "aber nichts wird in ihn geschrieben, nicht einmal sein Equalizer.",
    "Skriving avvist: fastvare {} er ikke validert ennå (bare {} er det); denne forsterkeren måles, men ingenting "
    "skrives til den, ikke engang equalizeren."};
// The number is the one the family requires, not the one the unit reports.
const i18n::Texts WRITE_CHANNELS = {
    "Écriture refusée\u00A0: l'amplificateur n'est pas dans sa configuration à {} voies.",
    "Writes refused: the amplifier is not in its {}-channel configuration.",
    "Schreiben verweigert: Der Verstärker ist nicht in seiner {}-Kanal-Konfiguration.",
    "Skriving avvist: forsterkeren er ikke i sin {}-kanals konfigurasjon."};
// Has no family to fill in, unlike the write refusal, because naming does not depend on it.
const i18n::Texts NAME_MODULE = {"Nom refusé\u00A0: ce module est un {}, pas un ZEV3-213.",
                                 "Name refused: this module is a {}, not a ZEV3-213.",
                                 "Name verweigert: Dieses Modul ist ein {}, kein ZEV3-213.",
                                 "Navn avvist: denne modulen er en {}, ikke en ZEV3-213."};
const i18n::Texts NAME_FIRMWARE = {"Nom refusé\u00A0: micrologiciel {}, seuls les {} sont pris en charge.",
                                   "Name refused: firmware {}; only {} are supported.",
                                   "Name verweigert: Firmware {}; nur {} werden unterstützt.",
                                   "Navn avvist: fastvare {}; bare {} støttes."};
// Takes no value. The four settings it names are those settings_refusal leaves out of its test, so
// the text and that test have to change together.
const i18n::Texts DEVICE_SETTING = {
    "réglage de l'appareil refusé\u00A0: seuls la veille, l'allumage, la détection du signal et le volume au "
    "démarrage s'écrivent",
    "device setting refused: only standby, switching on, signal detection and the start-up volume are written",
    "Geräteeinstellung verweigert: Nur Standby, Einschalten, Signalerkennung und Startlautstärke werden "
    "geschrieben",
    "forsterkerinnstilling avvist: bare standby, påslåing, signaldeteksjon og oppstartsvolum skrives"};

}  // namespace amplink::gate_texts
