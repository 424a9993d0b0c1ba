/*
 * Defines the update check's refusals, with the translations in the order French, English, German,
 * Norwegian.
 */
#include "update/update_texts.hpp"

namespace update::update_texts {

// "{}" takes the status, as in "Website error (404)."; a translation must keep it.
const i18n::Texts WEBSITE_ERROR = {"Erreur du site web ({}).", "Website error ({}).", "Fehler der Website ({}).",
                                   "Feil fra nettstedet ({})."};
const i18n::Message NO_CONNECTION("Pas de connexion.", "No connection.", "Keine Verbindung.", "Ingen tilkobling.");
const i18n::Message INVALID_ANSWER("Réponse invalide du site web.", "Invalid answer from the website.",
                                   "Ungültige Antwort der Website.", "Ugyldig svar fra nettstedet.");

}  // namespace update::update_texts
