/*
 * Holds the wording of the report and diagnostic windows, in the order French, English, German,
 * Norwegian. NOT_SENT is the only text completed with a value; the others are picked for the
 * language and drawn as they stand, so a {} added to one of them would appear on screen. Both
 * windows share the note's label, the failure text and the Send button.
 */
#include "window/dialogs/report_windows_ui_texts.hpp"

namespace app::view::report_windows_ui_texts {

// "Optional" holds true in the code: a diagnostic whose note is blank goes without the user's
// part.
const i18n::Texts WHAT_HAPPENED{"Ce qui s'est passé (facultatif)\u00a0:", "What happened (optional):",
                                "Was ist passiert (optional):", "Hva skjedde (valgfritt):"};
const i18n::Texts REPORT_TITLE{"Rapport pour Orvane Audio", "Report for Orvane Audio", "Bericht für Orvane Audio",
                               "Rapport til Orvane Audio"};
// Lists what the report contains and promises that it goes only on a click, so it has to change
// together with either. It also quotes the button, so its last sentence must use the same word as
// SEND in each language.
const i18n::Texts REPORT_TEXT{
    "La dernière mesure a échoué. Le rapport contient ce qui s'est passé, les enregistrements de cette mesure, les "
    "amplificateurs et leurs réglages, et le journal de l'app. Il ne part que si vous cliquez sur Envoyer.",
    "The last measurement went wrong. The report holds what happened, the recordings of that measurement, the "
    "amplifiers and their settings, and the app's log. It goes only if you click Send.",
    "Die letzte Messung ist fehlgeschlagen. Der Bericht enthält, was passiert ist, die Aufnahmen dieser Messung, die "
    "Verstärker und ihre Einstellungen sowie das Protokoll der App. Er wird nur gesendet, wenn Sie auf Senden "
    "klicken.",
    "Den siste målingen gikk galt. Rapporten inneholder hva som skjedde, opptakene fra målingen, forsterkerne og "
    "innstillingene deres, og appens logg. Den sendes bare hvis du klikker Send."};
// Shown as soon as the sender has accepted the report, which is not yet delivery; the words in
// parentheses cover that difference.
const i18n::Texts REPORT_SENT{"\u2714 Rapport envoyé (sans connexion, il part au prochain démarrage).",
                              "\u2714 Report sent (without a connection, it goes at the next start).",
                              "\u2714 Bericht gesendet (ohne Verbindung geht er beim nächsten Start).",
                              "\u2714 Rapport sendt (uten tilkobling går den ved neste oppstart)."};
const i18n::Texts DIAGNOSTIC_TITLE{"Diagnostic des amplificateurs", "Diagnostic of the amplifiers",
                                   "Diagnose der Verstärker", "Diagnose av forsterkerne"};
// Tells the user what leaves the computer and that the amplifiers are not written to, so it must
// stay in step with what the diagnostic gathers.
const i18n::Texts DIAGNOSTIC_TEXT{
    "L'app envoie à Orvane Audio tout ce qu'elle a lu des amplificateurs connectés\u00a0: modèle, micrologiciel, "
    "sorties, préréglages, égaliseur, verrouillage, avec son journal. Elle n'écrit rien dans les amplificateurs.",
    "The app sends Orvane Audio everything it read of the amplifiers connected: model, firmware, outputs, presets, "
    "equaliser, lock, with its log. It writes nothing to the amplifiers.",
    "Die App sendet Orvane Audio alles, was sie von den angeschlossenen Verstärkern gelesen hat: Modell, Firmware, "
    "Ausgänge, Presets, Equalizer, Sperre, mit ihrem Protokoll. Sie schreibt nichts in die Verstärker.",
    "Appen sender Orvane Audio alt den har lest fra de tilkoblede forsterkerne: modell, fastvare, utganger, "
    "forhåndsinnstillinger, equalizer, lås, med loggen sin. Den skriver ingenting til forsterkerne."};
// Kept apart from REPORT_SENT because the noun changes the grammar too: German says "er" for the
// report and "sie" for the diagnostic.
const i18n::Texts DIAGNOSTIC_SENT{"\u2714 Diagnostic envoyé (sans connexion, il part au prochain démarrage).",
                                  "\u2714 Diagnostic sent (without a connection, it goes at the next start).",
                                  "\u2714 Diagnose gesendet (ohne Verbindung geht sie beim nächsten Start).",
                                  "\u2714 Diagnose sendt (uten tilkobling går den ved neste oppstart)."};
// Appears only when nothing is being waited for and nothing was sent yet. Send is enabled at that
// moment, which is what lets the text invite the user to send anyway.
const i18n::Texts NO_AMPLIFIER{
    "Aucun amplificateur reconnu. Envoyez-le quand même si un amplificateur branché n'apparaît pas\u00a0: le "
    "diagnostic dit ce que l'ordinateur voit en USB.",
    "No amplifier recognised. Send it anyway if an amplifier you connected does not show: the diagnostic says what "
    "the computer sees over USB.",
    "Kein Verstärker erkannt. Senden Sie sie trotzdem, wenn ein angeschlossener Verstärker nicht erscheint: Die "
    "Diagnose zeigt, was der Computer über USB sieht.",
    "Ingen forsterker gjenkjent. Send den likevel hvis en tilkoblet forsterker ikke vises: diagnosen sier hva "
    "datamaskinen ser over USB."};
// The mark takes the sender's reason. "Try again" works because a failure gives the note back and
// leaves the sent flag unset.
const i18n::Texts NOT_SENT{"Le rapport n'a pu être ni envoyé ni conservé ({}). Réessayez.",
                           "The report could not be sent or kept ({}). Try again.",
                           "Der Bericht konnte weder gesendet noch gespeichert werden ({}). Versuchen Sie es erneut.",
                           "Rapporten kunne verken sendes eller lagres ({}). Prøv igjen."};
// REPORT_TEXT names this button, so rename it in both places.
const i18n::Texts SEND{"Envoyer", "Send", "Senden", "Send"};

}  // namespace app::view::report_windows_ui_texts
