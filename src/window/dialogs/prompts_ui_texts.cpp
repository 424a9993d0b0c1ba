/*
 * Holds the wording of the prompts, each text written four times in a fixed order: French,
 * English, German, Norwegian. Only the position tells the language, so a swapped pair still
 * compiles. Where a text has {}, values fill the marks from left to right, so a translation must
 * keep their number and order. The header has to be included here: its extern declarations give
 * these constants external linkage, which a const at namespace scope lacks by default.
 */
#include "window/dialogs/prompts_ui_texts.hpp"

namespace app::dialogs::prompts_ui_texts {

const i18n::Texts PASSWORD{"Mot de passe", "Password", "Passwort", "Passord"};
// One mark, for the speaker: "Left" gives "Speaker Left is protected by a password."
const i18n::Texts PROTECTED{"L'enceinte {} est protégée par un mot de passe.", "Speaker {} is protected by a password.",
                            "Lautsprecher {} ist durch ein Passwort geschützt.",
                            "Høyttaler {} er beskyttet med et passord."};
const i18n::Texts WRONG{"Mot de passe incorrect.", "Wrong password.", "Falsches Passwort.", "Feil passord."};
const i18n::Texts UNLOCK{"Déverrouiller", "Unlock", "Entsperren", "Lås opp"};
const i18n::Texts MEASUREMENT_DONE{"Mesure terminée", "Measurement done", "Messung abgeschlossen", "Måling ferdig"};
// Two facts must survive translation: the positions still serve in this run, and the next start
// will not have them. The parentheses let the reason take any form without upsetting the sentence.
const i18n::Texts POSITIONS_NOT_KEPT{
    "Les positions mesurées n'ont pas pu être enregistrées ({}). Elles restent utilisables jusqu'à la fermeture du "
    "programme, mais le prochain démarrage ne les aura pas.",
    "The positions measured could not be saved ({}). They stay usable until the program closes, but the next start "
    "will not have them.",
    "Die gemessenen Positionen konnten nicht gespeichert werden ({}). Bis das Programm geschlossen wird, bleiben sie "
    "nutzbar, aber beim nächsten Start fehlen sie.",
    "De målte posisjonene kunne ikke lagres ({}). De kan brukes til programmet lukkes, men neste oppstart vil ikke "
    "ha dem."};
const i18n::Texts NEXT_POSITION{"Mesurer la position suivante", "Measure next position", "Nächste Position messen",
                                "Mål neste posisjon"};
const i18n::Texts SKIP_POSITIONS{"Passer les positions restantes", "Skip remaining positions",
                                 "Übrige Positionen überspringen", "Hopp over resten av posisjonene"};
const i18n::Texts SEE_PROPOSAL{"Voir la proposition", "See the proposal", "Vorschlag ansehen", "Se forslaget"};
const i18n::Texts TO_EQUALISER{"Aller à l’égaliseur", "Go to the equaliser", "Zum Equalizer", "Gå til equalizeren"};
const i18n::Texts EQ_SENT{"Égaliseur envoyé", "Equaliser sent", "Equalizer gesendet", "Equalizer sendt"};
// The condition on the microphone is part of the instruction, and MEASURE_RESULT does not repeat
// it, so each language has to keep it here.
const i18n::Texts MEASURE_NOW{"Mesurez le résultat maintenant, sans déplacer le micro.",
                              "Measure the result now, without moving the microphone.",
                              "Messen Sie das Ergebnis jetzt, ohne das Mikrofon zu bewegen.",
                              "Mål resultatet nå, uten å flytte mikrofonen."};
// The first half is the sentence of COMPARES, the second adds the bass check with each sub. A
// change to the shared half belongs in both texts.
const i18n::Texts COMPARES_WITH_SUBS{
    "L'app compare ce que joue le système avec ce qu'elle avait prévu, et vérifie le niveau du grave avec chaque "
    "caisson.",
    "The app compares what the system plays with what it predicted, and checks the level of the bass with every sub.",
    "Die App vergleicht, was das System spielt, mit ihrer Vorhersage und prüft den Basspegel mit jedem Subwoofer.",
    "Appen sammenligner det systemet spiller med det den beregnet, og sjekker bassnivået med hver sub."};
// Promises no bass check, so it cannot stand in for COMPARES_WITH_SUBS.
const i18n::Texts COMPARES{"L'app compare ce que joue le système avec ce qu'elle avait prévu.",
                           "The app compares what the system plays with what it predicted.",
                           "Die App vergleicht, was das System spielt, mit ihrer Vorhersage.",
                           "Appen sammenligner det systemet spiller med det den beregnet."};
const i18n::Texts MEASURE_RESULT{"Mesurer le résultat", "Measure the result", "Ergebnis messen", "Mål resultatet"};
const i18n::Texts LATER{"Plus tard", "Later", "Später", "Senere"};
const i18n::Texts FINAL_DONE{"Mesure finale terminée", "Final measurement done", "Abschlussmessung abgeschlossen",
                             "Sluttmåling ferdig"};
// The curve is named as the graphs' legend names it.
const i18n::Texts FINAL_COMPARES{
    "La courbe «\u00a0{}\u00a0» de chaque enceinte se compare à la courbe prévue avec l'égaliseur.",
    "Each speaker's \u201c{}\u201d curve compares with the curve predicted with the equaliser.",
    "Die Kurve „{}“ jedes Lautsprechers vergleicht sich mit der mit dem Equalizer vorhergesagten Kurve.",
    "Kurven «{}» for hver høyttaler sammenlignes med kurven beregnet med equalizeren."};
const i18n::Texts NOT_CHECKED{
    "Le grave de l'ensemble du système n'a pas pu être vérifié ({})\u00a0: mesurez à nouveau le résultat.",
    "The bass of the whole system could not be checked ({}): measure the result again.",
    "Der Bass des ganzen Systems konnte nicht geprüft werden ({}): Messen Sie das Ergebnis erneut.",
    "Bassen i hele systemet kunne ikke sjekkes ({}): mål resultatet på nytt."};
// Takes two frequencies, the lower first: 40 and 120 give "Gap to the target, 40 to 120 Hz:".
const i18n::Texts GAP_TITLE{"Écart à la cible, de {} à {}\u00a0Hz\u00a0:", "Gap to the target, {} to {} Hz:",
                            "Abweichung vom Ziel, {} bis {} Hz:", "Avvik fra målet, {} til {}\u00a0Hz:"};
const i18n::Texts GAP_LINE{"{}\u00a0: {}\u00a0dB avant, {}\u00a0dB après", "{}: {} dB before, {} dB after",
                           "{}: {} dB vorher, {} dB nachher", "{}: {}\u00a0dB før, {}\u00a0dB etter"};
// Says where the bar stands, so the wording has to follow if the bar moves.
const i18n::Texts LISTEN_NOW{
    "Écoutez maintenant. Pour revenir à une étape, choisissez-la dans la barre en haut à gauche.",
    "Listen now. To go back to a step, choose it in the bar at the top left.",
    "Hören Sie jetzt zu. Um zu einem Schritt zurückzukehren, wählen Sie ihn in der Leiste oben links.",
    "Lytt nå. For å gå tilbake til et trinn, velg det i linjen øverst til venstre."};
const i18n::Texts SUBS_SHARE{"Mes caissons reçoivent le même signal", "My subs take the same signal",
                             "Meine Subwoofer erhalten dasselbe Signal", "Subwooferne mine får samme signal"};
const i18n::Texts MEASURE_AGAIN{"Mesurer à nouveau", "Measure again", "Erneut messen", "Mål på nytt"};

}  // namespace app::dialogs::prompts_ui_texts
