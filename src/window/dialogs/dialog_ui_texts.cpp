/*
 * Holds the strings of the dialogs drawn in dialog_ui.cpp, each as French, English, German,
 * Norwegian in that order. Plain texts go through `pick`; those with "{}" go through
 * `format_current`, so all four versions must keep the same placeholders.
 */
#include "window/dialogs/dialog_ui_texts.hpp"

namespace app::dialogs::dialog_ui_texts {

const i18n::Texts TEST_PROFILE{"Profil de test", "Test profile", "Testprofil", "Testprofil"};
// The placeholder takes the value of a successful outcome, inside each language's own quotation
// marks.
const i18n::Texts PROFILE_READY{
    "Profil de «\u00a0{}\u00a0» prêt\u00a0: fermez et rouvrez l'app pour l'utiliser.",
    "Profile of \"{}\" ready: close and reopen the app to use it.",
    "Profil von „{}“ bereit: Schließen und öffnen Sie die App erneut, um es zu verwenden.",
    "Profil for «{}» klart: lukk og åpne appen igjen for å bruke den."};
// Drawn as a status line with the reason wrapped below it, hence the closing colon.
const i18n::Texts PROFILE_REFUSED{"Profil refusé\u00a0:", "Profile refused:", "Profil abgelehnt:", "Profil avvist:"};
// Shown when the outcome is an error with an empty reason: that is how a removal is told from a
// refusal.
const i18n::Texts PROFILES_REMOVED{
    "Profils de test supprimés\u00a0: fermez et rouvrez l'app pour revenir aux profils intégrés.",
    "Test profiles removed: close and reopen the app to go back to the built-in profiles.",
    "Testprofile entfernt: Schließen und öffnen Sie die App erneut, um zu den eingebauten Profilen zurückzukehren.",
    "Testprofiler fjernet: lukk og åpne appen igjen for å gå tilbake til de innebygde profilene."};
const i18n::Texts ORIGINAL_SETTINGS{"Réglages d'origine", "Original settings", "Ursprüngliche Einstellungen",
                                    "Opprinnelige innstillinger"};
const i18n::Texts ORIGINAL_QUESTION{
    "Remettre le caisson (niveau et délai) et l'égaliseur aux réglages d'usine\u00a0?",
    "Set the sub (level and delay) and the equaliser back to the factory settings?",
    "Subwoofer (Pegel und Verzögerung) und Equalizer auf die Werkseinstellungen zurücksetzen?",
    "Sette suben (nivå og forsinkelse) og equalizeren tilbake til fabrikkinnstillingene?"};
const i18n::Texts RESTORE{"Rétablir", "Restore", "Wiederherstellen", "Gjenopprett"};
const i18n::Texts EQ_DEFAULTS{"Égaliseur à ses valeurs par défaut", "Equaliser back to its defaults",
                              "Equalizer auf seine Standardwerte", "Equalizer tilbake til standard"};
const i18n::Texts EQ_DEFAULTS_TEXT{
    "Chaque bande de correction revient à 0\u00a0dB\u00a0: la correction de la pièce est perdue. «\u00a0Défaire\u00a0» "
    "ramène l'égaliseur.",
    "Every correction band goes back to 0 dB: the room correction is lost. Undo brings the equaliser back.",
    "Jedes Korrekturband geht auf 0 dB zurück: Die Raumkorrektur geht verloren. „Rückgängig“ holt den Equalizer "
    "zurück.",
    "Hvert korreksjonsbånd går tilbake til 0\u00a0dB: romkorreksjonen går tapt. «Angre» henter equalizeren tilbake."};
// Drawn in the muted colour under the text above, before the buttons.
const i18n::Texts EQ_DEFAULTS_HINT{
    "Comme en sortie d'usine\u00a0: préréglages de tonalité remis, plateau de grave et niveau du caisson à "
    "0\u00a0dB.",
    "As from the factory: tone presets put back, bass shelf and sub level at 0 dB.",
    "Wie ab Werk: Klangvoreinstellungen zurückgesetzt, Bass-Shelf und Subwoofer-Pegel auf 0 dB.",
    "Som fra fabrikken: klangforvalg satt tilbake, bass-shelf og subnivå på 0\u00a0dB."};
// Confirms the equaliser's defaults, while RESTORE confirms the original settings.
const i18n::Texts RESET{"Réinitialiser", "Reset", "Zurücksetzen", "Tilbakestill"};
const i18n::Texts VERSION{"Version {}", "Version {}", "Version {}", "Versjon {}"};
const i18n::Texts CREDIT{"Développé en collaboration avec Orvane Audio", "Developed in collaboration with Orvane Audio",
                        "Entwickelt in Zusammenarbeit mit Orvane Audio", "Utviklet i samarbeid med Orvane Audio"};
// Takes one string with all the models, each as name, variant and "v" plus version, joined by
// commas. The line is not drawn when there are no models.
const i18n::Texts MODELS_LINE{"Modèles\u00a0: {}", "Models: {}", "Modelle: {}", "Modeller: {}"};

}  // namespace app::dialogs::dialog_ui_texts
