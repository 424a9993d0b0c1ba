/*
 * Defines the user-visible refusal texts, each in the order French, English, German, Norwegian.
 */
#include "update/platform_texts.hpp"

namespace update::platform::platform_texts {

// The one placeholder stands in all four languages; a translation that drops it would lose the
// place to download from.
const i18n::Texts NOT_SIGNED = {"Cette copie n'est pas signée\u00a0: téléchargez la nouvelle version sur {}.",
                                "This copy is not signed: download the new version from {}.",
                                "Diese Kopie ist nicht signiert: Laden Sie die neue Version von {} herunter.",
                                "Denne kopien er ikke signert: last ned den nye versjonen fra {}."};
const i18n::Texts CANNOT_VERIFY = {"Vérification impossible\u00a0: {}", "Cannot verify: {}", "Überprüfung nicht möglich: {}",
                                   "Kan ikke kontrollere: {}"};
// A complete message, since it has no placeholder to fill, unlike the texts around it.
const i18n::Message BAD_SIGNATURE("Mise à jour refusée\u00a0: signature invalide.", "Update refused: invalid signature.",
                                  "Aktualisierung abgelehnt: ungültige Signatur.",
                                  "Oppdateringen er avvist: ugyldig signatur.");
// The first placeholder is the system's name and the second the minimum version, so a translation
// must keep them in this order.
const i18n::Texts SYSTEM_TOO_OLD = {"Cette version nécessite {} {} ou plus récent.",
                                    "This version needs {} {} or later.", "Diese Version benötigt {} {} oder neuer.",
                                    "Denne versjonen krever {} {} eller nyere."};

}  // namespace update::platform::platform_texts
