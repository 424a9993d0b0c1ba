/*
 * Defines the labels and sentences of the tools panel as constants, one per message, with French,
 * English, German and Norwegian in that order. The position alone tells the language, so two
 * swapped entries still compile and show the wrong language. Neighbouring string pieces are joined
 * by the compiler, and a comma is what ends a language. The header is needed here for more than
 * its types: a const at namespace scope is private to its file in C++ unless it was declared
 * extern first, and the code that uses these texts would then fail to link.
 */
#include "window/view/tools_ui_texts.hpp"

namespace app::view::tools_ui_texts {

const i18n::Texts NO_SPEAKER = {
    "Aucune enceinte trouvée",
    "No speaker found",
    "Kein Lautsprecher gefunden",
    "Ingen høyttaler funnet"};
// There must be no comma between the two pieces of one language. One placed after "Avec deux
// enceintes, " would make "branchez les deux." an entry of its own and push the English sentence
// from second place to third. The space that ends the first piece is the one seen between the
// words.
const i18n::Texts CONNECT_USB = {
    "Branchez le câble USB de l’enceinte à l’ordinateur et allumez l’enceinte. Avec deux enceintes, " "branchez les deux.",
    "Connect the speaker's USB cable to the computer and switch the speaker on. With two speakers, " "connect both.",
    "Verbinden Sie das USB-Kabel des Lautsprechers mit dem Computer und schalten Sie den Lautsprecher " "ein. Bei zwei Lautsprechern beide verbinden.",
    "Koble høyttalerens USB-kabel til datamaskinen og slå på høyttaleren. Med to høyttalere, koble " "til begge."};
const i18n::Texts CLOSE_HFD = {
    "Si Hypex Filter Design est ouvert, fermez-le\u00a0: un seul programme à la fois peut parler à " "l’ampli.",
    "If Hypex Filter Design is open, close it: only one program at a time can talk to the " "amplifier.",
    "Wenn Hypex Filter Design geöffnet ist, schließen Sie es: Nur ein Programm kann gleichzeitig " "mit dem Verstärker sprechen.",
    "Hvis Hypex Filter Design er åpent, lukk det: bare ett program om gangen kan snakke med " "forsterkeren."};
const i18n::Texts TRY_DEMO = {
    "Essayer le mode démo",
    "Try the demo mode",
    "Demomodus ausprobieren",
    "Prøv demomodus"};
// This sentence and the next three tell what a pending close waits for: settings back in the
// amplifiers, values being sent, an amplifier update, measurements being saved. They share one
// pattern in each language, so a change of wording belongs in all four.
const i18n::Texts CLOSES_WHEN_HELD = {
    "La fenêtre se ferme dès que les amplis ont retrouvé leurs réglages.",
    "The window closes as soon as the amplifiers hold their settings again.",
    "Das Fenster schließt sich, sobald die Verstärker ihre Einstellungen wieder haben.",
    "Vinduet lukkes så snart forsterkerne har innstillingene sine igjen."};
const i18n::Texts CLOSES_WHEN_SENT = {
    "La fenêtre se ferme dès que les enceintes ont reçu ce qui leur est envoyé.",
    "The window closes as soon as the speakers hold what is being sent to them.",
    "Das Fenster schließt sich, sobald die Lautsprecher erhalten haben, was ihnen gesendet wird.",
    "Vinduet lukkes så snart høyttalerne har det som sendes til dem."};
const i18n::Texts CLOSES_WHEN_UPDATED = {
    "La fenêtre se ferme dès que la mise à jour des amplis est terminée.",
    "The window closes as soon as the amplifier update has finished.",
    "Das Fenster schließt sich, sobald die Aktualisierung der Verstärker beendet ist.",
    "Vinduet lukkes så snart oppdateringen av forsterkerne er ferdig."};
const i18n::Texts CLOSES_WHEN_KEPT = {
    "La fenêtre se ferme dès que les mesures sont enregistrées.",
    "The window closes as soon as the measurements are saved.",
    "Das Fenster schließt sich, sobald die Messungen gespeichert sind.",
    "Vinduet lukkes så snart målingene er lagret."};
// "They" has no noun here ("elles", "sie", "de" likewise), so the sentence has to follow one that
// names what is unsaved, in French with a feminine plural. The five seconds are written out as
// words and not filled in: a different retry interval means editing the four languages, and
// NOT_KEPT_HOVER in the top bar's texts, which states the same interval.
const i18n::Texts CLOSES_WHEN_SAVED = {
    "La fenêtre se ferme dès qu'elles sont enregistrées (nouvel essai toutes les cinq secondes). Fermez-la encore " "une fois pour quitter sans elles\u00a0: au prochain démarrage, le système sera tel qu'il a été enregistré avant.",
    "The window closes as soon as they are saved (tried again every five seconds). Close it once more to leave " "without them: at the next start, the system will be as it was saved before.",
    "Das Fenster schließt sich, sobald sie gespeichert sind (neuer Versuch alle fünf Sekunden). Schließen Sie es " "noch einmal, um ohne sie zu beenden: Beim nächsten Start ist das System so, wie es zuvor gespeichert wurde.",
    "Vinduet lukkes så snart de er lagret (nytt forsøk hvert femte sekund). Lukk det én gang til for å avslutte " "uten dem: ved neste oppstart er systemet slik det ble lagret før."};
const i18n::Texts CLOSES_UNSAVED_BY = {
    "On a demandé au programme de se fermer\u00a0: la fenêtre se ferme dans {}\u00a0s au plus, sans ces modifications si " "elles ne peuvent pas être enregistrées d'ici là. Au prochain démarrage, le système sera tel qu'il a été enregistré " "la dernière fois.",
    "The program was asked to close: the window closes within {}\u00a0s, without these changes unless they can be saved " "by then. At the next start, the system will be as it was last saved.",
    "Das Programm soll beendet werden: Das Fenster schließt sich in spätestens {}\u00a0s, ohne diese Änderungen, falls sie " "bis dahin nicht gespeichert werden können. Beim nächsten Start ist das System so, wie es zuletzt gespeichert wurde.",
    "Programmet er bedt om å avslutte: vinduet lukkes innen {}\u00a0s, uten disse endringene med mindre de kan lagres " "innen da. Ved neste oppstart er systemet slik det sist ble lagret."};
const i18n::Texts RESYNC = {
    "Réaligner sur l’ampli principal",
    "Resync to the main amplifier",
    "Auf den Hauptverstärker abgleichen",
    "Synkroniser med hovedforsterkeren"};
// Names the three things sent (sub level, sub delay, equaliser) and quotes the label of another
// choice, so a new wording of that label has to be repeated here. The English quotation marks are
// escaped because a bare one would end the string; the other languages use their own marks, which
// need no escape.
const i18n::Texts RESYNC_HOVER = {
    "Envoie à chaque ampli le niveau du sub, le retard du sub et l’égaliseur de l’ampli principal (le maître), " "comme «\u00a0Mêmes réglages partout\u00a0».",
    "Sends every amplifier the sub level, the sub delay and the equaliser of the main amplifier (the master), as " "\"Same settings everywhere\".",
    "Sendet jedem Verstärker den Sub-Pegel, die Sub-Verzögerung und den Equalizer des Hauptverstärkers (des " "Masters), wie „Überall gleiche Einstellungen“.",
    "Sender hver forsterker subnivået, subforsinkelsen og equalizeren til hovedforsterkeren (masteren), som " "«Samme innstillinger overalt»."};
// Gives the way out as well as the reason. The path after ☰ is meant to be followed word for word,
// so a renamed menu entry must be renamed here in the same language.
const i18n::Texts DEMO_BASE_CONFIGURATION = {
    "La configuration de base chargée est celle de l’enceinte de démo, pas d’une vraie enceinte\u00a0: le niveau et le " "retard du sub ne peuvent pas être envoyés. Revenez à la configuration intégrée (menu ☰ › Utiliser la " "configuration intégrée).",
    "The base configuration loaded is the demo speaker's, not a real speaker's: the sub level and delay cannot " "be sent. Go back to the built-in configuration (menu ☰ › Use the built-in configuration).",
    "Die geladene Basiskonfiguration ist die des Demo-Lautsprechers, nicht die eines echten Lautsprechers: " "Sub-Pegel und -Verzögerung können nicht gesendet werden. Kehren Sie zur eingebauten Konfiguration zurück " "(Menü ☰ › Eingebaute Konfiguration verwenden).",
    "Grunnkonfigurasjonen som er lastet er demohøyttalerens, ikke en ekte høyttalers: subnivå og forsinkelse " "kan ikke sendes. Gå tilbake til den innebygde konfigurasjonen (meny ☰ › Bruk den innebygde " "konfigurasjonen)."};
const i18n::Texts ENTER_PASSWORD = {
    "Saisir le mot de passe…",
    "Enter the password…",
    "Passwort eingeben…",
    "Skriv inn passordet…"};
// This and the three texts below carry the same names as the cards listed at Actions::card_body.
const i18n::Texts CONNECTION = {
    "Connexion",
    "Connection",
    "Verbindung",
    "Tilkobling"};
const i18n::Texts RAW_MEASUREMENT = {
    "Mesure brute",
    "Raw measurement",
    "Rohmessung",
    "Rå måling"};
const i18n::Texts TARGET = {
    "Cible",
    "Target",
    "Ziel",
    "Mål"};
const i18n::Texts FINAL_MEASUREMENT = {
    "Mesure finale",
    "Final measurement",
    "Abschlussmessung",
    "Sluttmåling"};

}  // namespace app::view::tools_ui_texts
