/*
 * Defines the reasons `Systems::notice` gives for measuring having to wait, each in French,
 * English, German and Norwegian, in that order. They are constants that `notice` formats one at a
 * time.
 */
#include "app/systems/recognise_texts.hpp"

namespace app::systems::recognise_texts {

// Given before the units have settled, once two losses lie within the kept time.
const i18n::Texts UNSTEADY_UNIT{
    "Un ampli se déconnecte et se reconnecte sans cesse\u00a0: vérifiez son câble USB et son "
    "alimentation.",
    "An amplifier keeps disconnecting and reconnecting: check its USB cable and its power.",
    "Ein Verstärker trennt und verbindet sich ständig: Prüfen Sie sein USB-Kabel und seine "
    "Stromversorgung.",
    "En forsterker kobler seg stadig fra og til: sjekk USB-kabelen og strømmen."};
// Given while the offer of a partly replaced system has no answer.
const i18n::Texts ANSWER_FIRST{
    "Répondez d'abord à la question sur le système ci-dessus.", "Answer the question about the system above first.",
    "Beantworten Sie zuerst die Frage zum System oben.", "Svar først på spørsmålet om systemet ovenfor."};
// The placeholder takes the name of the larger record that contains the connected units.
const i18n::Texts CONNECT_OTHERS{"Connectez et allumez les autres amplis de «\u00a0{}\u00a0».",
                                 "Connect and switch on the other amplifiers of \u201c{}\u201d.",
                                 "Schließen Sie die anderen Verstärker von „{}“ an und schalten Sie sie ein.",
                                 "Koble til og slå på de andre forsterkerne til «{}»."};
// The last resort of `notice`, when no other reason applies, hence the request for a diagnostic.
const i18n::Texts NOT_A_SYSTEM{
    "Ces amplis n'ont pas pu être reconnus comme un système\u00a0: envoyez un diagnostic (menu "
    "\u2630).",
    "These amplifiers could not be recognised as a system: send a diagnostic (menu \u2630).",
    "Diese Verstärker konnten nicht als System erkannt werden: Senden Sie eine Diagnose (Menü "
    "\u2630).",
    "Disse forsterkerne kunne ikke gjenkjennes som et system: send en diagnose (meny \u2630)."};

}  // namespace app::systems::recognise_texts
