/*
 * Defines the three messages that refuse a measurement, each worded in French, English, German and
 * Norwegian, in that order.
 */
#include "app/measure/run_texts.hpp"

namespace app::measurement::run_texts {

const i18n::Texts RESTORE_SOUND_FIRST{
    "Rétablissez d’abord le son (carte Réglages).", "Restore the sound first (Settings card).",
    "Stellen Sie zuerst den Ton wieder her (Karte Einstellungen).", "Gjenopprett lyden først (kortet Innstillinger)."};
const i18n::Texts SPEAKER_CHANGED{
    "Pas de mesure\u00a0: une enceinte a changé entre-temps. Réessayez.",
    "No measurement: a speaker changed meanwhile. Try again.",
    "Keine Messung: Ein Lautsprecher hat sich inzwischen geändert. Versuchen Sie es erneut.",
    "Ingen måling: en høyttaler ble endret i mellomtiden. Prøv igjen."};
// The reason goes in at {}, so a new wording must keep that placeholder in every language.
const i18n::Texts NO_MEASUREMENT{"Pas de mesure\u00a0: {}", "No measurement: {}", "Keine Messung: {}", "Ingen måling: {}"};

}  // namespace app::measurement::run_texts
