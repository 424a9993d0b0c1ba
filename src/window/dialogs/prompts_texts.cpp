/*
 * Defines the sentences `bass_verdict` chooses between after a final measurement. The arguments
 * come in a fixed order: amount, lower and upper end of the band, so a translation must keep its
 * three placeholders in that order. The amount brings its own "dB", while "Hz" is written in the
 * sentence.
 */
#include "window/dialogs/prompts_texts.hpp"

namespace app::dialogs::prompts_texts {

// Used up to 2.0 dB either way, limits included: both 1.8 and -2.0 give this one.
const i18n::Texts BASS_AS_PREDICTED{
    "\u2714 Grave conforme\u00a0: l'ensemble du système joue le grave prévu ({}, de {} à {}\u00a0Hz).",
    "\u2714 Bass as predicted: the whole system plays the bass predicted ({}, from {} to {} Hz).",
    "\u2714 Bass wie vorhergesagt: Das ganze System spielt den vorhergesagten Bass ({}, von {} bis {} Hz).",
    "\u2714 Bass som beregnet: hele systemet spiller bassen som beregnet ({}, fra {} til {}\u00a0Hz)."};
// Needs at least 3.5 dB more than predicted and subs that could share a signal: 4.2 dB with two
// subs not yet marked as shared. The final prompt then adds the button that marks them.
const i18n::Texts BASS_LOUDER{
    "Le grave de l'ensemble du système est {} plus fort que prévu (de {} à {}\u00a0Hz)\u00a0: vos caissons "
    "reçoivent probablement tous le même signal. Indiquez-le, puis mesurez à nouveau\u00a0: ils joueront avec "
    "les deux enceintes et recevront le même égaliseur.",
    "The bass of the whole system is {} louder than predicted (from {} to {} Hz): your subs probably all take "
    "the same signal. Say so, then measure again: they will play with both speakers and get the same equaliser.",
    "Der Bass des ganzen Systems ist {} lauter als vorhergesagt (von {} bis {} Hz): Ihre Subwoofer erhalten "
    "wahrscheinlich alle dasselbe Signal. Geben Sie das an und messen Sie erneut: Sie spielen dann mit beiden "
    "Lautsprechern und erhalten denselben Equalizer.",
    "Bassen i hele systemet er {} sterkere enn beregnet (fra {} til {}\u00a0Hz): subwooferne dine får trolig alle "
    "det samme signalet. Oppgi det, og mål på nytt: de spiller da med begge høyttalerne og får samme "
    "equalizer."};
// Takes the remaining cases, so the wording must fit both directions: -3.0 dB, 2.8 dB, or 4.2 dB
// when the subs could not share a signal.
const i18n::Texts BASS_OFF{
    "Le grave de l'ensemble du système s'écarte de {} de la prévision (de {} à {}\u00a0Hz)\u00a0: vérifiez le "
    "câblage des caissons et que le micro n'a pas bougé, puis mesurez à nouveau.",
    "The bass of the whole system is {} off the prediction (from {} to {} Hz): check the wiring of the subs and "
    "that the microphone did not move, then measure again.",
    "Der Bass des ganzen Systems weicht um {} von der Vorhersage ab (von {} bis {} Hz): Prüfen Sie die "
    "Verkabelung der Subwoofer und ob das Mikrofon verrutscht ist, dann messen Sie erneut.",
    "Bassen i hele systemet avviker {} fra beregningen (fra {} til {}\u00a0Hz): sjekk kablingen til subwooferne og at "
    "mikrofonen ikke er flyttet, og mål så på nytt."};

}  // namespace app::dialogs::prompts_texts
