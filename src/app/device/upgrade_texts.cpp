/*
 * Defines the messages about an amplifier upgrade, each as four strings in the order French,
 * English, German, Norwegian. Position alone tells the language, so a new message must keep that
 * order. Including the header gives these constants the external linkage declared there; without
 * it, namespace-scope `const` would keep them local to this translation unit.
 */
#include "app/device/upgrade_texts.hpp"

namespace app::device::upgrade_texts {

const i18n::Texts UPGRADE_RUNNING{"Mise à jour des amplis en cours\u00a0: ce réglage n'est pas envoyé.",
                                  "The amplifiers are being updated: this change is not sent.",
                                  "Die Verstärker werden aktualisiert: Diese Änderung wird nicht übertragen.",
                                  "Forsterkerne oppdateres: denne endringen blir ikke sendt."};
const i18n::Texts PLEASE_WAIT{"Patientez\u00a0: les réglages des amplis sont encore lus ou envoyés.",
                              "Please wait: the amplifiers' settings are still being read or sent.",
                              "Bitte warten: Die Einstellungen der Verstärker werden noch gelesen oder übertragen.",
                              "Vent litt: innstillingene på forsterkerne leses eller sendes fortsatt."};
// The {} carry no index, so each translation must keep this order: amplifiers needed, speaker,
// amplifiers connected. With 4 needed and 3 connected, the English ends in "(3 connected)".
const i18n::Texts CONNECT_ALL_UNITS{
    "Branchez les {} amplis de la {} ({} branché(s))\u00a0: ils sont mis à jour ensemble.",
    "Connect the {} amplifiers of the {} ({} connected): they are updated together.",
    "Schließen Sie die {} Verstärker der {} an ({} angeschlossen): Sie werden zusammen aktualisiert.",
    "Koble til de {} forsterkerne i {} ({} tilkoblet): de oppdateres sammen."};
// The speaker comes first and the identifier second, in each language.
const i18n::Texts NO_UNIT_WITH_ID{"La {} n'a pas d'ampli «\u00a0{}\u00a0».", "The {} has no amplifier \"{}\".",
                                  "Die {} hat keinen Verstärker „{}“.", "{} har ingen forsterker «{}»."};
const i18n::Texts SAME_PLACE{
    "Deux amplis prennent la même place («\u00a0{}\u00a0»).", "Two amplifiers take the same place (\"{}\").",
    "Zwei Verstärker nehmen denselben Platz ein („{}“).", "To forsterkere tar samme plass («{}»)."};

const i18n::Texts NO_PLACE{
    "L'ampli {} n'a pas de place dans l'enceinte ({}).", "Amplifier {} has no place in the speaker ({}).",
    "Der Verstärker {} hat keinen Platz im Lautsprecher ({}).", "Forsterker {} har ingen plass i høyttaleren ({})."};
const i18n::Texts UNIT_DISCONNECTED{"ampli débranché", "amplifier disconnected", "Verstärker getrennt",
                                    "forsterker frakoblet"};

}  // namespace app::device::upgrade_texts
