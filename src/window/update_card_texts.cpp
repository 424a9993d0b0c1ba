/*
 * Defines the wording of the update card and its notices as constants, each built from four texts
 * in a fixed order: French, English, German, Norwegian. A text put in the wrong position still
 * compiles and shows up under another language. The include matters beyond the type: a const at
 * namespace scope is private to its source file unless an extern declaration comes first, so
 * without the header other files would fail to link.
 */
#include "window/update_card_texts.hpp"

namespace app::self_update::update_card_texts {

// The card's texts.
const i18n::Message AVAILABLE("Mise à jour disponible\u00a0: v{}", "Update available: v{}", "Update verfügbar: v{}",
                              "Oppdatering tilgjengelig: v{}");
// The "v" belongs to the text, so the argument is the bare number: "1.4.0" gives "Installing
// v1.4.0", while "v1.4.0" would give "vv1.4.0". German puts the version first, which is why whole
// sentences are stored rather than a verb to join to a number.
const i18n::Message INSTALLING("Installation de la v{}", "Installing v{}", "v{} wird installiert", "Installerer v{}");
const i18n::Message INSTALLED("Mise à jour v{} installée", "Update v{} installed", "Update v{} installiert",
                              "Oppdatering v{} installert");
const i18n::Message THIS_COPY("Cette copie\u00a0: v{}", "This copy: v{}", "Diese Kopie: v{}", "Denne kopien: v{}");
const i18n::Message RESTART_TO_OPEN("Redémarrez l'application pour l'ouvrir.", "Restart the app to open it.",
                                    "Starten Sie die App neu, um sie zu öffnen.", "Start appen på nytt for å åpne den.");
const i18n::Message RESTART_NOW("Redémarrer maintenant", "Restart now", "Jetzt neu starten", "Start på nytt nå");
const i18n::Message RESTART_HOVER("Ferme l'application comme vous le feriez, puis ouvre la nouvelle version.",
                                  "Closes the app as you would, then opens the new version.",
                                  "Schließt die App wie gewohnt und öffnet dann die neue Version.",
                                  "Lukker appen slik du ville gjort, og åpner deretter den nye versjonen.");
const i18n::Message NOT_MEASURING("Pas pendant une mesure.", "Not during a measurement.", "Nicht während einer Messung.",
                                  "Ikke under en måling.");
// One label with two consequences, told apart by the hover: LATER_INSTALLED once the new version
// is in place, LATER_OFFERED while it is only proposed.
const i18n::Message LATER("Plus tard", "Later", "Später", "Senere");
const i18n::Message LATER_INSTALLED("La nouvelle version s'ouvrira au prochain démarrage.",
                                    "The new version opens at the next start.",
                                    "Die neue Version öffnet sich beim nächsten Start.",
                                    "Den nye versjonen åpnes ved neste oppstart.");
const i18n::Message LATER_OFFERED(
          "Plus proposée d'elle-même avant qu'une version plus récente ne paraisse\u00a0; «\u00a0Rechercher des mises à "
          "jour\u00a0» la propose à nouveau.",
          "Not offered again by itself until a newer version is published; \u201cCheck for updates\u201d offers it again.",
          "Wird erst wieder von selbst angeboten, wenn eine neuere Version erscheint; \u201eNach Updates suchen\u201c bietet "
          "sie erneut an.",
          "Tilbys ikke igjen av seg selv før en nyere versjon kommer ut; \u00abSe etter oppdateringer\u00bb tilbyr den igjen.");
const i18n::Message INSTALL("Installer", "Install", "Installieren", "Installer");
// Adjacent literals join into one text and only the commas separate languages. Each piece that
// continues needs its trailing space, or two words run together.
const i18n::Message INSTALL_HOVER(
          "Télécharge la nouvelle version, vérifie sa signature et la met à la place de cette copie\u00a0; l'application "
          "redémarre quand vous le décidez.",
          "Downloads the new version, checks its signature and puts it in place of this copy; the app restarts when you "
          "say.",
          "Lädt die neue Version herunter, prüft ihre Signatur und setzt sie an die Stelle dieser Kopie; die App startet "
          "neu, wenn Sie es sagen.",
          "Laster ned den nye versjonen, kontrollerer signaturen og setter den i stedet for denne kopien; appen starter på "
          "nytt når du sier fra.");
const i18n::Message STOP("Arrêter", "Stop", "Stoppen", "Stopp");
const i18n::Message STOP_HOVER("Cette copie reste telle quelle.", "This copy stays as it is.", "Diese Kopie bleibt, wie sie ist.",
                               "Denne kopien forblir som den er.");
// About the downloaded version, unlike CHECKING, which is about looking for a release.
const i18n::Message CHECKING_NEW("Vérification de la nouvelle version…", "Checking the new version…",
                                 "Die neue Version wird geprüft…", "Kontrollerer den nye versjonen…");
const i18n::Message PLACING("Mise en place…", "Putting it in place…", "Wird eingesetzt…", "Setter den på plass…");
const i18n::Message CHECKING("Recherche de mises à jour…", "Checking for updates…", "Suche nach Updates…",
                             "Ser etter oppdateringer…");
const i18n::Message UP_TO_DATE("À jour (v{})", "Up to date (v{})", "Aktuell (v{})", "Oppdatert (v{})");
const i18n::Message CHECK_FAILED("Échec de la vérification", "Check failed", "Prüfung fehlgeschlagen", "Kontrollen mislyktes");
const i18n::Message WHATS_NEW("Nouveautés", "What's new", "Neuigkeiten", "Nytt i denne versjonen");
// Two placeholders filled in order, the name and then the version. Every translation must keep
// that order, or the two values swap places.
const i18n::Message UPDATED_TO("{} mis à jour en v{}", "{} updated to v{}", "{} auf v{} aktualisiert", "{} oppdatert til v{}");

}  // namespace app::self_update::update_card_texts
