/*
 * Holds the wording of the systems window and its notices, with no logic of its own. Each constant
 * is one message given as four strings in a fixed order: French, English, German, Norwegian. That
 * position is the only mark of the language, so two strings swapped would show the wrong language
 * without any error. Where a message takes values, its four strings carry the same number of `{}`
 * slots, filled by the same values in the same order, and a translation has to keep to that
 * because the slots bear no index. The header included here declares the constants `extern`;
 * without that, a `const` at namespace scope would stay private to this source file.
 */
#include "window/systems_view/systems_view_texts.hpp"

namespace app::systems_view::systems_view_texts {

// Written in lower case with no full stop, like the two connection states after it, so that it can
// stand inside a longer line rather than as a sentence.
const i18n::Texts SHOWN_WITHOUT_AMPLIFIERS = {
    "affiché sans ses amplis",
    "shown without its amplifiers",
    "ohne seine Verstärker angezeigt",
    "vist uten forsterkerne"};
const i18n::Texts CONNECTED = {
    "connecté",
    "connected",
    "verbunden",
    "tilkoblet"};
// The connected count comes first and the total second. With 2 of 4 the French reads "2 amplis sur
// 4 connectés"; with 1 of 4 the singular variant below gives "1 ampli sur 4 connecté". The
// connected count decides which to use, not the total, and both take the same two values. The
// other three languages repeat the same string in both, so only French changes.
const i18n::Texts PARTLY_CONNECTED = {
    "{} amplis sur {} connectés",
    "{} of {} amplifiers connected",
    "{} von {} Verstärkern verbunden",
    "{} av {} forsterkere tilkoblet"};
// French counts none or one amplifier in the singular.
const i18n::Texts PARTLY_CONNECTED_ONE = {
    "{} ampli sur {} connecté",
    "{} of {} amplifiers connected",
    "{} von {} Verstärkern verbunden",
    "{} av {} forsterkere tilkoblet"};
const i18n::Texts PARTLY_CONNECTED_HINT = {
    "Connectez et allumez les autres pour le mesurer\u00a0: jusque-là, il n'est pas utilisé.",
    "Connect and switch on the others to measure it: until then it is not in use.",
    "Schließen Sie die anderen an und schalten Sie sie ein, um es zu messen: Bis dahin ist es nicht in Gebrauch.",
    "Koble til og slå på de andre for å måle det: til da er det ikke i bruk."};
const i18n::Texts RENAME = {
    "Renommer",
    "Rename",
    "Umbenennen",
    "Gi nytt navn"};
const i18n::Texts OPEN = {
    "Ouvrir",
    "Open",
    "Öffnen",
    "Åpne"};
const i18n::Texts OPEN_HINT = {
    "Voir ses courbes et son égaliseur sans ses amplis.",
    "See its curves and its equaliser without its amplifiers.",
    "Seine Kurven und seinen Equalizer ohne seine Verstärker ansehen.",
    "Se kurvene og equalizeren uten forsterkerne."};
// The string pieces side by side are joined by the compiler with nothing between them, so the
// space closing a piece is what separates two words. Dropping it when rewording would run them
// together. The commas, not the line of pieces, mark where one language ends.
const i18n::Texts OPEN_DISCONNECT_FIRST = {
    "Un système s'ouvre sans ses amplis\u00a0: déconnectez-les d'abord. Branché, il " "s'ouvre tout seul.",
    "A system opens without its amplifiers: disconnect them first. Plugged in, it " "opens " "by itself.",
    "Ein System öffnet sich ohne seine Verstärker: Trennen Sie sie zuerst. " "Angeschlossen " "öffnet es sich von selbst.",
    "Et system åpnes uten forsterkerne: koble dem fra først. Tilkoblet åpnes det av " "seg " "selv."};
const i18n::Texts EXPORT = {
    "Exporter\u2026",
    "Export\u2026",
    "Exportieren\u2026",
    "Eksporter\u2026"};
const i18n::Texts NEW_CALIBRATION = {
    "Nouvelle calibration\u2026",
    "New calibration\u2026",
    "Neue Kalibrierung\u2026",
    "Ny kalibrering\u2026"};
// Carries the ellipsis because a question follows; `DELETE_CONFIRM`, which answers that question,
// has none. Keep the two apart even though the word is the same.
const i18n::Texts DELETE = {
    "Supprimer\u2026",
    "Delete\u2026",
    "Löschen\u2026",
    "Slett\u2026"};
const i18n::Texts IN_USE = {
    "Ce système est utilisé.",
    "This system is in use.",
    "Dieses System wird verwendet.",
    "Dette systemet er i bruk."};
// Three slots: the second takes the creation date and the third the date of the last adjustment.
// Exchanging those two would still read as a valid line, so the mistake would not show.
const i18n::Texts ROW_DATES = {
    "{} · créé le {} · dernier réglage {}",
    "{} · created {} · last adjusted {}",
    "{} · erstellt am {} · zuletzt eingestellt {}",
    "{} · opprettet {} · sist justert {}"};
const i18n::Texts TITLE = {
    "Systèmes",
    "Systems",
    "Systeme",
    "Systemer"};
// Tells the user that serial numbers tie a system to its amplifiers, which is why plugging them in
// again is enough to bring it back.
const i18n::Texts KEPT_UNDER_SERIALS = {
    "L'app garde chaque système sous les numéros de série de ses amplis\u00a0: " "rebranché, il s'ouvre comme vous " "l'avez laissé. Un système s'ouvre aussi sans ses amplis, pour voir ses courbes.",
    "The app keeps each system under its amplifiers' serial numbers: plugged in " "again, it opens as you left it. A " "system also opens without its amplifiers, to see its curves.",
    "Die App speichert jedes System unter den Seriennummern seiner Verstärker: " "Wieder angeschlossen, öffnet es sich " "so, wie Sie es verlassen haben. Ein System öffnet sich auch ohne seine " "Verstärker, um seine Kurven zu sehen.",
    "Appen lagrer hvert system under forsterkernes serienumre: koblet til igjen, " "åpnes det slik du forlot det. Et " "system åpnes også uten forsterkerne, for å se kurvene."};
const i18n::Texts NO_SYSTEM_YET = {
    "Aucun système pour l'instant\u00a0: il en apparaît un ici dès que ses amplis " "sont identifiés.",
    "No system yet: one appears here once its amplifiers are identified.",
    "Noch kein System: Eines erscheint hier, sobald seine Verstärker erkannt sind.",
    "Ingen system ennå: et system vises her når forsterkerne er identifisert."};
const i18n::Texts CLOSE = {
    "Fermer",
    "Close",
    "Schließen",
    "Lukk"};
// Shown for an import still under way, as opposed to `IMPORT`, which offers to start one. In
// Norwegian the two differ by two letters only, "Importerer" and "Importer".
const i18n::Texts IMPORTING = {"Importation en cours\u2026", "Importing\u2026", "Import läuft\u2026",
                                "Importerer\u2026"};
const i18n::Texts IMPORT = {
    "Importer\u2026",
    "Import\u2026",
    "Importieren\u2026",
    "Importer\u2026"};
// The quotation marks belong to the text and follow each language, so the name is passed bare:
// Salon gives "Delete "Salon" and all its measurements?" in English and „Salon“ in German. A name
// already quoted would be quoted twice.
const i18n::Texts DELETE_QUESTION = {
    "Supprimer «\u00a0{}\u00a0» et toutes ses mesures\u00a0? Les amplis gardent leurs " "réglages.",
    "Delete \"{}\" and all its measurements? The amplifiers keep their settings.",
    "„{}“ und alle seine Messungen löschen? Die Verstärker behalten ihre Einstellungen.",
    "Slette «{}» og alle målingene? Forsterkerne beholder innstillingene."};
const i18n::Texts DELETE_CONFIRM = {
    "Supprimer",
    "Delete",
    "Löschen",
    "Slett"};
const i18n::Texts CANCEL = {
    "Annuler",
    "Cancel",
    "Abbrechen",
    "Avbryt"};
const i18n::Texts DELETED = {
    "«\u00a0{}\u00a0» supprimé.",
    "\"{}\" deleted.",
    "„{}“ gelöscht.",
    "«{}» slettet."};
// Has no slot, unlike `DELETE_QUESTION`, so the question does not name the system; the name
// appears only afterwards, in `RECALIBRATED`. It also promises that current measurements move to
// the history and that the amplifiers keep their equaliser, so a change to either behaviour has to
// change this text too.
const i18n::Texts RECALIBRATE_QUESTION = {
    "Recommencer la calibration depuis la mesure brute\u00a0? Les mesures actuelles vont " "dans l'historique du système\u00a0; les amplis gardent leur égaliseur jusqu'au " "prochain.",
    "Start the calibration again from the raw measurement? The current measurements go " "to the system's history; the amplifiers keep their equaliser until the next one.",
    "Die Kalibrierung ab der Rohmessung neu beginnen? Die aktuellen Messungen kommen in " "den Verlauf des Systems; die Verstärker behalten ihren Equalizer bis zum nächsten.",
    "Starte kalibreringen på nytt fra råmålingen? De nåværende målingene går til " "systemets historikk; forsterkerne beholder equalizeren til den neste."};
const i18n::Texts START_AGAIN = {
    "Recommencer",
    "Start again",
    "Neu beginnen",
    "Start på nytt"};
const i18n::Texts RECALIBRATED = {
    "«\u00a0{}\u00a0»\u00a0: une nouvelle calibration, depuis la mesure brute.",
    "\"{}\": a new calibration, from the raw measurement.",
    "„{}“: eine neue Kalibrierung, ab der Rohmessung.",
    "«{}»: en ny kalibrering, fra råmålingen."};
// The slot takes the destination, not the system's name as in `DELETED` and `IMPORTED`, and has no
// quotation marks: "Exported to Salon.quellor."
const i18n::Texts EXPORTED = {
    "Exporté vers {}.",
    "Exported to {}.",
    "Exportiert nach {}.",
    "Eksportert til {}."};
const i18n::Texts IMPORTED = {
    "«\u00a0{}\u00a0» importé.",
    "\"{}\" imported.",
    "„{}“ importiert.",
    "«{}» importert."};
// Replaces `IMPORTED` when the import displaced measurements already held, so that the user knows
// where they went. Both take the name alone, so either can be chosen without changing the value
// passed.
const i18n::Texts IMPORTED_SET_ASIDE = {
    "«\u00a0{}\u00a0» importé\u00a0; les mesures qu'il a remplacées sont dans l'historique du système.",
    "\"{}\" imported; the measurements it replaced are in the system's history.",
    "„{}“ importiert; die Messungen, die es ersetzt hat, liegen im Verlauf des Systems.",
    "«{}» importert; målingene det erstattet, ligger i systemets historikk."};
const i18n::Texts OPENED_WITHOUT_AMPLIFIERS = {
    "«\u00a0{}\u00a0», sans ses amplis\u00a0: connectez-les pour mesurer.",
    "\"{}\", without its amplifiers: connect them to measure.",
    "„{}“, ohne seine Verstärker: Schließen Sie sie an, um zu messen.",
    "«{}», uten forsterkerne: koble dem til for å måle."};
const i18n::Texts TO_SEE_HINT = {
    "Ses courbes et son égaliseur, à voir. Connectés, ils sont mesurés et leur égaliseur réglé.",
    "Its curves and its equaliser, to see. Connected, they are measured and their equaliser " "set.",
    "Seine Kurven und sein Equalizer, zum Ansehen. Angeschlossen werden sie gemessen und ihr " "Equalizer eingestellt.",
    "Kurvene og equalizeren, til å se på. Tilkoblet blir de målt og equalizeren stilt inn."};
// Takes the name, then the number of replaced amplifiers. The bracketed ending covers singular and
// plural in one string, so no second variant is needed: Salon and 1 give "with 1 amplifier(s)
// replaced".
const i18n::Texts LOOKS_LIKE = {
    "Ces amplis ressemblent à «\u00a0{}\u00a0», avec {} ampli(s) remplacé(s). Est-ce ce " "système\u00a0?",
    "These amplifiers look like \"{}\", with {} amplifier(s) replaced. Is it that system?",
    "Diese Verstärker sehen aus wie „{}“, mit {} ersetzten Verstärker(n). Ist es dieses " "System?",
    "Disse forsterkerne ligner «{}», med {} forsterker(e) byttet. Er det det systemet?"};
// Repeats the name inside the answer, so its width grows with the name, unlike the fixed refusal
// below.
const i18n::Texts YES_THAT_SYSTEM = {
    "Oui, «\u00a0{}\u00a0»",
    "Yes, \"{}\"",
    "Ja, „{}“",
    "Ja, «{}»"};
const i18n::Texts NO_NEW_SYSTEM = {
    "Non, un nouveau système",
    "No, a new system",
    "Nein, ein neues System",
    "Nei, et nytt system"};
const i18n::Texts EQ_REMOVED_TITLE = {
    "Réglages d'égaliseur enregistrés supprimés ou modifiés.",
    "Previously stored EQ settings removed or changed.",
    "Zuvor gespeicherte EQ-Einstellungen entfernt oder geändert.",
    "Tidligere lagrede EQ-innstillinger fjernet eller endret."};
// The one slot is the system's name. The bracketed causes are examples of how the equaliser may
// have gone, not a cause that was detected, and the text says that the subs' level comes back with
// it.
const i18n::Texts EQ_REMOVED = {
    "Les amplis de «\u00a0{}\u00a0» n'ont plus l'égaliseur que l'app y a écrit (un ampli " "réinitialisé, mis à " "jour ou réglé dans Hypex Filter Design)\u00a0: il peut être remis, avec le niveau des " "caissons.",
    "The amplifiers of \"{}\" no longer hold the equaliser the app wrote to them (an amplifier " "reset, " "updated, or set in Hypex Filter Design): it can be put back, with the subs' level.",
    "Die Verstärker von „{}“ haben nicht mehr den Equalizer, den die App geschrieben hat (ein " "Verstärker " "zurückgesetzt, aktualisiert oder in Hypex Filter Design eingestellt): Er kann " "wiederhergestellt " "werden, mit dem Pegel der Subwoofer.",
    "Forsterkerne til «{}» har ikke lenger equalizeren appen skrev til dem (en forsterker " "tilbakestilt, " "oppdatert eller stilt inn i Hypex Filter Design): den kan settes tilbake, med nivået til " "basskassene."};
const i18n::Texts RESTORE_EQ = {
    "Restaurer l'EQ",
    "Restore EQ",
    "EQ wiederherstellen",
    "Gjenopprett EQ"};
const i18n::Texts CONTINUE = {
    "Continuer",
    "Continue",
    "Weiter",
    "Fortsett"};

}  // namespace app::systems_view::systems_view_texts
