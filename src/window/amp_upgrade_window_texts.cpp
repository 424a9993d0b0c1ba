/*
 * Words the amplifier upgrade from the notice, through the question and the running steps, to the
 * result. The translations stand in the order French, English, German, Norwegian. The drawing code
 * chooses among them by the flags of the offer and the stage of the record, so several are
 * alternatives for the same place. Those with "{}" are formatted with one value, and a translation
 * has to keep that placeholder.
 */
#include "window/amp_upgrade_window_texts.hpp"

namespace app::amp_upgrade::amp_upgrade_window_texts {

// Stays as the heading while the upgrade runs and after it ends, so it must not speak of a single
// stage.
const i18n::Message SECTION("Mise à jour des amplis", "Amplifier update", "Verstärker-Update", "Forsterkeroppdatering");
const i18n::Message SECTION_FACTORY("Réglages d'usine des amplis", "Factory settings of the amplifiers",
                                    "Werkseinstellungen der Verstärker", "Fabrikkinnstillinger for forsterkerne");
// "{}" takes the offer's title, the same one that the window shows under its heading.
const i18n::Message NOTICE_TITLE("Mise à jour des amplis — {}", "Amplifier update — {}", "Verstärker-Update — {}",
                                 "Forsterkeroppdatering — {}");
// Pressing it only opens the window; nothing starts until the button there is pressed, so the
// wording must not promise an update.
const i18n::Message VIEW("Voir la mise à jour…", "View the update…", "Update ansehen…", "Vis oppdateringen…");
// Names two steps in the order of the rows CONFIGURING and RENAMING. A resumed offer shows another
// text instead.
const i18n::Message WHAT_HAPPENS(
    "La nouvelle configuration de base est installée dans chaque ampli, puis les amplis sont "
    "renommés.",
    "The new base configuration is installed in every amplifier, then the amplifiers are renamed.",
    "Die neue Grundkonfiguration wird in jedem Verstärker installiert, dann werden die Verstärker "
    "umbenannt.",
    "Den nye grunnkonfigurasjonen installeres i hver forsterker, og deretter får forsterkerne nye "
    "navn.");
// Takes the place of WHAT_HAPPENS for a factory offer, unless it is resumed.
const i18n::Message WHAT_HAPPENS_FACTORY(
    "La dernière configuration d'usine est réinstallée dans chaque ampli.",
    "The latest factory configuration is installed again in every amplifier.",
    "Die neueste Werkskonfiguration wird in jedem Verstärker neu installiert.",
    "Den nyeste konfigurasjonen fra fabrikken installeres på nytt i hver forsterker.");
const i18n::Message BREAKING(
    "Les réglages du sub (niveau, délai) et l'égaliseur sont remis à ceux d'usine\u00a0: il faudra "
    "refaire les mesures et les réglages.",
    "The sub settings (level, delay) and the equaliser go back to the factory's: the measurements "
    "and the settings will have to be made again.",
    "Die Sub-Einstellungen (Pegel, Verzögerung) und der Equalizer werden auf die Werkseinstellungen "
    "zurückgesetzt: Messungen und Einstellungen sind zu wiederholen.",
    "Sub-innstillingene (nivå, forsinkelse) og equalizeren tilbakestilles til fabrikkinnstillingene: "
    "målingene og innstillingene må gjøres på nytt.");
// Depends on the offer's logo, as does the row SENDING_LOGO, so the announcement and the step
// appear together.
const i18n::Message LOGO(
    "Le nouveau logo est aussi envoyé aux amplis qui ont un écran (environ une minute chacun).",
    "The new logo is also sent to the amplifiers that have a display (about a minute each).",
    "Das neue Logo wird auch an die Verstärker mit Display gesendet (etwa eine Minute pro Verstärker).",
    "Den nye logoen sendes også til forsterkerne som har skjerm (omtrent ett minutt hver).");
// This and the next two are alternatives for one button: factory gives "Reinstall", otherwise a
// resumed offer gives "Install", and the rest "Update".
const i18n::Message UPDATE("Mettre à jour", "Update", "Aktualisieren", "Oppdater");
const i18n::Message INSTALL("Installer", "Install", "Installieren", "Installer");
const i18n::Message REINSTALL("Réinstaller", "Reinstall", "Neu installieren", "Installer på nytt");
// "Later" and "Cancel" return the same action; only the wording differs, with "Cancel" for a
// factory offer.
const i18n::Message LATER("Plus tard", "Later", "Später", "Senere");
const i18n::Message CANCEL("Annuler", "Cancel", "Abbrechen", "Avbryt");
// The row texts do not change with the mark beside them, so they name the work without saying
// whether it is waiting, running, done or failed.
const i18n::Message CONFIGURING("Configuration des amplis", "Configuring the amplifiers",
                                "Konfiguration der Verstärker", "Konfigurering av forsterkerne");
const i18n::Message RENAMING("Renommage des amplis", "Renaming the amplifiers", "Umbenennen der Verstärker",
                             "Navngiving av forsterkerne");
const i18n::Message SENDING_LOGO("Envoi du logo", "Sending the logo", "Senden des Logos", "Sending av logoen");
// Stands where the result and the buttons come later, for as long as the record runs.
const i18n::Message DO_NOT_UNPLUG("Ne débranchez pas les amplis et ne fermez pas l'application.",
                                  "Do not unplug the amplifiers or close the application.",
                                  "Trennen Sie die Verstärker nicht und schließen Sie die Anwendung nicht.",
                                  "Ikke koble fra forsterkerne og ikke lukk appen.");
// The "v" belongs to the text: a version "2.1" reads "Done: the amplifiers hold v2.1."
const i18n::Message DONE("Terminé\u00a0: les amplis sont en v{}.", "Done: the amplifiers hold v{}.",
                         "Fertig: Die Verstärker haben v{}.", "Ferdig: forsterkerne har v{}.");
// Follows DONE only for a breaking offer, and so recalls what BREAKING announced.
const i18n::Message REDO("Refaites maintenant les mesures et les réglages.",
                         "Now make the measurements and the settings again.",
                         "Wiederholen Sie jetzt die Messungen und die Einstellungen.",
                         "Gjør nå målingene og innstillingene på nytt.");
// Needs at least one unit whose logo was sent; it can appear beside LOGO_FAILED when another
// unit's failed.
const i18n::Message SWITCH_OFF_ON("Éteignez puis rallumez les amplis pour afficher le nouveau logo.",
                                  "Switch the amplifiers off and on again to show the new logo.",
                                  "Schalten Sie die Verstärker aus und wieder ein, um das neue Logo anzuzeigen.",
                                  "Slå forsterkerne av og på igjen for å vise den nye logoen.");
// Appears under the success line, so it speaks of the logo alone. No full stop follows "{}": the
// sentence ends as the inserted message does.
const i18n::Message LOGO_FAILED("Le logo n'a pas pu être envoyé\u00a0: {}", "The logo could not be sent: {}",
                                "Das Logo konnte nicht gesendet werden: {}", "Logoen kunne ikke sendes: {}");
// Shown whenever an ended record is not Done, with the failure's own message above it if there is
// one.
const i18n::Message KEPT_VERSION(
    "Les amplis gardent leur version et leur nom\u00a0: relancez la mise à jour une fois le "
    "problème réglé.",
    "The amplifiers keep their version and their name: start the update again once the problem "
    "is solved.",
    "Die Verstärker behalten ihre Version und ihren Namen: Starten Sie das Update erneut, sobald "
    "das Problem behoben ist.",
    "Forsterkerne beholder versjonen og navnet sitt: start oppdateringen på nytt når problemet er "
    "løst.");
const i18n::Message CLOSE("Fermer", "Close", "Schließen", "Lukk");
// Offered only when the stage is Done, so it promises the logo and not a new upgrade.
const i18n::Message SEND_LOGO_AGAIN("Renvoyer le logo", "Send the logo again", "Logo erneut senden",
                                    "Send logoen på nytt");
// Returns the same action as the first start button, which is why it does not say that the upgrade
// continues where it stopped.
const i18n::Message START_AGAIN("Recommencer", "Start again", "Neu starten", "Start på nytt");

}  // namespace app::amp_upgrade::amp_upgrade_window_texts
