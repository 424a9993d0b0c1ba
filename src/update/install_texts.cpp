/*
 * Holds constant texts of two kinds. A Message has no places to fill and is returned as it stands;
 * a Texts entry has {} places that install.cpp fills through i18n::format. Places are filled in
 * order, so the four languages of an entry must keep the same number and order of them.
 */
#include "update/install_texts.hpp"

namespace update::install_texts {

// Also used when a digest is announced but is not 64 hexadecimal digits.
const i18n::Message UNANNOUNCED("Mise à jour refusée\u00a0: le site web n'annonce pas la taille et le SHA-256 du fichier.",
                                "Update refused: the website does not announce the file's size and SHA-256.",
                                "Aktualisierung abgelehnt: Die Website gibt Größe und SHA-256 der Datei nicht an.",
                                "Oppdateringen er avvist: nettstedet oppgir ikke filens størrelse og SHA-256.");
// The place takes the website. Chosen when creating the staging folder is denied, before any
// download.
const i18n::Texts PROTECTED_FOLDER = {"Dossier protégé\u00a0: téléchargez la nouvelle version sur {}.",
                                      "Protected folder: download the new version from {}.",
                                      "Geschützter Ordner: Laden Sie die neue Version von {} herunter.",
                                      "Beskyttet mappe: last ned den nye versjonen fra {}."};
// Also the answer when the archive holds several program folders.
const i18n::Message NO_APP("Archive invalide\u00a0: aucune application", "Invalid archive: no app",
                           "Ungültiges Archiv: keine App", "Ugyldig arkiv: ingen app");
// Found size first, announced size second: "Invalid archive: 900 bytes, 1000 announced."
const i18n::Texts WRONG_SIZE = {"Archive invalide\u00a0: {}\u00a0octets, {} annoncés", "Invalid archive: {} bytes, {} announced",
                                "Ungültiges Archiv: {} Bytes, {} angekündigt", "Ugyldig arkiv: {}\u00a0byte, {} oppgitt"};
// The computed digest comes first, then the announced one.
const i18n::Texts WRONG_DIGEST = {
    "Archive invalide\u00a0: SHA-256 {}, {} annoncé", "Invalid archive: SHA-256 {}, {} announced",
    "Ungültiges Archiv: SHA-256 {}, {} angekündigt", "Ugyldig arkiv: SHA-256 {}, {} oppgitt"};
// The "v" belongs to the sentence, so the argument is the bare version.
const i18n::Texts WRONG_VERSION = {"Archive invalide\u00a0: ce n'est pas la v{}.", "Invalid archive: not v{}.",
                                   "Ungültiges Archiv: nicht v{}.", "Ugyldig arkiv: ikke v{}."};
// In order: why the new folder could not be moved in, why the old one could not be moved back, and
// the path where the old one now lies.
const i18n::Texts NOT_RESTORED = {
    "Impossible de remplacer l'application ({}) ni de la remettre en place ({})\u00a0: elle est dans «\u00a0{}\u00a0».",
    "Cannot replace the app ({}), nor put it back ({}): it is in “{}”.",
    "Die App kann nicht ersetzt ({}) und nicht zurückgelegt werden ({}): Sie liegt in „{}“.",
    "Kan ikke erstatte appen ({}) eller legge den tilbake ({}): den ligger i «{}»."};
// The promise holds because install_with stops reading the cancel flag before the swap.
const i18n::Message STOPPED("Installation arrêtée\u00a0: cette copie est restée telle quelle.",
                            "Install stopped: this copy is as it was.",
                            "Installation angehalten: Diese Kopie ist unverändert.",
                            "Installasjonen er stoppet: denne kopien er som før.");
// Serves local trouble too, such as a full disk or a temporary folder that cannot be made.
const i18n::Texts DOWNLOAD_FAILED = {"Échec du téléchargement\u00a0: {}", "Download failed: {}",
                                     "Download fehlgeschlagen: {}", "Nedlastingen mislyktes: {}"};
// The reason comes from unpacking and is English in all four languages.
const i18n::Texts BAD_ARCHIVE = {"Archive invalide\u00a0: {}", "Invalid archive: {}", "Ungültiges Archiv: {}",
                                 "Ugyldig arkiv: {}"};
const i18n::Texts NOT_REPLACED = {"Impossible de remplacer l'application\u00a0: {}", "Cannot replace the app: {}",
                                  "Die App kann nicht ersetzt werden: {}", "Kan ikke erstatte appen: {}"};
// Chosen when the program folder lies on a read-only file system.
const i18n::Message COPY_FIRST("Copiez d'abord le dossier de l'application dans votre dossier personnel.",
                               "Copy the app's folder to your home folder first.",
                               "Kopieren Sie zuerst den Ordner der App in Ihren persönlichen Ordner.",
                               "Kopier først appens mappe til hjemmemappen din.");

}  // namespace update::install_texts
